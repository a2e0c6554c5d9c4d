/*
 * Checks how collocates are counted, scored, ordered, listed and edited, first on small texts
 * whose results can be worked out by hand. The later tests run the same settings over random or
 * very long texts by different routes, such as the word-at-a-time and the general collection or
 * one thread and several, and compare everything the runs leave behind. The generators use fixed
 * seeds, so a failing text comes back on the next run. Thread counts, file mapping and the
 * interval between stop questions are changed through scoped objects, so that one test's choice
 * does not reach the next.
 */
#include "tools/collocates/collocates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "common/messages.h"
#include "common/parallel_files.h"
#include "common/run_control.h"
#include "common/test_support.h"
#include "corpus/file_text.h"
#include "output/save.h"
#include "search/pattern.h"
#include "tools/wordlist/ordering.h"

namespace zindrel {
namespace {

// freq, freql, freqr, freq_node of each collocate.
using Counts = std::map<std::string, std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>>;

// The keys arrive as views and are copied. The sorted map makes two results comparable whatever
// order their tables are walked in.
Counts counts_of(const CollocatesResult& r) {
  Counts out;
  r.collocates.for_each([&](std::string_view k, const CollocateRecord& c) {
    out.emplace(std::string(k), std::make_tuple(c.freq, c.freql, c.freqr, c.freq_node));
  });
  return out;
}

using test_support::StopAfter;

// The result, the word list and the messages live as long as the test, so a second run in one test
// meets what the first one left. Several tests rely on this, and others clear these members
// between runs.
class CollocatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = default_settings();
  }

  std::string write(const std::string& name, const std::string& text) { return dir_.write(name, text); }
  CollocatesRun run() { return gen_collocates(settings_, result_, wordlist_, lemmas_, messages_, control_); }
  // Replaces the whole file list with one file, so the text given is the entire corpus of the run.
  CollocatesRun run_on(const std::string& text) {
    settings_.files = {write("corpus.txt", text)};
    return run();
  }
  // Sets the bounds as they are given, without putting them in order, so a test can ask for a
  // minimum above the maximum.
  void span(long from, long to) {
    settings_.set("min_collocates_size", std::to_string(from));
    settings_.set("max_collocates_size", std::to_string(to));
  }

  test_support::TempDir dir_;
  Settings settings_;
  CollocatesResult result_;
  WordlistResult wordlist_;
  LemmaList lemmas_;
  RecordingMessages messages_;
  NullRunControl control_;
};

// An empty expected map also means that the run must leave no totals.
struct SpanCase {
  const char* name;
  const char* term;
  long from, to;
  const char* words;  // words_flag
  std::vector<std::string> files;
  Counts expected;
};

TEST_F(CollocatesTest, CountsEveryPositionOfTheSpan) {
  // In the first case "the" stands at words 1 and 3 of "a the cat the dog". "cat" is right of the
  // first hit and left of the second, so it has freq 2, freql 1 and freqr 1, while the hits
  // themselves go into freq_node. In the second case 0 is outside the span, so the "the" two words
  // before the last hit counts on the left instead.
  const SpanCase cases[] = {
      {"default span lists the node itself", "the", -1, 1, "1", {"a the cat the dog"},
       {{"a", {1, 1, 0, 0}}, {"the", {2, 0, 0, 2}}, {"cat", {2, 1, 1, 0}}, {"dog", {1, 0, 1, 0}}}},
      {"a span without 0 leaves freq_node at 0", "the", -3, -1, "1", {"x y the z the"},
       {{"x", {1, 1, 0, 0}}, {"y", {2, 2, 0, 0}}, {"the", {1, 1, 0, 0}}, {"z", {1, 1, 0, 0}}}},
      {"nothing before the first word or from the next file", "cat", -5, 0, "1", {"cat a b", "c d"},
       {{"cat", {1, 0, 0, 1}}}},
      {"nothing after the last word", "cat", 1, 3, "1", {"a cat b", "c d"}, {{"b", {1, 0, 1, 0}}}},
      {"a span runs across line breaks", "cat", 1, 1, "1", {"a cat\n\nsat"}, {{"sat", {1, 0, 1, 0}}}},
      {"positions count from the hit's first word", "of the", 0, 1, "1", {"out of the house"},
       {{"of", {1, 0, 0, 1}}, {"the", {1, 0, 1, 0}}}},
      {"matches inside one word are separate hits", "e", 0, 1, "0", {"eee x"},
       {{"eee", {3, 0, 0, 3}}, {"x", {3, 0, 3, 0}}}},
      {"leading separators are removed", "cat", -1, 0, "1", {"  .. cat"}, {{"cat", {1, 0, 0, 1}}}},
      {"minimum above maximum counts nothing", "cat", 1, -1, "1", {"a cat b"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings start afresh for each case, but result_ is not cleared, so each run also has to
    // replace the counts of the case before.
    settings_ = default_settings();
    settings_.set("search_term", c.term);
    settings_.set("words_flag", c.words);
    span(c.from, c.to);
    settings_.files.clear();
    for (std::size_t i = 0; i < c.files.size(); ++i)
      settings_.files.push_back(write("f" + std::to_string(i) + ".txt", c.files[i]));
    EXPECT_EQ(run(), CollocatesRun::finished);
    EXPECT_EQ(counts_of(result_), c.expected);
    // The run still finishes when the span holds no position; it just has no totals to show.
    EXPECT_EQ(result_.has_totals, !c.expected.empty());
    EXPECT_TRUE(messages_.entries.empty());
  }
}

// The file without a hit does not count as the first one. In the second file "CAT" comes after
// "Cat" and wins, and the "cat" of the third file does not replace it. The spelling is kept as it
// stands in the text, which matters because scoring looks this word up in the word list.
TEST_F(CollocatesTest, NodeWordIsTheLastHitOfTheFirstFileWithHits) {
  settings_.set("search_term", "cat");
  settings_.files = {write("a.txt", "no hit here"), write("b.txt", "Cat x CAT y"), write("c.txt", "cat z")};
  ASSERT_EQ(run(), CollocatesRun::finished);
  EXPECT_EQ(result_.hit_token, "CAT");
}

TEST_F(CollocatesTest, LowerCaseOptionAndCaseFlag) {
  // The text is lower-cased before the search but the term is not, so with the case flag on "The"
  // can find nothing in what has become "the cat".
  settings_.set("search_term", "The");
  settings_.set("case_flag", "1");
  settings_.set("show_collocates_convert_case", "1");
  ASSERT_EQ(run_on("The cat"), CollocatesRun::finished);
  EXPECT_TRUE(result_.collocates.empty());
  settings_.set("search_term", "the");
  // The term "the" does match the lower-cased text, and the collocates are counted in lower case
  // as well.
  ASSERT_EQ(run_on("The Cat"), CollocatesRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"the", {1, 0, 0, 1}}, {"cat", {1, 0, 1, 0}}}));
}

TEST_F(CollocatesTest, ContextConditionOverTheWholeFile) {
  settings_.set("search_term", "cat");
  // With a span of 0 to 0 just the node is counted, so its frequency is the number of hits that
  // pass the context condition, here one of two.
  span(0, 0);
  settings_.set("use_context_search", "1");
  settings_.set("context_search_min_horizon", "-1");
  settings_.set("context_search_max_horizon", "1");
  settings_.context_words = {"the"};
  // The second cat's context reaches "the" across the line break; the first has none.
  ASSERT_EQ(run_on("a cat x\ncat\nthe"), CollocatesRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"cat", {1, 0, 0, 1}}}));
}

// In this text "a" and "dog" occur once in the spans and fall below the minimum of 2.
TEST_F(CollocatesTest, MinimumFrequencyAndTotals) {
  settings_.set("search_term", "the");
  settings_.set("collocates_min_freq", "2");
  ASSERT_EQ(run_on("a the cat the dog"), CollocatesRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"the", {2, 0, 0, 2}}, {"cat", {2, 1, 1, 0}}}));
  // The totals are those of the collocates that are left: two types, with 2 + 2 = 4 tokens. The
  // dropped words do not appear in them.
  EXPECT_EQ(result_.types_label(), "Total No. of Collocate Types: 2");
  EXPECT_EQ(result_.tokens_label(), "Total No. of Collocate Tokens: 4");

  // A minimum that removes every collocate still gives a finished run, with a label that says 0.
  // The listing then has nothing to make and returns no panes.
  settings_.set("collocates_min_freq", "100");
  ASSERT_EQ(run_on("a the cat"), CollocatesRun::finished);
  EXPECT_TRUE(result_.collocates.empty());
  EXPECT_EQ(result_.types_label(), "Total No. of Collocate Types: 0");
  EXPECT_FALSE(sort_and_list_collocates(result_, settings_, messages_));
}

// Takes settings that work, spoils one thing in each case, and checks that the counts of the
// earlier run survive. A missing search term ends as nothing without a message, while the refused
// cases leave one message.
TEST_F(CollocatesTest, RefusalsKeepThePreviousResult) {
  settings_.set("search_term", "cat");
  ASSERT_EQ(run_on("the cat sat"), CollocatesRun::finished);
  const Counts before = counts_of(result_);
  struct Case {
    const char* name;
    std::function<void(Settings&)> edit;
    CollocatesRun outcome;
    std::vector<std::string> messages;  // empty for a refusal: one message of another module
  };
  const Case cases[] = {
      {"no files", [](Settings& s) { s.files.clear(); }, CollocatesRun::refused,
       {"No files are available for processing.\n"}},
      {"empty entry", [](Settings& s) { s.set("search_term", ""); }, CollocatesRun::nothing, {}},
      {"empty term list", [](Settings& s) { s.set("use_file_search", "1"); }, CollocatesRun::nothing, {}},
      {"invalid regular expression",
       [](Settings& s) {
         s.set("regex_flag", "1");
         s.set("search_term", "(");
       },
       CollocatesRun::refused, {"The search term is not a valid regular expression\n"}},
      {"empty token class", [](Settings& s) { s.set("token_def", ""); }, CollocatesRun::refused, {}},
  };
  // Every case starts from this copy, so what one case spoils does not carry over to the next.
  const Settings base = settings_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_ = base;
    c.edit(settings_);
    messages_.entries.clear();
    // The hook that announces the counting must not be called for a run that does not start, since
    // the window blanks its panes there.
    bool counting = false;
    EXPECT_EQ(gen_collocates(settings_, result_, wordlist_, lemmas_, messages_, control_, {}, [&] { counting = true; }),
              c.outcome);
    EXPECT_FALSE(counting);
    // An empty list on a refused case means that the text belongs to another module, so just the
    // number of messages is checked.
    if (c.messages.empty() && c.outcome == CollocatesRun::refused) {
      EXPECT_EQ(messages_.entries.size(), 1u);
    } else {
      EXPECT_EQ(messages_.texts(), c.messages);
    }
    EXPECT_EQ(counts_of(result_), before);
  }
}

