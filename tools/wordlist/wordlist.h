// Word list generation: every word type of the corpus with its frequency, through the
// range filter (all, specific words, stop list) and optional lemma merging. The word list
// is shared: the keyword list compares it with a reference corpus and the collocation
// statistic takes its frequencies; both reuse it unchanged whenever it exists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/messages.h"
#include "common/run_control.h"
#include "corpus/tokenizer.h"
#include "output/save.h"
#include "settings/settings.h"
#include "tools/wordlist/frequency_map.h"
#include "tools/wordlist/token_counts.h"

namespace zindrel {

// Word form to headword; every headword also maps to itself. Filled by loading a lemma file.
struct LemmaList {
  std::unordered_map<std::string, std::string> headword_of;
  bool loaded = false;  // the lemma button reads "Clear" while a list is loaded
};


struct WordlistResult {
  FrequencyMap wordlist;                                                        // word type -> frequency
  std::map<std::string, std::map<std::string, std::uint64_t>> wordlist_lemmas;  // headword -> form -> frequency
  std::uint64_t total_tokens = 0;  // tokens that passed the range filter, before lemma merging
  bool generated = false;          // a run has filled it (it may still be empty)

  bool empty() const { return wordlist.empty(); }
  void clear() { *this = WordlistResult{}; }
  // Sum of all frequencies in the word list as it now stands (after merging and edits).
  std::uint64_t frequency_sum() const;
  // Total types: the number of entries after merging.
  std::size_t total_types() const { return wordlist.size(); }
};

inline constexpr std::string_view kNoFilesMessage = "No files are available for processing.\n";

// Counts the corpus files of the settings. With no corpus files shows kNoFilesMessage,
// leaves result untouched and returns false; an unusable token definition shows its error
// and does the same. Otherwise rebuilds result from nothing (stopping early keeps what was
// counted) and returns true. Progress is reported per file.
bool gen_wordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& result, Messages& messages,
                  RunControl& control);
// The same, counting into table (which must be empty) and handing it back full, so that a
// count that follows can clear() and reuse its memory.
bool gen_wordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& result, Messages& messages,
                  RunControl& control, TokenCounts& table);

// The finishing half of gen_wordlist, for a pass that has counted the corpus itself (the
// collocates tool counts the word list in its own pass over the files): result becomes the
// word list of the counted table, merged under the lemma headwords when
// wordlist_use_lemma_list is 1, with total_tokens as the kept tokens. result must have been
// cleared before the counting began.
void finish_wordlist(const Settings& settings, const LemmaList& lemmas, const TokenCounts& table,
                     std::uint64_t total_tokens, WordlistResult& result);
// The same for counts held elsewhere: for_each_count(add) calls add(text, count) once for
// every kept type, of which there are types.
template <class ForEachCount>
void finish_wordlist(const Settings& settings, const LemmaList& lemmas, std::size_t types,
                     std::uint64_t total_tokens, WordlistResult& result, ForEachCount&& for_each_count) {
  result.total_tokens = total_tokens;
  result.generated = true;
  FrequencyMap& words = result.wordlist;
  if (settings.flag("wordlist_use_lemma_list") && !lemmas.headword_of.empty()) {
    words.reserve(types);
    std::string word;
    for_each_count([&](std::string_view text, std::uint64_t freq) {
      word.assign(text);
      auto it = lemmas.headword_of.find(word);
      if (it == lemmas.headword_of.end()) {
        words[word] += freq;
      } else {
        result.wordlist_lemmas[it->second][word] = freq;
        words[it->second] += freq;
      }
    });
  } else {
    words.assign_unique(types, for_each_count);
  }
}

// Whether the range filter keeps a token: every token for "All", members of range_words for
// "Specific", non-members for "Stoplist", none otherwise.
bool range_keeps_token(RangeType range, const std::set<std::string>& range_words, std::string_view token);

// "All", "Specific", "Stoplist"; any other text keeps nothing.
RangeType range_type_from(std::string_view wordlist_range_type);

struct FileCounts {
  TokenCounts counts;
  std::uint64_t total_tokens = 0;  // tokens kept
  std::size_t files_done = 0;
  bool stopped = false;
};

// The refusals a word list run starts with, in order: no corpus files (kNoFilesMessage) and
// a token definition that does not compile (its message). Shows the message and gives
// nothing, or gives the token class.
std::optional<TokenClass> word_list_token_class(const Settings& settings, Messages& messages);

// The counting pass shared by the word list and the keyword reference corpus: each file is
// read once with fileread (an unreadable file counts as empty), optionally lower-cased,
// cut into tokens and counted through the range filter (range_words is consulted only for
// specific and stop-list ranges), on default_jobs() threads (count_corpus_tokens,
// corpus_counts.h). Stop is asked before each file and every 65536 tokens; progress is
// reported after each file that was counted whole, in file order. The counts go into table,
// which must be empty (a fresh one by default).
FileCounts count_file_tokens(const std::vector<std::string>& files, const Settings& settings, const TokenClass& cls,
                             bool lower, RangeType range, const std::set<std::string>& range_words,
                             Messages& messages, RunControl& control, TokenCounts table = TokenCounts());

// The summary line's two totals, e.g. "Total No. of Word Types: 12".
std::string word_types_label(const WordlistResult& result);
std::string word_tokens_label(const WordlistResult& result);

// ---- Sorting and display ----

enum class WordOrder { freq, word, word_end };
// "Sort by Word", "Sort by Word End"; anything else sorts by frequency.
WordOrder word_order_from(std::string_view word_ord_type);

// One drawn row of the word list.
struct WordRow {
  std::size_t rank = 0;  // the line's position when it was drawn
  std::uint64_t freq = 0;
  std::string word;         // the word pane's text, the row's key
  std::string lemma_forms;  // the lemma-forms pane's text: "form\tfreq\t" per form, or " "
};

// The word list in drawing order; empty for an empty list.
std::vector<WordRow> words_sort(const WordlistResult& result, WordOrder order, bool invert, bool case_sensitive);
// The same with the tab's settings show_words_invert and show_words_case.
std::vector<WordRow> words_sort(const WordlistResult& result, const Settings& settings, std::string_view word_ord_type);

// The rows that gen_wordlist and then words_sort with word_ord_type give, with the same
// messages and the same refusals (false). Without lemma merging the rows are made straight
// from the corpus's counts, without the word list's map, which only a window reads.
bool wordlist_rows(const Settings& settings, const LemmaList& lemmas, std::string_view word_ord_type,
                   std::vector<WordRow>& rows, Messages& messages, RunControl& control);

// The lemma-forms cell of one word.
std::string lemma_forms_cell(const WordlistResult& result, const std::string& word);

// The word pane's heading: "Lemma" when lemmas are used and a lemma list is loaded.
std::string word_pane_heading(const Settings& settings, const LemmaList& lemmas);

// The four panes rank, frequency, word, lemma forms as drawn, with show_words_* as shown flags.
std::vector<PaneColumn> wordlist_listing(const std::vector<WordRow>& rows, const Settings& settings);
// The same, taking the rows' texts instead of copying them.
std::vector<PaneColumn> wordlist_listing(std::vector<WordRow>&& rows, const Settings& settings);

// Line editing: remove the entries of the given words, or keep only them. The lemma forms of
// a removed headword go with it.
void delete_words(WordlistResult& result, const std::vector<std::string>& words);
void keep_words(WordlistResult& result, const std::vector<std::string>& words);
// The same on the drawn rows; the remaining rows keep their ranks until the next sort.
void delete_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words);
void keep_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words);

}  // namespace zindrel
