// Word list generation: every word type of the corpus with its frequency, through the
// range filter (all, specific words, stop list) and optional lemma merging. The word list
// is shared: the keyword list compares it with a reference corpus and the collocation
// statistic takes its frequencies; both reuse it unchanged whenever it exists.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "common/messages.h"
#include "common/run_control.h"
#include "settings/settings.h"

namespace zindrel {

// Word form to headword; every headword also maps to itself. Filled by loading a lemma file.
struct LemmaList {
  std::unordered_map<std::string, std::string> headword_of;
  bool loaded = false;  // the lemma button reads "Clear" while a list is loaded
};

struct WordlistResult {
  std::unordered_map<std::string, std::uint64_t> wordlist;                      // word type -> frequency
  std::map<std::string, std::map<std::string, std::uint64_t>> wordlist_lemmas;  // headword -> form -> frequency
  std::uint64_t total_tokens = 0;  // tokens that passed the range filter, before lemma merging
  bool generated = false;          // a run has filled it (it may still be empty)

  bool empty() const { return wordlist.empty(); }
  void clear() { *this = WordlistResult{}; }
  // Sum of all frequencies in the word list as it now stands (after merging and edits).
  std::uint64_t frequency_sum() const;
};

inline constexpr std::string_view kNoFilesMessage = "No files are available for processing.\n";

// Counts the corpus files of the settings. With no corpus files shows kNoFilesMessage,
// leaves result untouched and returns false. Otherwise rebuilds result from nothing
// (stopping early keeps what was counted) and returns true. Progress is reported per file.
bool gen_wordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& result, Messages& messages,
                  RunControl& control);

}  // namespace zindrel
