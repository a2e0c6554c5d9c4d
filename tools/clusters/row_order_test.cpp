#include "tools/clusters/row_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "corpus/text.h"

namespace zindrel {
namespace {

// The rule itself, written out plainly: value, then the comparison text, then the key.
std::vector<std::uint32_t> reference_order(const BigArray<TextRow>& rows, bool case_sensitive, bool reversed) {
  std::vector<std::string> texts;
  for (const TextRow& r : rows) {
    std::string t = reversed ? reverse_code_points(r.key) : std::string(r.key);
    texts.push_back(case_sensitive ? t : lower_case(t));
  }
  std::vector<std::uint32_t> order(rows.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (rows[a].value != rows[b].value) return rows[a].value < rows[b].value;
    if (int c = texts[a].compare(texts[b])) return c < 0;
    return rows[a].key < rows[b].key;
  });
  return order;
}

// Keys built from pieces that lower-casing and reversing change in every way, with shared
// prefixes longer than 8 and 16 bytes, keys that are prefixes of others, NUL and control
// bytes, and keys that differ only in case. Few values, so that groups are large enough
// for the radix passes as well as small.
TEST(RowOrderTest, SameAsTheRuleOnRandomRows) {
  std::mt19937 rng(17);
  const std::vector<std::string> parts{"of", "Of", "the", "THE", "éte", "Éte", "straße", "a", "ab", "İx", "ǅ", "x",
                                       "ΣΑΣ", "σας", std::string(1, '\0'), "\x01", "common prefix longer", " ", ","};
  for (int values : {1, 3, 40}) {
    std::set<std::string> keys;
    while (keys.size() < 3000) {
      std::string k = rng() % 2 ? "common prefix longer than sixteen " : "";
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) k += parts[rng() % parts.size()];
      keys.insert(k);
    }
    BigArray<TextRow> rows;
    for (const std::string& k : keys) rows.push_back({rng() % static_cast<unsigned>(values), k});
    for (bool case_sensitive : {false, true})
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(std::to_string(values) + " values, case " + std::to_string(case_sensitive) + ", reversed " +
                     std::to_string(reversed));
        const BigArray<std::uint32_t> got = order_text_rows(rows, case_sensitive, reversed);
        const std::vector<std::uint32_t> want = reference_order(rows, case_sensitive, reversed);
        EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), want);
      }
  }
}

// Rows enough to be ordered on several threads: the same order as the rule on any number
// of them, with few values (large groups of one value, split between threads) and many.
TEST(RowOrderTest, SameOnSeveralThreads) {
  std::mt19937 rng(5);
  const std::vector<std::string> parts{"the", "The", "of", "sea", "éte", "Stra", "ße", "a", "b", "ΣΑΣ", " ", ",", "x"};
  std::set<std::string> keys;
  while (keys.size() < 40000) {
    std::string k;
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) k += parts[rng() % parts.size()];
    keys.insert(k);
  }
  for (unsigned values : {2u, 5000u}) {
    BigArray<TextRow> rows;
    for (const std::string& k : keys) rows.push_back({rng() % values, k});
    for (bool case_sensitive : {false, true})
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(std::to_string(values) + " values, case " + std::to_string(case_sensitive) + ", reversed " +
                     std::to_string(reversed));
        const std::vector<std::uint32_t> want = reference_order(rows, case_sensitive, reversed);
        for (unsigned jobs : {1u, 3u, 16u}) {
          const BigArray<std::uint32_t> got = order_text_rows(rows, case_sensitive, reversed, jobs);
          EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), want) << jobs << " threads";
        }
      }
  }
}

TEST(RowOrderTest, EmptyAndSingleRow) {
  BigArray<TextRow> rows;
  EXPECT_TRUE(order_text_rows(rows, false, false).empty());
  rows.push_back({7, "Only"});
  const BigArray<std::uint32_t> one = order_text_rows(rows, false, true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], 0u);
}

TEST(RowOrderTest, DoublesOrderAsNumbers) {
  const double ascending[] = {-std::numeric_limits<double>::infinity(), -1e300, -2.5, -1e-300, 0.0, 1e-300, 0.25,
                              3.0, 1e300, std::numeric_limits<double>::infinity()};
  for (std::size_t i = 1; i < std::size(ascending); ++i)
    EXPECT_LT(ordered_bits(ascending[i - 1]), ordered_bits(ascending[i])) << ascending[i];
  EXPECT_EQ(ordered_bits(-0.0), ordered_bits(0.0));
}

}  // namespace
}  // namespace zindrel
