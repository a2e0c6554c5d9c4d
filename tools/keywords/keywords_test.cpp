/*
 * Checks keyword scoring from the arithmetic up to whole runs. The first tests feed small
 * hand-made count maps to the scoring, text, threshold, sorting and editing functions and compare
 * exact strings. The fixture tests then write small corpus and reference texts to a temporary
 * directory and call gen_keywordlist, which needs a word list, counts the reference files, scores
 * and cuts. Fixture state lasts for a whole test, so a second run there finds the word list left
 * by the first. The later tests use the simple functions as the yardstick: a run must match direct
 * scoring, and gen_keyword_rows must match a run followed by keywords_sort.
 */
#include "tools/keywords/keywords.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <random>

#include "output/save.h"

namespace zindrel {
namespace {

// Corpus total c = 1000 and reference total d = 10000 around one word w with counts a and b.
struct Table {
  FrequencyMap corpus;
  FrequencyMap reference;
};
// The remainder of each total goes to a word that the other side lacks, so w alone varies and the
// totals stay at 1000 and 10000. Both a and b must stay within those totals, as the subtraction is
// unsigned. With b = 0 the word is left out of the reference altogether, as it would be after a
// real count, instead of being stored with a zero.
Table table_for(std::uint64_t a, std::uint64_t b) {
  Table t;
  t.corpus = {{"w", a}, {"filler", 1000 - a}};
  t.reference = {{"other", 10000 - b}};
  if (b > 0) t.reference["w"] = b;
  return t;
}

// The sign comes from relative frequency: 10 in 1000 beats 20 in 10000, so w is positive, while 1
// in 1000 is below 50 in 10000. Equal shares, 2 in 1000 and 20 in 10000, score 0.000 and land in
// the negative set.
TEST(Keyness, WorkedTableHoldsToThreeDecimals) {
  struct Case {
    std::uint64_t a, b;
    std::string ll, chi;
    bool positive;
  };
  // For 5 against 0 the expected corpus count is 1000 * 5 / 11000 = 0.4545. Log-likelihood is then
  // 2 * 5 * ln(11) = 23.979, the absent reference count adding nothing, and chi-squared is 45.455
  // + 4.545 = 50.000 over the two cells of w.
  const std::vector<Case> cases = {
      {10, 20, "13.579", "21.333", true},
      {5, 0, "23.979", "50.000", true},
      {1, 50, "4.483", "3.137", false},
      {2, 20, "0.000", "0.000", false},
  };
  for (const auto& c : cases) {
    const Table t = table_for(c.a, c.b);
    const KeynessMaps ll = ll_calc(t.corpus, t.reference);
    const KeynessMaps chi = chi_calc(t.corpus, t.reference);
    const KeynessMap& ll_set = c.positive ? ll.positive : ll.negative;
    const KeynessMap& chi_set = c.positive ? chi.positive : chi.negative;
    // This has to be an ASSERT, because at() on the next line would throw if w were missing.
    ASSERT_TRUE(ll_set.count("w")) << c.a << "/" << c.b;
    EXPECT_EQ(ll_set.at("w"), c.ll) << c.a << "/" << c.b;
    ASSERT_TRUE(chi_set.count("w")) << c.a << "/" << c.b;
    EXPECT_EQ(chi_set.at("w"), c.chi) << c.a << "/" << c.b;
    // A word belongs to one set only, so the opposite set must not hold it as well.
    EXPECT_FALSE((c.positive ? ll.negative : ll.positive).count("w"));

    // Without negative keywords the negative rows are dropped.
    const KeynessMaps only = ll_calc(t.corpus, t.reference, false);
    EXPECT_EQ(only.positive.count("w"), c.positive ? 1u : 0u);
    EXPECT_TRUE(only.negative.empty());
  }
}

// The score runs over the corpus words: cup counts although the reference lacks it, but jam, found
// only in the reference, appears on neither side. An empty reference gives no positive keywords at
// all.
TEST(Keyness, OnlyCorpusWordsAreScored) {
  const KeynessMaps m = ll_calc({{"tea", 3}, {"cup", 1}}, {{"tea", 1}, {"jam", 50}});
  EXPECT_FALSE(m.positive.count("jam"));
  EXPECT_FALSE(m.negative.count("jam"));
  EXPECT_TRUE(m.positive.count("tea"));
  EXPECT_TRUE(m.positive.count("cup"));
  EXPECT_TRUE(ll_calc({{"tea", 3}}, {}).positive.empty());  // nothing to compare with
}

// Keyness is kept as text with three decimals, and this turns it into a whole number that compares
// without rounding. The last value needs more than 32 bits.
TEST(Keyness, ThousandthsAreExact) {
  EXPECT_EQ(keyness_thousandths("13.579"), 13579);
  EXPECT_EQ(keyness_thousandths("0.000"), 0);
  EXPECT_EQ(keyness_thousandths("123456789.001"), 123456789001);
}

// keyness_text must agree with "%.3f" digit for digit, because the stored text is what gets
// compared and cut. Exact ties matter most: 0.0625 lies midway between 0.062 and 0.063 and becomes
// 0.062, while 0.1875 becomes 0.188.
TEST(Keyness, TextRoundsAsPrintfDoes) {
  auto printf_text = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return std::string(buf);
  };
  // Exact halves (round to even), values a hair either side of a half, large and tiny ones.
  std::vector<double> values = {0.0625, 0.1875, 2.0005, 1.0015, 0.0005, 0.0015, 12.3445, 1e-9, 0.9995, 999.9995,
                                123456789.0125, 4.5e12, 3.0e15, 7.25e15, 1.0e17};
  // The loop walks a copy, since push_back on values may reallocate it and invalidate the
  // iterators.
  for (double v : std::vector<double>(values)) {
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, 1e300));
  }
  // The fixed seed gives the same generator sequence on each run, so a failing value can be met
  // again.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> wide(0, 5000), narrow(0, 2);
  for (int i = 0; i < 200000; ++i) values.push_back(i % 2 ? wide(rng) : narrow(rng));
  // For example, k = 500 gives 0.0625, a tie that binary floating point holds exactly.
  for (int k = 0; k < 20000; ++k) values.push_back(k / 8000.0);  // every multiple of 1/8000: many exact halves
  for (double v : values) ASSERT_EQ(keyness_text(v), printf_text(v)) << v;
  EXPECT_EQ(keyness_text(0), "0.000");
  // Kept out of the printf comparison because printf would write "-0.000" here; a tiny negative
  // from rounding has to lose its sign.
  EXPECT_EQ(keyness_text(-1e-12), "0.000");
}

