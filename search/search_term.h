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
// does not compile (invalid is then true and pattern empty).
struct CompiledTerm {
  std::string pattern;
  bool invalid = false;
  bool has_pattern() const { return !pattern.empty(); }
};

// The pure compiler.
CompiledTerm compile_search_term(std::string_view term, const Wildcards& marks, SearchFlags flags,
                                 std::string_view token_def);

inline constexpr std::string_view kInvalidRegexMessage = "The search term is not a valid regular expression\n";

// The program's routine: reads marks, flags and token_def from the settings; shows the
// invalid-regular-expression warning; returns the pattern or nothing.
std::optional<std::string> convert_to_regex3(std::string_view term, const Settings& settings, Messages& messages);

}  // namespace zindrel
