#include "tools/concordance/kwic_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zindrel {
namespace {

long cps(std::string_view s) {
  long n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class KwicSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = TokenClass::compile("\\p{L}");
    ASSERT_TRUE(c.ok());
    cls.emplace(*c);
    result.active_values = ActiveValues{};
    result.active_values->no_of_chars = 2;
  }

  // A hit whose line is left + hit + right; W is the length of left.
  void hit(const std::string& left, const std::string& hit_text, const std::string& right) {
    HitRecord h;
    h.kwic_line = left + hit_text + right;
    h.highlight_start = cps(left);
    h.highlight_end = h.highlight_start + cps(hit_text);
    h.hit_number = h.line_number = static_cast<long>(result.all_hits.size()) + 1;
    h.display_filename = "f" + std::to_string(h.hit_number);
    result.all_hits.push_back(h);
    result.rows.push_back({h.hit_number, h.hit_number});
    result.active_values->no_of_chars = h.highlight_start;
  }

  std::vector<long> sorted(const SortOptions& o) {
    auto rows = kwic_sort(result, o, *cls);
    EXPECT_TRUE(rows.ok());
    std::vector<long> out;
    for (const auto& r : *rows) out.push_back(r.hit_number);
    return out;
  }

  static SortOptions at(long p1, long p2 = 0, long p3 = 0) {
    SortOptions o;
    o.positions[0] = p1;
    o.positions[1] = p2;
    o.positions[2] = p3;
    return o;
  }

  std::optional<TokenClass> cls;
  ConcordanceResult result;
};

TEST_F(KwicSortTest, OrdersByTheWordAtLevelOneAndColoursIt) {
  hit("x ", "the", " cat y");
  hit("x ", "the", " dog y");
  hit("x ", "the", " bee y");
  auto rows = kwic_sort(result, at(1), *cls);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].hit_number, 3);
  EXPECT_EQ((*rows)[1].hit_number, 1);
  EXPECT_EQ((*rows)[2].hit_number, 2);
  const KwicDrawRow& first = (*rows)[0];
  EXPECT_EQ(first.label, 1);
  EXPECT_EQ(first.display_filename, "f3");
  EXPECT_EQ(first.kwic_line, "x the bee y");
  ASSERT_EQ(first.spans.size(), 2u);
  EXPECT_EQ(first.spans[0].style, KwicStyle::arrange);
  EXPECT_EQ(first.spans[0].begin, 6);
  EXPECT_EQ(first.spans[0].end, 9);
  EXPECT_EQ(first.spans[1].style, KwicStyle::highlight);
  EXPECT_EQ(first.spans[1].begin, 2);
  EXPECT_EQ(first.spans[1].end, 5);
  EXPECT_EQ(first.link_begin, 2);
  EXPECT_EQ(first.link_end, 5);
  // The panes' row keys and labels follow the new order.
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.rows[0].hit_number, 3);
  EXPECT_EQ(result.rows[0].label, 1);
  EXPECT_TRUE(result.active_values->kwic_view);
}

TEST_F(KwicSortTest, CaseInTheComparison) {
  hit("x ", "the", " Zoo");
  hit("x ", "the", " apple");
  SortOptions o = at(1);
  EXPECT_EQ(sorted(o), (std::vector<long>{2, 1}));
  o.case_sensitive = true;
  EXPECT_EQ(sorted(o), (std::vector<long>{1, 2}));
}

TEST_F(KwicSortTest, NonAsciiKeysAreLowerCasedAndComparedByCodePoint) {
  hit("x ", "the", " \xc3\x89te");   // Éte
  hit("x ", "the", " \xc3\xa9ta");   // éta
  hit("x ", "the", " zed");
  EXPECT_EQ(sorted(at(1)), (std::vector<long>{3, 2, 1}));  // z < é in code-point order
}

