#include "cli/tools.h"

#include "search/pattern.h"
#include "search/search_term.h"
#include "tools/clusters/clusters.h"
#include "tools/collocates/collocates.h"
#include "tools/concordance/concordance.h"
#include "tools/concordance/kwic_sort.h"
#include "tools/keywords/keywords.h"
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
        file_(settings.flag("show_conc_file")) {}
  bool keeps_records() const override { return false; }
  void hit_found(const HitRecord& hit, const PlotMark&) override {
    bool first = true;
    auto cell = [&](std::string_view s) {
      if (!first) text_ += '\t';
      first = false;
      text_ += s;
    };
    if (number_) cell(std::to_string(hit.hit_number));
    if (kwic_) cell(hit.kwic_line);
    if (file_) cell(hit.display_filename);
    text_ += '\n';
    if (text_.size() >= kBlock) flush();
  }
  void flush() {
    if (!text_.empty()) out_.write(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1u << 18;
  RowSink& out_;
  std::string text_;
  bool number_, kwic_, file_;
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

std::optional<std::vector<PaneColumn>> run_keywords(const Settings& settings, Messages& messages,
                                                    RunControl& control) {
  auto lemmas = lemmas_for(settings, messages);
  if (!lemmas) return std::nullopt;
  WordlistResult wordlist;
  KeywordsResult result;
  if (!gen_keywordlist(settings, *lemmas, wordlist, result, messages, control)) return std::nullopt;
  return keywords_listing(keywords_sort(result, wordlist.wordlist, settings), settings);
}


std::optional<std::vector<PaneColumn>> run_collocates(const Settings& settings, Messages& messages,
                                                      RunControl& control) {
  auto lemmas = lemmas_for(settings, messages);
  if (!lemmas) return std::nullopt;
  WordlistResult wordlist;
  CollocatesResult result;
  if (gen_collocates(settings, result, wordlist, *lemmas, messages, control) != CollocatesRun::finished)
    return std::nullopt;
  auto panes = sort_and_list_collocates(result, settings, messages);
  return panes ? std::move(*panes) : std::vector<PaneColumn>{};
}

}  // namespace

const std::vector<std::string_view>& refusal_messages() {
  static const std::vector<std::string_view> texts{
      kNoFilesMessage,    kNoReferenceFilesMessage, kEmptyReferenceMessage, kInvalidRegexMessage,
      kSearchTooComplexMessage, kSearchTermTooLongMessage, kSortByProbRefusal, kSortByStatRefusal,
  };
  return texts;
}

namespace {

// The word list's rows written straight from the sorted rows, with the word list itself
// let go first: the rows hold all that is written, and a large list then never holds its
// map, its rows, four panes and the text at once.
std::optional<std::string> wordlist_text(const Settings& settings, Messages& messages, RunControl& control) {
  auto lemmas = lemmas_for(settings, messages);
  if (!lemmas) return std::nullopt;
  WordlistResult result;
  if (!gen_wordlist(settings, *lemmas, result, messages, control)) return std::nullopt;
  // The tab's sort choice is not a setting and starts as "Sort by Freq".
  std::vector<WordRow> rows = words_sort(result, settings, "Sort by Freq");
  result.clear();
  const bool shown[4] = {settings.flag("show_words_rank"), settings.flag("show_words_freq"),
                         settings.flag("show_words_word"), settings.flag("show_words_lemmas")};
  std::string text;
  for (WordRow& row : rows) {
    bool first = true;
    auto cell = [&](bool show, std::string_view s) {
      if (!show) return;
      if (!first) text += '\t';
      first = false;
      text += s;
    };
    cell(shown[0], std::to_string(row.rank));
    cell(shown[1], std::to_string(row.freq));
    cell(shown[2], row.word);
    cell(shown[3], row.lemma_forms);
    text += '\n';
    row = WordRow{};
  }
  return text;
}

// The cluster rows, made straight from the listing without panes. A refused listing
// leaves the window's panes as they were: nothing is written then.
bool write_clusters(const Settings& settings, Messages& messages, RunControl& control, RowSink& out) {
  ClustersResult result;
  if (gen_clusters(settings, result, messages, control) != ClustersRun::finished) return false;
  sort_and_write_clusters(result, settings, messages, out);
  return true;
}

std::optional<std::vector<PaneColumn>> run_panes(Tool tool, const Settings& settings, Messages& messages,
                                                 RunControl& control) {
  switch (tool) {
    case Tool::concordance: break;  // written from its rows or lines by run_tool
    case Tool::wordlist: break;  // written straight from its rows by wordlist_text
    case Tool::keywords: return run_keywords(settings, messages, control);
    case Tool::clusters:
    case Tool::ngrams: break;  // written straight from the listing by clusters_text
    case Tool::collocates: return run_collocates(settings, messages, control);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> run_tool(Tool tool, const Settings& settings, bool sort, Messages& messages,
                                    RunControl& control) {
  if (tool == Tool::wordlist) return wordlist_text(settings, messages, control);
  if (tool == Tool::clusters || tool == Tool::ngrams) {
    StringRowSink sink;
    if (!write_clusters(settings, messages, control, sink)) return std::nullopt;
    return std::move(sink.text);
  }
  if (tool == Tool::concordance) {
    StringRowSink rows;
    if (!run_tool(tool, settings, sort, messages, control, rows)) return std::nullopt;
    return std::move(rows.text);
  }
  auto panes = run_panes(tool, settings, messages, control);
  if (!panes) return std::nullopt;
  return save_text(*panes);
}

bool run_tool(Tool tool, const Settings& settings, bool sort, Messages& messages, RunControl& control,
              RowSink& out) {
  if (tool == Tool::clusters || tool == Tool::ngrams) return write_clusters(settings, messages, control, out);
  if (tool == Tool::concordance && sort) return write_sorted_concordance(settings, messages, control, out);
  if (tool == Tool::concordance) {
    ConcordanceResult result;
    RowStreamSink sink(settings, out);
    const bool ran = concordance::main(settings.get("search_term"), settings, result, sink, messages, control);
    sink.flush();
    return ran;
  }
  auto text = run_tool(tool, settings, sort, messages, control);
  if (!text) return false;
  out.write(*text);
  return true;
}

}  // namespace zindrel::cli
