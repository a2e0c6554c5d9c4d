/*
 * Runs the clusters engine on small corpora written to a temporary directory and checks the
 * counted texts, probabilities, totals, messages and outcomes against values worked out by hand.
 * Two fixtures split this work: one goes from files through gen_clusters to a ClustersResult, the
 * other fills a ClustersResult directly to check ordering, panes and deletion. The remaining tests
 * need no corpus: they press the tab's controls on a Settings object, compare the probability
 * rounding with printf, and drive TextMap through single, bulk and joined insertions. Within one
 * test, settings, result and messages carry over from run to run, which the refusal tests rely on.
 */
#include "tools/clusters/clusters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "common/messages.h"
#include "common/parallel_files.h"
#include "common/run_control.h"
#include "common/test_support.h"
#include "output/save.h"
#include "search/pattern.h"
#include "tools/wordlist/ordering.h"

namespace zindrel {
namespace {

using Counts = std::map<std::string, std::uint64_t>;

// The keys are copied into an ordinary sorted map, so a comparison does not depend on the order in
// which the result lists its entries, and a snapshot taken before a run still holds after the
// result has been replaced.
Counts counts_of(const ClustersResult& r) {
  Counts out;
  r.clusters().for_each([&](std::string_view k, const ClusterEntry& e) { out.emplace(std::string(k), e.freq); });
  return out;
}

using test_support::StopAfter;

// GoogleTest builds a new fixture for each test, so result_ starts empty there. Tests that leave
// the sizes alone rely on the default settings counting two-word windows.
class ClustersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = default_settings();
  }

  std::string write(const std::string& name, const std::string& text) { return dir_.write(name, text); }
  // One corpus file holding text; runs the tool.
  ClustersRun run_on(const std::string& text) {
    // This replaces the whole file list; a test that needs several files, or a missing one, fills
    // settings_.files itself and calls gen_clusters directly.
    settings_.files = {write("corpus.txt", text)};
    return gen_clusters(settings_, result_, messages_, control_);
  }
  // Both values are stored as given, with no ordering forced on them, so a case can ask for a
  // minimum of 3 above a maximum of 2 and see that the run still finishes.
  void sizes(long lo, long hi) {
    settings_.set("min_clusters_size", std::to_string(lo));
    settings_.set("max_clusters_size", std::to_string(hi));
  }
  // Each row is one line of the shown panes joined by tabs. A refused or empty listing comes back
  // as an empty vector, so a test that must tell the two apart calls sort_and_list_clusters itself
  // and looks at the messages.
  std::vector<std::string> rows() {
    auto panes = sort_and_list_clusters(result_, settings_, messages_);
    return panes ? save_text_panes(*panes) : std::vector<std::string>{};
  }

  test_support::TempDir dir_;
  Settings settings_;
  ClustersResult result_;
  RecordingMessages messages_;
  NullRunControl control_;
};

// The flags are text because Settings stores its values as text; the sizes are numbers and go
// through sizes().
struct ClusterCase {
  const char* name;
  const char* term;
  long min, max;
  const char* left;   // clusters_display_term_on_left
  const char* right;  // clusters_display_term_on_right
  const char* words;  // words_flag
  const char* text;
  Counts expected;
};

// A window is counted by where it stands in the line, not by how many hits it holds. In "very very
// very good" at size 3 there are two windows, words 1-3 and 2-4; the first holds three hits and
// the second two, yet each counts once. With neither position flag set the hit may stand anywhere,
// which is why "on the mat" appears in the second case but in neither one-sided case.
TEST_F(ClustersTest, CountsWindowsAroundHits) {
  const ClusterCase cases[] = {
      {"overlapping hits count a window once", "very", 3, 3, "0", "0", "1", "very very very good",
       {{"very very very", 1}, {"very very good", 1}}},
      {"separators are part of the text", "the", 2, 3, "0", "0", "1", "the cat, sat on the mat.",
       {{"the cat", 1}, {"the cat, sat", 1}, {"on the", 1}, {"sat on the", 1}, {"on the mat", 1}, {"the mat", 1}}},
      {"on left", "the", 2, 3, "1", "0", "1", "the cat, sat on the mat.",
       {{"the cat", 1}, {"the cat, sat", 1}, {"the mat", 1}}},
      {"on right", "the", 2, 3, "0", "1", "1", "the cat, sat on the mat.", {{"on the", 1}, {"sat on the", 1}}},
      {"on left governs when both are set", "the", 2, 3, "1", "1", "1", "the cat, sat on the mat.",
       {{"the cat", 1}, {"the cat, sat", 1}, {"the mat", 1}}},
      {"no window reaches into the next line", "the", 2, 2, "0", "0", "1", "sat on the\nmat is", {{"on the", 1}}},
      {"leading separators are removed", "the", 2, 2, "0", "0", "1", "  ,, the cat", {{"the cat", 1}}},
      {"length one is the hit word alone", "cat", 1, 1, "0", "0", "1", "a cat, cats\ncat", {{"cat", 2}}},
      {"a multi-word term's hit word is its first word", "of the", 2, 2, "0", "0", "1", "out of the house",
       {{"out of", 1}, {"of the", 1}}},
      {"several matches in one word count its windows once", "e", 1, 2, "0", "0", "0", "eee xx",
       {{"eee", 1}, {"eee xx", 1}}},
      {"counts add up over lines", "the", 2, 2, "0", "0", "1", "of the\nof the\nof, the",
       {{"of the", 2}, {"of, the", 1}}},
      {"minimum above maximum counts nothing", "the", 3, 2, "0", "0", "1", "the cat sat on the mat", {}},
      {"no hits", "dog", 2, 2, "0", "0", "1", "the cat sat", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all the cases, so the settings go back to their defaults first;
    // otherwise a flag from one case would shape the next.
    settings_ = default_settings();
    settings_.set("search_term", c.term);
    sizes(c.min, c.max);
    settings_.set("clusters_display_term_on_left", c.left);
    settings_.set("clusters_display_term_on_right", c.right);
    settings_.set("words_flag", c.words);
    // A run that counts nothing, for want of hits or because the minimum exceeds the maximum,
    // still ends as finished and without a message. ClustersRun::nothing is a different outcome,
    // seen below for an empty search term.
    EXPECT_EQ(run_on(c.text), ClustersRun::finished);
    EXPECT_EQ(counts_of(result_), c.expected);
    EXPECT_TRUE(messages_.entries.empty());
  }
}

// With the setting off, the term "the" still hits "The", so the setting decides how a text is
// keyed, not which words are hits. With it on, the two lines fall together under one key with
// frequency 2.
TEST_F(ClustersTest, LowerCasesLinesWhenAsked) {
  settings_.set("search_term", "the");
  settings_.set("show_clusters_convert_case", "0");
  ASSERT_EQ(run_on("The Cat\nthe cat"), ClustersRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"The Cat", 1}, {"the cat", 1}}));
  settings_.set("show_clusters_convert_case", "1");
  ASSERT_EQ(run_on("The Cat\nthe cat"), ClustersRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"the cat", 2}}));
}

