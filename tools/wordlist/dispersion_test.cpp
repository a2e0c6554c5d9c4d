#include "tools/wordlist/dispersion.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace zindrel {
namespace {

// The worked example: three parts of 10, 20 and 70 tokens (s = 0.1, 0.2, 0.7) and a word
// that occurs 1, 4 and 0 times (f = 5).
//   Range 2.
//   DP: v/f = 0.2, 0.8, 0; 0.5 * (|0.2 - 0.1| + |0.8 - 0.2| + |0 - 0.7|) = 0.5 * 1.4 = 0.7.
//   D: p = 1/10, 4/20, 0/70 = 0.1, 0.2, 0; mean 0.1; deviations 0, 0.1, -0.1; variance
//      0.02 / 3 = 0.0066667; sd 0.0816497; sd / mean = 0.816497; / sqrt(2) = 0.5773503;
//      D = 1 - 0.5773503 = 0.4226497.
struct Case {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> frequencies;
  std::vector<std::uint64_t> sizes;
  std::uint64_t range;
  std::optional<double> d;
  double dp;
};

TEST(Dispersion, WorkedExamples) {
  const Case cases[] = {
      {"worked example", {{0, 1}, {1, 4}}, {10, 20, 70}, 2, 0.4226497, 0.7},
      // Spread as the sizes are: the same relative frequency 0.1 everywhere.
      {"spread as the parts", {{0, 1}, {1, 2}, {2, 7}}, {10, 20, 70}, 3, 1.0, 0.0},
      // All in the part of 0.2: v/f = 0, 1, 0; DP 0.5 * (0.1 + 0.8 + 0.7) = 0.8; D 0.
      {"all in one part", {{1, 3}}, {10, 20, 70}, 1, 0.0, 0.8},
      // A part of size 0 (an empty or unreadable file) is no part of D and weighs nothing in DP.
      {"a part of size 0", {{0, 1}, {2, 1}}, {10, 0, 10}, 2, 1.0, 0.0},
      // One part: D undefined, DP 0.
      {"one part", {{0, 4}}, {40}, 1, std::nullopt, 0.0},
      {"one part besides empty ones", {{1, 4}}, {0, 40, 0}, 1, std::nullopt, 0.0},
      {"nowhere", {}, {10, 20}, 0, std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DispersionValues v = dispersion_of(c.frequencies, c.sizes);
    EXPECT_EQ(v.range, c.range);
    ASSERT_EQ(v.juilland_d.has_value(), c.d.has_value());
    if (c.d) EXPECT_NEAR(*v.juilland_d, *c.d, 1e-7);
    EXPECT_NEAR(v.dp, c.dp, 1e-12);
  }
}

class DispersionRunTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = default_settings(); }
  std::string words(const std::string& w, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += w + " ";
    return t;
  }
  bool run() { return gen_wordlist_with_dispersion(settings_, lemmas_, wordlist_, dispersion_, messages_, control_); }

  test_support::TempDir dir_;
  Settings settings_;
  LemmaList lemmas_;
  WordlistResult wordlist_;
  DispersionResult dispersion_;
  RecordingMessages messages_;
  NullRunControl control_;
};

TEST_F(DispersionRunTest, TheWorkedExampleOverFiles) {
  // The parts of 10, 20 and 70 tokens; "w" occurs 1, 4 and 0 times, "x" fills.
  settings_.files = {dir_.write("a.txt", "W " + words("x", 9)), dir_.write("b.txt", words("w", 4) + words("x", 16)),
                     dir_.path("missing.txt"), dir_.write("c.txt", words("x", 70))};
  settings_.set("show_words_convert_case", "1");
  ASSERT_TRUE(run());
  EXPECT_EQ(dispersion_.part_sizes, (std::vector<std::uint64_t>{10, 20, 0, 70}));
  EXPECT_EQ(dispersion_cells(dispersion_, "w"), (std::vector<std::string>{"2", "0.42265", "0.70000"}));
  // x: 9, 16, 70 of 95; v/f - s = 0.0947 - 0.1, 0.1684 - 0.2, 0.7368 - 0.7; DP = 0.5 *
  // (0.0052632 + 0.0315789 + 0.0368421) = 0.0368421.
  EXPECT_EQ(dispersion_cells(dispersion_, "x")[2], "0.03684");
  EXPECT_EQ(dispersion_cells(dispersion_, "nothing"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{"Cannot open file " + dir_.path("missing.txt") + "\n"}));
}