TEST_F(KwicSortTest, MissingKeysFallThroughToLaterLevelsAndHitNumber) {
  hit("x ", "the", " a b");        // no token at 5R
  hit("x ", "the", " a b c d e");  // e at 5R
  hit("x ", "the", " a b c d b");  // b at 5R
  hit("y ", "the", " a b");        // no token at 5R, smaller 1L than hit 1
  // Level 1 at 5R, level 2 at 1L (not ticked: it still orders, but is not coloured).
  SortOptions o = at(5, -1);
  auto rows = kwic_sort(result, o, *cls);
  ASSERT_TRUE(rows.ok());
  std::vector<long> order;
  for (const auto& r : *rows) order.push_back(r.hit_number);
  EXPECT_EQ(order, (std::vector<long>{1, 3, 2, 4}));
  for (const auto& r : *rows)
    for (const auto& s : r.spans) EXPECT_NE(s.style, KwicStyle::arrange2);
  // Hit 1 has no 5R word: only the hit is coloured.
  EXPECT_EQ((*rows)[0].spans.size(), 1u);
}

TEST_F(KwicSortTest, LevelTwoOrdersTiesAndIsColouredWhenTicked) {
  hit("b ", "the", " cat");
  hit("a ", "the", " cat");
  hit("c ", "the", " ant");
  SortOptions o = at(1, -1);
  o.level_active[1] = true;
  auto rows = kwic_sort(result, o, *cls);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)[0].hit_number, 3);
  EXPECT_EQ((*rows)[1].hit_number, 2);
  EXPECT_EQ((*rows)[2].hit_number, 1);
  ASSERT_EQ((*rows)[1].spans.size(), 3u);
  EXPECT_EQ((*rows)[1].spans[1].style, KwicStyle::arrange2);
  EXPECT_EQ((*rows)[1].spans[1].begin, 0);
  EXPECT_EQ((*rows)[1].spans[1].end, 1);
}

TEST(BuildHitTokens, PositionsAroundTheHit) {
  auto cls = TokenClass::compile("\\p{L}");
  ASSERT_TRUE(cls.ok());
  struct Case {
    std::string line;
    long highlight_start;
    long first_position;
    std::size_t tokens;
  };
  const Case cases[] = {
      {"go in the park", 3, -1, 4},  // the hit 'in the': 0 is 'in', 1R 'the'
      {"go ne", 2, 0, 2},            // hit starts in the separator: the token before counts
      {"  abc", 0, 0, 1},            // no token at or before the hit: token 1
      {"   ", 1, 0, 0},              // no token at all: an empty entry
      {"\xc3\xa9t\xc3\xa9 ok", 4, -1, 2},  // code points, not bytes
  };
  for (const auto& c : cases) {
    HitTokens t = build_hit_tokens(c.line, c.highlight_start, *cls);
    EXPECT_EQ(t.first_position, c.first_position) << c.line;
    EXPECT_EQ(t.tokens.size(), c.tokens) << c.line;
  }
  HitTokens t = build_hit_tokens("go in the park", 3, *cls);
  EXPECT_EQ(t.tokens[1].begin, 3u);  // position 0: 'in'
  EXPECT_EQ(t.tokens[2].begin, 6u);  // position 1: 'the'
}

TEST_F(KwicSortTest, CharacterModeKeysAndBounds) {
  hit("ab", "xz", "cd");
  hit("ab", "xa", "cd");
  result.active_values->no_of_chars = 2;
  SortOptions o = at(1);
  o.by_chars = true;
  EXPECT_EQ(sorted(o), (std::vector<long>{2, 1}));  // the hit's second character
  o.positions[0] = 3;                                // beyond W: no key, hit-number order
  EXPECT_EQ(sorted(o), (std::vector<long>{1, 2}));
  o.positions[0] = -2;
  auto rows = kwic_sort(result, o, *cls);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)[0].spans[0].begin, 0);
  EXPECT_EQ((*rows)[0].spans[0].end, 1);
  EXPECT_TRUE(result.sort_index.empty());
}

