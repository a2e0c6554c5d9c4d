/*
 * Checks the keyness measures at two levels: the functions that compute, write and rank a value,
 * called directly, and whole keyword runs over small generated files whose word counts are known.
 * One hand-worked table serves both levels, so a mismatch in the run but not in the direct call
 * points to counting, classing or settings rather than to the formula. A further test repeats the
 * run's classing, scoring and cutting in plain containers and compares the resulting maps. The
 * rest cover name lookup, sort order and the fallback for an unknown method. The tests that run
 * over files write them first, then fill the settings, and start from empty results.
 */
#include "tools/keywords/keyness_measures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "common/messages.h"
#include "common/run_control.h"
#include "common/test_support.h"
#include "tools/keywords/keywords.h"

namespace zindrel {
namespace {

// The worked table, c = 1000 and d = 10000, N = 11000, ln N = 9.3056524:
//   a = 10, b = 20: LL 13.579 (the tool's own table); Log Ratio log2(0.01 / 0.002) =
//     log2(5) = 2.322; %DIFF 100 (0.01 - 0.002) / 0.002 = 400; BIC 13.5790 - 9.3057 =
//     4.2734 (4.274 from the unrounded LL 13.57899); p = erfc(sqrt(13.579 / 2)) = 2.287e-04.
//   a = 5, b = 0 (b taken as 0.5): Log Ratio log2(0.005 / 0.00005) = log2(100) = 6.644;
//     %DIFF 100 (0.005 - 0.00005) / 0.00005 = 9900; BIC 23.979 - 9.306 = 14.673; p 9.739e-07.
//   a = 1, b = 50: Log Ratio log2(0.001 / 0.005) = -2.322; %DIFF -80; BIC 4.483 - 9.306 =
//     -4.823; p 3.424e-02.
//   a = 2, b = 20 (equal relative frequencies): Log Ratio 0, %DIFF 0, BIC -9.306, p 1.
// (The logarithms and erfc checked with python3's math module.)
struct Row {
  std::uint64_t a, b;
  // Which set the word must land in. Equal relative frequencies are not positive: for 2 and 20, 2
  // * 10000 > 20 * 1000 is false, so the word belongs to the negative set.
  bool positive;
  std::map<std::string, std::string> texts;  // by keyword_method
};
// LL and CHI carry no sign even for the negative rows, so the direction of 1 against 50 shows only
// in Log Ratio and %DIFF; the negative BIC there means weak evidence, not direction.
const std::vector<Row>& worked_table() {
  static const std::vector<Row> rows = {
      {10, 20, true,
       {{"LL", "13.579"}, {"CHI", "21.333"}, {"LogRatio", "2.322"}, {"%DIFF", "400.000"}, {"BIC", "4.274"},
        {"p", "2.287e-04"}}},
      {5, 0, true,
       {{"LL", "23.979"}, {"CHI", "50.000"}, {"LogRatio", "6.644"}, {"%DIFF", "9900.000"}, {"BIC", "14.673"},
        {"p", "9.739e-07"}}},
      {1, 50, false,
       {{"LL", "4.483"}, {"CHI", "3.137"}, {"LogRatio", "-2.322"}, {"%DIFF", "-80.000"}, {"BIC", "-4.823"},
        {"p", "3.424e-02"}}},
      {2, 20, false,
       {{"LL", "0.000"}, {"CHI", "0.000"}, {"LogRatio", "0.000"}, {"%DIFF", "0.000"}, {"BIC", "-9.306"},
        {"p", "1.000e+00"}}},
  };
  return rows;
}

TEST(KeynessMeasures, WorkedTable) {
  for (const Row& row : worked_table()) {
    for (const auto& [method, want] : row.texts) {
      SCOPED_TRACE(method + " " + std::to_string(row.a) + "/" + std::to_string(row.b));
      const std::optional<KeynessMeasure> m = keyness_measure_of_method(method);
      // Stops here on an unknown method name, since the next line dereferences the optional.
      ASSERT_TRUE(m);
      EXPECT_EQ(keyness_measure_text(*m, keyness_measure_value(*m, {row.a, row.b, 1000, 10000})), want);
    }
  }
}

// The same table from a run over files: w occurs a times among 1000 corpus tokens and b
// times among 10000 reference tokens.
TEST(KeynessMeasures, ARunScoresTheWorkedTableWithEachMethod) {
  test_support::TempDir dir;
  for (const Row& row : worked_table()) {
    // Each copy ends in a space, so two such strings can be joined without the last word of one
    // running into the first of the other.
    auto words = [](const std::string& w, std::uint64_t n) {
      std::string t;
      for (std::uint64_t i = 0; i < n; ++i) t += w + " ";
      return t;
    };
    Settings settings = default_settings();
    // The filler brings the corpus to exactly 1000 tokens and the reference to 10000, the totals
    // the table was worked out for. The two fillers differ, so neither adds to the counts of w.
    settings.files = {dir.write("c.txt", words("w", row.a) + words("filler", 1000 - row.a))};
    settings.ref_files = {dir.write("r.txt", words("w", row.b) + words("other", 10000 - row.b))};
    // Without a cut, w stays in its set however weak it is, as with a BIC of -9.306.
    settings.set("keywords_threshold", "ALL");
    // Words that are not positive are skipped during scoring unless this is set, and the last two
    // rows would find no w.
    settings.set("show_neg_keywords_type", "1");
    for (const auto& [method, want] : row.texts) {
      SCOPED_TRACE(method + " " + std::to_string(row.a) + "/" + std::to_string(row.b));
      settings.set("keyword_method", method);
      // Declared inside the loop so that each method starts from an empty word list; the run
      // counts the corpus only when the list is empty.
      WordlistResult wordlist;
      KeywordsResult result;
      LemmaList lemmas;
      RecordingMessages messages;
      NullRunControl control;
      ASSERT_TRUE(gen_keywordlist(settings, lemmas, wordlist, result, messages, control));
      EXPECT_EQ(result.measure, *keyness_measure_of_method(method));
      const KeynessMap& set = row.positive ? result.keywords : result.neg_keywords;
      // Must hold before the lookup below, as at() throws for a missing key.
      ASSERT_TRUE(set.count("w"));
      EXPECT_EQ(set.at("w"), want);
      EXPECT_FALSE((row.positive ? result.neg_keywords : result.keywords).count("w"));
      EXPECT_EQ(keyness_heading(result.measure), "Keyness (" + method + ")");
      // Every other measure of the drawn rows agrees with the table too.
      const std::vector<KeywordRow> rows = keywords_sort(result, wordlist.wordlist, settings);
      // The column is worked out from the row's frequency and the reference counts kept in the
      // result, not from the run's own texts, so one run can be checked against the whole table.
      for (const auto& [other, other_want] : row.texts) {
        const std::vector<std::string> column =
            keyword_measure_column(result, rows, *keyness_measure_of_method(other));
        // The column runs parallel to the rows, and the filler word has a row too, so w has to be
        // searched for.
        for (std::size_t i = 0; i < rows.size(); ++i)
          if (rows[i].keyword == "w") EXPECT_EQ(column[i], other_want) << other;
      }
    }
  }
}

// Pins the texts that settings and the command line depend on, and the difference between the two
// lookups: by name, case is ignored and labels are accepted, while a stored method value must
// match exactly, so "ll" finds nothing.
TEST(KeynessMeasures, NamesOfSettingsAndCommandLine) {
  std::vector<std::string> methods, labels;
  for (KeynessMeasure m : all_keyness_measures()) {
    methods.emplace_back(keyness_method(m));
    labels.emplace_back(keyness_method_label(m));
    EXPECT_EQ(keyness_measure_named(keyness_method(m)), m);
    EXPECT_EQ(keyness_measure_named(keyness_method_label(m)), m);
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"LL", "CHI", "LogRatio", "%DIFF", "BIC", "p"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Log-Likelihood", "Chi Squared", "Log Ratio", "%DIFF", "BIC",
                                              "p-value (LL)"}));
  EXPECT_EQ(keyness_measure_named("logratio"), KeynessMeasure::log_ratio);
  EXPECT_EQ(keyness_measure_named("%diff"), KeynessMeasure::pct_diff);
  EXPECT_EQ(keyness_measure_named("P"), KeynessMeasure::p_value);
  EXPECT_FALSE(keyness_measure_named("G2"));
  EXPECT_FALSE(keyness_measure_of_method("ll"));
}