// The condition asks for "the" within one word of the hit. "the cat" and "cat the" meet it, giving
// 2. "a cat" is followed by "the" at the start of the next line, so a horizon that ran across
// lines would give 3.
TEST_F(ClustersTest, ContextConditionSeesOnlyTheHitsLine) {
  settings_.set("search_term", "cat");
  sizes(1, 1);
  settings_.set("use_context_search", "1");
  settings_.set("context_search_min_horizon", "-1");
  settings_.set("context_search_max_horizon", "1");
  settings_.context_words = {"the"};
  ASSERT_EQ(run_on("a cat\nthe b\nthe cat\ncat the"), ClustersRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"cat", 2}}));
}

// The denominator is the sum over all windows with the same first word. Here that is 5 + 3 + 2 =
// 10 for "of", giving 0.500, 0.300 and 0.200. "of the" reaches 5 because the two "of the house"
// lines also contain it at size 2.
TEST_F(ClustersTest, ProbabilitiesUseFirstWordTotalsBeforeTheFilter) {
  settings_.set("search_term", "of");
  sizes(2, 3);
  settings_.set("clusters_display_term_on_left", "1");
  settings_.set("show_clusters_probs", "1");
  const std::string text = "of the\nof the\nof the\nof the house\nof the house\nof a\nof a\nof a\n";
  ASSERT_EQ(run_on(text), ClustersRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"of the", 5}, {"of a", 3}, {"of the house", 2}}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"1\t5\t0.500\tof the", "2\t3\t0.300\tof a", "3\t2\t0.200\tof the house"}));

  // The minimum frequency drops "of the house" from the listing and from the totals (2 types, 5 +
  // 3 = 8 tokens), but the denominator stays 10. Dividing after the filter would give 3/8 and
  // print 0.375 for "of a".
  settings_.set("clusters_min_freq", "3");
  ASSERT_EQ(run_on(text), ClustersRun::finished);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1\t5\t0.500\tof the", "2\t3\t0.300\tof a"}));
  EXPECT_EQ(result_.types_label(), "Total No. of Cluster Types: 2");
  EXPECT_EQ(result_.tokens_label(), "Total No. of Cluster Tokens: 8");
}

// 2/3 tells rounding from truncation: cutting off after three places would print 0.666.
TEST_F(ClustersTest, ProbabilityRoundsAsThreeDecimals) {
  settings_.set("search_term", "a");
  sizes(2, 2);
  settings_.set("clusters_display_term_on_left", "1");
  settings_.set("show_clusters_probs", "1");
  // a b twice, a c once: 2/3 and 1/3.
  ASSERT_EQ(run_on("a b\na b\na c"), ClustersRun::finished);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1\t2\t0.667\ta b", "2\t1\t0.333\ta c"}));
}