TEST_F(KwicSortTest, WordIndexIsReusedUntilDropped) {
  hit("x ", "the", " b2a");
  hit("x ", "the", " b1c");
  ASSERT_EQ(sorted(at(1)), (std::vector<long>{1, 2}));  // keys 'b', 'b': hit order
  EXPECT_EQ(result.sort_index.size(), 2u);
  auto with_digits = TokenClass::compile("\\p{L}\\p{N}");
  ASSERT_TRUE(with_digits.ok());
  // The index keeps the tokens of the class it was built with.
  ASSERT_TRUE(kwic_sort(result, at(1), *with_digits).ok());
  EXPECT_EQ(result.rows[0].hit_number, 1);
  drop_sort_index(result);
  ASSERT_TRUE(kwic_sort(result, at(1), *with_digits).ok());
  EXPECT_EQ(result.rows[0].hit_number, 2);  // 'b1c' < 'b2a'
  // A character sort drops the index.
  SortOptions chars = at(1);
  chars.by_chars = true;
  ASSERT_TRUE(kwic_sort(result, chars, *cls).ok());
  EXPECT_TRUE(result.sort_index.empty());
}

TEST_F(KwicSortTest, HideAtSortMovesColoursRightOfTheHit) {
  hit("x ", "cat", " dog");
  SortOptions o = at(1);
  o.hide = true;
  auto rows = kwic_sort(result, o, *cls);
  ASSERT_TRUE(rows.ok());
  const KwicDrawRow& r = (*rows)[0];
  EXPECT_EQ(r.kwic_line, "x ******* dog");
  EXPECT_EQ(r.spans[0].begin, 10);  // 'dog' where it now stands
  EXPECT_EQ(r.spans[0].end, 13);
  EXPECT_EQ(r.link_begin, 2);
  EXPECT_EQ(r.link_end, 9);
  EXPECT_TRUE(result.kwic_hidden);
  EXPECT_FALSE(result.active_values->hide);
}

TEST_F(KwicSortTest, HideToggleRewritesLinesInTheViewStyle) {
  hit("x ", "cat", " dog");
  hit("y ", "******* ", "z");  // stored hidden during the run
  result.all_hits[1].highlight_end = 9;
  result.all_hits[1].kwic_line = "y ******* z";

  auto hidden = toggle_hide(result);
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_EQ(hidden[0].kwic_line, "x ******* dog");
  EXPECT_EQ(hidden[0].spans[0].style, KwicStyle::highlight);
  EXPECT_EQ(hidden[0].spans[0].end, 9);
  EXPECT_TRUE(result.active_values->hide);

  ASSERT_TRUE(kwic_sort(result, at(1), *cls).ok());
  auto first = toggle_hide(result);   // hide was 1: back to the stored lines
  EXPECT_EQ(first[0].kwic_line, "x cat dog");
  auto second = toggle_hide(result);
  auto third = toggle_hide(result);
  ASSERT_EQ(third.size(), 2u);
  for (const auto& r : third) {
    ASSERT_EQ(r.spans.size(), 1u);
    EXPECT_EQ(r.spans[0].style, KwicStyle::arrange);  // after a sort: the level 1 style only
  }
  EXPECT_EQ(third[0].kwic_line, first[0].kwic_line);
  EXPECT_EQ(second[1].kwic_line, "y ******* z");  // a line stored hidden stays hidden
  EXPECT_EQ(third[1].kwic_line, "y ******* z");
  EXPECT_EQ(third[0].label, 1);
}

TEST_F(KwicSortTest, SortWithoutResultsChangesNothing) {
  ConcordanceResult empty;
  auto rows = kwic_sort(empty, at(1), *cls);
  ASSERT_TRUE(rows.ok());
  EXPECT_TRUE(rows->empty());
  EXPECT_FALSE(empty.active_values);
  EXPECT_TRUE(toggle_hide(empty).empty());
}