// The window takes its old listing away in this hook, so it has to come while the previous result
// is still whole and before the word list step raises another page.
TEST_F(CollocatesTest, BeforeCountingRunsFirstWhileThePreviousResultStands) {
  settings_.set("search_term", "cat");
  span(1, 1);
  ASSERT_EQ(run_on("the cat sat"), CollocatesRun::finished);
  const Counts before = counts_of(result_);
  // The hook comes before the word-list step and its message.
  settings_.set("show_collocates_dist", "1");
  std::vector<std::string> calls;
  // The second hook is left empty, which a caller may do for either of them.
  WordlistStepHooks hooks{[&] { calls.push_back("wordlist"); }, {}};
  ASSERT_EQ(gen_collocates(settings_, result_, wordlist_, lemmas_, messages_, control_, hooks,
                           [&] {
                             // The word list step leaves a message, so an empty list at this
                             // moment shows that the step has not begun. Otherwise "late" would
                             // stand in the calls.
                             calls.push_back(messages_.entries.empty() ? "counting" : "late");
                             EXPECT_EQ(counts_of(result_), before);
                           }),
            CollocatesRun::finished);
  // Both the order and the number of calls are checked: each of the two hooks is called once.
  EXPECT_EQ(calls, (std::vector<std::string>{"counting", "wordlist"}));
  EXPECT_EQ(counts_of(result_), (Counts{{"sat", {1, 0, 1, 0}}}));
}

// A caller that does not keep the word list gets the same collocates and statistics from
// the word list counted in the run's pass, and an empty word list; with lemma merging the
// word list is made all the same, since the collocates are scored against it.
TEST_F(CollocatesTest, WordListNotKeptScoresTheSame) {
  settings_.set("search_term", "cat");
  settings_.set("show_collocates_dist", "1");
  span(-1, 1);
  settings_.files = {write("a.txt", "the cat sat on the mat and a cat ran"), write("b.txt", "cats and a cat")};
  // The first round has no lemma list. The second merges "cats" and "cat" under one headword,
  // which changes the frequencies that the scores rest on.
  for (const bool lemma : {false, true}) {
    settings_.set("wordlist_use_lemma_list", lemma ? "1" : "0");
    lemmas_ = LemmaList{};
    if (lemma) lemmas_.headword_of = {{"cats", "cat"}, {"cat", "cat"}};
    result_.clear();
    // The word list has to be emptied before each run, because a run that finds one uses it
    // instead of counting the files.
    wordlist_.clear();
    ASSERT_EQ(run(), CollocatesRun::finished);
    ASSERT_FALSE(wordlist_.empty());
    // A copy is taken since the next run writes into the same result_.
    const CollocatesResult kept = result_;
    result_.clear();
    wordlist_.clear();
    WordlistStepHooks hooks;
    hooks.keep_wordlist = false;
    ASSERT_EQ(gen_collocates(settings_, result_, wordlist_, lemmas_, messages_, control_, hooks),
              CollocatesRun::finished);
    EXPECT_EQ(counts_of(result_), counts_of(kept)) << lemma;
    std::map<std::string, std::string> stats, kept_stats;
    result_.collocates.for_each([&](std::string_view k, const CollocateRecord& r) { stats[std::string(k)] = r.stat; });
    kept.collocates.for_each([&](std::string_view k, const CollocateRecord& r) { kept_stats[std::string(k)] = r.stat; });
    EXPECT_EQ(stats, kept_stats) << lemma;
    EXPECT_FALSE(stats.empty());
    // Without lemmas the caller gets no word list back; with them it is filled even though the
    // caller did not ask to keep it.
    EXPECT_EQ(wordlist_.empty(), !lemma);
  }
}

// With the term list in use, an empty search entry does not end the run. "cow" is not in the list,
// so the "c" after it is not collected.
TEST_F(CollocatesTest, RunsFromTheTermListWithAnEmptyEntry) {
  settings_.set("search_term", "");
  settings_.set("use_file_search", "1");
  settings_.file_search = {"cat", "dog"};
  span(1, 1);
  ASSERT_EQ(run_on("cat a dog b cow c"), CollocatesRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"a", {1, 0, 1, 0}}, {"b", {1, 0, 1, 0}}}));
}

// A file that cannot be opened costs one message, and the run goes on with the next file and still
// counts as finished.
TEST_F(CollocatesTest, UnreadableFileIsSkipped) {
  settings_.set("search_term", "cat");
  span(1, 1);
  settings_.files = {dir_.path("gone.txt"), write("b.txt", "cat a")};
  ASSERT_EQ(run(), CollocatesRun::finished);
  ASSERT_EQ(messages_.entries.size(), 1u);
  EXPECT_NE(messages_.entries[0].text.find("Cannot open file"), std::string::npos);
  EXPECT_EQ(counts_of(result_), (Counts{{"a", {1, 0, 1, 0}}}));
}

TEST_F(CollocatesTest, RunawayPatternEndsTheRunWithItsMessage) {
  settings_.set("regex_flag", "1");
  settings_.set("words_flag", "0");
  // The nested repetition can split a row of "a" in exponentially many ways. Forty of them
  // followed by a space instead of "c" make the match fail only after trying those splits, which
  // uses up the search's allowance.
  settings_.set("search_term", "(a+)+c");
  span(0, 0);
  settings_.files = {write("a.txt", "ac"), write("b.txt", std::string(40, 'a') + " c"), write("c.txt", "ac")};
  ASSERT_EQ(run(), CollocatesRun::aborted);
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kSearchTooComplexMessage)}));
  // What the first file gave stays in the result, and the third file is not collected although it
  // would match. This is why a caller that wants to keep its old result collects into a separate
  // one.
  EXPECT_EQ(counts_of(result_), (Counts{{"ac", {1, 0, 0, 1}}}));
}

// A stop by the user is not a failure: the run finishes with the files done so far, and the totals
// describe just those. Of the three files one was reported.
TEST_F(CollocatesTest, StopAfterTheFirstFileListsThatFileAlone) {
  settings_.set("search_term", "cat");
  span(1, 1);
  settings_.files = {write("a.txt", "cat a"), write("b.txt", "cat b"), write("c.txt", "cat c")};
  StopAfter stop(1);
  ASSERT_EQ(gen_collocates(settings_, result_, wordlist_, lemmas_, messages_, stop), CollocatesRun::finished);
  EXPECT_EQ(counts_of(result_), (Counts{{"a", {1, 0, 1, 0}}}));
  EXPECT_EQ(result_.tokens_label(), "Total No. of Collocate Tokens: 1");
  EXPECT_EQ(stop.reports.size(), 1u);
}

TEST_F(CollocatesTest, GeneratesTheWordListWhenTheStatisticNeedsIt) {
  settings_.set("search_term", "cat");
  settings_.set("show_collocates_dist", "1");
  span(1, 1);
  settings_.files = {write("a.txt", "cat a b a")};
  std::vector<std::string> calls;
  // The size of the word list is noted in both hooks. It is empty in the first and holds "cat",
  // "a" and "b" in the second, so the list is ready when the second hook is called.
  WordlistStepHooks hooks{[&] { calls.push_back("before:" + std::to_string(wordlist_.wordlist.size())); },
                          [&] { calls.push_back("after:" + std::to_string(wordlist_.wordlist.size())); }};
  ASSERT_EQ(gen_collocates(settings_, result_, wordlist_, lemmas_, messages_, control_, hooks),
            CollocatesRun::finished);
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kWordlistJumpMessage)}));
  EXPECT_EQ(calls, (std::vector<std::string>{"before:0", "after:3"}));
  // O = 1, N = 4, f(cat) = 1, f(a) = 2: log2(2).
  EXPECT_EQ(result_.collocates.find("a")->stat, "1.00000");

  // An existing word list is used as it stands.
  messages_.entries.clear();
  calls.clear();
  // This list does not match the corpus on purpose. N is 1 + 1 + 2 = 4 and "a" has a frequency of
  // 1, so the score becomes log2(1 * 4 / (1 * 1)) = 2. A list counted from the file would give 1
  // again.
  wordlist_.wordlist = {{"cat", 1}, {"a", 1}, {"zz", 2}};
  ASSERT_EQ(gen_collocates(settings_, result_, wordlist_, lemmas_, messages_, control_, hooks),
            CollocatesRun::finished);
  EXPECT_TRUE(messages_.entries.empty());
  // No hook is called and no message is left when there is nothing to count.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(result_.collocates.find("a")->stat, "2.00000");
}

