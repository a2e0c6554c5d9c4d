#include "tools/wordlist/wordlist.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

#include "common/parallel_files.h"
#include "common/run_scope.h"
#include "corpus/corpus.h"
#include "corpus/text.h"
#include "tools/wordlist/corpus_counts.h"
#include "tools/wordlist/ordering.h"
#include "tools/wordlist/table_memory.h"

namespace zindrel {

std::uint64_t WordlistResult::frequency_sum() const {
  std::uint64_t sum = 0;
  for (const auto& [word, freq] : wordlist) sum += freq;
  return sum;
}

RangeType range_type_from(std::string_view type) {
  if (type == "All") return RangeType::all;
  if (type == "Specific") return RangeType::specific;
  if (type == "Stoplist") return RangeType::stoplist;
  return RangeType::none;
}


std::optional<TokenClass> word_list_token_class(const Settings& settings, Messages& messages) {
  if (settings.files.empty()) {
    messages.warning(kNoFilesMessage);
    return std::nullopt;
  }
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return std::nullopt;
  }
  return std::move(*cls);
}

FileCounts count_file_tokens(const std::vector<std::string>& files, const Settings& settings, const TokenClass& cls,
                             bool lower, RangeType range, const std::set<std::string>& range_words,
                             Messages& messages, RunControl& control, TokenCounts table) {
  return count_corpus_tokens(files, settings, cls, lower, range, range_words, messages, control, std::move(table),
                             default_jobs());
}

bool gen_wordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& result, Messages& messages,
                  RunControl& control) {
  TokenCounts table;
  return gen_wordlist(settings, lemmas, result, messages, control, table);
}

bool gen_wordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& result, Messages& messages,
                  RunControl& control, TokenCounts& table) {
  const std::optional<TokenClass> cls = word_list_token_class(settings, messages);
  if (!cls) return false;
  RunScope scope;
  // The previous list stays aside until the new one is made, so that a run that runs out
  // of memory can put it back.
  WordlistResult earlier = std::move(result);
  result.clear();
  try {
    FileCounts counts = count_file_tokens(settings.files, settings, *cls, settings.flag("show_words_convert_case"),
                                          range_type_from(settings.get("wordlist_range_type")), settings.range_words,
                                          messages, control, std::move(table));
    finish_wordlist(settings, lemmas, counts.counts, counts.total_tokens, result);
    table = std::move(counts.counts);
  } catch (const std::bad_alloc&) {
    result = std::move(earlier);
    table = TokenCounts{};  // it may have been moved into the count
    if (!scope.outermost()) throw;
    messages.warning(kOutOfMemoryMessage);
    return false;
  }
  return true;
}

void finish_wordlist(const Settings& settings, const LemmaList& lemmas, const TokenCounts& table,
                     std::uint64_t total_tokens, WordlistResult& result) {
  finish_wordlist(settings, lemmas, table.size(), total_tokens, result,
                  [&](auto&& add) { table.for_each([&](std::string_view text, std::uint64_t freq) { add(text, freq); }); });
}

bool range_keeps_token(RangeType range, const std::set<std::string>& range_words, std::string_view token) {
  switch (range) {
    case RangeType::all:
      return true;
    case RangeType::specific:
      return range_words.find(std::string(token)) != range_words.end();
    case RangeType::stoplist:
      return range_words.find(std::string(token)) == range_words.end();
    case RangeType::none:
      return false;
  }
  return false;
}

std::string word_types_label(const WordlistResult& result) {
  return "Total No. of Word Types: " + std::to_string(result.total_types());
}

std::string word_tokens_label(const WordlistResult& result) {
  return "Total No. of Word Tokens: " + std::to_string(result.total_tokens);
}

WordOrder word_order_from(std::string_view type) {
  if (type == "Sort by Word") return WordOrder::word;
  if (type == "Sort by Word End") return WordOrder::word_end;
  return WordOrder::freq;
}