// cluster_prob_milli gives a probability in whole thousandths, and its text must equal what "%.3f"
// prints for the quotient as a double. The hard cases lie halfway between two thousandths: 1/16 is
// exactly 0.0625 in binary, while 1/2000 has no exact double, so rounding the decimal value by a
// simple half-up rule need not agree with printf.
TEST(ClusterProbMilli, AsPrintfShowsTheRatio) {
  auto printed = [](std::uint64_t f, std::uint64_t t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(f) / static_cast<double>(t));
    return std::string(buf);
  };
  // The padding to three digits keeps the leading zeros: 62 becomes "0.062" and not "0.62", and
  // 1000 becomes "1.000".
  auto shown = [](std::int32_t milli) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%03d", milli / 1000, milli % 1000);
    return std::string(buf);
  };
  // Every fraction with a small denominator (the halfway cases among them, such as 1/2000),
  // and large ones.
  for (std::uint64_t t = 1; t <= 2000; ++t)
    for (std::uint64_t f = 1; f <= t; f += (t > 400 ? 7 : 1))
      ASSERT_EQ(shown(cluster_prob_milli(f, t)), printed(f, t)) << f << "/" << t;
  // The fixed seed makes a failure repeat. t goes up to five thousand million, beyond 32 bits, so
  // a calculation that narrowed its operands would show up here; f stays between 1 and t, as a
  // part of its total does.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t t = 1 + rng() % 5'000'000'000ull, f = 1 + rng() % t;
    ASSERT_EQ(shown(cluster_prob_milli(f, t)), printed(f, t)) << f << "/" << t;
  }
  // The same ratio, 1/2000, at three scales: 1/2000, 2/4000 and 1000/2000000. The last two lie
  // above the range of the exhaustive loop.
  for (std::uint64_t t : {2000ull, 4000ull, 2'000'000ull})
    EXPECT_EQ(shown(cluster_prob_milli(t / 2000, t)), printed(t / 2000, t));
}

struct NgramCase {
  const char* name;
  long min, max;
  const char* text;
  Counts expected;
};

// Unlike clusters, which keep the separators of the text in the key ("the cat, sat"), n-grams join
// their words with one blank, so "end. The" is keyed "end The". In the size-one case the empty
// line adds nothing, and "a" and "b" are each found twice.
TEST_F(ClustersTest, CountsNgramsPerLine) {
  const NgramCase cases[] = {
      {"sizes two to three", 2, 3, "The cat sat.", {{"The cat", 1}, {"cat sat", 1}, {"The cat sat", 1}}},
      {"separators become one blank", 2, 2, "end. The", {{"end The", 1}}},
      {"size one is a word list", 1, 1, "a b a\n\nb", {{"a", 2}, {"b", 2}}},
      {"never across lines", 2, 2, "a b\nc d", {{"a b", 1}, {"c d", 1}}},
      {"a line shorter than the minimum gives nothing", 3, 4, "a b\n", {}},
      {"minimum above maximum counts nothing", 3, 2, "a b c d", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_ = default_settings();
    settings_.set("ngrams_flag", "1");
    sizes(c.min, c.max);
    EXPECT_EQ(run_on(c.text), ClustersRun::finished);
    EXPECT_EQ(counts_of(result_), c.expected);
  }
}

// All three rows have frequency 1, so the default order by frequency falls back to the key, and
// ranks still count 1, 2, 3 through the tie.
TEST_F(ClustersTest, NgramProbabilitiesShareTheFirstWord) {
  settings_.set("ngrams_flag", "1");
  settings_.set("show_clusters_probs", "1");
  sizes(2, 3);
  ASSERT_EQ(run_on("of the house"), ClustersRun::finished);
  // "of the" and "of the house" share "of"; "the house" is alone under "the".
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"1\t1\t0.500\tof the", "2\t1\t0.500\tof the house", "3\t1\t1.000\tthe house"}));
}

// A run that cannot start must leave the last listing intact. Each case is applied to settings
// that have just produced a result, and afterwards the outcome, the messages, the untouched result
// and the absence of a before-counting call are checked.
TEST_F(ClustersTest, RefusalsKeepThePreviousResult) {
  settings_.set("search_term", "cat");
  ASSERT_EQ(run_on("the cat sat"), ClustersRun::finished);
  const Counts before = counts_of(result_);
  ASSERT_FALSE(before.empty());

  struct Case {
    const char* name;
    std::function<void(Settings&)> edit;
    ClustersRun outcome;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"no files", [](Settings& s) { s.files.clear(); }, ClustersRun::refused,
       {"No files are available for processing.\n"}},
      {"empty entry", [](Settings& s) { s.set("search_term", ""); }, ClustersRun::nothing, {}},
      {"sort by prob without probabilities", [](Settings& s) { s.set("clusters_ord_type", "Sort by Prob"); },
       ClustersRun::refused, {std::string(kSortByProbRefusal)}},
      {"sort by prob refused in n-gram mode too",
       [](Settings& s) {
         s.set("ngrams_flag", "1");
         s.set("clusters_ord_type", "Sort by Prob");
       },
       ClustersRun::refused, {std::string(kSortByProbRefusal)}},
      {"invalid regular expression",
       [](Settings& s) {
         s.set("regex_flag", "1");
         s.set("search_term", "(");
       },
       ClustersRun::refused, {"The search term is not a valid regular expression\n"}},
      {"empty token class", [](Settings& s) { s.set("token_def", ""); }, ClustersRun::refused, {}},
  };
  // The base includes the file list of the first run, so a case differs from a working run only by
  // what its edit changes.
  const Settings base = settings_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_ = base;
    c.edit(settings_);
    messages_.entries.clear();
    bool counting = false;
    // The callback marks the point at which counting is about to begin; it must not be reached on
    // these paths, since a caller may drop its old listing there.
    EXPECT_EQ(gen_clusters(settings_, result_, messages_, control_, [&] { counting = true; }), c.outcome);
    EXPECT_FALSE(counting);
    // An empty message list means silence for ClustersRun::nothing, but for a refusal it means
    // that one message is expected whose wording is not fixed here.
    if (c.messages.empty() && c.outcome == ClustersRun::refused) {
      EXPECT_EQ(messages_.entries.size(), 1u);  // the token class's own reason
    } else {
      EXPECT_EQ(messages_.texts(), c.messages);
    }
    EXPECT_EQ(counts_of(result_), before);
  }
}