// The arguments are the joint count, the size of the word list and the frequencies of the two
// words. MI is log2(4 * 10000 / (100 * 50)) = log2(8) = 3. The T-score is (4 - 100 * 50 / 10000) /
// sqrt(4) = 3.5 / 2 = 1.75.
TEST(CollocateStat, WorkedExampleAndCodes) {
  EXPECT_EQ(collocate_stat("MI", 4, 10000, 100, 50), "3.00000");
  EXPECT_EQ(collocate_stat("T-Score", 4, 10000, 100, 50), "1.75000");
  // A joint count of 0 has no logarithm and no root to divide by, so the code "-1" is returned
  // instead of a number.
  EXPECT_EQ(collocate_stat("MI", 0, 10000, 100, 50), "-1");
  EXPECT_EQ(collocate_stat("T-Score", 0, 10000, 100, 50), "-1");
  // A measure whose name is not known gives an empty text and not a code.
  EXPECT_EQ(collocate_stat("Jaccard", 4, 10000, 100, 50), "");
  EXPECT_EQ(collocate_stat("MI", 1, 3, 1, 1), "1.58496");
  // A real score can be negative too: (1 - 5 * 5 / 10) / sqrt(1) = -1.5. The codes are therefore
  // told apart by their exact text, "-1" against "-1.00000".
  EXPECT_EQ(collocate_stat("T-Score", 1, 10, 5, 5), "-1.50000");
}

class CollocateScoreTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = default_settings(); }
  // Keeps the rule that freq is the sum of the left, right and node counts, as it is in a
  // collected result.
  void add(const std::string& text, std::uint64_t l, std::uint64_t r, std::uint64_t node = 0) {
    CollocateRecord& c = result_.collocates.insert(text).first;
    c.freql = l;
    c.freqr = r;
    c.freq_node = node;
    c.freq = l + r + node;
  }
  std::string stat(const std::string& key) { return result_.collocates.find(key)->stat; }
  Settings settings_;
  CollocatesResult result_;
  WordlistResult wordlist_;
  RecordingMessages messages_;
};

TEST_F(CollocateScoreTest, MissingWordsScoreMinusTwoWithOneWarning) {
  // The node is looked up in the word list with this spelling, so changing it later in the test
  // changes every score.
  result_.hit_token = "node";
  add("node", 0, 0, 3);  // the node beside no other hit
  add("Big", 1, 1);
  add("big", 2, 2);
  add("rare", 4, 0);
  wordlist_.wordlist = {{"node", 100}, {"big", 50}, {"rare", 50}, {"other", 9800}};
  // The frequencies add up to the round N of the worked example, so "big" and "rare" must get the
  // scores 3 and 1.75.
  ASSERT_EQ(wordlist_.frequency_sum(), 10000u);
  for (const char* measure : {"MI", "T-Score"}) {
    SCOPED_TRACE(measure);
    settings_.set("show_collocates_dist_stat_type", measure);
    messages_.entries.clear();
    score_collocates(result_, wordlist_, settings_, messages_);
    // The node's three occurrences are all at position 0. The joint count is taken from the left
    // and right sides, so it is 0 here and the code is "-1".
    EXPECT_EQ(stat("node"), "-1");
    // The lookup is by exact spelling: "Big" is missing although "big" is in the list.
    EXPECT_EQ(stat("Big"), "-2");
    // One word has 2 + 2 around the node and the other 4 + 0. The joint count is 4 for both, so
    // the side makes no difference.
    EXPECT_EQ(stat("big"), stat("rare"));
    EXPECT_EQ(stat("rare"), std::string(measure) == "MI" ? "3.00000" : "1.75000");
    EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kMissingFromWordlistMessage)}));
  }

  result_.hit_token = "Node";  // a node missing from the word list makes every collocate -2
  settings_.set("show_collocates_dist_stat_type", "MI");
  messages_.entries.clear();
  score_collocates(result_, wordlist_, settings_, messages_);
  for (const char* k : {"node", "Big", "big", "rare"}) EXPECT_EQ(stat(k), "-2") << k;
  // All four collocates are marked, but the warning comes once for the scoring and not once for
  // each word.
  EXPECT_EQ(messages_.entries.size(), 1u);

  // An unknown measure leaves the scores empty, yet the search for missing words still takes
  // place.
  settings_.set("show_collocates_dist_stat_type", "Jaccard");
  result_.hit_token = "node";
  messages_.entries.clear();
  score_collocates(result_, wordlist_, settings_, messages_);
  EXPECT_EQ(stat("big"), "");
  EXPECT_EQ(messages_.entries.size(), 1u);  // "Big" is still missing
}

class CollocateOrderTest : public CollocateScoreTest {
 protected:
  // Sets the counts and the score text directly, without the sum rule of add, so the orderings can
  // be given any values without a scoring step.
  void put(const std::string& text, std::uint64_t freq, std::uint64_t l, std::uint64_t r, std::string stat) {
    CollocateRecord& c = result_.collocates.insert(text).first;
    c.freq = freq;
    c.freql = l;
    c.freqr = r;
    c.stat = std::move(stat);
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (auto k : sorted_collocate_keys(result_, settings_)) out.emplace_back(k);
    return out;
  }
};

// "talked" and "walked" have the same frequency. The usual frequency order is the exact reverse of
// an ascending one by value and then by word, so ties come out from z to a and "walked" stands
// first.
TEST_F(CollocateOrderTest, SixOrdersAndTheirExactReverse) {
  put("talked", 3, 1, 2, "1.5");
  put("walked", 3, 2, 0, "-2");
  put("walking", 5, 0, 5, "");
  put("Apple", 1, 1, 0, "0.00000");
  struct Case {
    const char* order;
    std::vector<std::string> expected;
  };
  // For the order by word end the words are compared from their last letter: "deklat", "deklaw",
  // "elppa", "gniklaw". In the order by statistic the empty score and 0.00000 are equal, so the
  // word decides and "walking" comes before "Apple".
  const Case cases[] = {
      {"Sort by Freq", {"walking", "walked", "talked", "Apple"}},
      {"Sort by Freq(L)", {"walked", "talked", "Apple", "walking"}},
      {"Sort by Freq(R)", {"walking", "talked", "walked", "Apple"}},
      {"Sort by Stat", {"talked", "walking", "Apple", "walked"}},  // empty counts as 0
      {"Sort by Word", {"Apple", "talked", "walked", "walking"}},
      {"Sort by Word End", {"talked", "walked", "Apple", "walking"}},
  };
  settings_.set("show_collocates_dist", "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    settings_.set("collocates_ord_type", c.order);
    settings_.set("collocates_display_invert", "0");
    EXPECT_EQ(keys(), c.expected);
    settings_.set("collocates_display_invert", "1");
    // Inverting turns the whole list round, ties included, and does not merely change the
    // direction of the main value.
    EXPECT_EQ(keys(), std::vector<std::string>(c.expected.rbegin(), c.expected.rend()));
  }
  settings_.set("collocates_ord_type", "Sort by Word");
  settings_.set("collocates_display_invert", "0");
  // With case respected, capital letters sort before small ones, so "Zebra" moves ahead of
  // "talked".
  settings_.set("show_collocates_case", "1");
  put("Zebra", 1, 0, 1, "");
  EXPECT_EQ(keys(), (std::vector<std::string>{"Apple", "Zebra", "talked", "walked", "walking"}));
}

// Every order follows the shared orderings exactly, on collocates that lower-casing and
// reversing change in every way, with equal values, stat codes and an empty stat.
TEST_F(CollocateOrderTest, SameOrderAsTheSharedOrderings) {
  std::mt19937 rng(9);
  const std::vector<std::string> parts{"of", "Of", "the", "THE", "éte", "Éte", "straße", "a", "İx", "ǅ", "ΣΑΣ", "x"};
  const std::vector<std::string> stats{"", "-1", "-2", "0.00000", "-0.00000", "1.50000", "3.25000", "-4.10000"};
  std::set<std::string> texts;
  // The set drops repeated texts. Twelve parts in rows of one to three give at most 12 + 144 +
  // 1728 = 1884 strings, so a target above that number would keep this loop from ending.
  while (texts.size() < 1500) {
    std::string t;
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) t += parts[rng() % parts.size()];
    texts.insert(t);
  }
  for (const auto& t : texts) {
    // Counts from 0 to 2 over 1500 texts give large groups of equal values, so most of the order
    // has to come from comparing the words.
    const std::uint64_t l = rng() % 3, r = rng() % 3;
    put(t, l + r + rng() % 2, l, r, stats[rng() % stats.size()]);
  }
  settings_.set("show_collocates_dist", "1");
  for (const char* order :
       {"Sort by Freq", "Sort by Freq(L)", "Sort by Freq(R)", "Sort by Stat", "Sort by Word", "Sort by Word End"})
    for (const char* invert : {"0", "1"})
      for (const char* cs : {"0", "1"}) {
        SCOPED_TRACE(std::string(order) + " invert " + invert + " case " + cs);
        settings_.set("collocates_ord_type", order);
        settings_.set("collocates_display_invert", invert);
        settings_.set("show_collocates_case", cs);
        const std::string o = order;
        std::vector<KeyValue> items;
        result_.collocates.for_each([&](std::string_view k, const CollocateRecord& c) {
          double v = static_cast<double>(o == "Sort by Freq(L)" ? c.freql : o == "Sort by Freq(R)" ? c.freqr : c.freq);
          // The codes "-1" and "-2" take part as plain numbers, an empty score as 0, and
          // "-0.00000" is equal to 0 in the comparison.
          if (o == "Sort by Stat") v = c.stat.empty() ? 0.0 : std::strtod(c.stat.c_str(), nullptr);
          items.push_back({k, v});
        });
        const bool inv = invert[0] == '1', case_sensitive = cs[0] == '1';
        std::vector<std::size_t> idx;
        // The word orders take the inversion as an argument. The frequency ordering runs from low
        // to high, so it is reversed for the normal direction and left alone for the inverted one.
        if (o == "Sort by Word" || o == "Sort by Word End") {
          idx = sort_by_key(items, case_sensitive, o == "Sort by Word End", inv);
        } else {
          idx = sort_lh_by_freq_and_key_abc(items, case_sensitive);
          if (!inv) std::reverse(idx.begin(), idx.end());
        }
        std::vector<std::string> want;
        for (std::size_t i : idx) want.emplace_back(items[i].key);
        EXPECT_EQ(keys(), want);
      }
}