TEST_F(DispersionRunTest, OneFileLeavesDEmpty) {
  settings_.files = {dir_.write("a.txt", "a b a")};
  ASSERT_TRUE(run());
  EXPECT_EQ(dispersion_cells(dispersion_, "a"), (std::vector<std::string>{"1", "", "0.00000"}));
}

TEST_F(DispersionRunTest, TheWordListIsGenWordlists) {
  struct Options {
    const char* name;
    std::map<std::string, std::string> set;
    std::set<std::string> range_words;
  };
  const Options options[] = {
      {"defaults", {}, {}},
      {"lower-cased", {{"show_words_convert_case", "1"}}, {}},
      {"stop list", {{"wordlist_range_type", "Stoplist"}}, {"the", "a"}},
      {"specific words", {{"wordlist_range_type", "Specific"}}, {"cat", "went"}},
      {"lemmas", {{"wordlist_use_lemma_list", "1"}}, {}},
  };
  lemmas_.headword_of = {{"go", "go"}, {"goes", "go"}, {"went", "go"}};
  lemmas_.loaded = true;
  for (const Options& o : options) {
    SCOPED_TRACE(o.name);
    Settings s = default_settings();
    for (const auto& [k, v] : o.set) s.set(k, v);
    s.range_words = o.range_words;
    s.files = {dir_.write("1.txt", "The cat went home. the cat goes"), dir_.write("2.txt", "A cat; went, went!"),
               dir_.write("3.txt", "go The a the")};
    WordlistResult plain;
    ASSERT_TRUE(gen_wordlist(s, lemmas_, plain, messages_, control_));
    settings_ = s;
    ASSERT_TRUE(run());
    EXPECT_EQ(wordlist_.wordlist, plain.wordlist);
    EXPECT_EQ(wordlist_.wordlist_lemmas, plain.wordlist_lemmas);
    EXPECT_EQ(wordlist_.total_tokens, plain.total_tokens);
    EXPECT_EQ(dispersion_.words.size(), wordlist_.wordlist.size());
    // The part sizes are the files' lengths in words, whatever the range keeps.
    EXPECT_EQ(dispersion_.part_sizes, (std::vector<std::uint64_t>{7, 4, 4}));
  }
  // The headword "go" sums its forms per file: goes 1 and went 1 in file 1, went 2 in
  // file 2, go 1 in file 3: range 3.
  EXPECT_EQ(dispersion_cells(dispersion_, "go")[0], "3");
  // cat: 2, 1, 0 of sizes 7, 4, 4 (s = 7/15, 4/15, 4/15).
  //   DP: v/f - s = 0.6667 - 0.4667, 0.3333 - 0.2667, 0 - 0.2667; 0.5 * (0.2 + 0.0667 + 0.2667) = 0.26667.
  //   D: p = 0.285714, 0.25, 0; mean 0.178571; squared deviations 0.011480, 0.005102,
  //      0.031888, their mean 0.016157; sd 0.127107; sd / mean 0.711799; / sqrt(2) 0.503322;
  //      D = 0.49668.
  EXPECT_EQ(dispersion_cells(dispersion_, "cat"), (std::vector<std::string>{"2", "0.49668", "0.26667"}));
}

TEST_F(DispersionRunTest, RefusesAsTheWordListDoes) {
  EXPECT_FALSE(run());
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kNoFilesMessage)}));
}

TEST_F(DispersionRunTest, StopLeavesTheFilesNotReachedOut) {
  settings_.files = {dir_.write("a.txt", "a b"), dir_.write("b.txt", "a a a")};
  test_support::StopAfter stop(1);
  ASSERT_TRUE(gen_wordlist_with_dispersion(settings_, lemmas_, wordlist_, dispersion_, messages_, stop));
  EXPECT_EQ(dispersion_.part_sizes, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(wordlist_.wordlist, (FrequencyMap{{"a", 1}, {"b", 1}}));
}

}  // namespace
}  // namespace zindrel