TEST_F(KwicSortTest, DeletedHitStaysGoneAfterResort) {
  for (const char* w : {" d", " b", " c", " a"}) hit("x ", "the", w);
  ASSERT_TRUE(kwic_sort(result, at(1), *cls).ok());  // a b c d: hits 4 2 3 1
  delete_hits(result, {result.rows[2].hit_number});  // the row shown third
  auto rows = kwic_sort(result, at(1), *cls);
  ASSERT_TRUE(rows.ok());
  std::vector<long> order;
  for (const auto& r : *rows) order.push_back(r.hit_number);
  EXPECT_EQ(order, (std::vector<long>{4, 2, 1}));
}

TEST_F(KwicSortTest, MergeSortWithMissingKeysIsAPermutation) {
  // Every third line lacks a 2R word, so the comparison is not a strict ordering.
  for (int i = 0; i < 300; ++i) {
    std::string right = " w " + std::string(1, static_cast<char>('a' + (i * 7) % 26));
    hit("x ", "the", i % 3 == 0 ? std::string(" w") : right);
  }
  std::vector<long> a = sorted(at(2));
  std::vector<long> b = sorted(at(2));
  EXPECT_EQ(a, b);
  std::sort(a.begin(), a.end());
  for (long i = 0; i < 300; ++i) EXPECT_EQ(a[i], i + 1);
}

// Lines sorted without records, as the batch command sorts them, come in the order the
// records sort in, for every mode, case and position.
TEST_F(KwicSortTest, LinesSortLikeRecords) {
  std::mt19937 random(41);
  const std::vector<std::string> words = {"the", "The", "cat", "\xC3\xA9t\xC3\xA9", "a", "b", "x1", "\xC3\x89T\xC3\x89"};
  KwicLines lines;
  for (int i = 0; i < 400; ++i) {
    std::string left, right;
    for (int k = 0; k < 3; ++k) left += words[random() % words.size()] + (random() % 3 ? " " : ", ");
    for (int k = 0; k < 3; ++k) right += (random() % 3 ? " " : ". ") + words[random() % words.size()];
    // Every hit at the same width, as a run makes them: 12 code points on the left.
    while (cps(left) > 12) {
      std::size_t cut = 1;
      while ((static_cast<unsigned char>(left[cut]) & 0xC0) == 0x80) ++cut;
      left.erase(0, cut);
    }
    while (cps(left) < 12) left.insert(0, " ");
    hit(left, "the", right);
    lines.add(result.all_hits.back().kwic_line, 0);
  }
  lines.width = 12;
  Settings settings = default_settings();
  for (bool by_chars : {false, true})
    for (bool case_sensitive : {false, true})
      for (long p : {-2L, -1L, 0L, 1L, 3L}) {
        SortOptions o = at(p, -p, 2);
        o.by_chars = by_chars;
        o.case_sensitive = case_sensitive;
        drop_sort_index(result);
        std::vector<long> expected = sorted(o);
        auto order = sort_kwic_lines(lines, o, settings);
        ASSERT_TRUE(order.ok());
        std::vector<long> got;
        for (std::uint32_t i : *order) got.push_back(result.all_hits[i].hit_number);
        EXPECT_EQ(got, expected) << "chars " << by_chars << " case " << case_sensitive << " at " << p;
      }
}

TEST_F(KwicSortTest, SettingsOverloadNeedsAUsableTokenClass) {
  hit("x ", "the", " cat");
  Settings settings = default_settings();
  settings.set("token_def", "");
  auto rows = kwic_sort(result, settings);
  EXPECT_FALSE(rows.ok());
  settings.set("show_conc_arrange_chars", "1");  // character mode needs no class
  EXPECT_TRUE(kwic_sort(result, settings).ok());
}

}  // namespace
}  // namespace zindrel