// The callback sees the old counts, exactly once, before the run replaces them. A table that draws
// from the result can be cleared at that point, while the entries it refers to still exist.
TEST_F(ClustersTest, BeforeCountingRunsOnceWhileThePreviousResultStands) {
  settings_.set("search_term", "cat");
  ASSERT_EQ(run_on("the cat sat"), ClustersRun::finished);
  const Counts before = counts_of(result_);
  settings_.set("search_term", "sat");
  std::vector<Counts> seen;
  ASSERT_EQ(gen_clusters(settings_, result_, messages_, control_, [&] { seen.push_back(counts_of(result_)); }),
            ClustersRun::finished);
  EXPECT_EQ(seen, (std::vector<Counts>{before}));
  EXPECT_EQ(counts_of(result_), (Counts{{"cat sat", 1}}));
}

// The same empty term ends a cluster run with ClustersRun::nothing; in n-gram mode every window of
// the right size counts, so the term is not consulted.
TEST_F(ClustersTest, NgramModeNeedsNoSearchTerm) {
  settings_.set("ngrams_flag", "1");
  settings_.set("search_term", "");
  ASSERT_EQ(run_on("a b"), ClustersRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"a b", 1}}));
}

// With use_file_search on, the hits come from the list, so the empty entry does not stop the run.
// "a cow" matches neither listed term and is left out.
TEST_F(ClustersTest, RunsFromTheTermListWithAnEmptyEntry) {
  settings_.set("search_term", "");
  settings_.set("use_file_search", "1");
  settings_.file_search = {"cat", "dog"};
  ASSERT_EQ(run_on("a cat\na dog\na cow"), ClustersRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"a cat", 1}, {"a dog", 1}}));
}

// One message is given for the missing file, and the run goes on to the next and counts it as
// usual.
TEST_F(ClustersTest, UnreadableFileIsSkipped) {
  settings_.set("search_term", "cat");
  settings_.files = {dir_.path("missing.txt"), write("b.txt", "a cat")};
  ASSERT_EQ(gen_clusters(settings_, result_, messages_, control_), ClustersRun::finished);
  ASSERT_EQ(messages_.entries.size(), 1u);
  EXPECT_NE(messages_.entries[0].text.find("Cannot open file"), std::string::npos);
  EXPECT_EQ(counts_of(result_), (Counts{{"a cat", 1}}));
}

// "(a+)+c" against forty a's with no c directly after them makes a backtracking matcher try the
// 2^39 ways of splitting the run into groups. The match is given up and the whole run ends there:
// the "ac" of the first line is counted, the one on the third is not, hence 1 and not 2. The
// partial counts are still completed into a result with totals.
TEST_F(ClustersTest, RunawayPatternEndsTheRunWithItsMessage) {
  settings_.set("regex_flag", "1");
  settings_.set("words_flag", "0");
  settings_.set("search_term", "(a+)+c");
  sizes(1, 1);
  ASSERT_EQ(run_on("ac\n" + std::string(40, 'a') + " c\nac\n"), ClustersRun::aborted);
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kSearchTooComplexMessage)}));
  EXPECT_EQ(counts_of(result_), (Counts{{"ac", 1}}));
  EXPECT_TRUE(result_.has_totals);
}

// A stop is not an error: the run ends as finished, with totals made from the files already
// counted. The single progress report of 100/3 percent is one file done out of three.
TEST_F(ClustersTest, StopSkipsTheFilesNotYetBegun) {
  settings_.set("search_term", "cat");
  settings_.files = {write("a.txt", "one cat"), write("b.txt", "two cat"), write("c.txt", "three cat")};
  StopAfter stop(1);
  ASSERT_EQ(gen_clusters(settings_, result_, messages_, stop), ClustersRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"one cat", 1}}));
  EXPECT_EQ(stop.reports.size(), 1u);
  EXPECT_NEAR(stop.reports[0], 100.0 / 3, 1e-9);
  EXPECT_EQ(result_.types_label(), "Total No. of Cluster Types: 1");
}

// Sorting and listing, on hand-made results.
class ClusterOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = default_settings(); }
  // A milli of -1 marks an entry as having no probability. That differs from 0, which is a
  // probability and prints as "0.000". Adding a text again overwrites its values rather than
  // adding to them.
  void add(const std::string& text, std::uint64_t freq, std::int32_t milli = -1) {
    ClusterEntry& e = result_.clusters().insert(text).first;
    e.freq = freq;
    e.prob_milli = milli;
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (auto k : sorted_cluster_keys(result_, settings_)) out.emplace_back(k);
    return out;
  }
  Settings settings_;
  ClustersResult result_;
  RecordingMessages messages_;
};

