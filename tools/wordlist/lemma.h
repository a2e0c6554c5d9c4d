// Lemma lists and the word-list range: the lemma file parser, loading and clearing the
// lemma list, and the range words added one by one or read from a file.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "corpus/tokenizer.h"
#include "settings/settings.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {

inline constexpr std::string_view kNoLemmaFileMessage = "No lemma file has been specified.";
inline constexpr std::string_view kLemmaFileUnusableMessage = "The lemma file cannot be processed.";
inline constexpr std::string_view kLemmaFileNotTextMessage =
    "The lemma file cannot be processed.\nIt does not hold plain text in the chosen text encoding.";
inline constexpr std::string_view kInvalidRangeWordMessage = "The entry is not a valid word!\n";
inline constexpr std::string_view kDuplicateRangeWordMessage = "The entry already exists!\n";

// What the lemma list window shows after a load.
struct LemmaWindow {
  std::string title;  // "Lemma List Entries: " + number of distinct strings in the map
  std::string text;   // one line "head->[form] [form] \n" per parsed line
};

// Parses lemma file text into lemmas.headword_of (entries are added; later lines override
// earlier ones) and returns the window text of the parsed lines.
std::string parse_lemma_text(std::string_view text, const TokenClass& cls, LemmaList& lemmas);

std::string lemma_window_title(const LemmaList& lemmas);

// "Load": reads wordlist_lemma_list_file with fileread and replaces the lemma list by its
// parse. On failure shows the warning, leaves lemmas as they were and returns nothing. A
// file that is no text in the corpus encoding (it holds a NUL byte, or bytes that decode to
// the replacement character) is refused rather than parsed into headwords of garbage.
std::optional<LemmaWindow> load_lemma_list(const Settings& settings, LemmaList& lemmas, Messages& messages);

// "Clear": empties the lemma list.
void clear_lemma_list(LemmaList& lemmas);

// "Add": adds a typed word to the range set exactly as typed. Refuses an empty word, one
// with a character outside the token class, or one already there, with the warning.
bool add_range_word(std::string_view word, Settings& settings, Messages& messages);

// Range "Open": records path as wordlist_range_file and adds every token of the file
// (lower-cased when show_words_convert_case is 1) to the range set. An unreadable file adds
// nothing (fileread has shown its message). Returns whether the file was read.
bool add_range_file(const std::string& path, Settings& settings, Messages& messages);

// Range "Clear": empties the set and forgets the range file.
void clear_range(Settings& settings);

}  // namespace zindrel
