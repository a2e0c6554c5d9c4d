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