// The six panes are there whether they are shown or not, so column numbers stay the same when a
// display option is off. The saved text leaves the hidden ones out.
TEST_F(CollocateOrderTest, ListingPanesAndRefusal) {
  put("b", 3, 1, 2, "-1");
  put("a", 1, 1, 0, "0.12345");
  auto panes = sort_and_list_collocates(result_, settings_, messages_);
  ASSERT_TRUE(panes);
  ASSERT_EQ(panes->size(), 6u);
  EXPECT_TRUE((*panes)[4].lines.empty());  // no Stat lines while the statistic is off
  EXPECT_FALSE((*panes)[4].shown);
  EXPECT_EQ(save_text_panes(*panes), (std::vector<std::string>{"1\t3\t1\t2\tb", "2\t1\t1\t0\ta"}));

  settings_.set("show_collocates_dist", "1");
  settings_.set("show_collocates_rank", "0");
  settings_.set("show_collocates_freql", "0");
  panes = sort_and_list_collocates(result_, settings_, messages_);
  ASSERT_TRUE(panes);
  // Rank and Freq(L) are hidden and Stat is shown, so the row of "b" shrinks to its frequency,
  // right count, score and text.
  EXPECT_EQ(save_text_panes(*panes), (std::vector<std::string>{"3\t2\t-1\tb", "1\t0\t0.12345\ta"}));

  // The order by statistic is refused while the statistic is off, since its values are not part of
  // the listing. The messages are not cleared in this test, so the single entry also shows that
  // the two listings before were silent.
  settings_.set("show_collocates_dist", "0");
  settings_.set("collocates_ord_type", "Sort by Stat");
  EXPECT_FALSE(sort_and_list_collocates(result_, settings_, messages_));
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kSortByStatRefusal)}));
}

// The rows listed one by one are the panes' rows, in their order and with their ranks, for
// each order; the refusal lists none.
TEST_F(CollocateOrderTest, ListedRowsAreThePanesRows) {
  put("b", 3, 1, 2, "-1");
  put("a", 1, 1, 0, "0.12345");
  put("C", 3, 2, 1, "2.5");
  // All six panes have to be shown here, because the rows built below contain all six values.
  settings_.set("show_collocates_dist", "1");
  for (const char* order : {"Sort by Freq", "Sort by Freq(L)", "Sort by Stat", "Sort by Word", "Sort by Word End"}) {
    settings_.set("collocates_ord_type", order);
    const auto panes = sort_and_list_collocates(result_, settings_, messages_);
    ASSERT_TRUE(panes);
    std::vector<std::string> listed;
    ASSERT_TRUE(for_each_listed_collocate(result_, settings_, messages_,
                                          [&](std::size_t rank, std::string_view key, const CollocateRecord& r) {
                                            // The values are joined with tabs in the order of the
                                            // panes, so that each row can be compared as one
                                            // string with the saved text.
                                            listed.push_back(std::to_string(rank) + "\t" + std::to_string(r.freq) +
                                                             "\t" + std::to_string(r.freql) + "\t" +
                                                             std::to_string(r.freqr) + "\t" + r.stat + "\t" +
                                                             std::string(key));
                                          }));
    EXPECT_EQ(listed, save_text_panes(*panes)) << order;
  }
  settings_.set("show_collocates_dist", "0");
  settings_.set("collocates_ord_type", "Sort by Stat");
  // The refusal has to come before the first row, so the callback must not be reached at all.
  bool called = false;
  EXPECT_FALSE(for_each_listed_collocate(result_, settings_, messages_,
                                         [&](std::size_t, std::string_view, const CollocateRecord&) { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{std::string(kSortByStatRefusal)}));
}

TEST_F(CollocateOrderTest, DeleteAndKeepReachTheNextSort) {
  put("a", 4, 4, 0, "");
  put("b", 3, 3, 0, "");
  put("c", 2, 2, 0, "");
  put("d", 1, 1, 0, "");
  // A key that is not in the result is passed over, and the others in the list are still deleted.
  delete_collocates(result_, {"b", "not there"});
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "c", "d"}));
  // The order of the keys to keep has no effect: the next sort puts "c" before "d" by frequency.
  keep_collocates(result_, {"d", "c"});
  EXPECT_EQ(keys(), (std::vector<std::string>{"c", "d"}));
  // A record that is kept goes on with its own counts.
  EXPECT_EQ(result_.collocates.find("c")->freql, 2u);
}

// With the same-size option off, a bound that would cross the other pushes it along: 1 and 1
// become 2 and 2 after an up press on the lower one. With it on, the other bound takes the moved
// bound's new value whatever it was, so -3 and 4 become 3 and 3 after a down press on the upper
// one.
TEST(CollocateSpan, ArrowsMoveAndCoupleTheBounds) {
  struct Case {
    long lo, hi;
    const char* same;
    SpanArrow arrow;
    long want_lo, want_hi;
    const char* lo_label;
    const char* hi_label;
  };
  // The labels give the distance and the side: -2 is "2L", 2 is "2R", and 0 stands alone. They are
  // left empty where neither bound moves, because the loop then expects the stored text. At an end
  // of the range the press does not even make the two bounds equal: 3 and 1000 stay as they are
  // with the option on.
  const Case cases[] = {
      {-1, 1, "0", SpanArrow::from_down, -2, 1, "2L", "1R"},
      {-1, 1, "1", SpanArrow::from_down, -2, -2, "2L", "2L"},
      {-1, 1, "0", SpanArrow::from_up, 0, 1, "0", "1R"},
      {1, 1, "0", SpanArrow::from_up, 2, 2, "2R", "2R"},
      {-3, 1, "1", SpanArrow::from_up, -2, -2, "2L", "2L"},
      {-1, 1, "0", SpanArrow::to_down, -1, 0, "1L", "0"},
      {-1, -1, "0", SpanArrow::to_down, -2, -2, "2L", "2L"},
      {-3, 4, "1", SpanArrow::to_down, 3, 3, "3R", "3R"},
      {-1, 1, "0", SpanArrow::to_up, -1, 2, "1L", "2R"},
      {-1, 1, "1", SpanArrow::to_up, 2, 2, "2R", "2R"},
      // The ends of the range: the press changes nothing.
      {-1000, 1, "0", SpanArrow::from_down, -1000, 1, "", ""},
      {-1000, -1000, "0", SpanArrow::to_down, -1000, -1000, "", ""},
      {3, 1000, "1", SpanArrow::to_up, 3, 1000, "", ""},
      {-999, 1, "1", SpanArrow::from_down, -1000, -1000, "1000L", "1000L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi) + " same " + c.same + " arrow " +
                 std::to_string(static_cast<int>(c.arrow)));
    Settings s = default_settings();
    s.set("min_collocates_size", std::to_string(c.lo));
    s.set("max_collocates_size", std::to_string(c.hi));
    // A text that is no real label shows which labels were written by the press.
    s.set("min_collocates_size_label", "stored");
    s.set("max_collocates_size_label", "stored");
    s.set("collocates_same_size", c.same);
    press_span_arrow(s, c.arrow);
    EXPECT_EQ(s.number("min_collocates_size"), c.want_lo);
    EXPECT_EQ(s.number("max_collocates_size"), c.want_hi);
    // A bound that did not move keeps its stored label.
    EXPECT_EQ(s.get("min_collocates_size_label"), c.want_lo == c.lo ? "stored" : c.lo_label);
    EXPECT_EQ(s.get("max_collocates_size_label"), c.want_hi == c.hi ? "stored" : c.hi_label);
  }
}

}  // namespace
}  // namespace zindrel

namespace zindrel {
namespace {

// Random corpora for comparing the word-at-a-time collection with the general one over the
// token-and-separator split. A context condition without context words holds for every hit
// but takes the general path, whose word list is made by gen_wordlist on its own.
class CollocatesPathsTest : public ::testing::Test {
 protected:
  // Holds copies of everything a run leaves behind, in ordered containers, so that two outcomes
  // can be compared after the results themselves are gone.
  struct Outcome {
    CollocatesRun run;
    Counts counts;
    std::map<std::string, std::string> stats;
    std::string hit_token;
    bool has_totals;
    std::uint64_t types, tokens;
    std::vector<std::string> messages;
    std::map<std::string, std::uint64_t> wordlist;
    std::map<std::string, std::map<std::string, std::uint64_t>> lemmas;
    std::uint64_t wordlist_tokens;
    bool generated;
    std::vector<std::string> listing;  // the Collocate pane as listed
  };

  // The two routes differ in the context switch alone. The settings come by value, so the caller
  // can pass the same ones to both calls.
  Outcome run(Settings settings, bool general) {
    settings.set("use_context_search", general ? "1" : "0");
    settings.context_words.clear();
    CollocatesResult result;
    WordlistResult wordlist;
    RecordingMessages messages;
    NullRunControl control;
    Outcome out;
    out.run = gen_collocates(settings, result, wordlist, lemmas_, messages, control);
    out.counts = counts_of(result);
    result.collocates.for_each([&](std::string_view k, const CollocateRecord& r) { out.stats[std::string(k)] = r.stat; });
    out.hit_token = result.hit_token;
    out.has_totals = result.has_totals;
    out.types = result.types;
    out.tokens = result.tokens;
    // The messages are copied before the listing is made below, so they are those of the run
    // itself.
    out.messages = messages.texts();
    out.wordlist.insert(wordlist.wordlist.begin(), wordlist.wordlist.end());
    out.lemmas = wordlist.wordlist_lemmas;
    out.wordlist_tokens = wordlist.total_tokens;
    out.generated = wordlist.generated;
    // The Collocate pane is the sixth, index 5. Comparing it catches a difference in order that
    // the sorted maps would hide.
    if (auto panes = sort_and_list_collocates(result, settings, messages)) out.listing = (*panes)[5].lines.to_vector();
    return out;
  }

