#include "search/pattern.h"

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <random>

#include <thread>
#include <utility>
#include <vector>

#include "search/search_term.h"

namespace zindrel {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Spans all_matches(std::string_view pattern, std::string_view text, std::optional<std::string>* error = nullptr) {
  auto compiled = Pattern::compile(pattern);
  EXPECT_TRUE(compiled.ok()) << pattern;
  if (!compiled.ok()) return {};
  Matcher matcher(*compiled, text);
  Spans spans;
  while (auto m = matcher.next()) {
    spans.emplace_back(m->begin, m->end);
    if (spans.size() > 10'000) break;  // a matcher that never moves on would loop forever
  }
  EXPECT_FALSE(matcher.next()) << "a finished matcher stays finished";
  if (error) {
    *error = matcher.error();
  } else {
    EXPECT_FALSE(matcher.error()) << *matcher.error();
  }
  return spans;
}

TEST(MatcherTest, LeftToRightWithoutOverlap) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    Spans spans;
  };
  const Case cases[] = {
      {"a", "banana", {{1, 2}, {3, 4}, {5, 6}}},
      {"aa", "aaaaa", {{0, 2}, {2, 4}}},
      {"ana", "banana", {{1, 4}}},
      {"cat", "", {}},
      {"cat", "dog", {}},
      // Empty matches: never twice at one position, and a longer match there is still found.
      {"", "ab", {{0, 0}, {1, 1}, {2, 2}}},
      {"", "", {{0, 0}}},
      {"x*", "axxb", {{0, 0}, {1, 3}, {3, 3}, {4, 4}}},
      {"|ab", "ab", {{0, 0}, {0, 2}, {2, 2}}},
      {"", "é日", {{0, 0}, {2, 2}, {5, 5}}},  // steps whole code points
      // The whole text is the subject, so look-behind sees what lies before a resumed search.
      {"(?<=a)b", "abab", {{1, 2}, {3, 4}}},
      {"^b", "ab\nb", {}},
      {"(?m)^b", "ab\nb", {{3, 4}}},
      // Unicode word characters for \b: letters, marks, digits and connector punctuation.
      {"\\bcat\\b", "cat2 cat_ écat cat", {{16, 19}}},
      {"\\b(?i)straße\\b", "STRASSE Straße", {{8, 15}}},
      {"(?i)ǅ", "ǆ Ǆ", {{0, 2}, {3, 5}}},
      // Back-references keep their numbers: the pattern is not wrapped in another group.
      {"(a)\\1", "aaa", {{0, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(all_matches(c.pattern, c.text), c.spans) << c.pattern << " on " << c.text;
}

// Every match as one PCRE2 call per match finds them, with no windows: the reference.
Spans reference_matches(std::string_view pattern, std::string_view text) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                                   &error, &offset, nullptr);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  Spans spans;
  std::size_t at = 0;
  bool last_empty = false;
  while (at <= text.size()) {
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at,
                         last_empty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0, md, nullptr);
    if (rc < 0 && last_empty) {
      last_empty = false;
      if (at == text.size()) break;
      ++at;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      continue;
    }
    if (rc < 0) break;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    spans.emplace_back(ov[0], ov[1]);
    last_empty = ov[0] == ov[1];
    at = ov[1];
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  return spans;
}

// The matcher tries start positions a few kilobytes at a time; matches that begin near a
// window's end, run past it, look behind it or are empty come out as one search finds
// them, and \G keeps its meaning.
TEST(MatcherTest, WindowsFindWhatOneSearchFinds) {
  std::mt19937 random(3);
  const std::vector<std::string> pieces = {"a", "b", "é", "日本", " ", "\n", "ab", "ba"};
  std::string text;
  while (text.size() < 9000) text += pieces[random() % pieces.size()];
  for (std::string_view pattern : {"a", "ab|ba", "(?<=a)b", "b*", "\\bab\\b", "é.{3000}?a", "日本\\s*",
                                   "(?m)^a", "a(?=\\n)", "\\Ga", "\\G(?:a|b|é)"}) {
    EXPECT_EQ(all_matches(pattern, text), reference_matches(pattern, text)) << pattern;
  }
  EXPECT_EQ(all_matches("\\Ga", "aaab aaa"), (Spans{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(MatcherTest, InvalidPatternsFailToCompile) {
  for (std::string_view bad : {"(", "a)(b", "[a", "\\", "a{2,1}", "\\C"}) {
    auto p = Pattern::compile(bad);
    ASSERT_FALSE(p.ok()) << bad;
    EXPECT_EQ(p.error(), kInvalidRegexMessage);
  }
  auto good = Pattern::compile("\\b(?i)the\\b");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->source(), "\\b(?i)the\\b");
}

TEST(MatcherTest, RunawayBacktrackingStopsWithMessage) {
  const std::string as = std::string(40, 'a') + "b";
  const std::string long_as = std::string(200'000, 'a') + "b";
  struct Case {
    std::string_view pattern;
    const std::string* text;
  };
  const Case cases[] = {
      {"(a+)+$", &as},
      {"(a+)+$", &long_as},
      {"(a|a)+$", &as},
      {"(a|aa)+$", &long_as},
      {"(*NO_JIT)(a+)+$", &as},  // the interpreter has its own limits
      {"(?:(a+)+$)?b", &as},  // the required "b" is present, so no shortcut avoids the work
  };
  for (const Case& c : cases) {
    std::optional<std::string> error;
    Spans spans = all_matches(c.pattern, *c.text, &error);
    EXPECT_TRUE(spans.empty()) << c.pattern;
    ASSERT_TRUE(error) << c.pattern;
    EXPECT_EQ(*error, kSearchTooComplexMessage) << c.pattern;
  }
}

// A pattern that stays just under the limit of one match call at every position: each
// hit costs about a million steps, far more than the text's share of the run's budget.
// The search ends with the message long before it has found every hit, and the budget is
// shared by every matcher of the run.
TEST(MatcherTest, RunSpendingItsBudgetStopsWithMessage) {
  const std::string as(2000, 'a');
  auto pattern = Pattern::compile("(?:a|a){0,16}b|a");
  ASSERT_TRUE(pattern.ok());
  MatchBudget budget;
  Matcher matcher(*pattern, as, budget);
  std::size_t hits = 0;
  while (matcher.next()) ++hits;
  ASSERT_TRUE(matcher.error());
  EXPECT_EQ(*matcher.error(), kSearchTooComplexMessage);
  EXPECT_GT(hits, 0u);
  EXPECT_LT(hits, as.size() / 10);
  EXPECT_EQ(budget.remaining(), 0u);

  // The budget is counted over the run: the share of a text that cost little is left for
  // the next one, so the same text finds more hits after a cheap one.
  MatchBudget run;
  const std::string xs(20'000, 'x');  // the matcher keeps a view of its text
  Matcher cheap(*pattern, xs, run);
  EXPECT_FALSE(cheap.next());
  Matcher after(*pattern, as, run);
  std::size_t hits_after = 0;
  while (after.next()) ++hits_after;
  EXPECT_TRUE(after.error());
  EXPECT_GT(hits_after, hits * 5);
  EXPECT_EQ(all_matches("a", as).size(), as.size());
}

// Stop is asked for while a single text is matched, not only between texts.
TEST(MatcherTest, StopIsAskedInsideOneText) {
  const std::string as(100'000, 'a');
  auto pattern = Pattern::compile("(?:a|a){0,12}[bc]");  // no hit, heavy work at every position
  ASSERT_TRUE(pattern.ok());
  struct StopNow : RunControl {
    int asked = 0;
    bool stop_requested() override { return ++asked > 0; }
    void progress(double) override {}
  } control;
  MatchBudget budget(&control);
  Matcher matcher(*pattern, as, budget);
  EXPECT_FALSE(matcher.next());
  EXPECT_TRUE(matcher.stopped());
  EXPECT_FALSE(matcher.error());
  EXPECT_EQ(control.asked, 1);
}

TEST(MatcherTest, ManyMatchesInALargeTextNeedNoLimit) {
  const std::string_view unit = "The cat sat on the mat; then the other one went. ";
  std::string text;
  while (text.size() < 4'000'000) text += unit;
  auto compiled = compile_search_term("the", {}, SearchFlags{}, "\\p{L}");
  auto pattern = Pattern::compile(compiled.pattern);
  ASSERT_TRUE(pattern.ok());
  Matcher matcher(*pattern, text);
  std::size_t n = 0, last_end = 0;
  while (auto m = matcher.next()) {
    ASSERT_GE(m->begin, last_end);
    ASSERT_EQ(m->end - m->begin, 3u);
    last_end = m->end;
    ++n;
  }
  EXPECT_FALSE(matcher.error());
  EXPECT_EQ(n, 3 * (text.size() / unit.size()));
}

TEST(MatcherTest, OnePatternOnSeveralThreads) {
  // Deep backtracking state: each thread needs a JIT stack of its own.
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "ab";
  text += "c";
  auto pattern = Pattern::compile("(a|b)*c");
  ASSERT_TRUE(pattern.ok());
  std::vector<Spans> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&] {
      for (int k = 0; k < 5; ++k) {
        Matcher matcher(*pattern, text);
        while (auto m = matcher.next()) r.emplace_back(m->begin, m->end);
        if (matcher.error()) r.emplace_back(0, 0);
      }
    });
  for (auto& t : threads) t.join();
  for (const Spans& r : results) EXPECT_EQ(r, Spans(5, {0, text.size()}));
}

TEST(MatcherTest, InvalidUtf8TextEndsWithMessage) {
  for (std::string_view text : {std::string_view("ab\xFF" "ab"), std::string_view("ab\xC3")}) {
    std::optional<std::string> error;
    Spans spans = all_matches("b", text, &error);
    EXPECT_TRUE(spans.empty());
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("not valid UTF-8"), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace zindrel
