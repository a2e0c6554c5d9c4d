#include "cli/tools.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/view_tools.h"
#include "common/parallel_files.h"
#include "common/run_scope.h"
#include "output/table.h"

#include "search/pattern.h"
#include "search/search_term.h"
#include "tools/clusters/clusters.h"
#include "tools/collocates/collocates.h"
#include "tools/concordance/concordance.h"
#include "tools/concordance/kwic_sort.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/dispersion.h"
#include "tools/wordlist/lemma.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel::cli {
namespace {

// The window loads a lemma list only when Load is pressed; a batch run loads the named
// file whenever the list is in use, and refuses when that file cannot be used.
std::optional<LemmaList> lemmas_for(const Settings& settings, Messages& messages) {
  LemmaList lemmas;
  if (!settings.flag("wordlist_use_lemma_list") || settings.get("wordlist_lemma_list_file").empty()) return lemmas;
  if (!load_lemma_list(settings, lemmas, messages)) return std::nullopt;
  return lemmas;
}

// Writes each hit's row as it is found, so that a run of millions of hits never holds
// their records, panes and rows at once. Only an unsorted listing can be written so. The
// rows go out in blocks of a few hundred kilobytes.
class RowStreamSink : public ConcordanceSink {
 public:
  RowStreamSink(const Settings& settings, RowSink& out)
      : out_(out),
        number_(settings.flag("show_conc_line_nos")),
        kwic_(settings.flag("show_conc_kwic")),
        file_(settings.flag("show_conc_file")),
        block_(new char[kBlock]) {}
  bool keeps_records() const override { return false; }
  bool takes_spans() const override { return true; }
  // The row is written into the block straight from the file's text.
  void hit_span(const HitSpan& hit) override {
    const std::size_t line = kwic_ ? hit.kwic_line_bytes() : 0;
    const std::size_t need = 24 + line + hit.display_filename.size() + 3;
    if (kBlock - used_ < need) {
      flush();
      if (kBlock < need) {
        // A row longer than a block (a very long hit) goes out on its own.
        std::string row(need, '\0');
        row.resize(static_cast<std::size_t>(write_row(row.data(), hit) - row.data()));
        out_.write(row);
        return;
      }
    }
    used_ = static_cast<std::size_t>(write_row(block_.get() + used_, hit) - block_.get());
  }
  void flush() {
    if (used_) out_.write(std::string_view(block_.get(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 1u << 18;

  // Writes the row's shown cells at p, which has room for them; returns their end.
  char* write_row(char* p, const HitSpan& hit) const {
    bool first = true;
    auto tab = [&] {
      if (!first) *p++ = '\t';
      first = false;
    };
    if (number_) tab(), p = std::to_chars(p, p + 24, hit.hit_number).ptr;
    if (kwic_) tab(), p = hit.write_kwic_line(p);
    if (file_) {
      tab();
      std::memcpy(p, hit.display_filename.data(), hit.display_filename.size());
      p += hit.display_filename.size();
    }
    *p++ = '\n';
    return p;
  }

  RowSink& out_;
  bool number_, kwic_, file_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

// Keeps each hit as its KWIC line alone, for the sorted listing: a hit then costs its line
// and a dozen bytes, not a record, an index of its words and a pane row.
class LineCollector : public ConcordanceSink {
 public:
  LineCollector(KwicLines& lines, std::vector<std::string>& names) : lines_(lines), names_(names) {}
  bool keeps_records() const override { return false; }
  void hit_found(const HitRecord& hit, const PlotMark&) override {
    const auto file = static_cast<std::uint32_t>(hit.file_number - 1);
    if (names_.size() <= file) names_.resize(file + 1);
    if (names_[file].empty()) names_[file] = hit.display_filename;
    lines_.add(hit.kwic_line, file);
  }

 private:
  KwicLines& lines_;
  std::vector<std::string>& names_;
};

// The sorted concordance, as sort_concordance and concordance_listing give it, written in
// blocks straight from the lines.
bool write_sorted_concordance(const Settings& settings, Messages& messages, RunControl& control, RowSink& out) {
  KwicLines lines;
  std::vector<std::string> names;
  LineCollector collector(lines, names);
  ConcordanceResult result;
  if (!concordance::main(settings.get("search_term"), settings, result, collector, messages, control)) return false;
  lines.width = result.active_values ? result.active_values->no_of_chars : 0;
  auto order = sort_kwic_lines(lines, SortOptions::from(settings), settings);
  if (!order) {
    messages.warning(order.error());
    return false;
  }
  const bool number = settings.flag("show_conc_line_nos"), kwic = settings.flag("show_conc_kwic"),
             file = settings.flag("show_conc_file");
  std::string text;
  std::uint64_t rank = 0;
  for (std::uint32_t i : *order) {
    bool first = true;
    auto cell = [&](std::string_view s) {
      if (!first) text += '\t';
      first = false;
      text += s;
    };
    ++rank;
    if (number) cell(std::to_string(rank));
    if (kwic) cell(lines.line(i));
    if (file) cell(names[lines.files[i]]);
    text += '\n';
    if (text.size() >= (1u << 18)) {
      out.write(text);
      text.clear();
    }
  }
  if (!text.empty()) out.write(text);
  return true;
}

// Rows 0..count-1, written by write(writer, from, to) for rows from..to-1. On several
// threads blocks of rows are written side by side, each by a writer of its own into a text,
// and the texts go out in order, a round of blocks at a time: the rows as they are saved,
// which the writer passes on unchanged. Other formats, which are more than their rows, and
// a single thread write straight into out.
template <class Write>
void write_rows_in_blocks(TableWriter& out, const TableLayout& layout, std::size_t count, Write&& write) {
  const unsigned jobs = default_jobs();
  constexpr std::size_t kBlock = 4096;
  if (jobs <= 1 || out.format() != Format::tsv || count <= kBlock) {
    write(out, 0, count);
    return;
  }
  const std::size_t blocks = (count + kBlock - 1) / kBlock;
  std::vector<std::string> texts(std::min<std::size_t>(blocks, 2 * std::size_t{jobs}));
  for (std::size_t first = 0; first < blocks; first += texts.size()) {
    const std::size_t round = std::min(texts.size(), blocks - first);
    parallel_for(round, jobs, [&](std::size_t k) {
      StringRowSink text;
      text.text = std::move(texts[k]);
      text.text.clear();
      TableWriter block(layout, Format::tsv, false, text);
      const std::size_t from = (first + k) * kBlock;
      write(block, from, std::min(count, from + kBlock));
      block.finish();
      texts[k] = std::move(text.text);
    });
    for (std::size_t k = 0; k < round; ++k) out.write(texts[k]);
  }
}

// The keyword and collocate runs build their maps and rows on the heap, in many blocks
// below the size that gets a mapping of its own (the collocate map, the keyword maps and
// rows), and every 4 KB page of it is faulted in when first touched: a few microseconds
// each on a virtual machine, a tenth of a run of a few tens of milliseconds. For them the
// heap is grown once by a room of 32 MB, which the system is asked to back with huge pages,
// so that one fault clears 2 MB; the room's part before its first 2 MB bound is held by
// blocks that are never freed, so that the run's blocks start on that bound. What the room
// does not hold grows as before. The run's threads take their blocks from the same heap
// rather than each from a heap of its own in small pages: their few large blocks (a file's
// text, the words of a file) then come in huge pages too, and the run's end, when the system
// takes back every page, is quicker by as many pages (on 8 threads of the collocates, 6 ms
// rather than 12 to 15). The other tools keep small pages: a word list's large tables have
// huge pages of their own, and the peak memory of a run stays that of the pages it touches.
void heap_in_huge_pages() {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_ARENA_MAX, 1);
  constexpr std::size_t kHeapRoom = std::size_t{32} << 20;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  mallopt(M_TOP_PAD, static_cast<int>(kHeapRoom));
  // A block larger than the heap's free top makes it grow by the block and the room; freed,
  // it leaves the top of the heap where it began (and the heap a block shorter). The bound
  // lies beyond the block, whose end the heap wrote to before the advice, so that no small
  // page is in its way.
  constexpr std::size_t kBlock = std::size_t{512} << 10;
  void* block = std::malloc(kBlock);
  if (block == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  std::free(block);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t bound = (at + kBlock + 64 + kHugePage - 1) & ~(kHugePage - 1);
  if (bound >= end) return;
  // Blocks well below the size that is mapped apart, each taking its size and a header.
  constexpr std::size_t kPiece = std::size_t{256} << 10;
  for (std::uintptr_t left = bound - at; left > 64;) {
    const std::size_t n = left > kPiece + 64 ? kPiece : left - 32;
    if (std::malloc(n) == nullptr) return;
    left -= std::min<std::uintptr_t>(left, n + 16);
  }
  madvise(reinterpret_cast<void*>(bound), end - bound, MADV_HUGEPAGE);
}

// The keyword rows as keywords_listing lists them, each with whether it is a negative one.
// With --measures the keyness cell gives way to one cell per measure.
bool write_keywords(const Settings& settings, const ExtraColumns& extra, Messages& messages, RunControl& control,
                    TableWriter& out) {
  heap_in_huge_pages();
  auto lemmas = lemmas_for(settings, messages);
  if (!lemmas) return false;
  std::vector<KeywordRow> rows;
  std::vector<std::vector<std::string>> measures;
  if (extra.measures.empty()) {
    // Only the rows are written: they are made without the keyword list's maps.
    if (!gen_keyword_rows(settings, *lemmas, rows, messages, control)) return false;
  } else {
    WordlistResult wordlist;
    KeywordsResult result;
    if (!gen_keywordlist(settings, *lemmas, wordlist, result, messages, control)) return false;
    rows = keywords_sort(result, wordlist.wordlist, settings);
    wordlist.clear();
    for (const std::string& name : extra.measures)
      measures.push_back(keyword_measure_column(result, rows, *keyness_measure_named(name)));
  }
  const std::vector<bool> shown = shown_panes("Keyword", settings);
  std::vector<std::string_view> cells;
  std::string rank, freq;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const KeywordRow& row = rows[i];
    cells.clear();
    rank = std::to_string(row.rank);
    freq = std::to_string(row.freq);
    const std::string_view texts[4] = {rank, freq, row.keyness, row.keyword};
    for (std::size_t c = 0; c < 4; ++c) {
      if (c == 2 && !measures.empty()) {
        for (const auto& column : measures) cells.push_back(column[i]);
        continue;
      }
      if (c < shown.size() && shown[c]) cells.push_back(texts[c]);
    }
    cells.push_back(row.negative ? "1" : "0");
    out.row(cells);
  }
  return true;
}

// With --measures the Stat pane gives way to one cell per measure.
bool write_collocates(const Settings& settings, const ExtraColumns& extra, Messages& messages, RunControl& control,
                      TableWriter& out) {
  heap_in_huge_pages();
  auto lemmas = lemmas_for(settings, messages);
  if (!lemmas) return false;
  WordlistResult wordlist;
  CollocatesResult result;
  // The word list is read only for the further measures.
  WordlistStepHooks hooks;
  hooks.keep_wordlist = !extra.measures.empty();
  if (gen_collocates(settings, result, wordlist, *lemmas, messages, control, hooks) != CollocatesRun::finished)
    return false;
  if (extra.measures.empty()) {
    // The rows of the panes, written as they are listed.
    wordlist.clear();
    const bool shown[6] = {settings.flag("show_collocates_rank"), settings.flag("show_collocates_freq"),
                           settings.flag("show_collocates_freql"), settings.flag("show_collocates_freqr"),
                           settings.flag("show_collocates_dist"), settings.flag("show_collocates_collocate")};
    struct Listed {
      std::string_view key;
      const CollocateRecord* record;
    };
    std::vector<Listed> listed;
    listed.reserve(result.collocates.size());
    for_each_listed_collocate(result, settings, messages,
                              [&](std::size_t, std::string_view key, const CollocateRecord& r) {
                                listed.push_back({key, &r});
                              });
    write_rows_in_blocks(out, table_layout(Tool::collocates, settings, extra), listed.size(),
                         [&](TableWriter& writer, std::size_t from, std::size_t to) {
                           std::vector<std::string_view> cells;
                           char digits[4][24];
                           constexpr std::size_t kAhead = 8;
                           for (std::size_t i = from; i < to; ++i) {
                             // The records lie in the map's order, not the listing's: the one a
                             // few rows on is fetched while this one is written.
                             if (i + kAhead < to) __builtin_prefetch(listed[i + kAhead].record);
                             const CollocateRecord& r = *listed[i].record;
                             const std::uint64_t numbers[4] = {i + 1, r.freq, r.freql, r.freqr};
                             cells.clear();
                             for (int c = 0; c < 4; ++c) {
                               if (!shown[c]) continue;
                               const char* end = std::to_chars(digits[c], digits[c] + 24, numbers[c]).ptr;
                               cells.emplace_back(digits[c], static_cast<std::size_t>(end - digits[c]));
                             }
                             if (shown[4]) cells.push_back(r.stat);
                             if (shown[5]) cells.push_back(listed[i].key);
                             writer.row(cells);
                           }
                         });
    return true;
  }
  if (auto panes = sort_and_list_collocates(result, settings, messages)) {
    constexpr std::size_t kStat = 4, kCollocate = 5;
    const std::vector<std::string> keys_text = (*panes)[kCollocate].lines.to_vector();
    const std::vector<std::string_view> keys(keys_text.begin(), keys_text.end());
    std::vector<std::vector<std::string>> measures;
    for (const std::string& name : extra.measures)
      measures.push_back(collocate_measure_column(result, wordlist, keys, *collocate_measure_named(name)));
    std::vector<std::string_view> cells;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      cells.clear();
      for (std::size_t c = 0; c < panes->size(); ++c) {
        const PaneColumn& pane = (*panes)[c];
        if (c == kStat) {
          for (const auto& column : measures) cells.push_back(column[i]);
        } else if (pane.shown) {
          cells.push_back(i < pane.lines.size() ? pane.lines[i] : std::string_view{});
        }
      }
      out.row(cells);
    }
  }
  return true;
}

}  // namespace

const std::vector<std::string_view>& refusal_messages() {
  static const std::vector<std::string_view> texts{
      kNoFilesMessage,    kNoReferenceFilesMessage, kEmptyReferenceMessage, kInvalidRegexMessage,
      kSearchTooComplexMessage, kSearchTermTooLongMessage, kSortByProbRefusal, kSortByStatRefusal,
      kOutOfMemoryMessage,
  };
  return texts;
}

namespace {

// The cells of a word list's rows as the writer takes them: the shown panes' texts, with
// --dispersion's range, D and DP before the word.
class WordRowCells {
 public:
  WordRowCells(const Settings& settings, const DispersionResult* dispersion)
      : shown_(shown_panes("Word", settings)), dispersion_(dispersion) {}

  const std::vector<std::string_view>& of(const WordRow& row) {
    cells_.clear();
    rank_ = std::to_string(row.rank);
    freq_ = std::to_string(row.freq);
    const std::string_view texts[4] = {rank_, freq_, row.word, row.lemma_forms};
    if (dispersion_ != nullptr) of_dispersion_ = dispersion_cells(*dispersion_, row.word);
    for (std::size_t c = 0; c < 4; ++c) {
      if (c == 2 && dispersion_ != nullptr)
        for (const std::string& cell : of_dispersion_) cells_.push_back(cell);
      if (c < shown_.size() && shown_[c]) cells_.push_back(texts[c]);
    }
    return cells_;
  }

 private:
  std::vector<bool> shown_;
  const DispersionResult* dispersion_;
  std::vector<std::string_view> cells_;
  std::string rank_, freq_;
  std::vector<std::string> of_dispersion_;
};

// The word list's rows written straight from the sorted rows, with the word list itself
// let go first: the rows hold all that is written, and a large list then never holds its
// map, its rows, four panes and the text at once.
// --dispersion puts the word's range, D and DP before the word.
bool write_wordlist(const Settings& settings, WordListOrder order, const ExtraColumns& extra, Messages& messages,
                    RunControl& control, TableWriter& out) {
  auto lemmas = lemmas_for(settings, messages);
  if (!lemmas) return false;
  DispersionResult dispersion;
  std::vector<WordRow> rows;
  if (extra.dispersion) {
    WordlistResult result;
    if (!gen_wordlist_with_dispersion(settings, *lemmas, result, dispersion, messages, control)) return false;
    rows = words_sort(result, settings, word_order_menu_entry(order));
  } else if (!wordlist_rows(settings, *lemmas, word_order_menu_entry(order), rows, messages, control)) {
    return false;
  }
  const DispersionResult* const of_dispersion = extra.dispersion ? &dispersion : nullptr;
  write_rows_in_blocks(out, table_layout(Tool::wordlist, settings, extra), rows.size(),
                       [&](TableWriter& writer, std::size_t from, std::size_t to) {
                         WordRowCells cells(settings, of_dispersion);
                         for (std::size_t r = from; r < to; ++r) {
                           writer.row(cells.of(rows[r]));
                           rows[r] = WordRow{};
                         }
                       });
  return true;
}

// The cluster rows, made straight from the listing without panes. A refused listing
// leaves the window's panes as they were: nothing is written then.
bool write_clusters(const Settings& settings, Messages& messages, RunControl& control, RowSink& out) {
  ClustersResult result;
  if (gen_clusters(settings, result, messages, control) != ClustersRun::finished) return false;
  sort_and_write_clusters(result, settings, messages, out);
  return true;
}

}  // namespace

bool run_tool(const ToolRun& run, const Settings& settings, Messages& messages, RunControl& control,
              TableWriter& out) {
  switch (run.tool) {
    case Tool::clusters:
    case Tool::ngrams: return write_clusters(settings, messages, control, out);
    case Tool::concordance: {
      if (run.sort) return write_sorted_concordance(settings, messages, control, out);
      ConcordanceResult result;
      RowStreamSink sink(settings, out);
      const bool ran = concordance::main(settings.get("search_term"), settings, result, sink, messages, control);
      sink.flush();
      return ran;
    }
    case Tool::wordlist: return write_wordlist(settings, run.order, run.extra, messages, control, out);
    case Tool::keywords: return write_keywords(settings, run.extra, messages, control, out);
    case Tool::collocates: return write_collocates(settings, run.extra, messages, control, out);
    case Tool::plot: return write_plot(settings, messages, control, out);
    case Tool::fileview:
      write_fileview(settings.get("search_term"), run.file, settings, messages, control, out);
      return true;
  }
  return false;
}

}  // namespace zindrel::cli
