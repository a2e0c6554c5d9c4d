#include "tools/wordlist/token_counts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zindrel {
namespace {

TEST(TokenCounts, CountsFindsAndGrows) {
  TokenCounts counts;
  std::map<std::string, std::uint64_t> expected;
  // Short keys live in their slots, keys of 9 bytes and more in the arena; enough of them
  // to grow the table several times, and one longer than an arena block.
  for (int i = 0; i < 30000; ++i) {
    std::string key = i % 3 == 0 ? std::to_string(i) : "longer-key-" + std::to_string(i);
    if (i % 7 == 0) key = "12345678";
    counts.add(key, 1 + i % 4);
    expected[key] += 1 + i % 4;
  }
  const std::string huge(300000, 'h');
  counts.add(huge, 2);
  expected[huge] = 2;
  std::map<std::string, std::uint64_t> seen;
  counts.for_each([&](std::string_view k, std::uint64_t n) { seen[std::string(k)] += n; });
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(counts.size(), expected.size());
  std::uint64_t total = 0;
  for (const auto& [k, n] : expected) {
    EXPECT_EQ(counts.find(k), n) << k;
    total += n;
  }
  EXPECT_EQ(counts.total(), total);
  EXPECT_EQ(counts.find("absent"), 0u);
  EXPECT_EQ(counts.find("1234567"), 0u);   // a prefix of a short key
  EXPECT_EQ(counts.find("123456789"), 0u);  // one byte longer than a slot holds
}

TEST(CountTokens, RangeFilterAndStop) {
  const TokenClass cls = TokenClass::compile("\\p{L}").value();
  const TokenScanner scanner(cls);
  struct Case {
    RangeType range;
    std::set<std::string> words;
    std::map<std::string, std::uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {RangeType::all, {}, {{"the", 2}, {"cat", 1}, {"The", 1}}},
      {RangeType::specific, {"cat", "The"}, {{"cat", 1}, {"The", 1}}},
      {RangeType::stoplist, {"the"}, {{"cat", 1}, {"The", 1}}},
      {RangeType::none, {}, {}},
  };
  for (const auto& c : cases) {
    TokenCounts counts;
    NullRunControl control;
    std::uint64_t seen = 0;
    const CountOutcome out = count_tokens("the cat, The the", scanner, counts, c.range, c.words, control, seen);
    std::map<std::string, std::uint64_t> got;
    counts.for_each([&](std::string_view k, std::uint64_t n) { got[std::string(k)] = n; });
    EXPECT_EQ(got, c.expected);
    std::uint64_t kept = 0;
    for (const auto& [k, n] : c.expected) kept += n;
    EXPECT_EQ(out.kept, kept);
    EXPECT_EQ(seen, 4u);
    EXPECT_FALSE(out.stopped);
  }

  // Stop is asked at every 65536th token of the run, and what was counted stays consistent.
  class StopNow : public RunControl {
   public:
    bool stop_requested() override { return ++asked > 0; }
    void progress(double) override {}
    int asked = 0;
  } stop;
  std::string text;
  for (int i = 0; i < 70000; ++i) text += "w ";
  TokenCounts counts;
  std::uint64_t seen = 0;
  const CountOutcome out = count_tokens(text, scanner, counts, RangeType::all, {}, stop, seen);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(stop.asked, 1);
  EXPECT_EQ(counts.find("w"), out.kept);
  EXPECT_GT(out.kept, 65000u);
  EXPECT_LT(out.kept, 65536u);
}

}  // namespace
}  // namespace zindrel
