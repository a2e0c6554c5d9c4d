#include "common/chunked_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zindrel {
namespace {

TEST(ChunkedVector, GrowsWithoutMovingWhatItHolds) {
  ChunkedVector<std::string, 2> v;  // chunks of four
  std::vector<const std::string*> addresses;
  for (int i = 0; i < 10; ++i) addresses.push_back(&v.emplace_back(std::to_string(i)));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(&v[static_cast<std::size_t>(i)], addresses[static_cast<std::size_t>(i)]);
  EXPECT_EQ(v.back(), "9");
  // Random-access iterators serve the standard algorithms.
  auto it = std::lower_bound(v.begin(), v.end(), std::string("5"));
  EXPECT_EQ(it.index(), 5u);
  EXPECT_EQ(v.end() - v.begin(), 10);
  v.truncate(5);
  EXPECT_EQ(v.size(), 5u);
  EXPECT_THROW(v.at(5), std::out_of_range);
}

// The chunks come from blocks that double: elements in every block, after a truncation
// that gives some blocks back and a growth that takes new ones, keep their values and places.
TEST(ChunkedVector, TruncatesAndGrowsAgainAcrossBlocks) {
  ChunkedVector<std::string, 2> v;
  std::vector<std::string> values;
  std::vector<const std::string*> addresses;
  auto grow_to = [&](std::size_t n, const std::string& prefix) {
    while (values.size() < n) {
      values.push_back(prefix + std::to_string(values.size()));
      addresses.push_back(&v.emplace_back(values.back()));
    }
  };
  grow_to(100, "a");
  for (std::size_t n : {std::size_t{9}, std::size_t{8}, std::size_t{3}, std::size_t{0}}) {
    v.truncate(n);
    values.resize(n);
    addresses.resize(n);
    grow_to(70, "b" + std::to_string(n) + "-");
    ASSERT_EQ(v.size(), 70u);
    for (std::size_t i = 0; i < 70; ++i) {
      EXPECT_EQ(&v[i], addresses[i]);
      EXPECT_EQ(v[i], values[i]);
    }
    ChunkedVector<std::string, 2> moved = std::move(v);
    EXPECT_EQ(moved[69], values[69]);
    v = std::move(moved);
  }
  v.clear();
  v.push_back("again");
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], "again");
}

// Blocks of the largest size (8 MB) are made one ahead and brought in on another thread:
// what is stored in them, before and after a truncation that drops the block made ahead,
// reads back whole.
TEST(ChunkedVector, FillsTheBlocksMadeAhead) {
  struct Big {
    unsigned char bytes[256 << 10];  // chunks of 1 MB
  };
  ChunkedVector<Big, 2> v;
  auto fill = [&](std::size_t from, std::size_t to, unsigned char mark) {
    for (std::size_t i = from; i < to; ++i) {
      Big& b = v.emplace_back();
      b.bytes[0] = static_cast<unsigned char>(i);
      b.bytes[sizeof b.bytes - 1] = mark;
    }
  };
  auto check = [&](std::size_t from, std::size_t to, unsigned char mark) {
    for (std::size_t i = from; i < to; ++i) {
      ASSERT_EQ(v[i].bytes[0], static_cast<unsigned char>(i));
      ASSERT_EQ(v[i].bytes[sizeof v[i].bytes - 1], mark) << "at " << i;
    }
  };
  fill(0, 100, 1);
  check(0, 100, 1);
  v.truncate(41);
  fill(41, 90, 2);
  check(0, 41, 1);
  check(41, 90, 2);
}

TEST(ChunkedVector, MovedFromIsEmptyAndCopiesAreDeep) {
  ChunkedVector<std::string, 2> v;
  for (int i = 0; i < 7; ++i) v.push_back("x" + std::to_string(i));
  ChunkedVector<std::string, 2> copy = v;
  ChunkedVector<std::string, 2> moved = std::move(v);
  EXPECT_TRUE(v.empty());  // NOLINT: a moved-from vector is empty and usable
  v.push_back("again");
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(moved.size(), 7u);
  copy[0] = "changed";
  EXPECT_EQ(moved[0], "x0");
  moved = std::move(copy);
  EXPECT_EQ(moved[0], "changed");
}

}  // namespace
}  // namespace zindrel
