/*
 * Checks the sort functions first on small lists with the expected sequence written out, then on
 * random lists where the result of one thread is the expectation for several. The small cases use
 * the overloads that take a vector, which sort with one job; the random ones also call the item_at
 * overloads with 2, 8 and 16 jobs. The functions return indices, which keys_in turns back into
 * keys for the written-out lists.
 */
#include "tools/wordlist/ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace zindrel {
namespace {

std::vector<std::string> keys_in(const std::vector<KeyValue>& items, const std::vector<std::size_t>& order) {
  std::vector<std::string> out;
  for (std::size_t i : order) out.emplace_back(items[i].key);
  return out;
}

// hl and lh sort by value, key by the key read forwards and end by the key read backwards; the
// _desc forms turn the whole order round, ties included.
enum class Sort { hl, lh, key, key_desc, end, end_desc };

TEST(Ordering, ValueThenKeyAndKeyAlone) {
  struct Case {
    const char* name;
    std::vector<KeyValue> items;
    Sort sort;
    bool case_sensitive;
    std::vector<std::string> expected;
  };
  const std::vector<KeyValue> freq = {{"the", 2}, {"of", 2}, {"a", 5}};
  // Compared as text, 2.5 would rank above both 10 and 100.
  const std::vector<KeyValue> numbers = {{"x", 10}, {"y", 2.5}, {"z", 100}};
  const std::vector<KeyValue> cased = {{"Zebra", 1}, {"apple", 1}, {"Apple", 1}};
  // Read backwards these are nees, deklaw and deyalp, so walked comes before played (k before y)
  // and seen comes last.
  const std::vector<KeyValue> ends = {{"seen", 0}, {"walked", 0}, {"played", 0}};
  // By raw bytes the capital É (C3 89) would come before é (C3 A9). Lower-cased, the shorter word
  // is a prefix of the longer one and comes first.
  const std::vector<KeyValue> unicode = {{"\xC3\xA9t\xC3\xA9", 0}, {"zoo", 0}, {"\xC3\x89t\xC3\xA9s", 0}, {"ab", 0},
                                         {"abc", 0}};
  const std::vector<Case> cases = {
      {"high to low, ties ascending", freq, Sort::hl, false, {"a", "of", "the"}},
      {"low to high, ties still ascending", freq, Sort::lh, false, {"of", "the", "a"}},
      {"values compare as numbers", numbers, Sort::hl, false, {"z", "x", "y"}},
      {"case ignored: equal words by bytes", cased, Sort::key, false, {"Apple", "apple", "Zebra"}},
      {"case treated: capitals first", cased, Sort::key, true, {"Apple", "Zebra", "apple"}},
      {"descending", cased, Sort::key_desc, true, {"apple", "Zebra", "Apple"}},
      {"word end", ends, Sort::end, false, {"walked", "played", "seen"}},
      {"word end descending", ends, Sort::end_desc, false, {"seen", "played", "walked"}},
      {"code points, prefix first, lower-cased beyond ASCII", unicode, Sort::key, false,
       {"ab", "abc", "zoo", "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9s"}},
      {"ties by key with case treated", cased, Sort::hl, true, {"Apple", "Zebra", "apple"}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> order;
    switch (c.sort) {
      case Sort::hl: order = sort_hl_by_freq_and_key_abc(c.items, c.case_sensitive); break;
      case Sort::lh: order = sort_lh_by_freq_and_key_abc(c.items, c.case_sensitive); break;
      case Sort::key: order = sort_by_key(c.items, c.case_sensitive, false, false); break;
      case Sort::key_desc: order = sort_by_key(c.items, c.case_sensitive, false, true); break;
      case Sort::end: order = sort_by_key(c.items, c.case_sensitive, true, false); break;
      case Sort::end_desc: order = sort_by_key(c.items, c.case_sensitive, true, true); break;
    }
    EXPECT_EQ(keys_in(c.items, order), c.expected) << c.name;
  }
}

TEST(Ordering, LongKeysFoldCaseThroughout) {
  // Capitals and non-ASCII letters past the first eight bytes, and keys equal in their first
  // eight bytes, which the comparison must settle on the rest.
  const std::vector<KeyValue> items = {{"abcdefghZz", 1}, {"abcdefghya", 1}, {"ABCDEFGHYB", 1},
                                       {"abcdefgh\xC3\x89t\xC3\xA9", 1}, {"abcdefgh\xC3\xA9tz", 1},
                                       {"abcdefgh", 1},  {"abcdefg@", 1}};
  // Only abcdefg@ is settled by the eight-byte prefix, as @ is below h. The others share abcdefgh
  // and need the full comparison: ya, yb, zz, then the two with é, where tz precedes té because z
  // is below the byte C3.
  EXPECT_EQ(keys_in(items, sort_by_key(items, false, false, false)),
            (std::vector<std::string>{"abcdefg@", "abcdefgh", "abcdefghya", "ABCDEFGHYB", "abcdefghZz",
                                      "abcdefgh\xC3\xA9tz", "abcdefgh\xC3\x89t\xC3\xA9"}));
  // All values are 1, so the keys decide, now by their own bytes: Z (5A) comes before y (79), and
  // É before é.
  EXPECT_EQ(keys_in(items, sort_hl_by_freq_and_key_abc(items, true)),
            (std::vector<std::string>{"ABCDEFGHYB", "abcdefg@", "abcdefgh", "abcdefghZz", "abcdefghya",
                                      "abcdefgh\xC3\x89t\xC3\xA9", "abcdefgh\xC3\xA9tz"}));
}

// On threads the orders are those of one thread: random keys (capitals, beyond ASCII, long
// and sharing their first eight bytes) with many equal values, in every order, for lists
// shorter than a block of entries, around the size threads start at, and of many blocks.
TEST(Ordering, OnThreadsTheOrderOfOneThread) {
  std::mt19937 rng(5);
  const char* const parts[] = {"a", "B", "abcdefgh", "\xC3\xA9", "\xC3\x89", "z", "Q", "\xCE\xA3", "-", "x9"};
  // 8191 and 8192 lie on either side of kSortAloneBelow; 60000 items make 15 blocks of 4096, the
  // last one partly filled.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3000}, std::size_t{8191}, std::size_t{8192},
                        std::size_t{60000}}) {
    std::set<std::string> unique;
    // The order is total only if no key comes twice, hence the set. The loop can end because "a"
    // followed by a number from 0 to n already gives n + 1 different keys.
    while (unique.size() < n) {
      std::string key;
      for (std::size_t k = 1 + rng() % 4; k > 0; --k) key += parts[rng() % 10];
      key += std::to_string(rng() % (n + 1));
      unique.insert(key);
    }
    std::vector<std::string> keys(unique.begin(), unique.end());
    // The set gives its keys in sorted order. The shuffle must come before items is filled, since
    // items holds views into these strings.
    std::shuffle(keys.begin(), keys.end(), rng);
    std::vector<KeyValue> items;
    // With 20 possible values, 60000 items have about 3000 to a value, so the key comparison
    // decides many places.
    for (const std::string& k : keys) items.push_back({k, static_cast<double>(rng() % 20)});
    const auto item_at = [&](std::size_t i) { return items[i]; };
    for (bool case_sensitive : {false, true}) {
      const std::string what = std::to_string(n) + (case_sensitive ? " case treated" : " case ignored");
      const auto hl = sort_hl_by_freq_and_key_abc(items, case_sensitive);
      const auto lh = sort_lh_by_freq_and_key_abc(items, case_sensitive);
      const auto key = sort_by_key(items, case_sensitive, false, false);
      const auto key_desc = sort_by_key(items, case_sensitive, false, true);
      const auto end = sort_by_key(items, case_sensitive, true, false);
      ASSERT_EQ(hl.size(), n);
      // Index lists are compared, not keys, so each item must land at exactly the same rank.
      for (unsigned jobs : {2u, 8u, 16u}) {
        EXPECT_EQ(sort_hl_by_freq_and_key_abc(n, item_at, case_sensitive, jobs), hl) << what << jobs;
        EXPECT_EQ(sort_lh_by_freq_and_key_abc(n, item_at, case_sensitive, jobs), lh) << what << jobs;
        EXPECT_EQ(sort_by_key(n, item_at, case_sensitive, false, false, jobs), key) << what << jobs;
        EXPECT_EQ(sort_by_key(n, item_at, case_sensitive, false, true, jobs), key_desc) << what << jobs;
        EXPECT_EQ(sort_by_key(n, item_at, case_sensitive, true, false, jobs), end) << what << jobs;
      }
    }
  }
}

}  // namespace
}  // namespace zindrel