KeynessMap set_of(std::vector<std::pair<std::string, std::string>> entries) {
  return KeynessMap(entries.begin(), entries.end());
}

// The threshold is text: AVE, ALL or a number N for the N highest values.
TEST(Threshold, CutsEachSetByItsRule) {
  struct Case {
    const char* name;
    KeynessMap set;
    std::string threshold;
    bool case_sensitive;
    KeynessMap expected;
  };
  // The mean of 10, 20 and 30 is 20, and b at exactly 20 stays. Three values of 0.100 guard
  // against a mean taken in doubles: 0.1 + 0.1 + 0.1 divided by 3 comes out slightly above 0.1 and
  // would drop all three. Ties at the cut go by keyword, so cup and jam outlast tea. With case
  // treated, B sorts before a and b and takes the single place.
  const std::vector<Case> cases = {
      {"average keeps values at or above the mean",
       set_of({{"a", "10.000"}, {"b", "20.000"}, {"c", "30.000"}}), "AVE", false,
       set_of({{"b", "20.000"}, {"c", "30.000"}})},
      {"average of equal values keeps them all",
       set_of({{"a", "0.100"}, {"b", "0.100"}, {"c", "0.100"}}), "AVE", false,
       set_of({{"a", "0.100"}, {"b", "0.100"}, {"c", "0.100"}})},
      {"all values", set_of({{"a", "1.000"}, {"b", "9.000"}}), "ALL", false, set_of({{"a", "1.000"}, {"b", "9.000"}})},
      {"top N keeps N", set_of({{"a", "5.000"}, {"b", "4.000"}, {"c", "3.000"}}), "2", false,
       set_of({{"a", "5.000"}, {"b", "4.000"}})},
      {"top N ties by keyword", set_of({{"tea", "30.000"}, {"cup", "30.000"}, {"jam", "30.000"}}), "2", false,
       set_of({{"cup", "30.000"}, {"jam", "30.000"}})},
      {"top N ties with case treated", set_of({{"b", "1.000"}, {"B", "1.000"}, {"a", "1.000"}}), "1", true,
       set_of({{"B", "1.000"}})},
      {"top N larger than the set", set_of({{"a", "1.000"}}), "100", false, set_of({{"a", "1.000"}})},
      {"empty set", {}, "AVE", false, {}},
  };
  for (const auto& c : cases) {
    // apply_threshold cuts its argument in place, so it works on a copy of the constant case.
    KeynessMap set = c.set;
    apply_threshold(set, c.threshold, c.case_sensitive);
    EXPECT_EQ(set, c.expected) << c.name;
  }
}

