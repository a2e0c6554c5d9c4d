#include "tools/collocates/measures.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "common/messages.h"
#include "common/run_control.h"
#include "common/test_support.h"
#include "tools/collocates/collocates.h"

namespace zindrel {
namespace {

struct MeasureCase {
  const char* name;  // the short name, as zindrel-cli takes it
  CollocateCounts counts;
  const char* want;
};

// The worked example: O = 4, N = 10000, f(n) = 100, f(c) = 50, spans of S = 200 words
// (100 hits, 1L to 1R). E = 100 * 50 / 10000 = 0.5.
//   MI      log2(4 / 0.5) = log2(8) = 3
//   T       (4 - 0.5) / sqrt(4) = 1.75
//   MI3     log2(64 / 0.5) = log2(128) = 7
//   z       3.5 / sqrt(0.5) = 3.5 * 1.4142136 = 4.9497475
//   Dice    2 * 4 / 150 = 0.0533333
//   logDice 14 + log2(8 / 150) = 14 + 3 - log2(150) = 17 - 7.2288187 = 9.7711813
//   LL      cells 4, 196, 46, 9754; rows 200, 9800; columns 50, 9950; total 10000;
//           expected 1, 199, 49, 9751;
//           2 * (4 ln 4 + 196 ln(196/199) + 46 ln(46/49) + 9754 ln(9754/9751))
//           = 2 * (5.5451774 - 2.9772724 - 2.9062295 + 3.0004614) = 5.3242740
// (each term checked with python3's math module).
// The clamped table: O = 3 beside the node, but only S = 2 span words and f(c) = 2
// (overlapping spans), N = 5: the cells 3, -1, -1, 4 are taken as 3, 0, 0, 4; rows 3, 4,
// columns 3, 4, total 7: 2 * (3 ln(3 / (9/7)) + 4 ln(4 / (16/7))) = 2 * (3 ln(7/3) + 4 ln(7/4))
// = 2 * (2.5418935 + 2.2384633) = 9.5607136.
TEST(CollocateMeasures, WorkedExamples) {
  const CollocateCounts example{4, 10000, 100, 50, 200};
  const MeasureCase cases[] = {
      {"MI", example, "3.00000"},
      {"T", example, "1.75000"},
      {"MI3", example, "7.00000"},
      {"z", example, "4.94975"},
      {"Dice", example, "0.05333"},
      {"logDice", example, "9.77118"},
      {"LL", example, "5.32427"},
      {"LL", {3, 5, 2, 2, 2}, "9.56071"},
      // The node as its own collocate: f(c) = f(n); O = 0 scores -1 under every measure.
      {"Dice", {2, 7, 2, 2, 4}, "1.00000"},
      {"logDice", {2, 7, 2, 2, 4}, "14.00000"},
      {"LL", {0, 7, 2, 2, 4}, "-1"},
      {"z", {0, 7, 2, 2, 4}, "-1"},
      {"Dice", {0, 7, 2, 2, 4}, "-1"},
      // Repulsion: O below E. z is negative; LL stays positive.
      {"z", {1, 1000, 100, 100, 200}, "-2.84605"},
      {"MI3", {1, 1000, 100, 100, 200}, "-3.32193"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.want);
    const std::optional<CollocateMeasure> m = collocate_measure_named(c.name);
    ASSERT_TRUE(m);
    EXPECT_EQ(collocate_measure_text(*m, c.counts), c.want);
  }
  EXPECT_GT(collocate_measure_value(CollocateMeasure::log_likelihood, {1, 1000, 100, 100, 200}), 0);
}

// Five decimals are the exact rounding of the value, as the general conversion (and
// printf's "%.5f") writes it: near halves, at exact ties (which go to the even digit), for
// negative values and negative zero, at the largest values of the short way and beyond,
// and over random values of every size.
TEST(CollocateMeasures, FiveDecimalsAreTheExactRounding) {
  auto general = [](double v) {
    char buf[400];
    const std::to_chars_result got = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
    return std::string(buf, got.ptr);
  };
  const double cases[] = {0.0, -0.0, 1.0, -1.0, 0.5, 0.000005, 0.0000049999999, 0.0000050000001, 0.000015, 0.000025,
                          1.0 / 64, 3.0 / 64, -1.0 / 64, 0.125 / 1024, 2.5e-6, 7.5e-6, 1.234565, 9.999995, 99999.999995,
                          999999999.999995, 999999999.5, 1e9, -1e9, 1e9 + 0.5, 4e15, 1e300, -1e300, 1e-300, -1e-300,
                          std::nextafter(0.5e-5, 1.0), std::nextafter(0.5e-5, 0.0), -8.90938, 2.13201, 14.0,
                          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (double v : cases) {
    SCOPED_TRACE(general(v));
    EXPECT_EQ(five_decimals(v), general(v));
  }
  std::mt19937_64 rng(2026);
  for (int i = 0; i < 200000; ++i) {
    // Values of every size up to beyond the short way's limit, some of them exact ties.
    const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    const int exponent = static_cast<int>(rng() % 80) - 45;
    double v = std::ldexp(mantissa, exponent);
    // k / 64 has six decimals, the last a 5 for odd k: an exact tie.
    if (i % 7 == 0) v = static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 64.0;
    // Next to a tie, on either side.
    if (i % 11 == 0) v = (static_cast<double>(rng() % 100000000) + 0.5) / 100000.0;
    SCOPED_TRACE(general(v));
    ASSERT_EQ(five_decimals(v), general(v));
  }
}

TEST(CollocateMeasures, NamesOfSettingsAndCommandLine) {
  // The setting values, in the menu's order, the original two first.
  std::vector<std::string> settings, names;
  for (CollocateMeasure m : all_collocate_measures()) {
    settings.emplace_back(collocate_measure_setting(m));
    names.emplace_back(collocate_measure_short_name(m));
    EXPECT_EQ(collocate_measure_of_setting(collocate_measure_setting(m)), m);
    EXPECT_EQ(collocate_measure_named(collocate_measure_setting(m)), m);
    EXPECT_EQ(collocate_measure_named(collocate_measure_short_name(m)), m);
  }
  EXPECT_EQ(settings,
            (std::vector<std::string>{"MI", "T-Score", "Log-Likelihood", "MI3", "Z-Score", "Dice", "logDice"}));
  EXPECT_EQ(names, (std::vector<std::string>{"MI", "T", "LL", "MI3", "z", "Dice", "logDice"}));
  EXPECT_EQ(collocate_measure_named("LOGDICE"), CollocateMeasure::log_dice);
  EXPECT_EQ(collocate_measure_named("t-score"), CollocateMeasure::t_score);
  // A setting value is taken only as stored.
  EXPECT_FALSE(collocate_measure_of_setting("mi"));
  EXPECT_FALSE(collocate_measure_of_setting("LL"));
  EXPECT_FALSE(collocate_measure_named("G2"));
  EXPECT_FALSE(collocate_measure_named(""));
}

// A run scores with every measure from its own counts: "x the y x the y z", the 1L to 1R
// span of "the" looks at x, y, x, y beside the node (S = 4); the word list has N = 7,
// f(the) = f(x) = f(y) = 2.
//   x: O = 2, E = 4/7; z = (2 - 4/7) / sqrt(4/7) = 1.88982;
//      LL cells 2, 2, 0, 3 (rows 4, 3; columns 2, 5; total 7; expected 8/7, 20/7, -, 15/7):
//      2 * (2 ln(7/4) + 2 ln(7/10) + 3 ln(7/5)) = 2 * (1.1192316 - 0.7133499 + 1.0094167) = 2.83060
//   the (the node as its own collocate, never beside another hit): O = 0, "-1".
TEST(CollocateMeasures, ARunScoresWithEachMeasure) {
  test_support::TempDir dir;
  const struct {
    const char* setting;
    const char* x;
  } cases[] = {
      {"Z-Score", "1.88982"}, {"Log-Likelihood", "2.83060"}, {"MI3", "3.80735"}, {"Dice", "1.00000"},
      {"logDice", "14.00000"},
  };
  for (bool general : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.setting) + (general ? ", general path" : ""));
      Settings settings = default_settings();
      settings.files = {dir.write("c.txt", "x the y x the y z")};
      settings.set("search_term", "the");
      settings.set("show_collocates_dist", "1");
      settings.set("show_collocates_dist_stat_type", c.setting);
      // A context condition without context words holds for every hit but takes the
      // collection over the token-and-separator split.
      settings.set("use_context_search", general ? "1" : "0");
      CollocatesResult result;
      WordlistResult wordlist;
      LemmaList lemmas;
      RecordingMessages messages;
      NullRunControl control;
      ASSERT_EQ(gen_collocates(settings, result, wordlist, lemmas, messages, control), CollocatesRun::finished);
      EXPECT_EQ(result.span_tokens, 4u);
      EXPECT_EQ(result.collocates.find("x")->stat, c.x);
      EXPECT_EQ(result.collocates.find("the")->stat, "-1");
      // The same texts for the listed keys under any measure after the run.
      const CollocateMeasure m = *collocate_measure_of_setting(c.setting);
      EXPECT_EQ(collocate_measure_column(result, wordlist, {"x", "the", "nothing"}, m),
                (std::vector<std::string>{c.x, "-1", ""}));
    }
  }
}

TEST(CollocateMeasures, MissingFromTheWordListScoresMinusTwo) {
  CollocatesResult result;
  result.hit_token = "the";
  result.span_tokens = 4;
  CollocateRecord& r = result.collocates.insert("Cat").first;
  r.freql = r.freq = 2;
  WordlistResult wordlist;
  wordlist.wordlist = {{"the", 2}, {"cat", 2}};
  EXPECT_EQ(collocate_measure_column(result, wordlist, {"Cat"}, CollocateMeasure::log_likelihood),
            (std::vector<std::string>{"-2"}));
  wordlist.wordlist = {{"The", 2}, {"Cat", 2}};
  EXPECT_EQ(collocate_measure_column(result, wordlist, {"Cat"}, CollocateMeasure::dice),
            (std::vector<std::string>{"-2"}));
}

}  // namespace
}  // namespace zindrel
