#include "search/search_term.h"

#include <unicode/uchar.h>

#include <optional>
#include <vector>

#include "corpus/text.h"
#include "corpus/tokenizer.h"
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

std::vector<Item> items_of(std::string_view alternative, const Wildcards& marks) {
  std::vector<Item> items;
  if (!alternative.empty()) items.push_back({Kind::literal, alternative});
  cut_at_mark(items, marks.zero_or_more_chars, Kind::zero_or_more_chars);
  cut_at_mark(items, marks.zero_or_one_char, Kind::zero_or_one_char);
  cut_at_mark(items, marks.one_char, Kind::one_char);
  cut_at_mark(items, marks.one_word, Kind::one_word);
  cut_at_mark(items, marks.zero_or_one_word, Kind::zero_or_one_word);
  return items;
}

// The piece of one alternative, item by item as the table of marks gives it.
std::string table_alternative(std::string_view alternative, const Wildcards& marks, std::string_view token_def) {
  const std::string c = "[" + std::string(token_def) + "]";
  const std::string s = "[^" + std::string(token_def) + "]";
  const std::vector<Item> items = items_of(alternative, marks);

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

// ---- the linear form ---------------------------------------------------------------------
//
// The table's pieces backtrack polynomially where two quantified runs of one class meet:
// a run of k zero-or-one-word marks, S+(C*S*)^k, can split one long run of separators in
// a number of ways that grows with its k-th power, and so can C*C* or S+S+ side by side.
// The linear form matches the same strings with every run written once:
//   - neighbouring runs of one class become one counted run (C*C* is C*, S+S+ is S{2,});
//   - a run of k zero-or-one-word marks becomes S+(?:C+S+){0,k-1}(?:C+S*)?, the same
//     strings (a separator run, then at most k words with the separator runs between and
//     after them) with one way only to read each;
//   - a run followed by something that must begin with a character of the other class is
//     made possessive, since it could never give a character back to it.
// Token and separator characters partition every character (also under (?i), which folds
// both classes alike), which is what makes each rewriting give the same matches.

enum class Side { token, separator, either };

Side other(Side side) { return side == Side::token ? Side::separator : Side::token; }

struct Atom {
  enum Kind { literal, run, group } kind = literal;
  std::string_view text;      // literal: the typed characters
  Side side = Side::token;    // run: its class
  long min = 0, max = 0;      // run: counts, max < 0 for no upper bound
  long words = 0;             // group: the number of zero-or-one-word marks
  long lead_min = 1;          // group: the least length of its leading separator run
  long trail_min = 0;         // group: the least length of a separator run it ends with
};

constexpr long kUnbounded = -1;

std::vector<Atom> atoms_of(const std::vector<Item>& items) {
  std::vector<Atom> atoms;
  auto add_run = [&](Side side, long min, long max) {
    // A separator run after a group of zero-or-one-word marks ends the group.
    if (side == Side::separator && max == kUnbounded && !atoms.empty() && atoms.back().kind == Atom::group) {
      atoms.back().trail_min += min;
      return;
    }
    // Neighbouring runs of one class are one run: their counts add up.
    if (!atoms.empty() && atoms.back().kind == Atom::run && atoms.back().side == side) {
      Atom& last = atoms.back();
      last.min += min;
      last.max = (last.max == kUnbounded || max == kUnbounded) ? kUnbounded : last.max + max;
      return;
    }
    Atom a;
    a.kind = Atom::run;
    a.side = side;
    a.min = min;
    a.max = max;
    atoms.push_back(a);
  };
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Kind previous = i > 0 ? items[i - 1].kind : Kind::literal;
    switch (items[i].kind) {
      case Kind::literal: {
        Atom a;
        a.text = items[i].text;
        atoms.push_back(a);
        break;
      }
      case Kind::zero_or_more_chars:
        add_run(Side::token, 0, kUnbounded);
        break;
      case Kind::zero_or_one_char:
        add_run(Side::token, 0, 1);
        break;
      case Kind::one_char:
        add_run(Side::token, 1, 1);
        break;
      case Kind::one_word:
        if (n == 1) {
          add_run(Side::token, 1, kUnbounded);
          break;
        }
        if (i > 0 && previous != Kind::one_word) add_run(Side::separator, 1, kUnbounded);
        add_run(Side::token, 1, kUnbounded);
        if (i + 1 < n) add_run(Side::separator, 1, kUnbounded);
        break;
      case Kind::zero_or_one_word:
        if (previous == Kind::zero_or_one_word && i > 0) {
          ++atoms.back().words;
          break;
        }
        Atom g;
        g.kind = Atom::group;
        g.words = 1;
        // A separator run just before takes the group's leading one into it.
        if (!atoms.empty() && atoms.back().kind == Atom::run && atoms.back().side == Side::separator) {
          g.lead_min += atoms.back().min;
          atoms.pop_back();
        }
        atoms.push_back(g);
        break;
    }
  }
  return atoms;
}

std::string quantified(const std::string& cls, long min, long max, bool possessive) {
  std::string out = cls;
  if (min == 1 && max == 1) return out;
  if (min == 0 && max == kUnbounded) out += '*';
  else if (min == 1 && max == kUnbounded) out += '+';
  else if (min == 0 && max == 1) out += '?';
  else if (max == kUnbounded) out += '{' + std::to_string(min) + ",}";
  else if (min == max) out += '{' + std::to_string(min) + '}';
  else out += '{' + std::to_string(min) + ',' + std::to_string(max) + '}';
  if (possessive) out += '+';
  return out;
}