  // Each field has its own check, so a failure names the part that differs and the rest is still
  // compared.
  static void expect_same(const Outcome& fast, const Outcome& general) {
    EXPECT_EQ(fast.run, general.run);
    EXPECT_EQ(fast.counts, general.counts);
    EXPECT_EQ(fast.stats, general.stats);
    EXPECT_EQ(fast.hit_token, general.hit_token);
    EXPECT_EQ(fast.has_totals, general.has_totals);
    EXPECT_EQ(fast.types, general.types);
    EXPECT_EQ(fast.tokens, general.tokens);
    EXPECT_EQ(fast.messages, general.messages);
    EXPECT_EQ(fast.wordlist, general.wordlist);
    EXPECT_EQ(fast.lemmas, general.lemmas);
    EXPECT_EQ(fast.wordlist_tokens, general.wordlist_tokens);
    EXPECT_EQ(fast.generated, general.generated);
    EXPECT_EQ(fast.listing, general.listing);
  }

  // A text of random words (ASCII, accented, Greek, Cyrillic, CJK, in mixed case) and
  // separators (spaces, punctuation, digits, line breaks, non-ASCII punctuation), sometimes
  // starting or ending with separators, sometimes empty.
  std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> words{
        "the", "The", "THE", "tHe", "cat", "Cat", "sat", "on", "a", "mat", "of", "Of", "théâtre", "Théâtre",
        "straße", "STRASSE", "éé", "É", "λόγος", "Λόγος", "слово", "Слово", "漢字", "the漢", "a", "ab",
        "abcdefgh", "abcdefghi", "Abcdefghijklmnop", "thethe", "other", "breathe", "ÆON", "æon", "ǅemal"};
    static const std::vector<std::string> separators{" ", " ", " ", "  ", ", ", ". ", "\n", "\n\n", " 42 ", "-",
                                                     "'", " — ", "\t", "«", "» ", "1", "_"};
    std::string text;
    const int kind = static_cast<int>(rng() % 10);
    // One text in ten is empty, and one in ten has separators and digits but no word, the cases in
    // which a file adds nothing.
    if (kind == 0) return text;                              // empty file
    if (kind == 1) return separators[rng() % separators.size()] + " 12 ";  // no word at all
    if (rng() % 3 == 0) text += separators[rng() % separators.size()];
    // A text has between 1 and 60 words, short enough for wide spans to reach its start and end
    // often.
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      if (i) text += separators[rng() % separators.size()];
      text += words[rng() % words.size()];
    }
    if (rng() % 3 == 0) text += separators[rng() % separators.size()];
    return text;
  }

  test_support::TempDir dir_;
  LemmaList lemmas_;
};

struct PathCase {
  const char* name;
  std::map<std::string, std::string> set;  // settings changed from the defaults
  bool lemmas = false;                      // a lemma list is loaded and used
  std::set<std::string> range_words;
};

// Each group of settings is tried on twelve random corpora of one to five files. The cases cover
// spans on one side, lower-casing of the text and of the word list separately, word list ranges,
// lemmas, and patterns that match separators or nothing at all.
TEST_F(CollocatesPathsTest, WordAtATimeCollectionMatchesTheSplit) {
  const PathCase cases[] = {
      {"default span", {{"search_term", "the"}}},
      {"wide span with the statistic", {{"search_term", "the"}, {"min_collocates_size", "-5"}, {"max_collocates_size", "5"}, {"show_collocates_dist", "1"}}},
      {"T-score, left side only", {{"search_term", "cat"}, {"min_collocates_size", "-4"}, {"max_collocates_size", "-1"}, {"show_collocates_dist", "1"}, {"show_collocates_dist_stat_type", "T-Score"}}},
      {"right side only", {{"search_term", "the"}, {"min_collocates_size", "2"}, {"max_collocates_size", "7"}}},
      {"minimum above maximum", {{"search_term", "the"}, {"min_collocates_size", "2"}, {"max_collocates_size", "-2"}, {"show_collocates_dist", "1"}}},
      {"case flag", {{"search_term", "The"}, {"case_flag", "1"}, {"min_collocates_size", "-3"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}}},
      {"lower-cased text, word list lower-cased too", {{"search_term", "the"}, {"show_collocates_convert_case", "1"}, {"show_words_convert_case", "1"}, {"min_collocates_size", "-5"}, {"max_collocates_size", "5"}, {"show_collocates_dist", "1"}}},
      {"lower-cased text, word list with case", {{"search_term", "the"}, {"show_collocates_convert_case", "1"}, {"min_collocates_size", "-2"}, {"max_collocates_size", "2"}, {"show_collocates_dist", "1"}}},
      {"text with case, word list lower-cased", {{"search_term", "the"}, {"show_words_convert_case", "1"}, {"min_collocates_size", "-2"}, {"max_collocates_size", "2"}, {"show_collocates_dist", "1"}}},
      {"matches inside words", {{"search_term", "he"}, {"words_flag", "0"}, {"min_collocates_size", "-2"}, {"max_collocates_size", "2"}, {"show_collocates_dist", "1"}}},
      {"non-ASCII term", {{"search_term", "théâtre"}, {"min_collocates_size", "-3"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}}},
      {"wildcard term", {{"search_term", "th*"}, {"min_collocates_size", "-2"}, {"max_collocates_size", "2"}}},
      {"two-word term", {{"search_term", "the cat"}, {"min_collocates_size", "-1"}, {"max_collocates_size", "2"}}},
      {"hits on separators", {{"search_term", "[ .\\n]"}, {"regex_flag", "1"}, {"words_flag", "0"}, {"min_collocates_size", "-1"}, {"max_collocates_size", "1"}}},
      {"empty matches", {{"search_term", "x*"}, {"regex_flag", "1"}, {"words_flag", "0"}, {"min_collocates_size", "0"}, {"max_collocates_size", "1"}}},
      {"minimum frequency with the statistic", {{"search_term", "the"}, {"collocates_min_freq", "3"}, {"min_collocates_size", "-5"}, {"max_collocates_size", "5"}, {"show_collocates_dist", "1"}}},
      {"stop list", {{"search_term", "the"}, {"wordlist_range_type", "Stoplist"}, {"min_collocates_size", "-3"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}}, false, {"cat", "The", "on"}},
      {"specific words", {{"search_term", "the"}, {"wordlist_range_type", "Specific"}, {"min_collocates_size", "-3"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}}, false, {"the", "cat", "mat", "sat"}},
      {"lemmas", {{"search_term", "the"}, {"wordlist_use_lemma_list", "1"}, {"min_collocates_size", "-3"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}}, true},
      {"ordered by word end", {{"search_term", "a"}, {"collocates_ord_type", "Sort by Word End"}, {"min_collocates_size", "-2"}, {"max_collocates_size", "2"}}},
      {"log-likelihood, minimum frequency", {{"search_term", "the"}, {"collocates_min_freq", "2"}, {"min_collocates_size", "-4"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}, {"show_collocates_dist_stat_type", "Log-Likelihood"}}},
      {"logDice, right side only", {{"search_term", "cat"}, {"min_collocates_size", "1"}, {"max_collocates_size", "4"}, {"show_collocates_dist", "1"}, {"show_collocates_dist_stat_type", "logDice"}}},
  };
  std::mt19937 rng(20261221);
  for (const auto& c : cases) {
    for (int trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE(std::string(c.name) + ", trial " + std::to_string(trial));
      Settings settings = default_settings();
      settings.set("font_encoding", "utf8");
      for (const auto& [key, value] : c.set) settings.set(key, value);
      settings.range_words = c.range_words;
      // The lemma list is a member that run reads, so it is emptied for each trial; otherwise the
      // list of one case would reach the next.
      lemmas_ = LemmaList{};
      if (c.lemmas) {
        // "sat" goes to "sit", a headword that does not occur in the texts, and "Cat" goes to a
        // headword that does.
        lemmas_.headword_of = {{"cat", "cat"}, {"Cat", "cat"}, {"sat", "sit"}, {"The", "the"}, {"THE", "the"}, {"λόγος", "λόγος"}};
        lemmas_.loaded = true;
      }
      const int files = 1 + static_cast<int>(rng() % 5);
      for (int f = 0; f < files; ++f)
        settings.files.push_back(dir_.write("t" + std::to_string(trial) + "f" + std::to_string(f) + ".txt", random_text(rng)));
      // Both runs read the same files with the same settings, so any difference comes from the
      // route taken.
      expect_same(run(settings, false), run(settings, true));
    }
  }
}