// Invert is not a plain reversal for frequency and probability: the numbers run upwards but ties
// still go from a to z, so "in the" stays before "of a" both ways. The two orders by word do
// reverse completely. "Of the" has no probability and is left out of that order. By word end,
// texts compare from their last character backwards, so "Of the" precedes "in the" because f comes
// before n. A name that is not known sorts by frequency.
TEST_F(ClusterOrderTest, FourOrdersWithInvert) {
  add("of a", 4, 250);
  add("in the", 4, 250);
  add("talked", 2, 500);
  add("walking", 7, 100);
  add("walked", 1, 251);
  add("Of the", 1);
  struct Case {
    const char* order;
    const char* invert;
    const char* case_sensitive;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Sort by Freq", "0", "0", {"walking", "in the", "of a", "talked", "Of the", "walked"}},
      {"Sort by Freq", "1", "0", {"Of the", "walked", "talked", "in the", "of a", "walking"}},
      {"Sort by Prob", "0", "0", {"talked", "walked", "in the", "of a", "walking"}},
      {"Sort by Prob", "1", "0", {"walking", "in the", "of a", "walked", "talked"}},
      {"Sort by Word", "0", "0", {"in the", "of a", "Of the", "talked", "walked", "walking"}},
      {"Sort by Word", "1", "0", {"walking", "walked", "talked", "Of the", "of a", "in the"}},
      {"Sort by Word", "0", "1", {"Of the", "in the", "of a", "talked", "walked", "walking"}},
      {"Sort by Word End", "0", "0", {"of a", "talked", "walked", "Of the", "in the", "walking"}},
      {"Sort by Word End", "1", "0", {"walking", "in the", "Of the", "walked", "talked", "of a"}},
      {"Unknown order", "0", "0", {"walking", "in the", "of a", "talked", "Of the", "walked"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " invert " + c.invert + " case " + c.case_sensitive);
    settings_.set("clusters_ord_type", c.order);
    settings_.set("clusters_display_invert", c.invert);
    settings_.set("show_clusters_case", c.case_sensitive);
    EXPECT_EQ(keys(), c.expected);
  }
}

// The orders follow the shared ordering rule exactly, on keys that lower-casing and
// reversing change in every way (ASCII capitals, accented and multi-byte letters, common
// prefixes longer than 8 bytes).
TEST_F(ClusterOrderTest, SameOrderAsTheSharedOrderings) {
  // A fixed seed gives the same 400 texts on every run, so a failing order can be reproduced.
  std::mt19937 rng(3);
  const std::vector<std::string> parts{"of", "Of", "the", "THE", "éte", "Éte", "straße", "a", "ab", "İx", "ǅ", "x"};
  std::set<std::string> texts;
  while (texts.size() < 400) {
    std::string t = "common prefix ";
    // About a third of the texts lose the prefix, so the sort meets both keys that differ at once
    // and keys that agree for their first 14 bytes.
    if (rng() % 3 == 0) t.clear();
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) t += (t.empty() ? "" : " ") + parts[rng() % parts.size()];
    texts.insert(t);
  }
  // Frequencies of 1 to 4 and probabilities of 0, 250 or 500 over 400 texts force many ties, which
  // puts the tie-breaking by key to work. The rest get no probability.
  for (const auto& t : texts) add(t, 1 + rng() % 4, rng() % 2 ? static_cast<std::int32_t>(rng() % 3) * 250 : -1);
  for (const char* order : {"Sort by Freq", "Sort by Prob", "Sort by Word", "Sort by Word End"})
    for (const char* invert : {"0", "1"})
      for (const char* cs : {"0", "1"}) {
        SCOPED_TRACE(std::string(order) + " invert " + invert + " case " + cs);
        settings_.set("clusters_ord_type", order);
        settings_.set("clusters_display_invert", invert);
        settings_.set("show_clusters_case", cs);
        const bool by_prob = std::string(order) == "Sort by Prob";
        std::vector<KeyValue> items;
        // The items for the shared orderings must be picked as the engine picks them: under Sort
        // by Prob an entry without a probability is not listed at all. Their keys are views,
        // usable because the result does not change while they are sorted.
        result_.clusters().for_each([&](std::string_view k, const ClusterEntry& e) {
          if (!by_prob || e.has_prob()) items.push_back({k, static_cast<double>(by_prob ? e.prob_milli : e.freq)});
        });
        const bool inv = invert[0] == '1', case_sensitive = cs[0] == '1';
        std::vector<std::size_t> idx;
        // The orders by word take inversion as an argument, while for numbers a separate function
        // sorts upwards and keeps the keys ascending within a tie.
        if (std::string(order) == "Sort by Word")
          idx = sort_by_key(items, case_sensitive, false, inv);
        else if (std::string(order) == "Sort by Word End")
          idx = sort_by_key(items, case_sensitive, true, inv);
        else
          idx = inv ? sort_lh_by_freq_and_key_abc(items, case_sensitive)
                    : sort_hl_by_freq_and_key_abc(items, case_sensitive);
        std::vector<std::string> want;
        for (std::size_t i : idx) want.emplace_back(items[i].key);
        EXPECT_EQ(keys(), want);
      }
}