std::vector<std::string> keys_of(const std::vector<KeywordRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.keyword);
  return out;
}

// The tie between tea and cup at 30.000 shows how orders combine, and the second half adds
// negative keywords to the same result.
TEST(KeywordsSort, OrdersPositivesThenNegatives) {
  KeywordsResult r;
  r.keywords = set_of({{"tea", "30.000"}, {"cup", "30.000"}, {"jam", "41.733"}});
  const FrequencyMap freq = {{"tea", 12}, {"cup", 20}, {"jam", 25}, {"bun", 2}, {"pie", 1}};
  struct Case {
    KeywordOrder order;
    bool invert;
    std::vector<std::string> expected;
  };
  // Invert turns the main key round but not the tie-break: by keyness, cup still precedes tea when
  // jam moves to the end. Keyword End compares from the last letter backwards, so the order is tea
  // (a), jam (m), cup (p).
  const std::vector<Case> cases = {
      {KeywordOrder::keyness, false, {"jam", "cup", "tea"}},
      {KeywordOrder::keyness, true, {"cup", "tea", "jam"}},
      {KeywordOrder::freq, false, {"jam", "cup", "tea"}},
      {KeywordOrder::freq, true, {"tea", "cup", "jam"}},
      {KeywordOrder::keyword, false, {"cup", "jam", "tea"}},
      {KeywordOrder::keyword, true, {"tea", "jam", "cup"}},
      {KeywordOrder::keyword_end, false, {"tea", "jam", "cup"}},
      {KeywordOrder::keyword_end, true, {"cup", "jam", "tea"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keys_of(keywords_sort(r, freq, c.order, c.invert, false)), c.expected)
        << static_cast<int>(c.order) << c.invert;

  // Negative rows follow all the positive ones and start again at rank 1, so bun in fourth place
  // has rank 1. They are sorted by the same order among themselves, 2.000 before 1.500.
  r.neg_keywords = set_of({{"pie", "1.500"}, {"bun", "2.000"}});
  auto rows = keywords_sort(r, freq, KeywordOrder::keyness, false, false);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"jam", "cup", "tea", "bun", "pie"}));
  EXPECT_EQ(rows[3].rank, 1u);
  EXPECT_TRUE(rows[3].negative);
  EXPECT_FALSE(rows[2].negative);
  EXPECT_EQ(rows[4].rank, 2u);

  Settings s = default_settings();
  // The columns are rank, frequency, keyness and keyword, joined by tabs. Switching the frequency
  // pane off below removes its column instead of leaving it blank.
  EXPECT_EQ(save_text_panes(keywords_listing(rows, s))[0], "1\t25\t41.733\tjam");
  EXPECT_EQ(save_text_panes(keywords_listing(rows, s))[3], "1\t2\t2.000\tbun");
  s.set("show_keywords_freq", "0");
  EXPECT_EQ(save_text_panes(keywords_listing(rows, s))[0], "1\t41.733\tjam");

  // Negative keywords are drawn even without a positive one.
  KeywordsResult only_neg;
  only_neg.neg_keywords = r.neg_keywords;
  EXPECT_EQ(keys_of(keywords_sort(only_neg, freq, s)), (std::vector<std::string>{"bun", "pie"}));
  EXPECT_TRUE(keywords_sort(KeywordsResult{}, freq, s).empty());
}

