#include "tools/wordlist/token_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "common/test_support.h"

namespace zindrel {
namespace {

TEST(TokenCounts, CountsFindsAndGrows) {
  TokenCounts counts;
  std::map<std::string, std::uint64_t> expected;
  // Short keys live in their slots, keys of 9 bytes and more in the arena; enough of them
  // to grow the table several times, and one longer than an arena block.
  for (int i = 0; i < 140000; ++i) {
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

// Texts made to meet every path of the count: short keys of every length up to 8 and long
// ones of 9 to 40 bytes, keys that differ only in trailing zero bytes (a class with the NUL
// character), non-ASCII letters, and a last token of each length ending the text. Each text
// lies in a buffer of exactly its size, so a load past its end is caught by the sanitizers.
// Counted into one table with each range filter, they must give the counts of a plain map.
TEST(CountTokens, CountsAsAMapOfTheTokens) {
  const TokenClass letters = TokenClass::compile("\\p{L}").value();
  const TokenClass with_nul = TokenClass::compile("\\x00a-z").value();
  std::mt19937 rng(5);
  const std::vector<std::string> pieces = {"a", "of", "the", "and", "that", "which", "people", "thousand",
                                           "something", "understand", "international", "caf\xc3\xa9",
                                           "\xc3\xa9t\xc3\xa9", std::string(40, 'z'), std::string("a\0", 2),
                                           std::string("ab\0\0", 4), std::string("abcdefg\0", 8),
                                           std::string("abcdefgh\0", 9)};
  auto random_text = [&](std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
      text += pieces[rng() % pieces.size()];
      // Now and then a made-up word, so that new types keep coming.
      if (rng() % 8 == 0)
        for (std::size_t k = 1 + rng() % 12; k-- > 0;) text += static_cast<char>('a' + rng() % 26);
      text += (rng() % 5 == 0) ? ", " : " ";
    }
    return text;
  };
  std::vector<std::string> texts;
  for (std::size_t words : {0, 1, 2, 7, 255, 256, 257, 3000}) texts.push_back(random_text(words));
  // A last token of every length from 1 to 17 that ends the text, also as the only one.
  for (std::size_t n = 1; n <= 17; ++n) {
    texts.push_back(std::string(n, 'q'));
    texts.push_back(random_text(300) + std::string(n, static_cast<char>('a' + n)));
  }
  struct Case {
    const TokenClass* cls;
    RangeType range;
    std::set<std::string> words;
  };
  const std::vector<Case> cases = {
      {&letters, RangeType::all, {}},
      {&letters, RangeType::specific, {"of", "which", "thousand", "something", "international", "qqqqqqqqq"}},
      {&letters, RangeType::stoplist, {"a", "the", "people", "understand", std::string(40, 'z')}},
      {&with_nul, RangeType::all, {}},
      {&with_nul, RangeType::stoplist, {std::string("a\0", 2), "abcdefg"}},
  };
  for (const Case& c : cases) {
    const TokenScanner scanner(*c.cls);
    TokenCounts counts;
    std::map<std::string, std::uint64_t> expected;
    std::uint64_t kept = 0;
    std::uint64_t seen = 0;
    NullRunControl control;
    for (const std::string& text : texts) {
      const std::unique_ptr<char[]> exact(new char[text.size() + 1]);
      std::memcpy(exact.get(), text.data(), text.size());
      const std::string_view view(exact.get(), text.size());
      kept += count_tokens(view, scanner, counts, c.range, c.words, control, seen).kept;
      for_each_token(view, *c.cls, [&](std::string_view token) {
        const bool listed = c.words.count(std::string(token)) != 0;
        if (c.range == RangeType::all || (c.range == RangeType::specific) == listed) ++expected[std::string(token)];
      });
    }
    std::map<std::string, std::uint64_t> got;
    counts.for_each([&](std::string_view k, std::uint64_t n) { got[std::string(k)] = n; });
    ASSERT_EQ(got, expected) << static_cast<int>(c.range);
    std::uint64_t total = 0;
    for (const auto& [k, n] : expected) {
      EXPECT_EQ(counts.find(k), n) << k;
      total += n;
    }
    EXPECT_EQ(kept, total);
    EXPECT_EQ(counts.total(), total);
    EXPECT_EQ(counts.size(), expected.size());
  }
}

// The number of types and the total follow every way a count changes: tokens counted
// through a range filter (types seen but not kept are neither), counts added to counted,
// seen-but-unkept and new types, a type added with a count of 0 and counted later, and a
// clear.
TEST(TokenCounts, TypesAndTotalFollowEveryChange) {
  const TokenClass cls = TokenClass::compile("\\p{L}").value();
  const TokenScanner scanner(cls);
  NullRunControl control;
  std::uint64_t seen = 0;
  TokenCounts counts;
  count_tokens("the cat sat on the mat understanding", scanner, counts, RangeType::stoplist, {"on", "mat"}, control,
               seen);
  EXPECT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts.total(), 5u);
  counts.add("cat", 2);              // counted already
  counts.add("mat", 3);              // seen, not kept
  counts.add("internationally", 1);  // new, long
  EXPECT_EQ(counts.size(), 6u);
  EXPECT_EQ(counts.total(), 11u);
  counts.add("dog", 0);
  EXPECT_EQ(counts.size(), 6u);
  count_tokens("dog dog mat", scanner, counts, RangeType::stoplist, {"on", "mat"}, control, seen);
  EXPECT_EQ(counts.find("dog"), 2u);
  EXPECT_EQ(counts.find("mat"), 4u);  // kept since it was added
  EXPECT_EQ(counts.size(), 7u);
  EXPECT_EQ(counts.total(), 14u);
  counts.clear();
  EXPECT_EQ(counts.size(), 0u);
  EXPECT_EQ(counts.total(), 0u);
  count_tokens("a b a", scanner, counts, RangeType::all, {}, control, seen);
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts.total(), 3u);
}

// New types arriving inside one batch of tokens make the table grow there; the tokens of
// the batch still to be counted are then looked up in the grown table.
TEST(CountTokens, TableGrowsInTheMiddleOfABatch) {
  const TokenClass cls = TokenClass::compile("\\p{L}").value();
  const TokenScanner scanner(cls);
  std::string text;
  std::map<std::string, std::uint64_t> expected;
  for (int i = 0; i < 100000; ++i) {
    // Short and long new types between repeats of known ones.
    std::string word;
    for (int v = i * 7 + 1; v > 0; v /= 26) word += static_cast<char>('a' + v % 26);
    if (i % 3 == 0) word += "abcdefgh";
    for (const std::string& w : {word, std::string("the"), std::string("understanding")}) {
      text += w;
      text += ' ';
      ++expected[w];
    }
  }
  TokenCounts counts;
  NullRunControl control;
  std::uint64_t seen = 0;
  const CountOutcome out = count_tokens(text, scanner, counts, RangeType::all, {}, control, seen);
  EXPECT_EQ(out.kept, 300000u);
  std::map<std::string, std::uint64_t> got;
  counts.for_each([&](std::string_view k, std::uint64_t n) { got[std::string(k)] = n; });
  EXPECT_EQ(got, expected);
}

// Tables to merge: each case names how many tables there are, how many tokens each gets
// and from how many types they are drawn (short and long keys, most shared between
// tables), and which tables get extra types of their own, some seen but not kept.
struct MergeCase {
  const char* what;
  std::size_t tables;            // the first is the one merged into
  std::size_t tokens;            // per table
  std::size_t types;             // the shared vocabulary
  std::size_t own;               // types found in one table alone, per table
  std::vector<std::size_t> empty;  // tables left empty
};

std::string merge_key(std::size_t n, std::mt19937_64& rng) {
  std::string key = std::to_string(n);
  switch (rng() % 4) {
    case 0: break;                                 // up to 8 bytes, inside the slot
    case 1: key = "w" + key + "abcdefgh"; break;   // long
    case 2: key = std::string(8 - std::min<std::size_t>(8, key.size()), 'x') + key; break;  // exactly 8
    case 3: key = "\xc3\xa9" + key; break;
  }
  return key;
}

// The tables of a case, filled, and the counts they hold together.
std::vector<TokenCounts> merge_tables(const MergeCase& c, std::map<std::string, std::uint64_t>& expected,
                                      std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> vocabulary;
  for (std::size_t i = 0; i < c.types; ++i) vocabulary.push_back(merge_key(i, rng));
  std::vector<TokenCounts> tables(c.tables);
  for (std::size_t t = 0; t < c.tables; ++t) {
    if (std::find(c.empty.begin(), c.empty.end(), t) != c.empty.end()) continue;
    for (std::size_t k = 0; k < c.tokens; ++k) {
      // Zipf-like: low numbers far more often.
      const std::size_t i = static_cast<std::size_t>(std::pow(static_cast<double>(c.types), (rng() % 1000) / 1000.0)) - 1;
      tables[t].add(vocabulary[i], 1);
      ++expected[vocabulary[i]];
    }
    for (std::size_t k = 0; k < c.own; ++k) {
      const std::string key = "own" + std::to_string(t) + "-" + merge_key(k, rng);
      const std::uint64_t n = 1 + rng() % 3;
      tables[t].add(key, n);
      expected[key] += n;
      // Seen but not kept: never listed, in any table.
      bool created = false;
      tables[t].find_or_insert(TokenCounts::make_key("unkept" + std::to_string(k % 50)), created);
    }
  }
  return tables;
}

std::map<std::string, std::uint64_t> listed(const TokenCounts& counts) {
  std::map<std::string, std::uint64_t> got;
  counts.for_each([&](std::string_view k, std::uint64_t n) { got[std::string(k)] += n; });
  return got;
}

// A merge on threads gives the counts of one thread adding every table in turn: the same
// types, counts, number of types and total, and every type found; the table works on
// afterwards (counts added, growth).
TEST(TokenCounts, MergeOnThreadsHoldsTheCountsOfEveryTable) {
  const std::vector<MergeCase> cases = {
      {"two small tables", 2, 500, 300, 20, {}},
      {"eight tables sharing most types", 8, 20000, 30000, 500, {}},
      {"the first empty", 4, 3000, 2000, 100, {0}},
      {"all but the first empty", 5, 3000, 2000, 100, {1, 2, 3, 4}},
      {"every table empty", 3, 100, 100, 0, {0, 1, 2}},
      // Sources grown beyond the first table's size, and types that fill the first table's
      // regions beyond three quarters, so that some keys are added after the threads.
      {"more types than the first table holds", 4, 5000, 5000, 32000, {}},
      {"the first empty, the others grown", 3, 100, 100, 70000, {0}},
  };
  for (const MergeCase& c : cases) {
    for (unsigned jobs : {1u, 3u, 8u}) {
      const std::string what = std::string(c.what) + ", jobs " + std::to_string(jobs);
      std::map<std::string, std::uint64_t> expected;
      std::vector<TokenCounts> tables = merge_tables(c, expected, 7);
      TokenCounts merged = std::move(tables[0]);
      std::vector<TokenCounts> others;
      for (std::size_t t = 1; t < tables.size(); ++t) others.push_back(std::move(tables[t]));
      NullRunControl control;
      EXPECT_TRUE(merged.merge(others, jobs, control)) << what;
      others.clear();  // the long keys' room is the merged table's now
      EXPECT_EQ(listed(merged), expected) << what;
      EXPECT_EQ(merged.size(), expected.size()) << what;
      std::uint64_t total = 0;
      for (const auto& [key, n] : expected) {
        ASSERT_EQ(merged.find(key), n) << what << " " << key;
        total += n;
      }
      EXPECT_EQ(merged.total(), total) << what;
      EXPECT_EQ(merged.find("unkept1"), 0u) << what;
      for (int i = 0; i < 70000; ++i) merged.add("after" + std::to_string(i) + "-and-more", 2);
      EXPECT_EQ(merged.size(), expected.size() + 70000) << what;
      EXPECT_EQ(merged.find("after69999-and-more"), 2u) << what;
      EXPECT_EQ(merged.total(), total + 140000) << what;
    }
  }
}

// A stop during a merge leaves out the parts not yet begun: the table keeps its own counts
// and no more than every table's, and its number of types and total are those of what it
// lists. On one thread the stop is asked before each part, so the first parts are in.
TEST(TokenCounts, AStopDuringAMergeLeavesPartsOutAndTheTableWhole) {
  const MergeCase c{"stopped", 6, 20000, 20000, 300, {}};
  for (unsigned jobs : {1u, 4u}) {
    for (int questions : {0, 1, 20}) {
      const std::string what = "jobs " + std::to_string(jobs) + ", stop after " + std::to_string(questions);
      std::map<std::string, std::uint64_t> all;
      std::vector<TokenCounts> tables = merge_tables(c, all, 11);
      const std::map<std::string, std::uint64_t> own = listed(tables[0]);
      TokenCounts merged = std::move(tables[0]);
      std::vector<TokenCounts> others;
      for (std::size_t t = 1; t < tables.size(); ++t) others.push_back(std::move(tables[t]));
      test_support::StopAfter control(questions);
      const bool whole = merged.merge(others, jobs, control);
      others.clear();
      const std::map<std::string, std::uint64_t> got = listed(merged);
      std::uint64_t total = 0;
      for (const auto& [key, n] : got) {
        EXPECT_LE(n, all.at(key)) << what << " " << key;
        total += n;
      }
      for (const auto& [key, n] : own) EXPECT_GE(got.at(key), n) << what << " " << key;
      EXPECT_EQ(merged.size(), got.size()) << what;
      EXPECT_EQ(merged.total(), total) << what;
      if (whole) {
        EXPECT_EQ(got, all) << what;
      } else if (jobs == 1) {
        EXPECT_NE(got, all) << what;
        EXPECT_EQ(got.size() > own.size(), questions > 0) << what;
      }
      if (jobs == 1) {
        EXPECT_FALSE(whole) << what;
      }
    }
  }
}

}  // namespace
}  // namespace zindrel