// Keys compare by their bytes, separators included: a blank is 0x20 and a comma 0x2C, so the two
// texts part at their third character.
TEST_F(ClusterOrderTest, BlankSortsBeforeComma) {
  add("of, the", 1);
  add("of the", 1);
  settings_.set("clusters_ord_type", "Sort by Word");
  EXPECT_EQ(keys(), (std::vector<std::string>{"of the", "of, the"}));
}

// The listing has four panes at fixed positions whatever is shown; a hidden one stays in place
// with shown false, so code may index by column. Saving skips hidden panes, which is why the last
// rows hold a frequency and a text alone.
TEST_F(ClusterOrderTest, PanesFollowTheShowSettings) {
  add("a b", 3, 750);
  add("a c", 1);
  settings_.set("show_clusters_probs", "1");
  auto panes = sort_and_list_clusters(result_, settings_, messages_);
  ASSERT_TRUE(panes);
  ASSERT_EQ(panes->size(), 4u);
  EXPECT_EQ((*panes)[0].lines, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ((*panes)[1].lines, (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ((*panes)[2].lines, (std::vector<std::string>{"0.750", ""}));  // no probability: empty line
  EXPECT_EQ((*panes)[3].lines, (std::vector<std::string>{"a b", "a c"}));

  settings_.set("show_clusters_probs", "0");
  settings_.set("show_clusters_rank", "0");
  panes = sort_and_list_clusters(result_, settings_, messages_);
  ASSERT_TRUE(panes);
  EXPECT_TRUE((*panes)[2].lines.empty());
  EXPECT_FALSE((*panes)[0].shown);
  EXPECT_FALSE((*panes)[2].shown);
  EXPECT_EQ(save_text_panes(*panes), (std::vector<std::string>{"3\ta b", "1\ta c"}));
}

// An empty result is passed over in silence, while a sort by probability on a listing without
// probabilities is refused with the same message a run gives.
TEST_F(ClusterOrderTest, SortAndListRefusesOrDoesNothing) {
  EXPECT_FALSE(sort_and_list_clusters(result_, settings_, messages_));  // empty map
  EXPECT_TRUE(messages_.entries.empty());
  add("a b", 1);
  settings_.set("clusters_ord_type", "Sort by Prob");
  EXPECT_FALSE(sort_and_list_clusters(result_, settings_, messages_));
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kSortByProbRefusal)}));
}

// Deleting and keeping change the result itself, so entries that went away do not return with the
// next sort. The keys passed to keep_clusters select and do not order: "d" is named first but
// still lists after "a".
TEST_F(ClusterOrderTest, DeleteAndKeepReachTheNextSort) {
  add("a", 5, 500);
  add("b", 4, 400);
  add("c", 3, 100);
  add("d", 2, 0);
  delete_clusters(result_, {"b"});
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "c", "d"}));
  settings_.set("clusters_ord_type", "Sort by Prob");
  // sorted_cluster_keys orders by whatever probabilities the entries carry; the refusal belongs to
  // sort_and_list_clusters. "d" with 0 thousandths remains in the order.
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "c", "d"}));
  keep_clusters(result_, {"d", "a"});
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(cluster_prob_text(*result_.clusters().find("d")), "0.000");
}

// The switch returns the captions for the widgets and also writes the two totals labels into the
// settings. Going back to cluster mode in the same Settings shows that those labels are rewritten
// rather than left over from n-gram mode.
TEST(ClustersControls, ModeSwitchSetsCaptionsAndLabels) {
  Settings s = default_settings();
  s.set("ngrams_flag", "1");
  ClustersModeLabels l = switch_clusters_mode(s);
  EXPECT_EQ(l.tab, "N-grams");
  EXPECT_EQ(l.size_heading, "N-Gram Size");
  EXPECT_EQ(l.min_freq_heading, "Min. N-Gram Frequency");
  EXPECT_EQ(l.key_heading, "N-gram");
  EXPECT_FALSE(l.search_entry_enabled);
  EXPECT_EQ(s.get("clusters_cluster_textypes_label"), "Total No. of N-Grams Types");
  EXPECT_EQ(s.get("clusters_cluster_textokens_label"), "Total No. of N-Grams Tokens");
  EXPECT_EQ(clusters_pane_headings(true).back(), "N-gram");

  s.set("ngrams_flag", "0");
  s.set("use_file_search", "1");
  l = switch_clusters_mode(s);
  EXPECT_EQ(l.tab, "Clusters");
  EXPECT_TRUE(l.search_controls_enabled);
  EXPECT_FALSE(l.search_entry_enabled);  // the term list keeps the entry disabled
  EXPECT_EQ(s.get("clusters_cluster_textypes_label"), "Total No. of Cluster Types");
  EXPECT_EQ(s.get("clusters_cluster_textokens_label"), "Total No. of Cluster Tokens");
}