// Text that names none of the orders falls back to frequency and is not an error.
TEST(KeywordsSort, UnknownOrderSortsByFrequency) {
  EXPECT_EQ(keyword_order_from("Sort by Keyness"), KeywordOrder::keyness);
  EXPECT_EQ(keyword_order_from("Sort by Keyword End"), KeywordOrder::keyword_end);
  EXPECT_EQ(keyword_order_from("Sort by Word"), KeywordOrder::freq);
}

// One list of words serves both sets: a and n are removed from different maps by a single call,
// and words not named are untouched.
TEST(KeywordsEditing, DeleteAndKeepActOnBothSets) {
  KeywordsResult base;
  base.keywords = set_of({{"a", "3.000"}, {"b", "2.000"}});
  base.neg_keywords = set_of({{"n", "1.000"}, {"m", "1.000"}});

  KeywordsResult r = base;
  delete_keywords(r, {"a", "n"});
  EXPECT_EQ(r.keywords, set_of({{"b", "2.000"}}));
  EXPECT_EQ(r.neg_keywords, set_of({{"m", "1.000"}}));

  r = base;
  keep_keywords(r, {"b", "m"});
  EXPECT_EQ(r.keywords, set_of({{"b", "2.000"}}));
  EXPECT_EQ(r.neg_keywords, set_of({{"m", "1.000"}}));  // a kept negative keyword stays negative

  auto rows = keywords_sort(base, {}, KeywordOrder::keyword, false, false);
  // Keeping rows filters them in place, so they stay in their sorted order and not in the order of
  // the request: asking for n and a leaves a, then n.
  keep_keyword_rows(rows, {"n", "a"});
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"a", "n"}));
  delete_keyword_rows(rows, {"a"});
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"n"}));
}

// Stands in for the user's Stop and the progress bar. It lets a test choose the exact check at
// which a run is stopped and see afterwards which percentages were reported.
class RecordingControl : public RunControl {
 public:
  // Says stop from its n-th question on.
  explicit RecordingControl(int stop_at_question = 1 << 30) : stop_at_(stop_at_question) {}
  // Asking is what advances the count, so each call matters. With 2, the first answer is false and
  // the later ones are true; the default is too large for these tests to reach.
  bool stop_requested() override { return ++asked_ >= stop_at_; }
  void progress(double p) override { reported.push_back(p); }
  std::vector<double> reported;

 private:
  int stop_at_;
  int asked_ = 0;
};

// Holds what one run reads and writes. wordlist_ and result_ outlive a single run() inside a test,
// so a test that wants the corpus counted again must clear wordlist_ first.
class GenKeywordsTest : public testing::Test {
 protected:
  // The ALL threshold keeps every scored word, so the tests see scores before any cut unless they
  // set a threshold themselves.
  void SetUp() override {
    settings_ = default_settings();
    settings_.set("font_encoding", "utf8");
    settings_.set("keywords_threshold", "ALL");
  }
  std::string write(const std::string& name, const std::string& text) {
    return dir_.write(name, text);
  }
  bool run(RunControl& control, const KeywordRunHooks& hooks = {}) {
    return gen_keywordlist(settings_, lemmas_, wordlist_, result_, messages_, control, hooks);
  }
  bool run() {
    NullRunControl control;
    return run(control);
  }