// The strongest keyword of each set comes first under "Sort by Keyness": the most
// negative Log Ratio among the negative keywords, the smallest p.
TEST(KeynessMeasures, SortByKeynessTakesTheStrongestFirst) {
  // The sort looks up a corpus frequency for each row; equal ones here leave the order to keyness
  // alone.
  const FrequencyMap freq = {{"x", 1}, {"y", 1}, {"u", 1}, {"v", 1}};
  struct Case {
    KeynessMeasure measure;
    KeynessMap positive, negative;
    // Inverting reverses the order within each set only: the positive keywords still come before
    // the negative ones.
    std::vector<std::string> order, inverted;
  };
  // For the negative Log Ratio keywords the strengths are 0.250 for u and 3.000 for v, so v leads.
  // BIC is not negated, so 2.000 beats -9.000; under p the strength is -p, so a p of 0 ranks above
  // 0.5.
  const Case cases[] = {
      {KeynessMeasure::log_ratio, {{"x", "0.500"}, {"y", "2.000"}}, {{"u", "-0.250"}, {"v", "-3.000"}},
       {"y", "x", "v", "u"}, {"x", "y", "u", "v"}},
      {KeynessMeasure::pct_diff, {{"x", "12.000"}, {"y", "900.000"}}, {{"u", "-80.000"}, {"v", "-1.000"}},
       {"y", "x", "u", "v"}, {"x", "y", "v", "u"}},
      {KeynessMeasure::bic, {{"x", "-1.000"}, {"y", "5.000"}}, {{"u", "-9.000"}, {"v", "2.000"}},
       {"y", "x", "v", "u"}, {"x", "y", "u", "v"}},
      {KeynessMeasure::p_value, {{"x", "3.000e-02"}, {"y", "1.000e-10"}}, {{"u", "0.000e+00"}, {"v", "5.000e-01"}},
       {"y", "x", "u", "v"}, {"x", "y", "v", "u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(keyness_method(c.measure)));
    KeywordsResult r;
    r.measure = c.measure;
    r.keywords = c.positive;
    r.neg_keywords = c.negative;
    for (const bool invert : {false, true}) {
      std::vector<std::string> got;
      for (const KeywordRow& row : keywords_sort(r, freq, KeywordOrder::keyness, invert, false))
        got.push_back(row.keyword);
      EXPECT_EQ(got, invert ? c.inverted : c.order);
    }
  }
}

// Random texts over a shared vocabulary: for each new method and threshold the run gives
// what scoring every word from counts made here, and cutting each set by its strengths,
// gives.
TEST(KeynessMeasures, RunEqualsScoringAndCuttingByStrength) {
  test_support::TempDir dir;
  const std::vector<std::string> vocab = {"tea", "Tea", "cup", "jam", "bun", "pie", "scone", "kettle", "pot",
                                          "saucer", "spoon", "crumpet", "urn", "tray"};
  // A fixed seed, so that a failure can be repeated with the same texts.
  std::mt19937 rng(15);
  auto text = [&](std::size_t words, std::size_t skew) {
    std::string t;
    // The second draw is a multiple of skew about once in skew times; otherwise the product is 0
    // and the word is "tea". With skew 3, draws of 17 and 9 give index 3, "jam", while 17 and 10
    // give "tea". This makes one word dominate and lets its share differ between corpus and
    // reference.
    for (std::size_t i = 0; i < words; ++i)
      t += vocab[(rng() % vocab.size()) * (rng() % skew == 0) % vocab.size()] + " ";
    return t;
  };
  Settings settings = default_settings();
  settings.files = {dir.write("c1.txt", text(3000, 3)), dir.write("c2.txt", text(700, 5))};
  // Some words only in the corpus (b = 0), and ties of equal counts.
  settings.ref_files = {dir.write("r1.txt", text(6000, 2)), dir.write("r2.txt", "urn urn tray")};
  // Splitting on white space is enough because the texts hold nothing but letters and spaces. Case
  // is kept, so "tea" and "Tea" count as two words, and the run has to agree.
  auto count = [](const std::vector<std::string>& files) {
    std::map<std::string, std::uint64_t> out;
    for (const auto& f : files) {
      std::ifstream in(f);
      std::string w;
      while (in >> w) ++out[w];
    }
    return out;
  };
  const auto corpus = count(settings.files);
  const auto reference = count(settings.ref_files);
  std::uint64_t c = 0, d = 0;
  for (const auto& [w, n] : corpus) c += n;
  for (const auto& [w, n] : reference) d += n;
  for (const char* method : {"LogRatio", "%DIFF", "BIC", "p"}) {
    const KeynessMeasure m = *keyness_measure_of_method(method);
    for (const char* threshold : {"ALL", "AVE", "3"}) {
      SCOPED_TRACE(std::string(method) + " " + threshold);
      settings.set("keyword_method", method);
      settings.set("keywords_threshold", threshold);
      settings.set("show_neg_keywords_type", "1");
      WordlistResult wordlist;
      KeywordsResult result;
      LemmaList lemmas;
      RecordingMessages messages;
      NullRunControl control;
      ASSERT_TRUE(gen_keywordlist(settings, lemmas, wordlist, result, messages, control));
      // Each set scored here: word -> (text, strength).
      std::map<std::string, std::pair<std::string, double>> sets[2];
      for (const auto& [w, a] : corpus) {
        const std::uint64_t b = reference.count(w) ? reference.at(w) : 0;
        // The run's integer comparison, here in 64 bits: with 3700 corpus and 6003 reference
        // tokens the products stay below 23 million.
        const bool positive = a * d > b * c;
        const std::string t = keyness_measure_text(m, keyness_measure_value(m, {a, b, c, d}));
        // The strength is read from the rounded text, as in the run, so words with equal texts tie
        // here too.
        sets[positive ? 0 : 1][w] = {t, keyness_strength(m, t, !positive)};
      }
      for (int s = 0; s < 2; ++s) {
        auto& set = sets[s];
        if (std::string(threshold) == "AVE") {
          double sum = 0;
          for (const auto& [w, v] : set) sum += v.second;
          const double mean = sum / static_cast<double>(set.size());
          // The slack absorbs rounding in the mean, so that a strength equal to it stays. For the
          // measures with three decimals it cannot keep a weaker word: with at most 14 words, a
          // strength below the mean is at least 1/14000 below it.
          std::erase_if(set, [&](const auto& e) { return e.second.second < mean - 1e-9; });
        } else if (std::string(threshold) == "3") {
          std::vector<std::pair<double, std::string>> ranked;
          for (const auto& [w, v] : set) ranked.push_back({-v.second, w});  // strongest first, ties by word
          std::sort(ranked.begin(), ranked.end());
          // A set of three or fewer words is left whole.
          for (std::size_t i = 3; i < ranked.size(); ++i) set.erase(ranked[i].second);
        }
        KeynessMap want;
        for (const auto& [w, v] : set) want[w] = v.first;
        // Comparing whole maps catches missing and extra words as well as differing texts.
        EXPECT_EQ(s == 0 ? result.keywords : result.neg_keywords, want) << (s == 0 ? "positive" : "negative");
      }
    }
  }
}

// An unknown method is not an error: the run succeeds, and the result names the measure actually
// used.
TEST(KeynessMeasures, AnUnknownMethodScoresLogLikelihood) {
  test_support::TempDir dir;
  Settings settings = default_settings();
  settings.files = {dir.write("c.txt", "tea tea jam")};
  settings.ref_files = {dir.write("r.txt", "jam jam tea bun")};
  settings.set("keywords_threshold", "ALL");
  settings.set("keyword_method", "G2");
  WordlistResult wordlist;
  KeywordsResult result;
  LemmaList lemmas;
  RecordingMessages messages;
  NullRunControl control;
  ASSERT_TRUE(gen_keywordlist(settings, lemmas, wordlist, result, messages, control));
  EXPECT_EQ(result.measure, KeynessMeasure::ll);
  // The counts of "tea": 2 of 3 corpus tokens and 1 of 4 reference tokens. As 2 * 4 > 1 * 3, it is
  // a positive keyword.
  const std::string want = keyness_measure_text(KeynessMeasure::ll, keyness_measure_value(KeynessMeasure::ll, {2, 1, 3, 4}));
  EXPECT_EQ(result.keywords.at("tea"), want);
}

}  // namespace
}  // namespace zindrel