// One control pushes the other when they would cross: raising the minimum from 2-2 gives 3-3,
// lowering the maximum from 3-3 gives 2-2. Otherwise just the pressed one moves, as 2-5 to 3-5. At
// 1 a press down and at 100 a press up change nothing.
TEST(ClustersControls, SizeSpinsStayOrdered) {
  struct Case {
    long lo, hi;
    bool min_control, up;
    long want_lo, want_hi;
  };
  const Case cases[] = {
      {2, 2, true, true, 3, 3},    {2, 5, true, true, 3, 5},      {3, 3, false, false, 2, 2},
      {2, 5, false, false, 2, 4},  {3, 5, true, false, 2, 5},     {3, 5, false, true, 3, 6},
      {1, 4, true, false, 1, 4},   {100, 100, true, true, 100, 100},
  };
  for (const auto& c : cases) {
    Settings s = default_settings();
    s.set("min_clusters_size", std::to_string(c.lo));
    s.set("max_clusters_size", std::to_string(c.hi));
    if (c.min_control)
      press_min_clusters_size(s, c.up);
    else
      press_max_clusters_size(s, c.up);
    EXPECT_EQ(s.number("min_clusters_size"), c.want_lo) << c.lo << " " << c.hi;
    EXPECT_EQ(s.number("max_clusters_size"), c.want_hi) << c.lo << " " << c.hi;
  }
}

// Turning the right position on clears the left one. Turning right off again leaves both off; the
// earlier choice of left is not restored.
TEST(ClustersControls, TermPositionsExcludeEachOther) {
  Settings s = default_settings();
  set_cluster_term_position(s, true, true);
  set_cluster_term_position(s, false, true);
  EXPECT_FALSE(s.flag("clusters_display_term_on_left"));
  EXPECT_TRUE(s.flag("clusters_display_term_on_right"));
  set_cluster_term_position(s, false, false);
  EXPECT_FALSE(s.flag("clusters_display_term_on_left"));
  EXPECT_FALSE(s.flag("clusters_display_term_on_right"));
}

// Even keys are erased and odd ones kept, so the lookups after it must step past erased slots to
// reach live keys. A second erase of "key0" reports false.
TEST(TextMapTest, InsertFindEraseAndGrow) {
  TextMap<int> m;
  for (int i = 0; i < 5000; ++i) m.insert("key" + std::to_string(i)).first = i;
  EXPECT_EQ(m.size(), 5000u);
  for (int i = 0; i < 5000; i += 2) EXPECT_TRUE(m.erase("key" + std::to_string(i)));
  EXPECT_FALSE(m.erase("key0"));
  for (int i = 0; i < 5000; ++i) {
    const int* v = m.find("key" + std::to_string(i));
    if (i % 2) {
      ASSERT_TRUE(v);
      EXPECT_EQ(*v, i);
    } else {
      EXPECT_FALSE(v);
    }
  }
  // Erased slots are reused and never hide later keys.
  for (int round = 0; round < 20; ++round)
    for (int i = 0; i < 5000; i += 2) {
      // The first member of the returned pair refers to the value inside the map, so assigning to
      // v writes the entry. Each key is erased again at once, which brings the size back to 2500
      // after every round.
      auto [v, inserted] = m.insert("key" + std::to_string(i));
      EXPECT_TRUE(inserted);
      v = -i;
      m.erase("key" + std::to_string(i));
    }
  EXPECT_EQ(m.size(), 2500u);
  m.insert(std::string(1 << 19, 'x')).first = 7;  // a key longer than a storage block's share
  EXPECT_EQ(*m.find(std::string(1 << 19, 'x')), 7);
  // An empty key is a key like others: absent until it is inserted, and not mistaken for an unused
  // slot.
  EXPECT_FALSE(m.find(""));
  m.insert("").first = 1;
  EXPECT_EQ(*m.find(""), 1);
}

// Keys kept where they are (insert_stored) in room the map gave, after a reserve that
// makes room in one step; prefetching an empty or moved-from map is harmless.
TEST(TextMapTest, StoredKeysInTheMapsOwnRoom) {
  // The caller asks the map for room, writes the characters there, and then inserts views of them
  // with their hashes, so the map need not copy the text. The pointer from key_room has to stay
  // valid across reserve, which is called between the two steps.
  TextMap<int> m;
  m.prefetch(hash_text("anything"));
  char* text = m.key_room(6);
  std::memcpy(text, "onetwo", 6);
  m.reserve(3000);
  m.insert_stored(std::string_view(text, 3), hash_text("one")).first = 1;
  // A new value starts at 0, so the first += 2 gives 2; the second finds the same key and gives 4.
  // The later size of 3002 confirms that "two" was added once.
  m.insert_stored(std::string_view(text + 3, 3), hash_text("two")).first += 2;
  m.insert_stored(std::string_view(text + 3, 3), hash_text("two")).first += 2;  // found, not added
  for (int i = 0; i < 3000; ++i) m.insert("k" + std::to_string(i)).first = i;
  EXPECT_EQ(m.size(), 3002u);
  EXPECT_EQ(*m.find("one"), 1);
  EXPECT_EQ(*m.find("two"), 4);
  EXPECT_EQ(*m.find("k2999"), 2999);
  TextMap<int> moved = std::move(m);
  m.prefetch(hash_text("one"));
  EXPECT_EQ(*moved.find("two"), 4);
}

