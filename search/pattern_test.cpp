#include "search/pattern.h"

#include <gtest/gtest.h>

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