  test_support::TempDir dir_;
  Settings settings_;
  LemmaList lemmas_;
  WordlistResult wordlist_;
  KeywordsResult result_;
  RecordingMessages messages_;
};

// Each refusal must give exactly one message and come before any work: the earlier keywords
// survive and no word list is built. Listing the corpus file twice does not make it differ from a
// reference that names it once.
TEST_F(GenKeywordsTest, RefusesWithoutFiles) {
  struct Case {
    std::vector<std::string> files, refs;
    std::string token_def;
    std::string message;
  };
  const std::string f = write("c.txt", "tea");
  const std::string g = write("r.txt", "tea");
  const std::vector<Case> cases = {
      {{}, {f}, "\\p{L}", "No files are available for processing.\n"},
      {{f}, {}, "\\p{L}", "No reference corpus files are available.\nSpecify a reference corpus in the Keyword Preferences Menu."},
      {{f}, {f}, "\\p{L}",
       "The reference corpus files are the corpus files themselves.\nSpecify another reference corpus in the Keyword "
       "Preferences Menu."},
      {{f, f}, {f}, "\\p{L}",
       "The reference corpus files are the corpus files themselves.\nSpecify another reference corpus in the Keyword "
       "Preferences Menu."},
      {{f}, {g}, "", "No token (word) definition has been created!\n"},
  };
  for (const auto& c : cases) {
    // An old result is planted so that a refusal that cleared it would be noticed.
    result_.keywords = set_of({{"old", "1.000"}});
    settings_.files = c.files;
    settings_.ref_files = c.refs;
    settings_.set("token_def", c.token_def);
    messages_.entries.clear();
    EXPECT_FALSE(run());
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(result_.keywords, set_of({{"old", "1.000"}}));
    EXPECT_TRUE(wordlist_.empty());
  }
}

