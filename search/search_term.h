// Search-term compilation: a typed term with wildcard marks and the Words, Case and
// Regex flags becomes one PCRE2 pattern, or no pattern.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "settings/settings.h"

namespace zindrel {

struct Wildcards {
  std::string zero_or_more_chars = "*";
  std::string zero_or_one_char = "+";
  std::string one_char = "?";
  std::string zero_or_one_word = "@";
  std::string one_word = "#";
  std::string or_mark = "|";

  static Wildcards from(const Settings& settings);
};

struct SearchFlags {
  bool words = true;
  bool case_sensitive = false;
  bool regex = false;

  static SearchFlags from(const Settings& settings);
};

// The compiler's outcome: a pattern, no pattern (empty), or, with Regex on, a term that
// does not compile (invalid is then true and pattern empty; too_long too when the term is
// valid but too large).
struct CompiledTerm {
  std::string pattern;
  bool invalid = false;
  bool too_long = false;
  bool has_pattern() const { return !pattern.empty(); }
};

// How a wildcard term is written as a pattern. The table form writes each mark as the
// table of marks gives it ("a@b" is a[^C]+[C]*[^C]*b). The linear form, which every search
// uses, matches the same strings at the same places but is written so that matching never
// backtracks through the ways one run of characters could be shared between marks: runs
// of one class side by side become one counted run, a run of zero-or-one-word marks is
// written with one reading only, and runs that can give nothing back to what follows are
// possessive. With it a wildcard search is linear in the text.
enum class PatternForm { table, linear };

// The pure compiler. Regular expressions (Regex on) are the same in both forms.
CompiledTerm compile_search_term(std::string_view term, const Wildcards& marks, SearchFlags flags,
                                 std::string_view token_def, PatternForm form = PatternForm::table);

inline constexpr std::string_view kInvalidRegexMessage = "The search term is not a valid regular expression\n";
// A term, wildcard or regular expression, whose pattern is larger than the matcher takes.
inline constexpr std::string_view kSearchTermTooLongMessage =
    "The search term is too long: its pattern is larger than a search can take.\n";

// The program's routine: reads marks, flags and token_def from the settings; shows the
// invalid-regular-expression (or too-long) warning; returns the pattern, in the linear
// form, or nothing.
std::optional<std::string> convert_to_regex3(std::string_view term, const Settings& settings, Messages& messages);

}  // namespace zindrel