// Files of tens of thousands of words go through many windows of words and batches of
// hits; the spans across their edges count as in the whole split.
TEST_F(CollocatesPathsTest, LongFilesAcrossManyWindows) {
  const PathCase cases[] = {
      {"wide span with the statistic", {{"search_term", "the"}, {"min_collocates_size", "-5"}, {"max_collocates_size", "5"}, {"show_collocates_dist", "1"}}},
      {"right side only", {{"search_term", "a"}, {"min_collocates_size", "2"}, {"max_collocates_size", "7"}}},
      {"left side only", {{"search_term", "cat"}, {"min_collocates_size", "-40"}, {"max_collocates_size", "-3"}}},
      {"empty matches", {{"search_term", "x*"}, {"regex_flag", "1"}, {"words_flag", "0"}, {"min_collocates_size", "-1"}, {"max_collocates_size", "1"}}},
  };
  // The files are written once and shared by the cases, which copy the base settings and change
  // just their own.
  std::mt19937 rng(77);
  Settings base = default_settings();
  base.set("font_encoding", "utf8");
  // Two files of at least 200,000 bytes each are used, so the end of one long file and the start
  // of another are covered as well.
  for (int f = 0; f < 2; ++f) {
    std::string text;
    while (text.size() < 200'000) text += random_text(rng) + " ";
    base.files.push_back(dir_.write("long" + std::to_string(f) + ".txt", text));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = base;
    for (const auto& [key, value] : c.set) settings.set(key, value);
    expect_same(run(settings, false), run(settings, true));
  }
}

// A span of five words to each side reaches past both ends of nearly all these texts. The fifth
// case puts an empty file and one without words between files with hits, so a count that leaked
// from one file into the next would show.
TEST_F(CollocatesPathsTest, HitsAtTheEdgesOfFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"first and last word", {"the a b c the"}},
      {"only the hit", {"the"}},
      {"hit after leading separators", {"\n\n  the x"}},
      {"hit before trailing separators", {"x y the. \n"}},
      {"one file ends, the next begins with a hit", {"a b the", "the c d", "", "...", "the"}},
      {"every word a hit", {"the The THE the"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = default_settings();
    settings.set("font_encoding", "utf8");
    settings.set("search_term", "the");
    settings.set("min_collocates_size", "-5");
    settings.set("max_collocates_size", "5");
    settings.set("show_collocates_dist", "1");
    for (std::size_t f = 0; f < c.files.size(); ++f)
      settings.files.push_back(dir_.write("e" + std::to_string(f) + ".txt", c.files[f]));
    const Outcome fast = run(settings, false);
    expect_same(fast, run(settings, true));
    // Two empty outcomes would also be equal, so this makes sure that something was counted.
    EXPECT_FALSE(fast.counts.empty());
  }
}

// A term that is one plain word is found among the words of an ASCII file rather than by
// its pattern; every outcome is the pattern's own, which the same term written as that
// pattern (Regex on) and the general path give. The texts put digits, underscores,
// apostrophes and hyphens right beside the words, mix the cases, and some cases take
// token classes under which the words do not stand for the pattern's hits.
TEST_F(CollocatesPathsTest, PlainWordTermsAreFoundAsTheirPatternFindsThem) {
  struct Case {
    const char* name;
    const char* term;
    const char* pattern;  // what the term compiles to
    std::map<std::string, std::string> set;
  };
  // The third column spells out the pattern that the plain term stands for, with the case switch
  // left out where the case flag is on. Running it with Regex on forces the search by pattern.
  const Case cases[] = {
      {"lower-cased text", "the", "\\b(?i)the\\b", {{"show_collocates_convert_case", "1"}}},
      {"lower-cased text and word list", "the", "\\b(?i)the\\b", {{"show_collocates_convert_case", "1"}, {"show_words_convert_case", "1"}}},
      {"no statistic", "the", "\\b(?i)the\\b", {{"show_collocates_dist", "0"}, {"show_collocates_convert_case", "0"}}},
      {"text with case", "tHe", "\\b(?i)tHe\\b", {{"show_collocates_convert_case", "0"}, {"show_words_convert_case", "0"}}},
      {"case flag", "The", "\\bThe\\b", {{"case_flag", "1"}, {"show_collocates_convert_case", "0"}}},
      {"case flag over lower-cased text", "The", "\\bThe\\b", {{"case_flag", "1"}, {"show_collocates_convert_case", "1"}}},
      {"a term longer than 8 bytes", "abcdefghij", "\\b(?i)abcdefghij\\b", {{"show_collocates_convert_case", "0"}}},
      {"a term of exactly 8 bytes", "abcdefgh", "\\b(?i)abcdefgh\\b", {}},
      {"digits in the term and the class", "the1", "\\b(?i)the1\\b", {{"token_def", "\\p{L}\\p{N}"}}},
      {"underscore in the term and the class", "a_b", "\\b(?i)a_b\\b", {{"token_def", "\\p{L}_"}}},
      {"digits beside words outside the class", "the", "\\b(?i)the\\b", {{"token_def", "\\p{L}"}}},
      {"class without upper case", "the", "\\b(?i)the\\b", {{"token_def", "a-z"}, {"show_collocates_convert_case", "0"}}},
      {"class with an apostrophe", "the", "\\b(?i)the\\b", {{"token_def", "\\p{L}'"}}},
      {"class with a hyphen", "the", "\\b(?i)the\\b", {{"token_def", "\\p{L}\\-"}, {"show_collocates_convert_case", "0"}}},
      {"one-letter term", "a", "\\b(?i)a\\b", {{"min_collocates_size", "-3"}, {"max_collocates_size", "2"}}},
      {"term beyond the class", "_", "\\b(?i)_\\b", {}},
  };
  // Six spellings of "the" in case: more than the four that the ids are compared with at once.
  static const std::vector<std::string> words{"the", "The", "THE", "tHe", "thE", "ThE", "a", "A", "cat", "other", "breathe",
                                              "thethe", "the1", "a_b", "abcdefgh", "ABCDEFGH", "abcdefghij",
                                              "AbcdefghiJ", "abcdefghijk", "x"};
  // Digits and underscores join a word for the \b of a pattern but need not belong to the token
  // class. "the" before "1" is then a word of the list that the pattern does not hit.
  static const std::vector<std::string> separators{" ", " ", " ", ", ", ". ", "\n", "1", "_", "'", "-", " 42 ", "\t"};
  std::mt19937 rng(1221);
  // The loop runs at least once, so even a length of 0 gives a word and a separator. Half of the
  // texts end in a word and the other half in a separator.
  auto ascii_text = [&](std::size_t at_least) {
    std::string text;
    if (rng() % 3 == 0) text += separators[rng() % separators.size()];
    do {
      text += words[rng() % words.size()];
      text += separators[rng() % separators.size()];
    } while (text.size() < at_least);
    if (rng() % 2 == 0) text += words[rng() % words.size()];
    return text;
  };
  for (const auto& c : cases) {
    for (int trial = 0; trial < 6; ++trial) {
      SCOPED_TRACE(std::string(c.name) + ", trial " + std::to_string(trial));
      Settings settings = default_settings();
      settings.set("font_encoding", "utf8");
      settings.set("show_collocates_dist", "1");
      // These values are common to the cases and are set before the case's own, which may override
      // them.
      settings.set("show_words_convert_case", "0");
      settings.set("min_collocates_size", "-2");
      settings.set("max_collocates_size", "2");
      for (const auto& [key, value] : c.set) settings.set(key, value);
      const int files = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < files; ++f) {
        // A long file now and then, over many windows of words and batches of hits; a
        // file that is not ASCII now and then, which the pattern searches.
        std::string text = ascii_text(trial == 0 && f == 0 ? 150'000 : rng() % 300);
        // One accented word is enough to take the file off the ASCII route. The files beside it in
        // the same run may still be ASCII, so both kinds of search meet in one result.
        if (trial == 1 && f == 0) text += " théâtre the";
        settings.files.push_back(
            dir_.write("w" + std::to_string(trial) + "f" + std::to_string(f) + ".txt", text));
      }
      settings.set("search_term", c.term);
      const Outcome by_word = run(settings, false);
      // Just the term and the Regex switch change, so the pattern is searched in the same files
      // under the same token class.
      Settings as_pattern = settings;
      as_pattern.set("search_term", c.pattern);
      as_pattern.set("regex_flag", "1");
      expect_same(by_word, run(as_pattern, false));
      expect_same(by_word, run(settings, true));
      // The thread count applies from here to the end of the trial, so the three runs above used
      // the default.
      ScopedDefaultJobs jobs(3);
      expect_same(run(settings, false), by_word);
    }
  }
}

// The word list made in the collocates' own pass is the one gen_wordlist makes.
TEST_F(CollocatesPathsTest, WordListOfThePassIsTheWordListToolsOwn) {
  std::mt19937 rng(5);
  for (const char* lower : {"0", "1"}) {
    SCOPED_TRACE(std::string("lower-casing ") + lower);
    Settings settings = default_settings();
    settings.set("font_encoding", "utf8");
    settings.set("search_term", "the");
    settings.set("show_collocates_dist", "1");
    settings.set("show_collocates_convert_case", lower);
    settings.set("show_words_convert_case", lower);
    for (int f = 0; f < 6; ++f) settings.files.push_back(dir_.write("w" + std::to_string(f) + ".txt", random_text(rng)));
    const Outcome fast = run(settings, false);
    WordlistResult own;
    RecordingMessages messages;
    NullRunControl control;
    // The word list tool is called with the settings of the run, and its list and token total
    // serve as the expected values.
    ASSERT_TRUE(gen_wordlist(settings, lemmas_, own, messages, control));
    EXPECT_EQ(fast.wordlist, (std::map<std::string, std::uint64_t>(own.wordlist.begin(), own.wordlist.end())));
    EXPECT_EQ(fast.wordlist_tokens, own.total_tokens);
  }
}

// A runaway pattern ends the collecting, but the word list made in the same pass still
// covers every file, as the word list made on its own does.
TEST_F(CollocatesPathsTest, RunawayPatternDuringTheSharedPass) {
  Settings settings = default_settings();
  settings.set("regex_flag", "1");
  settings.set("words_flag", "0");
  settings.set("search_term", "(a+)+c");
  settings.set("show_collocates_dist", "1");
  settings.set("min_collocates_size", "0");
  settings.set("max_collocates_size", "1");
  int i = 0;
  // The second text is the one whose match fails only after a huge number of attempts; the texts
  // before and after it match at once.
  for (const std::string& text : {std::string("ac x"), std::string(40, 'a') + " c", std::string("ac y z")})
    settings.files.push_back(dir_.write("r" + std::to_string(i++) + ".txt", text));
  const Outcome fast = run(settings, false);
  EXPECT_EQ(fast.run, CollocatesRun::aborted);
  expect_same(fast, run(settings, true));
  // "ac" counts 2, so the third file is in the word list although the collecting had ended at the
  // second.
  EXPECT_EQ(fast.wordlist, (std::map<std::string, std::uint64_t>{
                               {"ac", 2}, {"x", 1}, {std::string(40, 'a'), 1}, {"c", 1}, {"y", 1}, {"z", 1}}));
}

// A stop that is not cleared after the word list (as on the command line) ends both at
// the same file.
TEST_F(CollocatesPathsTest, StopThatStandsEndsBoth) {
  Settings settings = default_settings();
  settings.set("search_term", "cat");
  settings.set("show_collocates_dist", "1");
  settings.set("min_collocates_size", "1");
  settings.set("max_collocates_size", "1");
  // The first five characters of the text, such as "cat a", also serve as the file name.
  for (const char* text : {"cat a", "cat b", "cat c"})
    settings.files.push_back(dir_.write(std::string(text, 5) + ".txt", text));
  test_support::StopAfter stop(2);
  CollocatesResult result;
  WordlistResult wordlist;
  RecordingMessages messages;
  ASSERT_EQ(gen_collocates(settings, result, wordlist, lemmas_, messages, stop), CollocatesRun::finished);
  EXPECT_EQ(counts_of(result), (Counts{{"a", {1, 0, 1, 0}}, {"b", {1, 0, 1, 0}}}));
  EXPECT_EQ((std::map<std::string, std::uint64_t>(wordlist.wordlist.begin(), wordlist.wordlist.end())),
            (std::map<std::string, std::uint64_t>{{"cat", 2}, {"a", 1}, {"b", 1}}));
  // Two files with two words each make 4 tokens, which agrees with the two collocates found.
  EXPECT_EQ(wordlist.total_tokens, 4u);
}

// With the word list made in the same pass, a stop between files ends the word list there;
// the collocates go on when the stop is cleared after the word list, as the window does.
TEST_F(CollocatesPathsTest, StopDuringTheSharedPass) {
  Settings settings = default_settings();
  settings.set("search_term", "cat");
  settings.set("show_collocates_dist", "1");
  settings.set("min_collocates_size", "1");
  settings.set("max_collocates_size", "1");
  for (const char* text : {"cat a", "cat b", "cat c"})
    settings.files.push_back(dir_.write(std::string(text, 5) + ".txt", text));
  struct ClearingStop : RunControl {
    int asked = 0;
    bool stop = false;
    // The second question turns the stop on, and it stays on until it is cleared. While it stands
    // the counter does not move, and afterwards it is past 2, so the stop does not come again.
    bool stop_requested() override { return stop || ++asked == 2 ? (stop = true) : false; }
    void progress(double) override {}
  } control;
  CollocatesResult result;
  WordlistResult wordlist;
  RecordingMessages messages;
  std::vector<std::string> calls;
  WordlistStepHooks hooks{[&] { calls.push_back("before"); },
                          [&] {
                            // The token total is noted when the word list step ends, to show how
                            // far the word list had come by then.
                            calls.push_back("after:" + std::to_string(wordlist.total_tokens));
                            control.stop = false;
                          }};
  ASSERT_EQ(gen_collocates(settings, result, wordlist, lemmas_, messages, control, hooks), CollocatesRun::finished);
  // The word list holds the first file; the collocates all three.
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after:2"}));
  EXPECT_EQ((std::map<std::string, std::uint64_t>(wordlist.wordlist.begin(), wordlist.wordlist.end())),
            (std::map<std::string, std::uint64_t>{{"cat", 1}, {"a", 1}}));
  EXPECT_EQ(counts_of(result), (Counts{{"a", {1, 0, 1, 0}}, {"b", {1, 0, 1, 0}}, {"c", {1, 0, 1, 0}}}));
  EXPECT_EQ(result.collocates.find("a")->stat, "1.00000");  // O 1, N 2, f(cat) 1, f(a) 1
  // "b" was collected after the stop was cleared, but its file is not in the word list, so it gets
  // the code for a missing word.
  EXPECT_EQ(result.collocates.find("b")->stat, "-2");
}

// On several threads every path collects what one thread does: counts, node word,
// statistics, word list, messages in file order, over many files with unreadable ones.
TEST_F(CollocatesPathsTest, ThreadsCollectAsOneThreadDoes) {
  const PathCase cases[] = {
      {"word list of the pass", {{"search_term", "the"}, {"min_collocates_size", "-5"}, {"max_collocates_size", "5"}, {"show_collocates_dist", "1"}}},
      {"word list of its own", {{"search_term", "the"}, {"show_collocates_convert_case", "1"}, {"min_collocates_size", "-2"}, {"max_collocates_size", "2"}, {"show_collocates_dist", "1"}, {"show_collocates_dist_stat_type", "T-Score"}}},
      {"no statistic, wildcard", {{"search_term", "th*"}, {"min_collocates_size", "-2"}, {"max_collocates_size", "3"}}},
      {"lemmas", {{"search_term", "the"}, {"wordlist_use_lemma_list", "1"}, {"min_collocates_size", "-3"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}}, true},
      {"stop list, minimum frequency", {{"search_term", "cat"}, {"wordlist_range_type", "Stoplist"}, {"collocates_min_freq", "2"}, {"min_collocates_size", "-3"}, {"max_collocates_size", "3"}, {"show_collocates_dist", "1"}}, false, {"the", "on"}},
  };
  std::mt19937 rng(15);
  Settings base = default_settings();
  base.set("font_encoding", "utf8");
  // The unreadable and the damaged file come in the middle of the sixty, so their messages and
  // counts have to be put in place among those of other threads.
  for (int f = 0; f < 60; ++f) {
    if (f == 20) base.files.push_back(dir_.path("missing.txt"));
    // Bytes that are not UTF-8, which decoding mends: such a file is read, not mapped.
    if (f == 30) base.files.push_back(dir_.write("bad.txt", "the cat \xff\xfe sat on the\xc3 mat the"));
    base.files.push_back(dir_.write("m" + std::to_string(f) + ".txt", random_text(rng)));
  }
  lemmas_.headword_of = {{"cat", "cat"}, {"Cat", "cat"}, {"sat", "sit"}, {"The", "the"}, {"THE", "the"}};
  lemmas_.loaded = true;
  // The destructor also runs when an ASSERT below leaves the test early, so the mapping is put
  // back to 0 in that case too.
  struct MapDefault {
    ~MapDefault() { set_file_mapping_from(0); }
  } map_default;
  for (const auto& c : cases) {
    Settings settings = base;
    for (const auto& [key, value] : c.set) settings.set(key, value);
    settings.range_words = c.range_words;
    for (bool general : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (general ? ", over the split" : ", word at a time"));
      // The outcome on one thread is the measure for all the runs that follow with this case and
      // route.
      Outcome one;
      {
        ScopedDefaultJobs jobs(1);
        one = run(settings, general);
      }
      ASSERT_FALSE(one.counts.empty());
      // This shows that the missing file was met and reported, so that comparing the messages has
      // something to compare.
      ASSERT_GE(std::count_if(one.messages.begin(), one.messages.end(),
                              [](const std::string& m) { return m.starts_with("Cannot open file"); }),
                1);
      // The threads collect the files read, and mapped where their bytes are their text.
      for (const std::size_t map_from : {std::size_t{0}, std::size_t{1}}) {
        set_file_mapping_from(map_from);
        // With 62 files, neither 4 nor 9 threads share them out evenly.
        for (unsigned n : {4u, 9u}) {
          SCOPED_TRACE(std::to_string(n) + " threads" + (map_from ? ", files mapped" : ""));
          ScopedDefaultJobs jobs(n);
          expect_same(run(settings, general), one);
        }
      }
    }
  }
}

