// Search-term compilation and matching under arbitrary terms and texts.
#include "corpus/text.h"
#include "fuzz/targets.h"
#include "search/pattern.h"
#include "search/search_term.h"

namespace zindrel::fuzz {
namespace {

struct Found {
  std::vector<Match> matches;
  bool failed = false;  // ended on an error (budget, limits)
};

// Every match, checking on the way that matches come in order, never overlap, never
// repeat an empty match at one place, and begin and end on character boundaries.
std::optional<std::string> match_all(const Pattern& pattern, std::string_view text, Found& found) {
  MatchBudget budget;
  Matcher matcher(pattern, text, budget);
  std::size_t last_end = 0;
  std::optional<std::size_t> last_empty_at;
  auto boundary = [&](std::size_t p) {
    return p == text.size() || (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80);
  };
  while (auto m = matcher.next()) {
    if (m->begin > m->end || m->end > text.size()) return "a match outside the text";
    if (m->begin < last_end) return "matches overlap or go backwards";
    if (!boundary(m->begin) || !boundary(m->end)) return "a match cuts a character";
    if (m->begin == m->end && last_empty_at == m->begin) return "an empty match twice at one place";
    last_empty_at = m->begin == m->end ? std::optional<std::size_t>(m->begin) : std::nullopt;
    last_end = m->end;
    found.matches.push_back(*m);
    // At most an empty match and a longer one at each place.
    if (found.matches.size() > 2 * (text.size() + 1)) return "more matches than places";
  }
  if (matcher.next()) return "a finished matcher goes on";
  found.failed = matcher.error().has_value();
  return std::nullopt;
}

bool same(const std::vector<Match>& a, const std::vector<Match>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].begin != b[i].begin || a[i].end != b[i].end) return false;
  return true;
}

}  // namespace

std::optional<std::string> search_matching(std::string_view input) {
  // One byte of flags, then the term up to the first line feed, then the text.
  if (input.empty() || input.size() > 8192) return std::nullopt;
  const unsigned options = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  const std::size_t nl = input.find('\n');
  const std::string term = valid_utf8(input.substr(0, std::min<std::size_t>(nl, 200)));
  const std::string text = valid_utf8(nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1));
  SearchFlags flags;
  flags.words = options & 1;
  flags.case_sensitive = options & 2;
  flags.regex = options & 4;
  static const char* const kClasses[] = {"\\p{L}", "\\p{L}\\p{N}", "ab\\ ", "\\p{Lu}"};
  const char* token_def = kClasses[(options >> 3) % 4];

  const CompiledTerm linear = compile_search_term(term, {}, flags, token_def, PatternForm::linear);
  const CompiledTerm table = compile_search_term(term, {}, flags, token_def, PatternForm::table);
  if (linear.pattern != table.pattern && flags.regex) return "a regular expression depends on the form";
  if (linear.has_pattern() != table.has_pattern() || linear.invalid != table.invalid)
    return "the forms disagree on whether there is a pattern";
  if (!linear.has_pattern()) return std::nullopt;
  auto linear_pattern = Pattern::compile(linear.pattern);
  auto table_pattern = Pattern::compile(table.pattern);
  if (linear_pattern.ok() != table_pattern.ok() && !flags.regex) {
    // Only a size limit may tell them apart (the linear form is never the larger).
    if (linear_pattern.ok() || linear_pattern.error() != kSearchTermTooLongMessage)
      return "the linear form does not compile where the table form does";
  }
  if (!linear_pattern) return std::nullopt;
  Found with_linear;
  if (auto bad = match_all(*linear_pattern, text, with_linear)) return bad;
  if (!table_pattern) return std::nullopt;
  Found with_table;
  if (auto bad = match_all(*table_pattern, text, with_table)) return bad;
  if (!with_linear.failed && !with_table.failed && !same(with_linear.matches, with_table.matches))
    return "the linear form finds other matches than the table form: " + linear.pattern + " / " + table.pattern;
  return std::nullopt;
}

}  // namespace zindrel::fuzz
