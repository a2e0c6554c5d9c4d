#include "search/search_term.h"

#include <vector>

#include "search/pattern.h"

namespace zindrel {

namespace {

enum class Kind { literal, zero_or_more_chars, zero_or_one_char, one_char, one_word, zero_or_one_word };

struct Item {
  Kind kind;
  std::string_view text;  // the typed characters of a literal run
};

// Cuts every literal run of the items at the occurrences of mark. Marks are looked for in
// the typed text only, one kind after another, so a mark never matches pattern text that
// an earlier kind produced, and an earlier kind wins where two marks overlap.
void cut_at_mark(std::vector<Item>& items, std::string_view mark, Kind kind) {
  if (mark.empty()) return;
  std::vector<Item> out;
  for (const Item& item : items) {
    if (item.kind != Kind::literal) {
      out.push_back(item);
      continue;
    }
    std::string_view rest = item.text;
    for (std::size_t pos; (pos = rest.find(mark)) != std::string_view::npos;) {
      if (pos > 0) out.push_back({Kind::literal, rest.substr(0, pos)});
      out.push_back({kind, {}});
      rest.remove_prefix(pos + mark.size());
    }
    if (!rest.empty()) out.push_back({Kind::literal, rest});
  }
  items = std::move(out);
}

std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool is_plain_word_char(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// Every character but an ASCII letter, digit or underscore gets a backslash, which in UTF
// mode makes any of them (ASCII punctuation, space, or a non-ASCII character) literal.
void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t n = std::min(sequence_length(b), text.size() - i);
    if (!is_plain_word_char(b)) out += '\\';
    out.append(text.substr(i, n));
    i += n;
  }
}

std::string compile_alternative(std::string_view alternative, const Wildcards& marks, std::string_view token_def) {
  const std::string c = "[" + std::string(token_def) + "]";
  const std::string s = "[^" + std::string(token_def) + "]";

  std::vector<Item> items;
  if (!alternative.empty()) items.push_back({Kind::literal, alternative});
  cut_at_mark(items, marks.zero_or_more_chars, Kind::zero_or_more_chars);
  cut_at_mark(items, marks.zero_or_one_char, Kind::zero_or_one_char);
  cut_at_mark(items, marks.one_char, Kind::one_char);
  cut_at_mark(items, marks.one_word, Kind::one_word);
  cut_at_mark(items, marks.zero_or_one_word, Kind::zero_or_one_word);

  std::string piece;
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Kind previous = i > 0 ? items[i - 1].kind : Kind::literal;
    switch (items[i].kind) {
      case Kind::literal:
        append_escaped(piece, items[i].text);
        break;
      case Kind::zero_or_more_chars:
        piece += c + "*";
        break;
      case Kind::zero_or_one_char:
        piece += c + "?";
        break;
      case Kind::one_char:
        piece += c;
        break;
      case Kind::one_word:
        if (n == 1) {
          piece += c + "+";
          break;
        }
        // Two adjacent word marks share the separator run between them.
        if (i > 0 && previous != Kind::one_word) piece += s + "+";
        piece += c + "+";
        if (i + 1 < n) piece += s + "+";
        break;
      case Kind::zero_or_one_word:
        if (previous != Kind::zero_or_one_word || i == 0) piece += s + "+";
        piece += c + "*" + s + "*";
        break;
    }
  }
  return piece;
}

}  // namespace

Wildcards Wildcards::from(const Settings& settings) {
  Wildcards marks;
  // An empty mark would match everywhere; the settings dialog refuses one, so a settings
  // file that holds one keeps the built-in mark.
  auto take = [&](std::string_view key, std::string& mark) {
    const std::string& value = settings.get(key);
    if (!value.empty()) mark = value;
  };
  take("zero_or_more_chars_wildcard", marks.zero_or_more_chars);
  take("zero_or_one_char_wildcard", marks.zero_or_one_char);
  take("one_char_wildcard", marks.one_char);
  take("zero_or_one_word_wildcard", marks.zero_or_one_word);
  take("one_word_wildcard", marks.one_word);
  take("or_wildcard", marks.or_mark);
  return marks;
}

SearchFlags SearchFlags::from(const Settings& settings) {
  SearchFlags flags;
  flags.words = settings.flag("words_flag");
  flags.case_sensitive = settings.flag("case_flag");
  flags.regex = settings.flag("regex_flag");
  return flags;
}

CompiledTerm compile_search_term(std::string_view term, const Wildcards& marks, SearchFlags flags,
                                 std::string_view token_def) {
  CompiledTerm result;
  if (flags.regex) {
    if (term.empty()) return result;
    if (!Pattern::compile(term).ok()) {
      result.invalid = true;
      return result;
    }
    result.pattern = std::string(term);
    return result;
  }

  std::vector<std::string_view> alternatives;
  if (marks.or_mark.empty()) {
    alternatives.push_back(term);
  } else {
    std::string_view rest = term;
    for (std::size_t pos; (pos = rest.find(marks.or_mark)) != std::string_view::npos;) {
      alternatives.push_back(rest.substr(0, pos));
      rest.remove_prefix(pos + marks.or_mark.size());
    }
    alternatives.push_back(rest);
  }
  while (!alternatives.empty() && alternatives.back().empty()) alternatives.pop_back();

  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) result.pattern += '|';
    std::string piece = compile_alternative(alternatives[i], marks, token_def);
    if (!flags.case_sensitive) piece = "(?i)" + piece;
    if (flags.words) piece = "\\b" + piece + "\\b";
    result.pattern += piece;
  }
  return result;
}

std::optional<std::string> convert_to_regex3(std::string_view term, const Settings& settings, Messages& messages) {
  CompiledTerm compiled =
      compile_search_term(term, Wildcards::from(settings), SearchFlags::from(settings), settings.get("token_def"));
  if (compiled.invalid) {
    messages.warning(kInvalidRegexMessage);
    return std::nullopt;
  }
  if (!compiled.has_pattern()) return std::nullopt;
  return std::move(compiled.pattern);
}

}  // namespace zindrel