// The last files of a run on several threads are collected in stretches by different
// threads: the spans across their ends, the word list, the node word (the last hit of a
// file whose last stretches have none) and the decoded stretches come out as on one thread.
TEST_F(CollocatesPathsTest, FilesCollectedInStretchesAsOneThreadDoes) {
  std::mt19937 rng(77);
  // Over a megabyte of words, with the term now and then, every separator, lines of words
  // joined by commas alone (no cut inside them), and where asked some text that is not
  // ASCII or bytes that are no text (decoding mends them) near the middle.
  auto big_text = [&](const std::string& odd, bool hits_at_the_end) {
    static const std::vector<std::string> words{"the", "The", "cat", "sat", "on", "a", "mat", "of", "abcdefghij", "x"};
    static const std::vector<std::string> separators{" ", " ", "\n", "\t", ", ", ". ", "  "};
    std::string text;
    bool odd_in = odd.empty();
    // The size is one mebibyte and 70,000 bytes more, so the files stay above that mark whatever
    // words are drawn.
    while (text.size() < (std::size_t{1} << 20) + 70'000) {
      // About once in 500 words, 2000 words are joined by commas without any white space.
      if (rng() % 500 == 0)
        for (int i = 0; i < 2000; ++i) text += words[rng() % words.size()] + ",";
      text += words[rng() % words.size()];
      text += separators[rng() % separators.size()];
      // The unusual bytes go in once, after 600,000 bytes, so there are long plain stretches both
      // before and after them. The "the" added behind them puts a hit right beside the decoded
      // text.
      if (!odd_in && text.size() > 600'000) {
        text += odd + " the ";
        odd_in = true;
      }
    }
    // The long row of line breaks is followed by words without the search term, so the last part
    // of the file has text but no hit. The node word must then come from an earlier part.
    if (!hits_at_the_end) text += std::string(300'000, '\n') + "cat on a mat";
    return text;
  };
  struct Case {
    const char* name;
    const char* encoding;
    std::string odd;
    std::map<std::string, std::string> set;
  };
  // Some cases use other encodings, because a byte that is no letter in ASCII may be one once
  // decoded, and spans are counted in words of the decoded text.
  const Case cases[] = {
      {"ASCII, statistic", "utf8", "", {{"min_collocates_size", "-5"}, {"max_collocates_size", "5"}, {"show_collocates_dist", "1"}}},
      {"accented words", "utf8", "th\xc3\xa9\xc3\xa2tre the\xc3\xa9", {{"show_collocates_dist", "1"}}},
      {"bytes that are no UTF-8", "utf8", "the \xff\xfe the\xc3", {{"min_collocates_size", "-1"}, {"max_collocates_size", "3"}}},
      {"Latin-1 letters", "iso-8859-1", "caf\xe9 the", {{"min_collocates_size", "-3"}, {"max_collocates_size", "0"}, {"show_collocates_dist", "1"}}},
      {"right side only", "utf8", "", {{"min_collocates_size", "2"}, {"max_collocates_size", "4"}}},
      {"WinLatin1", "cp1252", "caf\xe9 \x80 the\xe9", {{"show_collocates_dist", "1"}}},
      {"EUC-JP", "euc-jp", "\xc6\xfc\xcb\xdc the \xb8\xec", {{"min_collocates_size", "-2"}, {"max_collocates_size", "2"}}},
      {"JIS X 0201, where a backslash is a yen sign", "jis0201-raw", "the\\ \xb1\xb2 ~the", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = default_settings();
    settings.set("font_encoding", c.encoding);
    settings.set("search_term", "the");
    for (const auto& [key, value] : c.set) settings.set(key, value);
    // The first file's hits end before its last stretches; on 8 threads it is cut too.
    for (int f = 0; f < 4; ++f) {
      // The second file is a small random one between the large ones, and the third carries the
      // unusual bytes. Just the first ends without a hit.
      std::string text = f == 1 ? random_text(rng) : big_text(f == 2 ? c.odd : "", f != 0);
      settings.files.push_back(dir_.write(std::string(c.name) + std::to_string(f) + ".txt", text));
    }
    Outcome one;
    {
      ScopedDefaultJobs jobs(1);
      one = run(settings, false);
    }
    ASSERT_FALSE(one.counts.empty());
    for (unsigned n : {3u, 8u}) {
      SCOPED_TRACE(std::to_string(n) + " threads");
      ScopedDefaultJobs jobs(n);
      expect_same(run(settings, false), one);
    }
    // A single file is cut too.
    settings.files.resize(1);
    {
      ScopedDefaultJobs jobs(1);
      one = run(settings, false);
    }
    ScopedDefaultJobs jobs(4);
    expect_same(run(settings, false), one);
  }
}

// Letters beyond ASCII join what the bytes alone would keep apart: in Latin-1 a long word of
// "a\xe9" pairs is one word of its text, and a stretch beside it reaches as many words of the
// text as one thread's spans do.
TEST_F(CollocatesPathsTest, StretchesReachWordsOfTheDecodedText) {
  std::string joined;
  // As bytes this looks like 2500 separate letters "a", but in Latin-1 it is a single word of 5000
  // letters.
  for (int i = 0; i < 2500; ++i) joined += "a\xe9";
  std::string text;
  // The long word lies between two hits, so spans of five words have to cross it from both sides.
  // Counting the bytes between its letters as gaps would use up the span inside it.
  for (int unit = 0; text.size() < 1'500'000; ++unit) text += "the x " + joined + " y the z the w" + std::to_string(unit % 7) + " ";
  Settings settings = default_settings();
  settings.set("font_encoding", "iso-8859-1");
  settings.set("search_term", "the");
  settings.set("min_collocates_size", "-5");
  settings.set("max_collocates_size", "5");
  settings.set("show_collocates_dist", "1");
  settings.files.push_back(dir_.write("joined.txt", text));
  Outcome one;
  {
    ScopedDefaultJobs jobs(1);
    one = run(settings, false);
  }
  // One file on four threads leaves no other file to share out, so the work can be divided only
  // inside it.
  ScopedDefaultJobs jobs(4);
  expect_same(run(settings, false), one);
}

// A stop that reaches files and stretches under way while the shared pass counts the word
// list: what they counted goes, they are collected again after the word list, and so every
// file is collected once, whole.
TEST_F(CollocatesPathsTest, StopInsideFilesOnThreadsCollectsThemOnceAgain) {
  std::mt19937 rng(8);
  static const std::vector<std::string> words{"the", "cat", "sat", "on", "a", "mat", "of", "The"};
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  settings.set("search_term", "the");
  settings.set("show_collocates_dist", "1");
  // Eight files of at least 300,000 bytes are followed by four of at least 1,200,000, so the stop
  // can meet both whole files and parts of large ones under way.
  for (int f = 0; f < 12; ++f) {
    std::string text;
    while (text.size() < (f < 8 ? 300'000u : 1'200'000u)) text += words[rng() % words.size()] + (rng() % 9 ? " " : "\n");
    settings.files.push_back(dir_.write("q" + std::to_string(f) + ".txt", text));
  }
  // The reference run is not stopped, so it holds the counts that the interrupted run must reach
  // in the end.
  Outcome all;
  {
    ScopedDefaultJobs jobs(1);
    all = run(settings, false);
  }
  // Asking about a stop every millisecond makes it likely to be noticed inside a file and not just
  // between files. The destructor sets the interval back to 0 when the test ends.
  struct Interval {
    Interval() { MatchBudget::set_time_between_questions(std::chrono::milliseconds(1)); }
    ~Interval() { MatchBudget::set_time_between_questions(std::chrono::milliseconds(0)); }
  } interval;
  ScopedDefaultJobs jobs(4);
  // Stops once a file is delivered, until the word list is finished.
  struct Stopping : RunControl {
    // The flags are atomic because stop_requested may be asked on one thread while another sets
    // them.
    std::atomic<bool> stop{false};
    std::atomic<bool> cleared{false};
    std::vector<double> reports;
    bool stop_requested() override { return stop && !cleared; }
    void progress(double p) override {
      // The first report turns the stop on. Later reports set it again, but once cleared is set
      // the stop has no more effect.
      reports.push_back(p);
      stop = true;
    }
  } control;
  CollocatesResult result;
  WordlistResult wordlist;
  RecordingMessages messages;
  WordlistStepHooks hooks{{}, [&] { control.cleared = true; }};
  ASSERT_EQ(gen_collocates(settings, result, wordlist, lemmas_, messages, control, hooks), CollocatesRun::finished);
  // A smaller token total shows that the stop did cut the word list short. Without this check the
  // test would also pass if the stop had come too late to matter.
  EXPECT_LT(wordlist.total_tokens, all.wordlist_tokens);
  // Equal counts mean that partly collected files were neither added twice nor left out.
  EXPECT_EQ(counts_of(result), all.counts);
  // Each file counts once in the progress, collected again or not.
  EXPECT_TRUE(std::is_sorted(control.reports.begin(), control.reports.end()));
  EXPECT_EQ(control.reports.back(), 100);
}

// A runaway pattern in the middle of many files ends the collecting at that file on
// several threads too, and the word list made in the pass still covers every file.
TEST_F(CollocatesPathsTest, RunawayPatternOnThreads) {
  Settings settings = default_settings();
  settings.set("regex_flag", "1");
  settings.set("words_flag", "0");
  settings.set("search_term", "(a+)+c");
  settings.set("show_collocates_dist", "1");
  settings.set("min_collocates_size", "0");
  settings.set("max_collocates_size", "1");
  // File 17 of the 40 holds the text that exhausts the search. The others hold "ac" and one of
  // seven endings, so many files share their words.
  for (int f = 0; f < 40; ++f)
    settings.files.push_back(dir_.write("r" + std::to_string(f) + ".txt",
                                        f == 17 ? std::string(40, 'a') + " c" : "ac x" + std::to_string(f % 7)));
  Outcome one;
  {
    ScopedDefaultJobs jobs(1);
    one = run(settings, false);
  }
  ASSERT_EQ(one.run, CollocatesRun::aborted);
  // The other 39 files have one "ac" each, so this total shows that the word list went on past the
  // file that ended the collecting.
  ASSERT_EQ(one.wordlist.at("ac"), 39u);
  // Both routes have to agree with the single thread about where the collecting ended, whichever
  // file a thread happened to finish first.
  for (bool general : {false, true}) {
    ScopedDefaultJobs jobs(6);
    expect_same(run(settings, general), one);
  }
}

// A stop during the shared pass on several threads: the word list ends where the stop
// came, the collocates go on once it is cleared, and no file is counted twice or left out
// (the files the stop reached part of the way through are collected again).
TEST_F(CollocatesPathsTest, StopDuringTheSharedPassOnThreads) {
  std::mt19937 rng(3);
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  settings.set("search_term", "the");
  settings.set("show_collocates_dist", "1");
  // Two thousand short files leave many still to do when the stop comes early, and several in
  // progress at that moment.
  for (int f = 0; f < 2000; ++f) settings.files.push_back(dir_.write("s" + std::to_string(f) + ".txt", random_text(rng)));
  Outcome all;
  {
    ScopedDefaultJobs jobs(1);
    all = run(settings, false);
  }
  ScopedDefaultJobs jobs(4);
  // The stop is tied to the progress and not to a number of questions, because the number of
  // questions depends on how the threads share the work.
  test_support::StopAtProgress control(10);
  // Passes the stop on until it is cleared and the progress throughout, so the reports of both
  // halves of the run end up in one list.
  struct Clearing : RunControl {
    RunControl& inner;
    bool cleared = false;
    explicit Clearing(RunControl& r) : inner(r) {}
    bool stop_requested() override { return !cleared && inner.stop_requested(); }
    void progress(double p) override { inner.progress(p); }
  } clearing(control);
  CollocatesResult result;
  WordlistResult wordlist;
  RecordingMessages messages;
  int after = 0;
  WordlistStepHooks hooks{{}, [&] {
                            ++after;
                            clearing.cleared = true;
                          }};
  ASSERT_EQ(gen_collocates(settings, result, wordlist, lemmas_, messages, clearing, hooks), CollocatesRun::finished);
  // The word list step ends once, even though collecting goes on after it.
  EXPECT_EQ(after, 1);
  EXPECT_GT(wordlist.total_tokens, 0u);
  // Together with the check above, this places the stop inside the word list step: some of it was
  // counted, but not all.
  EXPECT_LT(wordlist.total_tokens, all.wordlist_tokens);
  // Every file was collected once: in the shared pass, or after it.
  EXPECT_EQ(counts_of(result), all.counts);
  // The reports must not fall back when the remaining files are collected after the stop, and they
  // still have to end at 100.
  EXPECT_TRUE(std::is_sorted(control.reports.begin(), control.reports.end()));
  EXPECT_EQ(control.reports.back(), 100);
}

}  // namespace
}  // namespace zindrel
