/*
 * Turns a lemma list text into a map from word form to headword, and fills the set of words that
 * limits a word list. Loading reads the file named in the settings, rejects unusable content,
 * parses it line by line and returns text and title for a window. The range functions change the
 * settings directly, one word or a whole file at a time. Both sides cut words with the token class
 * derived from the settings, so that class has to be set up before a list is loaded.
 */
#include "tools/wordlist/lemma.h"

#include "corpus/corpus.h"
#include "corpus/text.h"

namespace zindrel {

namespace {

bool starts_with_token_char(std::string_view line, const TokenClass& cls) {
  return !line.empty() && cls.skip_separators(line, 0) == 0;
}

// Offset where the separator run that ends just before `end` starts.
std::size_t start_of_separator_run(std::string_view text, std::size_t end, const TokenClass& cls) {
  std::size_t i = end;
  // Steps back one code point at a time and stops at the first token character. For "go -> goes"
  // the arrow is at 3; the space at 2 is passed, "o" stops the walk, and 2 is returned, so the
  // head is "go".
  while (i > 0) {
    std::size_t prev = i;
    previous_code_point(text, prev);
    std::size_t probe = prev;
    if (cls.contains(next_code_point(text, probe))) break;
    i = prev;
  }
  return i;
}

}  // namespace

std::string parse_lemma_text(std::string_view text, const TokenClass& cls, LemmaList& lemmas) {
  std::string window;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank lines and lines that open with a separator add no entry.
    if (!starts_with_token_char(line, cls)) continue;

    std::string_view head = line;
    std::string_view rest;
    if (std::size_t arrow = line.find("->"); arrow != std::string_view::npos) {
      // The separator is the arrow with the runs of separator characters around it; the
      // run after it needs no trimming, since forms are cut from token runs anyway.
      head = line.substr(0, start_of_separator_run(line, arrow, cls));
      rest = line.substr(arrow + 2);
    }
    std::string headword(head);
    // A headword maps to itself, so it is counted together with its forms, even on a line without
    // an arrow.
    lemmas.headword_of[headword] = headword;
    window += headword;
    window += "->";
    for_each_token(rest, cls, [&](std::string_view form) {
      // Assignment overwrites: a form listed under two headwords belongs to the later one.
      lemmas.headword_of[std::string(form)] = headword;
      window += '[';
      window += form;
      window += "] ";
    });
    window += '\n';
  }
  return window;
}

std::string lemma_window_title(const LemmaList& lemmas) {
  // Counts distinct keys, headwords included: "go -> goes, went" alone gives 3.
  return "Lemma List Entries: " + std::to_string(lemmas.headword_of.size());
}

std::optional<LemmaWindow> load_lemma_list(const Settings& settings, LemmaList& lemmas, Messages& messages) {
  const std::string& path = settings.get("wordlist_lemma_list_file");
  if (path.empty()) {
    messages.warning(kNoLemmaFileMessage);
    return std::nullopt;
  }
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return std::nullopt;
  }
  std::optional<std::string> text = fileread(path, settings, messages);
  if (!text || text->empty()) {
    messages.warning(kLemmaFileUnusableMessage);
    return std::nullopt;
  }
  // U+FFFD in UTF-8 is the replacement character that decoders put in place of undecodable bytes.
  if (text->find('\0') != std::string::npos || text->find("\xEF\xBF\xBD") != std::string::npos) {
    messages.warning(kLemmaFileNotTextMessage);
    return std::nullopt;
  }
  // Parsed into a new list, so every early return above leaves the caller's list as it was, and a
  // successful load keeps nothing of the previous one.
  LemmaList fresh;
  LemmaWindow window;
  window.text = parse_lemma_text(*text, *cls, fresh);
  fresh.loaded = true;
  lemmas = std::move(fresh);
  window.title = lemma_window_title(lemmas);
  return window;
}

void clear_lemma_list(LemmaList& lemmas) { lemmas = LemmaList{}; }

bool add_range_word(std::string_view word, Settings& settings, Messages& messages) {
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return false;
  }
  if (!is_valid_word(word, *cls)) {
    messages.warning(kInvalidRangeWordMessage);
    return false;
  }
  if (!settings.range_words.insert(std::string(word)).second) {
    messages.warning(kDuplicateRangeWordMessage);
    return false;
  }
  return true;
}

bool add_range_file(const std::string& path, Settings& settings, Messages& messages) {
  // Set before the checks, so the path stays recorded even when false is returned.
  settings.set("wordlist_range_file", path);
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return false;
  }
  std::optional<std::string> text = fileread(path, settings, messages);
  if (!text) return false;
  if (settings.flag("show_words_convert_case")) lower_case_in_place(*text);
  // Adds to the words already there; duplicates are passed over silently, unlike in
  // add_range_word.
  for_each_token(*text, *cls, [&](std::string_view token) { settings.range_words.emplace(token); });
  return true;
}

void clear_range(Settings& settings) {
  settings.range_words.clear();
  settings.set("wordlist_range_file", "");
}

}  // namespace zindrel
