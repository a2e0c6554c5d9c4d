#include "tools/wordlist/frequency_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zindrel {
namespace {

std::map<std::string, std::uint64_t> as_map(const FrequencyMap& m) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& [word, count] : m) EXPECT_TRUE(out.emplace(word, count).second) << "twice: " << word;
  return out;
}

// Random inserts, increments, erasures and lookups, words short and long (beyond the
// 15 bytes a string holds inside itself), agree with an ordered map at every step; copies,
// moves and comparisons follow.
TEST(FrequencyMap, AgreesWithAMapOverRandomChanges) {
  std::mt19937 rng(3);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string w(1 + rng() % (i % 7 == 0 ? 40 : 9), 'a');
    for (char& c : w) c = static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  words.push_back("");
  for (bool reserved : {false, true}) {
    FrequencyMap m;
    if (reserved) m.reserve(500);
    std::map<std::string, std::uint64_t> expected;
    for (int step = 0; step < 40000; ++step) {
      const std::string& w = words[rng() % (step < 20000 ? words.size() : 300)];
      switch (rng() % 6) {
        case 0:
          EXPECT_EQ(m.emplace(w, 7).second, expected.emplace(w, 7).second);
          break;
        case 1:
          m[w] += 2;
          expected[w] += 2;
          break;
        case 2:
          EXPECT_EQ(m.insert({w, 5}).second, expected.insert({w, 5}).second);
          break;
        case 3:
          ASSERT_EQ(m.erase(w), expected.erase(w)) << w;
          break;
        default: {
          const auto it = m.find(w);
          const auto want = expected.find(w);
          ASSERT_EQ(it == m.end(), want == expected.end()) << w;
          if (it != m.end()) {
            EXPECT_EQ(it->first, w);
            EXPECT_EQ(it->second, want->second);
            EXPECT_EQ(m.at(w), want->second);
          }
          EXPECT_EQ(m.count(w), expected.count(w));
        }
      }
      ASSERT_EQ(m.size(), expected.size());
      if (step % 4000 == 0) ASSERT_EQ(as_map(m), expected) << "step " << step;
    }
    ASSERT_EQ(as_map(m), expected);
    const FrequencyMap copy = m;
    EXPECT_EQ(copy, m);
    FrequencyMap moved = std::move(m);
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(m.empty());
    moved[words[0]] += 1;
    EXPECT_FALSE(moved == copy);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.find(words[0]), moved.end());
    EXPECT_THROW(moved.at(words[0]), std::out_of_range);
  }
}

TEST(FrequencyMap, AssignedUniqueKeysAreFound) {
  // More keys than announced (the entries grow on the way and the index is built again),
  // as many, fewer, and fewer than the index fetches ahead.
  for (const std::size_t announced : {3, 1000, 5000}) {
    for (const int keys : {1000, 10}) {
      FrequencyMap m{{"old", 1}};
      m.assign_unique(announced, [&](auto&& add) {
        for (int i = 0; i < keys; ++i) add("w" + std::to_string(i), static_cast<std::uint64_t>(i));
      });
      EXPECT_EQ(m.size(), static_cast<std::size_t>(keys));
      EXPECT_FALSE(m.contains("old"));
      for (int i = 0; i < keys; ++i) ASSERT_EQ(m.at("w" + std::to_string(i)), static_cast<std::uint64_t>(i));
      EXPECT_FALSE(m.contains("w" + std::to_string(keys)));
    }
  }
  FrequencyMap m;
  m.assign_unique(3, [](auto&& add) {
    for (int i = 0; i < 1000; ++i) add("w" + std::to_string(i), static_cast<std::uint64_t>(i));
  });
  m["w5"] += 1;
  EXPECT_EQ(m.at("w5"), 6u);
  m.assign_unique(0, [](auto&&) {});
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.contains("w5"));
}

// Counts looked up in one batch are those find gives, for batches shorter and longer than
// the distance the lookups fetch ahead, with absent, repeated, empty and long keys, and on
// an empty map (which has no index).
TEST(FrequencyMap, CountsOfManyKeysAreThoseFound) {
  FrequencyMap m;
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    words.push_back(i % 5 == 0 ? "a-longer-word-than-fifteen-bytes-" + std::to_string(i) : "w" + std::to_string(i));
    if (i % 3 != 0) m[words.back()] = static_cast<std::uint64_t>(i + 1);
  }
  words.push_back("");
  words.push_back(words[1]);
  for (const std::size_t n : {0, 1, 7, 8, 9, 16, 17, 40, 3002}) {
    const std::vector<std::string_view> keys(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<std::uint64_t> counts(n, 99);
    m.counts_of(keys.data(), n, counts.data());
    for (std::size_t i = 0; i < n; ++i) {
      const auto it = m.find(keys[i]);
      ASSERT_EQ(counts[i], it == m.end() ? 0 : it->second) << n << " " << keys[i];
    }
  }
  const FrequencyMap empty;
  std::vector<std::uint64_t> counts(3, 99);
  const std::string_view keys[3] = {"a", "", "b"};
  empty.counts_of(keys, 3, counts.data());
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 0, 0}));
}

TEST(FrequencyMap, BuildsFromListsAndRanges) {
  const FrequencyMap listed{{"tea", 3}, {"cup", 1}, {"tea", 9}};
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.at("tea"), 3u);
  const std::map<std::string, std::uint64_t> ordered{{"jam", 2}, {"bun", 4}};
  const FrequencyMap ranged(ordered.begin(), ordered.end());
  EXPECT_EQ(as_map(ranged), ordered);
  EXPECT_EQ(ranged, (FrequencyMap{{"bun", 4}, {"jam", 2}}));
  EXPECT_FALSE(ranged == (FrequencyMap{{"bun", 4}, {"jam", 3}}));
}

}  // namespace
}  // namespace zindrel