struct LinearContext {
  std::string c, s;
  const TokenClass* cls = nullptr;  // null when the definition does not compile
  bool case_sensitive = false;
  const std::string& of(Side side) const { return side == Side::token ? c : s; }
};

// The class every string the literal matches begins with, where that is certain: under
// (?i) a character with case partners could stand for one of another class.
Side first_side(std::string_view text, const LinearContext& ctx) {
  if (ctx.cls == nullptr || text.empty()) return Side::either;
  std::size_t i = 0;
  const char32_t first = next_code_point(text, i);
  if (!ctx.case_sensitive && u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_CASE_SENSITIVE)) return Side::either;
  return ctx.cls->contains(first) ? Side::token : Side::separator;
}

// The class the text after atom i must begin with, where that is certain.
Side next_side(const std::vector<Atom>& atoms, std::size_t i, const LinearContext& ctx) {
  if (i + 1 >= atoms.size()) return Side::either;  // the end of the piece, or \b
  const Atom& next = atoms[i + 1];
  switch (next.kind) {
    case Atom::literal:
      return first_side(next.text, ctx);
    case Atom::run:
      return next.min > 0 ? next.side : Side::either;
    case Atom::group:
      return Side::separator;
  }
  return Side::either;
}

std::string linear_alternative(std::string_view alternative, const Wildcards& marks, const LinearContext& ctx) {
  const std::vector<Atom> atoms = atoms_of(items_of(alternative, marks));
  std::string piece;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Atom& a = atoms[i];
    const Side after = next_side(atoms, i, ctx);
    switch (a.kind) {
      case Atom::literal:
        append_escaped(piece, a.text);
        break;
      case Atom::run:
        piece += quantified(ctx.of(a.side), a.min, a.max, after == other(a.side));
        break;
      case Atom::group: {
        // What follows the group's last separator run is a word of the group or the text
        // after it; its last word is followed by a separator run or the text after it.
        const bool separators_end = after == Side::token;
        const bool words_end = after == Side::separator;
        if (a.trail_min > 0) {
          // Ended by a separator run of its own (a word mark's): one to k words, each
          // after a separator run, the last followed by the ending run; or no word, and
          // one run as long as both. The words come first, as their ends are the longer.
          piece += "(?:" + quantified(ctx.s, a.lead_min, kUnbounded, true);
          if (a.words > 1) {
            piece += "(?:" + quantified(ctx.c, 1, kUnbounded, true) + quantified(ctx.s, 1, kUnbounded, true) + "){0," +
                     std::to_string(a.words - 1) + "}";
          }
          piece += quantified(ctx.c, 1, kUnbounded, true) + quantified(ctx.s, a.trail_min, kUnbounded, separators_end);
          piece += "|" + quantified(ctx.s, a.lead_min + a.trail_min, kUnbounded, separators_end) + ")";
          break;
        }
        piece += quantified(ctx.s, a.lead_min, kUnbounded, separators_end);
        if (a.words > 1) {
          piece += "(?:" + quantified(ctx.c, 1, kUnbounded, true) + quantified(ctx.s, 1, kUnbounded, separators_end) +
                   "){0," + std::to_string(a.words - 1) + "}";
        }
        piece += "(?:" + quantified(ctx.c, 1, kUnbounded, words_end) + quantified(ctx.s, 0, kUnbounded, separators_end) +
                 ")?";
        break;
      }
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
                                 std::string_view token_def, PatternForm form) {
  CompiledTerm result;
  if (flags.regex) {
    if (term.empty()) return result;
    if (auto compiled = Pattern::compile(term); !compiled.ok()) {
      result.invalid = true;
      result.too_long = compiled.error() == kSearchTermTooLongMessage;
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

  std::optional<TokenClass> cls;
  LinearContext ctx;
  if (form == PatternForm::linear) {
    ctx.c = "[" + std::string(token_def) + "]";
    ctx.s = "[^" + std::string(token_def) + "]";
    ctx.case_sensitive = flags.case_sensitive;
    if (auto compiled = TokenClass::compile(token_def)) {
      cls.emplace(std::move(compiled).value());
      ctx.cls = &*cls;
    }
  }
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) result.pattern += '|';
    std::string piece = form == PatternForm::linear ? linear_alternative(alternatives[i], marks, ctx)
                                                    : table_alternative(alternatives[i], marks, token_def);
    if (!flags.case_sensitive) piece = "(?i)" + piece;
    if (flags.words) piece = "\\b" + piece + "\\b";
    result.pattern += piece;
  }
  return result;
}

std::optional<std::string> convert_to_regex3(std::string_view term, const Settings& settings, Messages& messages) {
  CompiledTerm compiled =
      compile_search_term(term, Wildcards::from(settings), SearchFlags::from(settings), settings.get("token_def"),
                          PatternForm::linear);
  if (compiled.invalid) {
    messages.warning(compiled.too_long ? kSearchTermTooLongMessage : kInvalidRegexMessage);
    return std::nullopt;
  }
  if (!compiled.has_pattern()) return std::nullopt;
  return std::move(compiled.pattern);
}

}  // namespace zindrel
