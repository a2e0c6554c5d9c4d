#include "search/advanced.h"

#include <gtest/gtest.h>

#include "corpus/tokenizer.h"
#include "search/search_term.h"

namespace zindrel {
namespace {

using Strings = std::vector<std::string>;

TEST(ListTermTest, JoinsEntriesWithTheOrMark) {
  Settings settings = default_settings();
  settings.file_search = {"cat", "dog"};
  EXPECT_EQ(list_term(settings, "typed"), "typed");  // list not in use

  settings.set("use_file_search", "1");
  EXPECT_EQ(list_term(settings, "typed"), "cat|dog");
  settings.set("or_wildcard", " OR ");
  EXPECT_EQ(list_term(settings, "typed"), "cat OR dog");
  settings.file_search = {"one"};
  EXPECT_EQ(list_term(settings, "typed"), "one");
  settings.file_search.clear();
  EXPECT_EQ(list_term(settings, "typed"), "");
}

TEST(ListTermTest, ListSearchesLikeTheTypedAlternatives) {
  Settings settings = default_settings();
  settings.set("use_file_search", "1");
  settings.file_search = {"cat", "dog"};
  RecordingMessages messages;
  EXPECT_EQ(convert_to_regex3(list_term(settings, ""), settings, messages),
            convert_to_regex3("cat|dog", settings, messages));
}

TEST(ParseTermListTest, LinesWithoutEmptyOnes) {
  struct Case {
    std::string_view text;
    Strings entries;
  };
  const Case cases[] = {
      {"cat\ndog\n", {"cat", "dog"}},
      {"cat\n\n\ndog", {"cat", "dog"}},
      {"\ncat", {"cat"}},
      {"cat\r\ndog\r\n", {"cat\r", "dog\r"}},  // a carriage return stays part of its line
      {"\r\n", {"\r"}},
      {"a b\n go* \n", {"a b", " go* "}},
      {"", {}},
      {"\n\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_term_list(c.text), c.entries) << c.text;
}

class ContextConditionTest : public ::testing::Test {
 protected:
  // Whether the hit of `hit` (its first occurrence) in text survives.
  bool keeps(std::string_view text, std::string_view hit, long from, long to, const std::set<std::string>& words) {
    std::vector<std::string_view> elements = split_tokens_and_separators(text, cls);
    std::size_t offset = text.find(hit);
    EXPECT_NE(offset, std::string_view::npos);
    return check_context_conditions(elements, offset, from, to, words);
  }
  TokenClass cls = TokenClass::compile("\\p{L}").value();
};

TEST_F(ContextConditionTest, WordsWithinTheHorizon) {
  struct Case {
    std::string_view text;
    long from, to;
    std::set<std::string> words;
    bool kept;
  };
  const Case cases[] = {
      {"the cat sat", -1, 1, {"the"}, true},
      {"cat the", -1, 1, {"the"}, true},
      {"a cat sat", -1, 1, {"the"}, false},
      {"the cat sat", -1, 1, {"the", "sat"}, true},
      {"the cat ran", -1, 1, {"the", "sat"}, false},  // every word must be found
      {"The cat sat", -1, 1, {"the"}, false},         // case matters
      {"the cat sat", 0, 0, {"cat"}, true},           // the hit's own token
      {"the cat sat", 0, 0, {"the"}, false},
      {"the cat sat", 1, 2, {"the"}, false},          // the horizon need not hold the hit
      {"the cat sat", 1, 2, {"sat"}, true},
      {"x the, cat", -1, -1, {"the"}, true},
      {"the x cat", -1, -1, {"the"}, false},
      {"a b the x y cat", -5, 5, {"a", "the"}, true},  // clamped at both ends
      {"cat", -3, 3, {"dog"}, false},
      {"the cat sat", -1, 1, {}, true},  // no words: always kept
      {"...cat", 0, 0, {"cat"}, true},   // empty element 0 before a leading separator run
  };
  for (const Case& c : cases)
    EXPECT_EQ(keeps(c.text, "cat", c.from, c.to, c.words), c.kept)
        << "'" << c.text << "' [" << c.from << ", " << c.to << "]";
}

TEST_F(ContextConditionTest, OffsetsInsideAndAtTheEndOfTokens) {
  auto elements = split_tokens_and_separators("the cat sat", cls);
  // An offset inside "cat" belongs to "cat"; one in the separator before it, to "cat" too.
  EXPECT_TRUE(check_context_conditions(elements, 5, 0, 0, {"cat"}));
  EXPECT_TRUE(check_context_conditions(elements, 4, 0, 0, {"cat"}));
  // The end of "the" is still "the".
  EXPECT_TRUE(check_context_conditions(elements, 3, 0, 0, {"the"}));
  // Nothing to look at in an empty text.
  EXPECT_FALSE(check_context_conditions({}, 0, -1, 1, {"the"}));
  EXPECT_TRUE(check_context_conditions({}, 0, -1, 1, {}));
}

TEST(SearchHistoryTest, ArrowsWalkTheHistory) {
  SearchHistory history;
  EXPECT_EQ(history.earlier(), nullptr);
  EXPECT_EQ(history.later(), nullptr);
  EXPECT_EQ(history.mark(), -1);

  for (const char* t : {"a", "b", "c"}) history.add(t);
  EXPECT_EQ(history.mark(), 2);
  auto text = [](const std::string* s) { return s ? *s : std::string("<none>"); };
  EXPECT_EQ(text(history.later()), "<none>");  // already at the last entry
  EXPECT_EQ(text(history.earlier()), "b");
  EXPECT_EQ(text(history.earlier()), "a");
  EXPECT_EQ(text(history.earlier()), "<none>");
  EXPECT_EQ(history.mark(), 0);
  EXPECT_EQ(text(history.later()), "b");
  EXPECT_EQ(text(history.later()), "c");
  EXPECT_EQ(text(history.later()), "<none>");

  // Empty and repeated terms are kept; adding moves the mark to the end.
  history.earlier();
  history.add("");
  history.add("c");
  EXPECT_EQ(history.entries(), (Strings{"a", "b", "c", "", "c"}));
  EXPECT_EQ(history.mark(), 4);
  EXPECT_EQ(text(history.earlier()), "");
}

TEST(PositionLabelTest, SignedPositions) {
  const std::pair<long, std::string_view> cases[] = {{0, "0"}, {1, "1R"}, {12, "12R"}, {-1, "1L"}, {-7, "7L"}};
  for (const auto& [position, label] : cases) EXPECT_EQ(position_label(position), label);
}

}  // namespace
}  // namespace zindrel

namespace zindrel {
namespace {

TEST(HorizonArrows, FromNeverExceedsTo) {
  struct Case {
    long from, to;
    HorizonArrow arrow;
    long want_from, want_to;
  };
  const Case cases[] = {
      {0, 0, HorizonArrow::to_down, -1, -1},  // To below From pulls From along
      {0, 0, HorizonArrow::from_up, 1, 1},    // From above To pushes To along
      {0, 0, HorizonArrow::from_down, -1, 0},
      {-2, 3, HorizonArrow::to_up, -2, 4},
      // The ends of the range: the press changes nothing.
      {-1000, 0, HorizonArrow::from_down, -1000, 0},
      {0, 1000, HorizonArrow::to_up, 0, 1000},
      {-1000, -1000, HorizonArrow::to_down, -1000, -1000},
      {1000, 1000, HorizonArrow::from_up, 1000, 1000},
  };
  for (const Case& c : cases) {
    Settings s = default_settings();
    s.set("context_search_min_horizon", std::to_string(c.from));
    s.set("context_search_max_horizon", std::to_string(c.to));
    press_horizon_arrow(s, c.arrow);
    EXPECT_EQ(s.number("context_search_min_horizon"), c.want_from);
    EXPECT_EQ(s.number("context_search_max_horizon"), c.want_to);
  }
  Settings s = default_settings();
  s.set("context_search_min_horizon", "3");
  s.set("context_search_max_horizon", "1");
  order_horizon(s);
  EXPECT_EQ(s.number("context_search_min_horizon"), 1);
}

TEST(ContextWords, OnlyNewValidWordsAreAdded) {
  Settings s = default_settings();
  RecordingMessages m;
  EXPECT_TRUE(add_context_word("the", s, m));
  EXPECT_FALSE(add_context_word("the", s, m));
  EXPECT_FALSE(add_context_word("", s, m));
  EXPECT_FALSE(add_context_word("don't", s, m));
  EXPECT_EQ(m.texts(), (std::vector<std::string>{"The entry already exists!\n", "The entry is not a valid word!\n",
                                                 "The entry is not a valid word!\n"}));
  EXPECT_EQ(s.context_words, (std::set<std::string>{"the"}));
}

}  // namespace
}  // namespace zindrel