// The corpus has tea 2 and cup 1; the reference has cup 3 and jam 1. Tea is positive, as the
// reference lacks it, and cup is not, at 1/3 against 3/4.
TEST_F(GenKeywordsTest, JumpsToBuildAnEmptyWordList) {
  settings_.files = {write("c.txt", "tea tea cup")};
  settings_.ref_files = {write("r.txt", "cup cup cup jam")};
  std::vector<std::string> calls;
  KeywordRunHooks hooks;
  hooks.before_wordlist = [&] { calls.push_back("before"); };
  hooks.after_wordlist = [&] { calls.push_back("after"); };
  RecordingControl wl_control, ref_control;
  // The word list run reports to a control of its own, so each control ends with its single 100
  // and the two bars do not mix.
  hooks.wordlist_control = &wl_control;
  ASSERT_TRUE(run(ref_control, hooks));
  EXPECT_EQ(messages_.texts(), std::vector<std::string>{"Zindrel needs to jump to the Word List Tool\nto generate a word list\n"});
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(wl_control.reported, std::vector<double>{100});
  EXPECT_EQ(ref_control.reported, std::vector<double>{100});
  EXPECT_EQ(wordlist_.wordlist, (FrequencyMap{{"tea", 2}, {"cup", 1}}));
  EXPECT_EQ(result_.keywords.count("tea"), 1u);
  EXPECT_FALSE(result_.keywords.count("jam"));
  // The count before the cut takes in cup, which was scored but is no positive keyword; the count
  // after it has tea alone.
  EXPECT_EQ(keyword_types_before_label(result_), "Keyword Types Before Cut: 2");
  EXPECT_EQ(keyword_types_after_label(result_), "Keyword Types After Cut: 1");

  // A second run reuses the word list as it stands, edits included.
  messages_.entries.clear();
  calls.clear();
  // The corpus total must follow the edited list. With tea gone, cup is 1 of 1 against 3 of 4 and
  // becomes positive; with the old total of 3 it would have stayed negative.
  delete_words(wordlist_, {"tea"});
  ASSERT_TRUE(run(ref_control, hooks));
  EXPECT_TRUE(messages_.entries.empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(result_.keywords.count("cup"), 1u);  // 1 of 1 against 3 of 4
  EXPECT_FALSE(result_.keywords.count("tea"));
  EXPECT_EQ(keyword_types_before_label(result_), "Keyword Types Before Cut: 1");
}

// Corpus words are lowercased in both passes, and only the reference option changes. Without it,
// "the" never meets "The" and is positive; with it, the reference has 3 of 4 against 1 of 2 in the
// corpus, so the word turns negative.
TEST_F(GenKeywordsTest, ReferenceCaseOptionIsItsOwn) {
  settings_.files = {write("c.txt", "the cat")};
  settings_.ref_files = {write("r.txt", "The The The dog")};
  settings_.set("show_words_convert_case", "1");
  settings_.set("show_neg_keywords_type", "1");
  for (const auto& [lower, the_is_negative] : std::vector<std::pair<std::string, bool>>{{"0", false}, {"1", true}}) {
    // Makes each pass build its word list afresh instead of reusing the one from the pass before.
    wordlist_.clear();
    settings_.set("show_keywords_convert_case", lower);
    ASSERT_TRUE(run());
    EXPECT_EQ(result_.neg_keywords.count("the"), the_is_negative ? 1u : 0u) << lower;
    EXPECT_EQ(result_.keywords.count("the"), the_is_negative ? 0u : 1u) << lower;
  }
}

TEST_F(GenKeywordsTest, ChiSquaredAndThresholdFromSettings) {
  // c = 1000, d = 10000 as in the worked table.
  std::string corpus, reference;
  for (int i = 0; i < 10; ++i) corpus += "w ";
  for (int i = 0; i < 990; ++i) corpus += "x ";
  for (int i = 0; i < 20; ++i) reference += "w ";
  for (int i = 0; i < 9980; ++i) reference += "y ";
  settings_.files = {write("c.txt", corpus)};
  settings_.ref_files = {write("r.txt", reference)};
  settings_.set("keyword_method", "CHI");
  ASSERT_TRUE(run());
  EXPECT_EQ(result_.keywords.at("w"), "21.333");
  // Only the scoring changes, so this run works from the word list that the first one built.
  settings_.set("keyword_method", "LL");
  ASSERT_TRUE(run());
  EXPECT_EQ(result_.keywords.at("w"), "13.579");
  // Both w and x are positive, x being absent from the reference, so a cut to one is visible as a
  // size of 1 instead of 2.
  settings_.set("keywords_threshold", "1");
  ASSERT_TRUE(run());
  EXPECT_EQ(result_.keywords.size(), 1u);
}

TEST_F(GenKeywordsTest, EqualsScoringTheWordListAndCuttingEachSet) {
  // Random texts over a shared vocabulary, so that words fall on both sides and some occur
  // on one side only; the run must give what ll_calc or chi_calc and apply_threshold give
  // on the same two word lists.
  const std::vector<std::string> vocab = {"tea", "Tea", "cup", "jam", "bun", "pie", "\xC3\xA9t\xC3\xA9",
                                          "scone", "marmalade", "kettle", "pot", "saucer", "spoon", "crumpet"};
  std::mt19937 rng(9);
  // When the second draw is not a multiple of skew the index becomes 0, which is "tea". A larger
  // skew therefore means more tea: about two words in three at 3, and about six in seven at 7. The
  // different shares put words on both the positive and the negative side.
  auto text = [&](std::size_t words, std::size_t skew) {
    std::string t;
    for (std::size_t i = 0; i < words; ++i) t += vocab[(rng() % vocab.size()) * (rng() % skew == 0) % vocab.size()] + " ";
    return t;
  };
  settings_.files = {write("c1.txt", text(4000, 3)), write("c2.txt", text(900, 5))};
  settings_.ref_files = {write("r1.txt", text(7000, 2)), write("r2.txt", text(50, 7))};
  ASSERT_TRUE(run());  // builds the word list
  // Counted here by splitting at white space, independently of the tokenizer. That matches a real
  // count only because the vocabulary is all letters and each word is followed by a space.
  FrequencyMap reference;
  for (const auto& f : settings_.ref_files) {
    std::ifstream in(f);
    std::string w;
    while (in >> w) ++reference[w];
  }
  // Covers 16 combinations, all from the one word list built above.
  for (const std::string method : {"LL", "CHI"}) {
    for (const std::string threshold : {"ALL", "AVE", "3", "100"}) {
      for (const bool negative : {false, true}) {
        settings_.set("keyword_method", method);
        settings_.set("keywords_threshold", threshold);
        settings_.set("show_neg_keywords_type", negative ? "1" : "0");
        ASSERT_TRUE(run());
        KeynessMaps expected = method == "LL" ? ll_calc(wordlist_.wordlist, reference, negative)
                                              : chi_calc(wordlist_.wordlist, reference, negative);
        // The sets are cut separately: a threshold of 3 keeps up to three positive and up to three
        // negative keywords, and AVE uses a mean for each set.
        apply_threshold(expected.positive, threshold, false);
        apply_threshold(expected.negative, threshold, false);
        EXPECT_EQ(result_.keywords, expected.positive) << method << " " << threshold << " " << negative;
        EXPECT_EQ(result_.neg_keywords, expected.negative) << method << " " << threshold << " " << negative;
        EXPECT_FALSE(result_.keywords.empty());
      }
    }
  }
}

// Neither reference file yields a word: one has no letters and the other does not exist. The
// unreadable file is reported without ending the count, and the refusal comes only once the total
// is known to be zero. The word list message is first because that list is made before the
// reference is counted.
TEST_F(GenKeywordsTest, EmptyReferenceIsRefused) {
  settings_.files = {write("c.txt", "tea")};
  settings_.ref_files = {write("r.txt", "123 ... !!"), dir_.path("gone.txt")};
  EXPECT_FALSE(run());
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{"Zindrel needs to jump to the Word List Tool\nto generate a word list\n",
                                                          "Cannot open file " + dir_.path("gone.txt") + "\n",
                                                          std::string(kEmptyReferenceMessage)}));
  EXPECT_TRUE(result_.empty());
  EXPECT_FALSE(result_.generated);
}