// A bulk load made side by side, its entries set in any order on several threads after
// entries added one by one: lookups find every key (the index is built on the first), the
// entries list in their places' order, and insertions go on after it.
TEST(TextMapTest, BulkLoadSetOnThreadsIsFoundAndListedInOrder) {
  // One entry goes in the ordinary way first, so the bulk load has to append behind existing
  // content.
  TextMap<int> m;
  m.insert("first").first = -1;
  constexpr std::size_t kKeys = 5000;
  std::vector<std::string> keys;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < kKeys; ++i) {
    // 7919 shares no factor with 100000, so the 5000 numbers are all different, as a load of
    // unique keys requires. They also come out unsorted (0, 7919, 15838), so a listing in sorted
    // order would not pass for one in place order.
    keys.push_back("bulk" + std::to_string(i * 7919 % 100000));
    bytes += keys.back().size();
  }
  const TextMap<int>::Bulk bulk =
      m.append_unique_bulk(kKeys, bytes, 4, [](std::size_t parts, auto&& f) { parallel_for(parts, 4, f); });
  // Running sums give each key its own stretch of the text area: "bulk0" starts at 0, "bulk7919"
  // at 5, the next at 13. The stretches do not overlap, so the threads can write without a lock.
  std::vector<std::size_t> at(kKeys + 1, 0);
  for (std::size_t i = 0; i < kKeys; ++i) at[i + 1] = at[i] + keys[i].size();
  parallel_for(kKeys, 4, [&](std::size_t j) {
    const std::size_t i = kKeys - 1 - j;  // last first
    // The bytes are copied before set is given a view of them. The place i, not the moment of the
    // call, decides where the entry is listed.
    std::memcpy(bulk.keys() + at[i], keys[i].data(), keys[i].size());
    bulk.set(i, {bulk.keys() + at[i], keys[i].size()}, hash_text(keys[i]), static_cast<int>(i));
  });
  EXPECT_EQ(m.size(), kKeys + 1);
  EXPECT_EQ(*m.find("first"), -1);
  for (std::size_t i = 0; i < kKeys; ++i) ASSERT_EQ(*m.find(keys[i]), static_cast<int>(i));
  std::vector<std::string> listed;
  m.for_each([&](std::string_view key, const int&) { listed.emplace_back(key); });
  keys.insert(keys.begin(), "first");
  EXPECT_EQ(listed, keys);
  EXPECT_FALSE(m.insert("bulk0").second);
  EXPECT_TRUE(m.insert("after").second);
  EXPECT_EQ(*m.find("after"), 0);
}

// Maps of texts dealt out by hash, joined: the entries and texts of each come over (not the
// erased ones), lookups and insertions go on, and the hashes handed out are the ones find
// takes. A map that is reset keeps no entry and takes new ones, long keys among them.
TEST(TextMapTest, AbsorbJoinsMapsOfOtherTextsAndResetEmpties) {
  // Key i goes to map i % 3, so no text is in two maps when they are joined. "key1" belongs to the
  // second map, which is left with 999 entries after the erase.
  TextMap<int> into;
  std::vector<TextMap<int>> parts(3);
  for (int i = 0; i < 3000; ++i) parts[i % 3].insert("key" + std::to_string(i)).first = i;
  parts[1].erase("key1");
  std::size_t hashed = 0;
  parts[1].for_each_hashed([&](std::string_view key, std::uint32_t hash, const int&) {
    EXPECT_EQ(hash, static_cast<std::uint32_t>(hash_text(key)));
    ++hashed;
  });
  EXPECT_EQ(hashed, 999u);
  std::size_t shared_out = 0;
  // The places are walked in ranges of 400, the last one cut short, as several workers would share
  // them. Together the ranges must visit every live entry once and skip the erased one.
  for (std::size_t from = 0; from < parts[1].places(); from += 400)
    parts[1].for_each_in(from, std::min(from + 400, parts[1].places()),
                         [&](std::string_view, const int&) { ++shared_out; });
  EXPECT_EQ(shared_out, 999u);
  into.absorb(parts);
  for (const TextMap<int>& part : parts) EXPECT_TRUE(part.empty());
  // The emptied maps are destroyed before any lookup, so the joined map must hold the texts itself
  // and not refer to its sources.
  parts.clear();
  EXPECT_EQ(into.size(), 2999u);
  EXPECT_FALSE(into.find("key1"));
  EXPECT_EQ(*into.find("key0"), 0);
  for (int i = 2; i < 3000; ++i) EXPECT_EQ(*into.find("key" + std::to_string(i)), i);
  EXPECT_FALSE(into.insert("key2999").second);
  EXPECT_TRUE(into.insert("key3000").second);
  EXPECT_EQ(into.size(), 3000u);
  into.reset();
  EXPECT_TRUE(into.empty());
  EXPECT_FALSE(into.find("key5"));
  const std::string long_key(1 << 19, 'y');
  // The second round inserts the same keys with values one higher; reading 3000 for "again2999"
  // shows that the value is new and not left from before the reset. The long key repeats too, to
  // check that its storage can be set up again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) into.insert("again" + std::to_string(i)).first = i + round;
    into.insert(long_key).first = 9;
    EXPECT_EQ(into.size(), 3001u);
    EXPECT_EQ(*into.find("again2999"), 2999 + round);
    EXPECT_EQ(*into.find(long_key), 9);
    EXPECT_FALSE(into.find("key5"));
    into.reset();
  }
}

}  // namespace
}  // namespace zindrel
