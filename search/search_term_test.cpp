#include "search/search_term.h"

#include <gtest/gtest.h>

#include <random>

#include "search/pattern.h"

namespace zindrel {
namespace {

using Strings = std::vector<std::string>;

constexpr SearchFlags kWordsNoCase{true, false, false};
constexpr SearchFlags kCaseNoWords{false, true, false};
constexpr SearchFlags kPlain{false, false, false};
constexpr SearchFlags kRegex{true, false, true};

// Every hit of the pattern in text, as strings.
Strings hits(const std::string& pattern, std::string_view text) {
  auto compiled = Pattern::compile(pattern);
  EXPECT_TRUE(compiled.ok()) << pattern;
  if (!compiled.ok()) return {};
  Strings out;
  Matcher matcher(*compiled, text);
  while (auto m = matcher.next()) out.emplace_back(text.substr(m->begin, m->end - m->begin));
  EXPECT_FALSE(matcher.error()) << *matcher.error();
  return out;
}

struct TermCase {
  std::string_view term;
  SearchFlags flags;
  std::string pattern;
  std::string_view text;  // searched with the pattern
  Strings found;          // every hit in text, in order
};

void check(const TermCase& c, const Wildcards& marks = {}, std::string_view token_def = "\\p{L}") {
  CompiledTerm compiled = compile_search_term(c.term, marks, c.flags, token_def);
  EXPECT_FALSE(compiled.invalid) << c.term;
  EXPECT_EQ(compiled.pattern, c.pattern) << "term '" << c.term << "'";
  if (compiled.has_pattern()) {
    EXPECT_EQ(hits(compiled.pattern, c.text), c.found) << "term '" << c.term << "'";
  }
}

TEST(CompileSearchTermTest, WorkedExamples) {
  const TermCase cases[] = {
      {"go*", kWordsNoCase, "\\b(?i)go[\\p{L}]*\\b", "go ago Going goes go2far", {"go", "Going", "goes"}},
      {"colo+r", kWordsNoCase, "\\b(?i)colo[\\p{L}]?r\\b", "color colour colouur", {"color", "colour"}},
      {"b?g", kWordsNoCase, "\\b(?i)b[\\p{L}]g\\b", "bag big BOG bg brag", {"bag", "big", "BOG"}},
      {"a#b", kWordsNoCase, "\\b(?i)a[^\\p{L}]+[\\p{L}]+[^\\p{L}]+b\\b", "a big b. a, big; b. a b. a big red b",
       {"a big b", "a, big; b"}},
      {"a@b", kWordsNoCase, "\\b(?i)a[^\\p{L}]+[\\p{L}]*[^\\p{L}]*b\\b", "a b; a big b; ab", {"a b", "a big b"}},
      {"a##b", kWordsNoCase, "\\b(?i)a[^\\p{L}]+[\\p{L}]+[^\\p{L}]+[\\p{L}]+[^\\p{L}]+b\\b", "a big b; a big red b",
       {"a big red b"}},
      {"cat|dog", kWordsNoCase, "\\b(?i)cat\\b|\\b(?i)dog\\b", "cat Dog cats", {"cat", "Dog"}},
      {"go*", kCaseNoWords, "go[\\p{L}]*", "ago Go going", {"go", "going"}},
      // Spaces typed around a word mark are literal spaces besides the mark's own separators.
      {"a # b", kWordsNoCase, "\\b(?i)a\\ [^\\p{L}]+[\\p{L}]+[^\\p{L}]+\\ b\\b", "a big b / a  big  b", {"a  big  b"}},
  };
  for (const TermCase& c : cases) check(c);
}

TEST(CompileSearchTermTest, WordMarksByPosition) {
  const std::string c = "[\\p{L}]", s = "[^\\p{L}]";
  const TermCase cases[] = {
      {"#", kCaseNoWords, c + "+", "ab, cd", {"ab", "cd"}},
      {"#b", kCaseNoWords, c + "+" + s + "+b", "a b", {"a b"}},
      {"a#", kCaseNoWords, "a" + s + "+" + c + "+", "a bc", {"a bc"}},
      {"##", kCaseNoWords, c + "+" + s + "+" + c + "+", "ab cd ef gh", {"ab cd", "ef gh"}},
      {"###", kCaseNoWords, c + "+" + s + "+" + c + "+" + s + "+" + c + "+", "ab cd ef", {"ab cd ef"}},
      {"*#", kCaseNoWords, c + "*" + s + "+" + c + "+", "ab cd", {"ab cd"}},  // '#' follows a mark: not first
      {"a#@b", kCaseNoWords, "a" + s + "+" + c + "+" + s + "+" + s + "+" + c + "*" + s + "*b", "a x  b", {"a x  b"}},
      {"@", kCaseNoWords, s + "+" + c + "*" + s + "*", "ab cd", {" cd"}},
      {"a@@b", kCaseNoWords, "a" + s + "+" + c + "*" + s + "*" + c + "*" + s + "*b", "a x y b", {"a x y b"}},
      {"a@x@b", kCaseNoWords, "a" + s + "+" + c + "*" + s + "*x" + s + "+" + c + "*" + s + "*b", "a x b", {"a x b"}},
  };
  for (const TermCase& t : cases) check(t);
}

TEST(CompileSearchTermTest, OrSplittingAndEmptyAlternatives) {
  const TermCase cases[] = {
      {"cat|", kWordsNoCase, "\\b(?i)cat\\b", "cat", {"cat"}},
      {"cat|||", kWordsNoCase, "\\b(?i)cat\\b", "cat", {"cat"}},
      // Empty alternatives at the start or in the middle stay and match empty strings.
      {"|cat", kWordsNoCase, "\\b(?i)\\b|\\b(?i)cat\\b", "ab cat", {"", "", "", "cat", ""}},
      {"cat||dog", kWordsNoCase, "\\b(?i)cat\\b|\\b(?i)\\b|\\b(?i)dog\\b", "dog x", {"", "dog", "", "", ""}},
      {"|b", kPlain, "(?i)|(?i)b", "ab", {"", "", "b", ""}},
  };
  for (const TermCase& c : cases) check(c);

  for (std::string_view term : {"", "|", "||", "|||"}) {
    for (SearchFlags flags : {kWordsNoCase, kCaseNoWords, kPlain}) {
      CompiledTerm compiled = compile_search_term(term, {}, flags, "\\p{L}");
      EXPECT_FALSE(compiled.has_pattern()) << "'" << term << "' gave " << compiled.pattern;
      EXPECT_FALSE(compiled.invalid);
    }
  }
}

TEST(CompileSearchTermTest, LiteralCharactersAreEscaped) {
  const TermCase cases[] = {
      {"o.k.", kCaseNoWords, "o\\.k\\.", "ok o.k. oxkx", {"o.k."}},
      {"it's", kCaseNoWords, "it\\'s", "its it's", {"it's"}},
      {"a b", kCaseNoWords, "a\\ b", "a  b a b", {"a b"}},
      {"café (x)", kCaseNoWords, "caf\\é\\ \\(x\\)", "café (x) cafe (x)", {"café (x)"}},
      {"[a-z]$", kCaseNoWords, "\\[a\\-z\\]\\$", "b [a-z]$", {"[a-z]$"}},
      {"A+", kWordsNoCase, "\\b(?i)A[\\p{L}]?\\b", "A an As A+ abc", {"A", "an", "As", "A"}},
      {"don", kWordsNoCase, "\\b(?i)don\\b", "don't done", {"don"}},
      // A term that starts with a non-word character only matches where it touches one.
      {"'tis", kWordsNoCase, "\\b(?i)\\'tis\\b", " 'tis x'tis", {"'tis"}},
      {"STRASSE", kWordsNoCase, "\\b(?i)STRASSE\\b", "strasse Strasse", {"strasse", "Strasse"}},
  };
  for (const TermCase& c : cases) check(c);
}

TEST(CompileSearchTermTest, LongAndUnusualMarks) {
  Wildcards marks;
  marks.zero_or_more_chars = "%%";
  marks.one_word = "<w>";
  marks.or_mark = " OR ";
  marks.one_char = "p";  // also a letter of the inserted "\p{L}": must not be touched there
  const std::string c = "[\\p{L}]", s = "[^\\p{L}]";
  const TermCase cases[] = {
      {"go%% OR a<w>b", kCaseNoWords, "go" + c + "*|a" + s + "+" + c + "+" + s + "+b", "going a cat b",
       {"going", "a cat b"}},
      {"p%%", kCaseNoWords, c + c + "*", "ab", {"ab"}},
      {"top|x", kCaseNoWords, "to" + c + "\\|x", "tow|x", {"tow|x"}},  // "|" is no OR mark here
      {"a*b", kCaseNoWords, "a\\*b", "a*b", {"a*b"}},
  };
  for (const TermCase& t : cases) check(t, marks);

  // Where two marks overlap, the earlier kind in the replacement order wins.
  Wildcards overlap;
  overlap.zero_or_more_chars = "ab";
  overlap.one_char = "b";
  check({"bab", kCaseNoWords, c + c + "*", "xy", {"xy"}}, overlap);
}

TEST(CompileSearchTermTest, TokenClassGoesIntoThePattern) {
  // A class holding a mark character leaves the mark's meaning unchanged.
  const std::string c = "[\\p{L}\\#]", s = "[^\\p{L}\\#]";
  check({"a#b", kCaseNoWords, "a" + s + "+" + c + "+" + s + "+b", "a #x# b", {"a #x# b"}}, {}, "\\p{L}\\#");
  check({"b?g", kCaseNoWords, "b[a\\-z]g", "bag b-g bzg byg", {"bag", "b-g", "bzg"}}, {}, "a\\-z");
}

TEST(CompileSearchTermTest, RegexTermsPassUnchanged) {
  struct Case {
    std::string_view term;
    bool invalid;
    std::string pattern;
  };
  const Case cases[] = {
      {"(", true, ""}, {"a[", true, ""}, {"a)(b", true, ""}, {"", false, ""}, {"a|b", false, "a|b"},
      {"(?i)go.*", false, "(?i)go.*"}, {"\\bcat\\b", false, "\\bcat\\b"},
  };
  for (const Case& c : cases) {
    for (SearchFlags flags : {kRegex, SearchFlags{false, true, true}}) {
      CompiledTerm compiled = compile_search_term(c.term, {}, flags, "\\p{L}");
      EXPECT_EQ(compiled.invalid, c.invalid) << c.term;
      EXPECT_EQ(compiled.pattern, c.pattern) << c.term;
    }
  }
  // Case off plays no part with Regex on.
  EXPECT_EQ(hits("a|b", "a A b B"), (Strings{"a", "b"}));
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Every match with its place, and whether matching ended on an error.
Spans spans_of(const std::string& pattern, std::string_view text, bool* failed = nullptr) {
  auto compiled = Pattern::compile(pattern);
  EXPECT_TRUE(compiled.ok()) << pattern;
  if (!compiled.ok()) return {};
  Spans out;
  Matcher matcher(*compiled, text);
  while (auto m = matcher.next()) out.emplace_back(m->begin, m->end);
  if (failed) *failed = matcher.error().has_value();
  return out;
}

// The linear form finds exactly what the table form finds, at the same places, for
// random terms over random texts, with every combination of Words and Case and with
// token classes that leave case partners on either side.
TEST(CompileSearchTermTest, LinearFormMatchesLikeTheTableForm) {
  std::mt19937 random(20261221);
  const std::vector<std::string> term_parts = {"a", "b", "A", "\xC3\xA9", " ", ",", "1", "*", "+", "?",
                                               "@", "@", "#", "#", "|", "'", "\xC3\x9F"};
  const std::vector<std::string> text_parts = {"a", "b", "A", "B", "\xC3\xA9", "\xC3\x89", " ", "  ", ",",
                                               "\n", "1", "\xC3\x9F", "ab", "ba", "'"};
  const std::vector<std::string> defs = {"\\p{L}", "\\p{Lu}", "ab", "\\p{L}\\p{N}", "a\\x{E9}\\ "};
  const SearchFlags all_flags[] = {kWordsNoCase, kCaseNoWords, kPlain, {true, true, false}};
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    std::string term;
    const int parts = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < parts; ++i) term += term_parts[random() % term_parts.size()];
    std::string text;
    const int length = 20 + static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += text_parts[random() % text_parts.size()];
    const std::string& def = defs[random() % defs.size()];
    for (SearchFlags flags : all_flags) {
      CompiledTerm table = compile_search_term(term, {}, flags, def, PatternForm::table);
      CompiledTerm linear = compile_search_term(term, {}, flags, def, PatternForm::linear);
      ASSERT_EQ(table.has_pattern(), linear.has_pattern()) << term;
      if (!table.has_pattern()) continue;
      ASSERT_EQ(spans_of(linear.pattern, text), spans_of(table.pattern, text))
          << "term '" << term << "' class " << def << " words " << flags.words << " case " << flags.case_sensitive
          << "\ntable  " << table.pattern << "\nlinear " << linear.pattern << "\ntext '" << text << "'";
      ++compared;
    }
  }
  EXPECT_GT(compared, 2000);
}

// Match steps one search of pattern over text spends; failed is set when it ran out.
std::uint64_t steps_spent(const std::string& pattern, std::string_view text, Spans& found, bool& failed) {
  auto compiled = Pattern::compile(pattern);
  EXPECT_TRUE(compiled.ok()) << pattern;
  MatchBudget budget;
  Matcher matcher(*compiled, text, budget);
  const std::uint64_t given = budget.remaining();
  while (auto m = matcher.next()) found.emplace_back(m->begin, m->end);
  failed = matcher.error().has_value();
  return given - budget.remaining();
}

// Runs of word marks over long runs of separators, where the words after the run are too
// many for the marks: the table form backtracks through the ways of sharing the run
// between its marks (and runs out of steps), the linear form reads it once.
TEST(CompileSearchTermTest, WordMarksOverLongSeparatorRunsAreLinear) {
  const std::string run(400, ' ');
  const std::string text = "a" + run + "c" + run + "d" + run + "e f g h b; a x b; a  x  y  b";
  for (std::string_view term : {"a@@@@b", "a#@@b", "a@#@b"}) {
    SCOPED_TRACE(term);
    Spans linear_found, table_found;
    bool linear_failed = false, table_failed = false;
    const std::uint64_t linear =
        steps_spent(compile_search_term(term, {}, kWordsNoCase, "\\p{L}", PatternForm::linear).pattern, text,
                    linear_found, linear_failed);
    const std::uint64_t table = steps_spent(compile_search_term(term, {}, kWordsNoCase, "\\p{L}").pattern, text,
                                            table_found, table_failed);
    EXPECT_FALSE(linear_failed);
    if (!table_failed) {
      EXPECT_EQ(table_found, linear_found);
    }
    EXPECT_LT(linear * 100, table) << linear << " steps against " << table;
  }
  // Neighbouring runs of one class become one counted run, and the run before a mark's
  // separators can give nothing back to them.
  EXPECT_EQ(compile_search_term("a**?b", {}, kCaseNoWords, "\\p{L}", PatternForm::linear).pattern, "a[\\p{L}]+b");
  EXPECT_EQ(compile_search_term("a@@b", {}, kCaseNoWords, "\\p{L}", PatternForm::linear).pattern,
            "a[^\\p{L}]++(?:[\\p{L}]++[^\\p{L}]++){0,1}(?:[\\p{L}]+[^\\p{L}]*+)?b");
  EXPECT_EQ(compile_search_term("#@", {}, kCaseNoWords, "\\p{L}", PatternForm::linear).pattern,
            "[\\p{L}]++[^\\p{L}]{2,}(?:[\\p{L}]+[^\\p{L}]*)?");
}

// A term too long for the matcher says so instead of calling itself an invalid
// regular expression.
TEST(CompileSearchTermTest, TooLongTermsSaySo) {
  Settings settings = default_settings();
  RecordingMessages messages;
  const std::string letters(131'000, 'a');
  EXPECT_EQ(convert_to_regex3(letters, settings, messages).has_value(), true);
  auto pattern = Pattern::compile(*convert_to_regex3(letters, settings, messages));
  ASSERT_FALSE(pattern.ok());
  EXPECT_EQ(pattern.error(), kSearchTermTooLongMessage);
  settings.set("regex_flag", "1");
  EXPECT_FALSE(convert_to_regex3(letters, settings, messages));
  EXPECT_EQ(messages.texts(), Strings{std::string(kSearchTermTooLongMessage)});
  // Sixty thousand "*" are one run of token characters.
  settings.set("regex_flag", "0");
  EXPECT_TRUE(Pattern::compile(*convert_to_regex3(std::string(60'000, '*'), settings, messages)).ok());
}

class ConvertToRegexTest : public ::testing::Test {
 protected:
  Settings settings = default_settings();
  RecordingMessages messages;
};

TEST_F(ConvertToRegexTest, ReadsMarksFlagsAndClassFromSettings) {
  EXPECT_EQ(convert_to_regex3("go*", settings, messages), "\\b(?i)go[\\p{L}]*\\b");
  settings.set("words_flag", "0");
  settings.set("case_flag", "1");
  settings.set("zero_or_more_chars_wildcard", "&");
  settings.set("token_def", "\\p{L}\\p{N}");
  EXPECT_EQ(convert_to_regex3("go&|a*", settings, messages), "go[\\p{L}\\p{N}]*|a\\*");
  EXPECT_TRUE(messages.entries.empty());
}

TEST_F(ConvertToRegexTest, InvalidRegexWarnsAndEmptyTermIsSilent) {
  settings.set("regex_flag", "1");
  EXPECT_EQ(convert_to_regex3("(", settings, messages), std::nullopt);
  ASSERT_EQ(messages.texts(), (Strings{"The search term is not a valid regular expression\n"}));
  EXPECT_EQ(messages.entries[0].icon, MessageIcon::warning);

  messages.entries.clear();
  EXPECT_EQ(convert_to_regex3("", settings, messages), std::nullopt);
  settings.set("regex_flag", "0");
  EXPECT_EQ(convert_to_regex3("|", settings, messages), std::nullopt);
  EXPECT_TRUE(messages.entries.empty());
}

TEST_F(ConvertToRegexTest, EmptyMarkInSettingsKeepsBuiltInMark) {
  settings.set("one_char_wildcard", "");
  EXPECT_EQ(convert_to_regex3("b?g", settings, messages), "\\b(?i)b[\\p{L}]g\\b");
}

}  // namespace
}  // namespace zindrel
