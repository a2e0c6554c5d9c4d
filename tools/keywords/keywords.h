// The keyword list: the words of the word list that are unusually frequent compared with a
// reference corpus, scored by one of the keyness measures (tools/keywords/keyness_measures.h:
// log-likelihood, chi-squared, Log Ratio, %DIFF, BIC, the p-value of log-likelihood), cut
// by a threshold, and the rows the keyword panes draw.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/messages.h"
#include "common/run_control.h"
#include "output/save.h"
#include "settings/settings.h"
#include "tools/keywords/keyness_measures.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {

inline constexpr std::string_view kNoReferenceFilesMessage =
    "No reference corpus files are available.\nSpecify a reference corpus in the Keyword Preferences Menu.";
inline constexpr std::string_view kJumpToWordlistMessage =
    "Zindrel needs to jump to the Word List Tool\nto generate a word list\n";
inline constexpr std::string_view kReferenceIsCorpusMessage =
    "The reference corpus files are the corpus files themselves.\nSpecify another reference corpus in the Keyword "
    "Preferences Menu.";
inline constexpr std::string_view kEmptyReferenceMessage =
    "The reference corpus holds no words, so no keyness can be computed.\n";

// Keyword to keyness, as text with three decimals ("%.3f"; p in scientific notation); every
// comparison uses that value.
using KeynessMap = std::unordered_map<std::string, std::string>;

struct KeynessMaps {
  KeynessMap positive;
  KeynessMap negative;
};

// Keyness of every word of wordlist against the reference counts. Negative keywords
// (relative frequency not above the reference one) are kept only when with_negative.
KeynessMaps ll_calc(const FrequencyMap& wordlist, const FrequencyMap& reference, bool with_negative = true);
KeynessMaps chi_calc(const FrequencyMap& wordlist, const FrequencyMap& reference, bool with_negative = true);

// A keyness value as its text: three decimals, rounded as "%.3f" rounds, "0.000" for a
// value that is not above 0.
std::string keyness_text(double v);

// The three-decimal keyness text as thousandths, exactly.
std::int64_t keyness_thousandths(std::string_view text);

// Applies keywords_threshold ("ALL", "AVE" or a number N) to one set: AVE removes the
// values strictly below the set's mean; N keeps the N highest (ties by keyword).
void apply_threshold(KeynessMap& set, std::string_view threshold, bool case_sensitive);

struct KeywordsResult {
  KeynessMap keywords;
  KeynessMap neg_keywords;
  std::size_t types_before_cut = 0;  // entries of the word list used
  bool generated = false;
  // What the run scored with, for the order, the heading and further measures of its
  // keywords: the measure (keyword_method; LL for a value that names none), c and d, and
  // the reference counts.
  KeynessMeasure measure = KeynessMeasure::ll;
  std::uint64_t corpus_tokens = 0;
  std::uint64_t reference_tokens = 0;
  std::shared_ptr<const TokenCounts> reference;

  std::size_t types_after_cut() const { return keywords.size() + neg_keywords.size(); }
  bool empty() const { return keywords.empty() && neg_keywords.empty(); }
  void clear() { *this = KeywordsResult{}; }
};

// The window's part in a run that has to build the word list first.
struct KeywordRunHooks {
  std::function<void()> before_wordlist;  // e.g. raise the Word List tab
  std::function<void()> after_wordlist;   // e.g. raise the Keyword List tab, clear the stop flag
  RunControl* wordlist_control = nullptr;  // progress of that phase; the run's control when null
};

// The refusals of gen_keywordlist, in its order, for a caller that must know before it
// clears anything: shows the message and returns false, or returns true.
bool keyword_run_possible(const Settings& settings, Messages& messages);

// Builds the keyword lists from the word list (generated first, with the jump message, when
// it is empty) and a fresh count of settings.ref_files. Returns false, leaving both results
// as they were, for no corpus files, no reference files, reference files that are exactly
// the corpus files (kReferenceIsCorpusMessage: every word would score 0) or an unusable
// token definition.
// A reference corpus without a single token refuses with kEmptyReferenceMessage and leaves
// no keyword. Stop during the reference count keeps the counts so far.
bool gen_keywordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& wordlist,
                     KeywordsResult& result, Messages& messages, RunControl& control,
                     const KeywordRunHooks& hooks = {});

std::string keyword_types_before_label(const KeywordsResult& result);
std::string keyword_types_after_label(const KeywordsResult& result);

// ---- Sorting and display ----

enum class KeywordOrder { freq, keyness, keyword, keyword_end };
// "Sort by Freq", "Sort by Keyness", "Sort by Keyword", "Sort by Keyword End"; any other
// value sorts by frequency.
KeywordOrder keyword_order_from(std::string_view keyword_ord_type);

struct KeywordRow {
  std::size_t rank = 0;  // restarts at 1 for the negative keywords
  std::uint64_t freq = 0;
  std::string keyness;  // three decimals
  std::string keyword;
  bool negative = false;  // drawn in the highlight colour
};

// Positive keywords, then negative ones, each ordered by the same rule. Negative keywords
// are drawn even when there is no positive one.
std::vector<KeywordRow> keywords_sort(const KeywordsResult& result, const FrequencyMap& wordlist, KeywordOrder order,
                                      bool invert, bool case_sensitive);
// The same with keyword_ord_type, keyword_display_invert and show_keywords_case.
std::vector<KeywordRow> keywords_sort(const KeywordsResult& result, const FrequencyMap& wordlist,
                                      const Settings& settings);

// The rows that gen_keywordlist with an empty word list and then keywords_sort give, with
// the same messages, for a caller that only writes them (zindrel-cli without further
// measures): for log-likelihood and chi-squared without lemma merging they are made from the
// two counts themselves, without the word list's map and the keyword maps, which no one
// reads then. False where gen_keywordlist refuses or finds no keyword.
bool gen_keyword_rows(const Settings& settings, const LemmaList& lemmas, std::vector<KeywordRow>& rows,
                      Messages& messages, RunControl& control);

// Any measure of the drawn rows after a run: for each row the text its keyword has under
// that measure, from the run's counts.
std::vector<std::string> keyword_measure_column(const KeywordsResult& result, const std::vector<KeywordRow>& rows,
                                                KeynessMeasure measure);

// The keyness pane's heading: "Keyness (" + the measure's keyword_method + ")".
std::string keyness_heading(KeynessMeasure measure);

// The panes rank, frequency, keyness, keyword with show_keywords_* as shown flags.
std::vector<PaneColumn> keywords_listing(const std::vector<KeywordRow>& rows, const Settings& settings);
// The same, taking the rows' texts instead of copying them.
std::vector<PaneColumn> keywords_listing(std::vector<KeywordRow>&& rows, const Settings& settings);

// Line editing by keyword; both act on the positive and the negative set, so that a
// deleted negative keyword is gone after a sort and a kept one stays negative.
void delete_keywords(KeywordsResult& result, const std::vector<std::string>& keys);
void keep_keywords(KeywordsResult& result, const std::vector<std::string>& keys);
void delete_keyword_rows(std::vector<KeywordRow>& rows, const std::vector<std::string>& keys);
void keep_keyword_rows(std::vector<KeywordRow>& rows, const std::vector<std::string>& keys);

}  // namespace zindrel