std::string lemma_forms_cell(const WordlistResult& result, const std::string& word) {
  auto it = result.wordlist_lemmas.find(word);
  if (it == result.wordlist_lemmas.end() || it->second.empty()) return " ";
  // std::map orders by bytes, which for UTF-8 is code-point order.
  std::string cell;
  for (const auto& [form, freq] : it->second) {
    cell += form;
    cell += '\t';
    cell += std::to_string(freq);
    cell += '\t';
  }
  return cell;
}

namespace {

// The room of the rows of n words, made empty. On several threads the room of 2 MB of rows
// or more is taken as one block of at least 4 MB, which the heap backs with huge pages
// (common/memory_tuning.h), so that the rows' first touch faults in few pages; fresh pages
// all the same, which cost milliseconds on a virtual machine. So on several threads the
// room is made on a thread of its own from the moment the number of words is known, while
// the words are gathered, their entries made and sorted.
class RowsRoom {
 public:
  RowsRoom(std::size_t n, unsigned jobs) : n_(n), jobs_(jobs) {
    if (jobs <= 1 || n == 0) return;
    try {
      maker_ = std::thread([this] {
        try {
          make();
        } catch (...) {
          failure_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: the room is made when it is taken.
    }
  }
  ~RowsRoom() {
    if (maker_.joinable()) maker_.join();
  }
  RowsRoom(const RowsRoom&) = delete;
  RowsRoom& operator=(const RowsRoom&) = delete;

  // The rows, once; throws what making them threw.
  std::vector<WordRow> take() {
    if (maker_.joinable()) {
      maker_.join();
      if (failure_) std::rethrow_exception(failure_);
    } else {
      make();
    }
    return std::move(rows_);
  }

 private:
  static constexpr std::size_t kHugeFrom = (std::size_t{4} << 20) / sizeof(WordRow) + 1;
  void make() {
    if (jobs_ > 1 && n_ >= kHugeFrom / 2) rows_.reserve(std::max(n_, kHugeFrom));
    rows_.resize(n_);
  }

  std::size_t n_;
  unsigned jobs_;
  std::vector<WordRow> rows_;
  std::thread maker_;
  std::exception_ptr failure_;
};

// The rows of n words in drawing order, entry(i) giving word i's text and frequency and
// lemma_cell(word) its lemma-forms cell, made in the room given (of n rows). The entries
// are sorted and the rows made on the run's threads.
template <class EntryAt, class LemmaCell>
std::vector<WordRow> rows_in_order(std::size_t n, const EntryAt& entry, const LemmaCell& lemma_cell, WordOrder order,
                                   bool invert, bool case_sensitive, RowsRoom& room) {
  if (n == 0) return {};
  const unsigned jobs = default_jobs();
  const auto item_at = [&entry](std::size_t i) {
    const auto& [word, freq] = entry(i);
    return KeyValue{word, static_cast<double>(freq)};
  };
  // The rows are read in order from the sorted entries themselves; on one thread the
  // entries give way to a list of their indices first, so that they and the rows never
  // take memory at once.
  std::optional<SortedItems> sorted = [&] {
    switch (order) {
      case WordOrder::word: return sorted_by_key(n, item_at, case_sensitive, false, invert, jobs);
      case WordOrder::word_end: return sorted_by_key(n, item_at, case_sensitive, true, invert, jobs);
      case WordOrder::freq: break;
    }
    return invert ? sorted_lh_by_freq_and_key_abc(n, item_at, case_sensitive, jobs)
                  : sorted_hl_by_freq_and_key_abc(n, item_at, case_sensitive, jobs);
  }();
  std::vector<std::size_t> by_index;
  if (jobs <= 1) {
    by_index = sorted->indices();
    sorted.reset();
  }
  const auto index_at = [&](std::size_t r) { return sorted ? (*sorted)[r].index : by_index[r]; };
  std::vector<WordRow> rows = room.take();
  rows.resize(n);
  // Each row is made at its rank, in blocks side by side.
  constexpr std::size_t kBlock = 4096;
  // The words lie all over the counts' memory: each row fetches the entry of the row
  // kAhead on and, from its sort entry, its text, while it makes its own.
  constexpr std::size_t kAhead = 16;
  parallel_for((n + kBlock - 1) / kBlock, jobs, [&](std::size_t b) {
    const std::size_t end = std::min(n, (b + 1) * kBlock);
    for (std::size_t r = b * kBlock; r < end; ++r) {
      if (r + kAhead < end) {
        if (sorted) __builtin_prefetch((*sorted)[r + kAhead].key.data());
        __builtin_prefetch(&entry(index_at(r + kAhead)));
      }
      const auto& [word, freq] = entry(index_at(r));
      rows[r] = WordRow{r + 1, freq, std::string(word), lemma_cell(word)};
    }
  });
  return rows;
}

// The counted types of a table with their counts, in the order of its slots: gathered a
// part of the slots at a time on up to jobs threads, each part's types written after those
// of the parts before it; on several threads in table memory (FillArray).
class CountedWords {
 public:
  struct Word {
    std::string_view text;
    std::uint64_t count;
  };

  CountedWords(const TokenCounts& table, unsigned jobs) {
    constexpr std::size_t kSlots = std::size_t{1} << 14;
    const std::size_t parts = (table.slot_count() + kSlots - 1) / kSlots;
    auto walk = [&](std::size_t p, auto&& f) {
      table.for_each_in(p * kSlots, std::min(table.slot_count(), (p + 1) * kSlots), f);
    };
    std::vector<std::size_t> starts(parts + 1, 0);
    parallel_for(parts, jobs, [&](std::size_t p) {
      std::size_t n = 0;
      walk(p, [&n](std::string_view, std::uint64_t) { ++n; });
      starts[p + 1] = n;
    });
    for (std::size_t p = 0; p < parts; ++p) starts[p + 1] += starts[p];
    size_ = starts[parts];
    words_.emplace(size_, jobs > 1);
    parallel_for(parts, jobs, [&](std::size_t p) {
      std::size_t at = starts[p];
      walk(p, [&](std::string_view text, std::uint64_t n) { (*words_)[at++] = Word{text, n}; });
    });
  }

  std::size_t size() const { return size_; }
  const Word& operator[](std::size_t i) const { return (*words_)[i]; }

 private:
  std::optional<FillArray<Word>> words_;
  std::size_t size_ = 0;
};

}  // namespace

std::vector<WordRow> words_sort(const WordlistResult& result, WordOrder order, bool invert, bool case_sensitive) {
  const auto* const entries = result.wordlist.begin();
  RowsRoom room(result.wordlist.size(), default_jobs());
  return rows_in_order(
      result.wordlist.size(), [entries](std::size_t i) -> const auto& { return entries[i]; },
      [&result](const std::string& word) { return lemma_forms_cell(result, word); }, order, invert, case_sensitive,
      room);
}

bool wordlist_rows(const Settings& settings, const LemmaList& lemmas, std::string_view word_ord_type,
                   std::vector<WordRow>& rows, Messages& messages, RunControl& control) {
  if (settings.flag("wordlist_use_lemma_list") && !lemmas.headword_of.empty()) {
    WordlistResult result;
    if (!gen_wordlist(settings, lemmas, result, messages, control)) return false;
    rows = words_sort(result, settings, word_ord_type);
    return true;
  }
  const std::optional<TokenClass> cls = word_list_token_class(settings, messages);
  if (!cls) return false;
  RunScope scope;
  try {
    const FileCounts counts =
        count_file_tokens(settings.files, settings, *cls, settings.flag("show_words_convert_case"),
                          range_type_from(settings.get("wordlist_range_type")), settings.range_words, messages, control);
    // The counts tell how many words there are: their rows' room is begun before they are
    // gathered.
    RowsRoom room(counts.counts.size(), default_jobs());
    const CountedWords words(counts.counts, default_jobs());
    // Without lemmas every word's lemma-forms cell is the blank one of a word without forms.
    rows = rows_in_order(
        words.size(), [&words](std::size_t i) -> const auto& { return words[i]; },
        [](std::string_view) { return std::string(" "); }, word_order_from(word_ord_type),
        settings.flag("show_words_invert"), settings.flag("show_words_case"), room);
  } catch (const std::bad_alloc&) {
    rows.clear();
    if (!scope.outermost()) throw;
    messages.warning(kOutOfMemoryMessage);
    return false;
  }
  return true;
}

std::vector<WordRow> words_sort(const WordlistResult& result, const Settings& settings,
                                std::string_view word_ord_type) {
  return words_sort(result, word_order_from(word_ord_type), settings.flag("show_words_invert"),
                    settings.flag("show_words_case"));
}

std::string word_pane_heading(const Settings& settings, const LemmaList& lemmas) {
  return settings.flag("wordlist_use_lemma_list") && lemmas.loaded ? "Lemma" : "Word";
}

namespace {

std::vector<PaneColumn> wordlist_panes(std::size_t rows, const Settings& settings) {
  std::vector<PaneColumn> panes(4);
  panes[0].shown = settings.flag("show_words_rank");
  panes[1].shown = settings.flag("show_words_freq");
  panes[2].shown = settings.flag("show_words_word");
  panes[3].shown = settings.flag("show_words_lemmas");
  for (auto& p : panes) p.lines.reserve(rows);
  return panes;
}

}  // namespace

std::vector<PaneColumn> wordlist_listing(const std::vector<WordRow>& rows, const Settings& settings) {
  auto panes = wordlist_panes(rows.size(), settings);
  for (const auto& row : rows) {
    panes[0].lines.push_number(row.rank);
    panes[1].lines.push_number(row.freq);
    panes[2].lines.push_back(row.word);
    panes[3].lines.push_back(row.lemma_forms);
  }
  return panes;
}

std::vector<PaneColumn> wordlist_listing(std::vector<WordRow>&& rows, const Settings& settings) {
  // The rows are let go before the number panes are made, so that the rows and all four
  // panes never take memory at the same time.
  std::vector<WordRow> taken = std::move(rows);
  rows.clear();
  std::vector<PaneColumn> panes = wordlist_panes(0, settings);
  panes[2].lines.reserve(taken.size());
  panes[3].lines.reserve(taken.size());
  std::vector<std::pair<std::size_t, std::uint64_t>> numbers;
  numbers.reserve(taken.size());
  for (auto& row : taken) {
    numbers.emplace_back(row.rank, row.freq);
    panes[2].lines.push_back(std::move(row.word));
    panes[3].lines.push_back(std::move(row.lemma_forms));
  }
  taken = std::vector<WordRow>();
  panes[0].lines.reserve(numbers.size());
  panes[1].lines.reserve(numbers.size());
  for (const auto& [rank, freq] : numbers) {
    panes[0].lines.push_number(rank);
    panes[1].lines.push_number(freq);
  }
  return panes;
}

void delete_words(WordlistResult& result, const std::vector<std::string>& words) {
  for (const auto& w : words) {
    result.wordlist.erase(w);
    result.wordlist_lemmas.erase(w);
  }
}

void keep_words(WordlistResult& result, const std::vector<std::string>& words) {
  WordlistResult kept;
  kept.total_tokens = result.total_tokens;
  kept.generated = result.generated;
  for (const auto& w : words) {
    auto it = result.wordlist.find(w);
    if (it == result.wordlist.end()) continue;
    kept.wordlist.insert(*it);
    auto lem = result.wordlist_lemmas.find(w);
    if (lem != result.wordlist_lemmas.end()) kept.wordlist_lemmas.insert(*lem);
  }
  result = std::move(kept);
}

void delete_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words) {
  std::unordered_set<std::string_view> gone(words.begin(), words.end());
  std::erase_if(rows, [&](const WordRow& r) { return gone.count(r.word) > 0; });
}

void keep_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words) {
  std::unordered_set<std::string_view> kept(words.begin(), words.end());
  std::erase_if(rows, [&](const WordRow& r) { return kept.count(r.word) == 0; });
}

}  // namespace zindrel
