#include "tools/wordlist/token_counts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zindrel {
namespace {

std::vector<std::string> scanned(std::string_view text, const TokenClass& cls) {
  std::vector<std::string> out;
  TokenScanner(cls).for_each(text, [&](const char* p, std::size_t n) {
    out.emplace_back(p, n);
    return true;
  });
  return out;
}

std::vector<std::string> tokenized(std::string_view text, const TokenClass& cls) {
  std::vector<std::string> out;
  for (auto t : zdl_tokenizer(text, cls)) out.emplace_back(t);
  return out;
}

// Random bytes from pieces chosen to meet every path of the scanner: ASCII letters, digits
// and punctuation, two-, three- and four-byte letters and non-letters, malformed and cut-off
// sequences, and runs long enough to cross the 64-byte blocks.
std::string random_text(std::mt19937& rng, std::size_t pieces) {
  static const std::vector<std::string> parts = {
      "a", "Zq", "the", " ", "  ", ",", "\n", "7", "_", "-", "\x01", std::string(1, '\0'),
      "\xC3\xA9", "\xC3\x89", "\xCE\xA3", "\xE6\x97\xA5", "\xF0\x9D\x90\x80", "\xE2\x80\x94", "\xC2\xA0",
      "\xF0\x9F\x98\x80", "\xC3", "\xE6\x97", "\x80", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
      std::string(70, 'x'), std::string(63, ' '), "longwordlongword"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += parts[rng() % parts.size()];
  return text;
}

TEST(TokenScanner, CutsExactlyAsTheTokenClass) {
  std::mt19937 rng(11);
  for (const char* def : {"\\p{L}", "\\p{L}\\p{N}", "\\p{P}\\p{S}", "\\x00-\\x7f", "^\\p{L}", "a"}) {
    const TokenClass cls = TokenClass::compile(def).value();
    for (std::size_t pieces : {0, 1, 2, 5, 17, 40, 300, 3000}) {
      for (int round = 0; round < 8; ++round) {
        const std::string text = random_text(rng, pieces);
        ASSERT_EQ(scanned(text, cls), tokenized(text, cls)) << def << " pieces " << pieces << " round " << round;
      }
    }
  }
}

TEST(TokenScanner, TokensAtBlockEdgesAndTextEnds) {
  const TokenClass cls = TokenClass::compile("\\p{L}").value();
  // A letter of n bytes placed so that it starts, ends or straddles a 64-byte edge.
  for (const std::string letter : {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9D\x90\x80"}) {
    for (std::size_t at = 56; at <= 72; ++at) {
      for (std::size_t tail : {0, 1, 64}) {
        std::string text = std::string(at, ' ') + letter + letter + std::string(tail, ' ');
        EXPECT_EQ(scanned(text, cls), tokenized(text, cls)) << letter.size() << " " << at << " " << tail;
        text = std::string(at, 'b') + "\xE2\x80\x94" + letter;
        EXPECT_EQ(scanned(text, cls), tokenized(text, cls)) << letter.size() << " " << at;
      }
    }
  }
}

TEST(TokenScanner, StopsWhenAsked) {
  const TokenClass cls = TokenClass::compile("\\p{L}").value();
  int calls = 0;
  TokenScanner(cls).for_each("one two three four", [&](const char*, std::size_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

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