// The rows made straight from the counts are those of the keyword list sorted, with the same
// messages, for each order, Invert, case, the negative keywords, the thresholds, both
// measures that go that way and the ones that do not, lemma merging and a range filter; and
// the refusals refuse alike.
TEST_F(GenKeywordsTest, RowsFromTheCountsAreTheSortedList) {
  std::mt19937 rng(11);
  const std::vector<std::string> vocabulary = {"tea", "Tea", "cup", "jam", "bread", "toast", "caf\xc3\xa9",
                                               "marmalade", "butter", "a", "an", "the", "understanding"};
  auto text = [&](std::size_t words) {
    std::string t;
    // The inner draw sets the upper limit of the outer one, so words early in the vocabulary come
    // up far more often and the frequencies are well spread.
    for (std::size_t i = 0; i < words; ++i) t += vocabulary[rng() % (1 + rng() % vocabulary.size())] + " ";
    return t;
  };
  // The missing file is deliberate: both ways must go on without it and report it alike.
  settings_.files = {write("c1.txt", text(300)), write("c2.txt", text(200)), dir_.path("gone.txt")};
  settings_.ref_files = {write("r.txt", text(900))};
  lemmas_.headword_of = {{"Tea", "tea"}, {"tea", "tea"}, {"an", "a"}, {"a", "a"}};
  struct Case {
    std::vector<std::pair<std::string, std::string>> sets;
  };
  const std::vector<Case> cases = {
      {{}},
      {{{"keywords_threshold", "AVE"}}},
      {{{"keywords_threshold", "3"}, {"show_neg_keywords_type", "1"}}},
      {{{"show_neg_keywords_type", "1"}, {"keyword_ord_type", "Sort by Freq"}, {"keyword_display_invert", "1"}}},
      {{{"keyword_ord_type", "Sort by Keyword"}, {"show_keywords_case", "1"}}},
      {{{"keyword_ord_type", "Sort by Keyword End"}, {"keyword_display_invert", "1"}}},
      {{{"keyword_method", "CHI"}, {"show_neg_keywords_type", "1"}}},
      {{{"keyword_method", "LogRatio"}, {"show_neg_keywords_type", "1"}}},
      {{{"wordlist_use_lemma_list", "1"}}},
      {{{"wordlist_range_type", "Stoplist"}, {"show_words_convert_case", "1"}}},
  };
  settings_.range_words = {"the", "a"};
  for (const Case& c : cases) {
    // Each case starts from a copy, so the settings of one do not carry into the next.
    Settings settings = settings_;
    for (const auto& [key, value] : c.sets) settings.set(key, value);
    NullRunControl control;
    RecordingMessages long_way, straight;
    // An empty word list in each case makes the long way build it and announce the jump, which the
    // message comparison below relies on.
    WordlistResult wordlist;
    KeywordsResult result;
    ASSERT_TRUE(gen_keywordlist(settings, lemmas_, wordlist, result, long_way, control));
    const std::vector<KeywordRow> want = keywords_sort(result, wordlist.wordlist, settings);
    std::vector<KeywordRow> rows;
    ASSERT_TRUE(gen_keyword_rows(settings, lemmas_, rows, straight, control));
    ASSERT_EQ(rows.size(), want.size());
    // Comparing two empty lists would prove nothing, so each case must yield rows.
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].rank, want[i].rank);
      EXPECT_EQ(rows[i].freq, want[i].freq);
      EXPECT_EQ(rows[i].keyness, want[i].keyness);
      EXPECT_EQ(rows[i].keyword, want[i].keyword);
      EXPECT_EQ(rows[i].negative, want[i].negative);
    }
    EXPECT_EQ(straight.texts(), long_way.texts());
  }
  // In turn: no corpus files, no reference files, and a reference without a single word.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> refused = {
      {{}, {settings_.ref_files}},
      {settings_.files, {}},
      {settings_.files, {write("empty.txt", "123 ...")}},
  };
  for (const auto& [files, refs] : refused) {
    Settings settings = settings_;
    settings.files = files;
    settings.ref_files = refs;
    NullRunControl control;
    RecordingMessages long_way, straight;
    WordlistResult wordlist;
    KeywordsResult result;
    EXPECT_FALSE(gen_keywordlist(settings, lemmas_, wordlist, result, long_way, control));
    std::vector<KeywordRow> rows;
    EXPECT_FALSE(gen_keyword_rows(settings, lemmas_, rows, straight, control));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(straight.texts(), long_way.texts());
  }
}

// Stopping is not a failure: the run returns true and scores against what was counted so far.
TEST_F(GenKeywordsTest, StopKeepsThePartialReferenceCount) {
  settings_.files = {write("c.txt", "tea jam")};
  settings_.ref_files = {write("r1.txt", "jam"), write("r2.txt", "tea tea tea tea tea tea")};
  // Filling the word list by hand skips its run, so the control's questions come from the
  // reference count alone.
  wordlist_.wordlist = {{"tea", 1}, {"jam", 1}};
  RecordingControl stop_after_one(2);  // the question before the second file
  ASSERT_TRUE(run(stop_after_one));
  EXPECT_EQ(stop_after_one.reported, std::vector<double>{50});
  // Only r1 was counted, so tea is relatively more frequent in the corpus.
  EXPECT_EQ(result_.keywords.count("tea"), 1u);
  // The full reference would reverse this: tea at 6 of 7 would be negative against 1 of 2, and jam
  // at 1 of 7 positive.
  EXPECT_FALSE(result_.keywords.count("jam"));
}

}  // namespace
}  // namespace zindrel
