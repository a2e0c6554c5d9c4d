/*
 * Checks the counting of a corpus into a word list, and the sorting, listing and editing of that
 * list. The fixture writes small texts to a temporary directory, points the settings at them and
 * runs gen_wordlist; the results are compared with hand-written counts, with a slow reference
 * counter, or with rows that wordlist_rows builds from the same files. Stop and progress are
 * driven through small RunControl classes that count questions or record percentages. The later
 * plain tests need no files: they fill a WordlistResult by hand and pass it to words_sort, the
 * listing, the labels and the delete and keep functions.
 */
#include "tools/wordlist/wordlist.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "corpus/corpus.h"
#include "corpus/text.h"
#include "output/save.h"
#include "common/parallel_files.h"
#include "tools/wordlist/lemma.h"

namespace zindrel {
namespace {

using Forms = std::map<std::string, std::map<std::string, std::uint64_t>>;

// Says stop from its n-th question on, wherever the run is.
class StopAtQuestion : public RunControl {
 public:
  // With n = 2 the first question is answered no and the second yes. The tests rely on the run
  // asking once before it opens a file, so 2 means the stop arrives after work on the first file
  // has begun.
  explicit StopAtQuestion(int n) : n_(n) {}
  bool stop_requested() override { return ++asked_ >= n_; }
  void progress(double) override {}

 private:
  int n_;
  // Never set back, so an object serves one run; a second run with it would be stopped at its
  // first question once n_ has been reached.
  int asked_ = 0;
};

// Passes stop questions on and keeps the progress reported.
class RecordingProgress : public RunControl {
 public:
  // Holds a reference, so the wrapped control has to outlive this object. The tests declare the
  // inner control first for that reason.
  explicit RecordingProgress(RunControl& inner) : inner_(inner) {}
  bool stop_requested() override { return inner_.stop_requested(); }
  void progress(double percent) override { reported.push_back(percent); }
  std::vector<double> reported;

 private:
  RunControl& inner_;
};

// One settings, lemma list, result and message recorder per test. They carry over between several
// runs inside the same test, so a test that loops over cases also checks that a new run replaces
// the counts of the last one.
class WordlistTest : public testing::Test {
 protected:
  // The texts in these tests are spelled as UTF-8 bytes, so the encoding is set here and the
  // expected words do not hang on the default.
  void SetUp() override {
    settings_ = default_settings();
    settings_.set("font_encoding", "utf8");
  }
  std::string write(const std::string& name, const std::string& text) {
    return dir_.write(name, text);
  }
  // Replaces the file list with one file per text, named c0.txt, c1.txt and so on in order. A
  // later call in the same test uses the same names again, so an earlier corpus must not be needed
  // after it.
  void corpus(const std::vector<std::string>& texts) {
    settings_.files.clear();
    for (std::size_t i = 0; i < texts.size(); ++i)
      settings_.files.push_back(write("c" + std::to_string(i) + ".txt", texts[i]));
  }
  // Hands over the fixture's own members, with a control that is not meant to stop the run. Tests
  // of stop and progress call gen_wordlist directly to put in their own control.
  bool run() { return gen_wordlist(settings_, lemmas_, result_, messages_, control_); }

  test_support::TempDir dir_;
  Settings settings_;
  LemmaList lemmas_;
  WordlistResult result_;
  RecordingMessages messages_;
  NullRunControl control_;
};

// Each row sets the options, runs the count and states the whole outcome: words, kept tokens,
// forms under each headword, and no message. Words dropped by the range filter leave the token
// total too, as in "the cat the dog" with "the" stopped, which gives 2 tokens and not 4.
TEST_F(WordlistTest, CountsThroughCaseRangeAndLemmas) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    bool lower = false;
    std::string range_type = "All";
    std::set<std::string> range;
    std::vector<std::pair<std::string, std::string>> lemma;  // form -> headword
    bool use_lemmas = false;
    FrequencyMap words;
    std::uint64_t tokens = 0;
    // Headword to form to count. Left empty for the rows where nothing is merged, which makes the
    // test also demand that no forms are recorded there.
    Forms forms;
  };
  const std::vector<std::pair<std::string, std::string>> go = {
      {"go", "go"}, {"goes", "go"}, {"went", "go"}};
  // The rows fix the order of the steps: lower-casing, range filter, lemma merge. "Went went"
  // lower-cased becomes "went" twice, which the entry "Went" no longer matches, so it stays
  // unmerged. "go goes went" with "goes" stopped leaves two tokens, and these then merge into go =
  // 2 without "goes" among the forms.
  const std::vector<Case> cases = {
      {"case kept", {"The the THE"}, false, "All", {}, {}, false, {{"The", 1}, {"the", 1}, {"THE", 1}}, 3},
      {"lower-cased", {"The the THE"}, true, "All", {}, {}, false, {{"the", 3}}, 3},
      {"separators at both ends", {"  ...cat, dog!  "}, false, "All", {}, {}, false, {{"cat", 1}, {"dog", 1}}, 2},
      {"stop list drops the word and its tokens",
       {"the cat the dog"}, false, "Stoplist", {"the"}, {}, false, {{"cat", 1}, {"dog", 1}}, 2},
      {"stop list is case-sensitive",
       {"The the"}, false, "Stoplist", {"the"}, {}, false, {{"The", 1}}, 1},
      {"specific words only", {"the cat the dog"}, false, "Specific", {"cat", "the"}, {}, false,
       {{"the", 2}, {"cat", 1}}, 3},
      {"specific with an empty list", {"the cat"}, false, "Specific", {}, {}, false, {}, 0},
      {"unknown range type keeps nothing", {"the cat"}, false, "Everything", {}, {}, false, {}, 0},
      {"lemmas merge forms", {"go goes went went"}, false, "All", {}, go, true, {{"go", 4}}, 4,
       {{"go", {{"go", 1}, {"goes", 1}, {"went", 2}}}}},
      {"lemmas unused when switched off", {"go went"}, false, "All", {}, go, false, {{"go", 1}, {"went", 1}}, 2},
      {"lemma entries match after lower-casing only", {"Went went"}, true, "All", {},
       {{"go", "go"}, {"Went", "go"}}, true, {{"went", 2}}, 2},
      {"range filter runs before merging", {"go goes went"}, false, "Stoplist", {"goes"}, go, true, {{"go", 2}}, 2,
       {{"go", {{"go", 1}, {"went", 1}}}}},
      {"headword absent from the text", {"went"}, false, "All", {}, go, true, {{"go", 1}}, 1,
       {{"go", {{"went", 1}}}}},
      {"files add up", {"a b", "b c c", ""}, false, "All", {}, {}, false, {{"a", 1}, {"b", 2}, {"c", 2}}, 5},
      {"non-ASCII words", {"\xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89 \xC3\xA9t\xC3\xA9"}, true, "All", {}, {}, false,
       {{"\xC3\xA9t\xC3\xA9", 3}}, 3},
  };
  for (const auto& c : cases) {
    corpus(c.texts);
    settings_.set("show_words_convert_case", c.lower ? "1" : "0");
    settings_.set("wordlist_range_type", c.range_type);
    settings_.range_words = c.range;
    settings_.set("wordlist_use_lemma_list", c.use_lemmas ? "1" : "0");
    // Emptied for each row, since entries of the previous row would otherwise still merge words
    // here.
    lemmas_ = {};
    for (const auto& [form, head] : c.lemma) lemmas_.headword_of[form] = head;
    // A row without entries stands for a program in which no lemma list was loaded.
    lemmas_.loaded = !c.lemma.empty();
    ASSERT_TRUE(run()) << c.name;
    EXPECT_EQ(result_.wordlist, c.words) << c.name;
    EXPECT_EQ(result_.total_tokens, c.tokens) << c.name;
    EXPECT_EQ(result_.wordlist_lemmas, c.forms) << c.name;
    // Types are counted after merging: three forms under one headword make one type.
    EXPECT_EQ(result_.total_types(), c.words.size()) << c.name;
    EXPECT_TRUE(messages_.entries.empty()) << c.name;
  }
}

// A refused run returns false, shows one message and leaves the old list alone. The result is
// given a recognisable old entry first, so that an early clearing of the list would show.
TEST_F(WordlistTest, RefusalsLeaveThePreviousList) {
  result_.wordlist = {{"old", 7}};
  result_.generated = true;

  settings_.files.clear();
  EXPECT_FALSE(run());
  // With a file present again the first refusal can no longer apply, so the second message has to
  // come from the token definition.
  corpus({"some words"});
  settings_.set("token_def", "");
  EXPECT_FALSE(run());

  EXPECT_EQ(result_.wordlist, (FrequencyMap{{"old", 7}}));
  ASSERT_EQ(messages_.entries.size(), 2u);
  EXPECT_EQ(messages_.entries[0].text, "No files are available for processing.\n");
  EXPECT_EQ(messages_.entries[0].icon, MessageIcon::warning);
  EXPECT_EQ(messages_.entries[1].text, "No token (word) definition has been created!\n");
}

TEST_F(WordlistTest, UnreadableFileCountsAsEmpty) {
  corpus({"one two"});
  // Placed in front of the readable file, so the test fails if the run gives up at the first file
  // it cannot open. The run still returns true and the message names the path.
  settings_.files.insert(settings_.files.begin(), dir_.path("vanished.txt"));
  ASSERT_TRUE(run());
  EXPECT_EQ(result_.wordlist, (FrequencyMap{{"one", 1}, {"two", 1}}));
  ASSERT_EQ(messages_.entries.size(), 1u);
  EXPECT_EQ(messages_.entries[0].text, "Cannot open file " + dir_.path("vanished.txt") + "\n");
}

TEST_F(WordlistTest, StopKeepsTheFilesDone) {
  corpus({"alpha beta", "gamma", "delta"});
  StopAtQuestion stop(2);  // pressed while the first file is read: seen before the second
  RecordingProgress progress(stop);
  ASSERT_TRUE(gen_wordlist(settings_, lemmas_, result_, messages_, progress));
  EXPECT_EQ(result_.wordlist, (FrequencyMap{{"alpha", 1}, {"beta", 1}}));
  EXPECT_EQ(result_.total_tokens, 2u);
  // One file of three was finished, so there is one report, and none for the files skipped by the
  // stop. The value is compared exactly as a double.
  EXPECT_EQ(progress.reported, std::vector<double>{100.0 / 3});
}

// The insertion makes five files, so each is worth 20 percent. The empty file and the one that
// cannot be opened count as steps like the rest, which lets the bar reach 100.
TEST_F(WordlistTest, ProgressIsReportedPerFile) {
  corpus({"a", "", "b c", "d"});
  settings_.files.insert(settings_.files.begin() + 1, dir_.path("gone.txt"));
  RecordingProgress progress(control_);
  ASSERT_TRUE(gen_wordlist(settings_, lemmas_, result_, messages_, progress));
  EXPECT_EQ(progress.reported, (std::vector<double>{20, 40, 60, 80, 100}));
}

// The file holds 300000 tokens in 600000 bytes. The total must lie strictly between 0 and 300000,
// which shows that the stop was seen part of the way through and that the part already counted was
// kept.
TEST_F(WordlistTest, StopIsSeenInsideALongFile) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += "w ";
  corpus({big});
  StopAtQuestion stop(2);  // the first question comes before the file
  ASSERT_TRUE(gen_wordlist(settings_, lemmas_, result_, messages_, stop));
  EXPECT_GT(result_.total_tokens, 0u);
  EXPECT_LT(result_.total_tokens, 300000u);
  // A stop must not leave the token total and the per-word counts out of step: tokens counted
  // before it have to be in both.
  EXPECT_EQ(result_.frequency_sum(), result_.total_tokens);
}

TEST_F(WordlistTest, ManyTypesSurviveTableGrowthAndFreedTexts) {
  // Enough types to grow the table several times, spread over files whose texts are freed
  // before the list is read.
  constexpr int kTypes = 150000;
  // Word number i goes to file i % 3, so each of the three files gets 50000 different words.
  std::vector<std::string> texts(3);
  for (int i = 0; i < kTypes; ++i) texts[i % 3] += "w" + std::string(1, char('a' + i % 26)) + std::to_string(i) + " ";
  // Digits would cut the words, so each becomes a letter, 0 to 'a' up to 9 to 'j'. Number 27 is
  // first "wb27" and then "wbch". The mapping is one to one, so different numbers still give
  // different words.
  for (auto& t : texts) {
    for (char& ch : t)
      if (ch >= '0' && ch <= '9') ch = char('a' + (ch - '0'));
  }
  // The first text once more as a fourth file: its 50000 words are now seen twice, which adds
  // tokens but no types, 200000 tokens for 150000 types.
  texts.push_back(texts[0]);
  corpus(texts);
  ASSERT_TRUE(run());
  EXPECT_EQ(result_.wordlist.size(), std::size_t{kTypes});
  EXPECT_EQ(result_.total_tokens, std::uint64_t{kTypes + kTypes / 3});
  // Counts the words with frequency exactly 2. This catches a word that was entered twice or lost
  // its count when the table grew, which the sum of tokens alone would not show.
  std::uint64_t twice = 0;
  for (const auto& [w, f] : result_.wordlist) twice += f == 2;
  EXPECT_EQ(twice, std::uint64_t{kTypes / 3});
}

// Text from pieces that exercise the scanner: ASCII and multi-byte letters, digits and
// punctuation as separators, words longer than a slot holds and longer than a vector block.
std::string mixed_text(std::size_t pieces, unsigned seed) {
  // The pieces are joined with nothing between them, so neighbours can run together into new
  // words: "a" and "Bc" give "aBc". The literal with "e" apart is split because a hex escape takes
  // in all hex digits that follow, and 'e' is one.
  static const std::vector<std::string> parts = {
      "a", "Bc", "the", "\xC3\xA9t\xC3\xA9", "stra\xC3\x9F" "e", "x1y", " ", ", ", "\n", "\xE6\x97\xA5\xE6\x9C\xAC",
      "longwordlongwordlongword", "-", "caf\xC3\xA9s", "  ", "eightch", "ninechars", "sixteen_chars_ab"};
  // The numbers of this engine are fixed by the standard, and % is used on them directly, so the
  // same seed gives the same text on each platform.
  std::mt19937 rng(seed);
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += parts[rng() % parts.size()];
  return text;
}

// The expected counts come from a direct loop over zdl_tokenizer, so the faster counting of the
// run is held to the tokenizer's own idea of a word. The class here is \p{L} while the run takes
// its class from the settings; the two have to agree on these texts.
TEST_F(WordlistTest, CountsMatchTheTokenizerOnLargeAndSmallTexts) {
  const TokenClass cls = TokenClass::compile("\\p{L}").value();
  for (const std::size_t pieces : {std::size_t{2000}, std::size_t{600000}}) {
    const std::string text = mixed_text(pieces, static_cast<unsigned>(pieces));
    FrequencyMap expected;
    std::uint64_t tokens = 0;
    for (auto t : zdl_tokenizer(text, cls)) {
      ++expected[std::string(t)];
      ++tokens;
    }
    // The short second file makes the run add up counts from files of very different size; its two
    // tokens are put into the expectation by hand below.
    corpus({text, "the a"});
    ASSERT_TRUE(run());
    ++expected["the"];
    ++expected["a"];
    EXPECT_EQ(result_.wordlist, expected) << pieces;
    EXPECT_EQ(result_.total_tokens, tokens + 2) << pieces;
  }
}

// The word list as the plain rules give it: each file decoded, optionally lower-cased whole,
// cut by the tokenizer, filtered, counted in an ordered map, then merged by lemma.
struct ReferenceList {
  FrequencyMap words;
  Forms forms;
  std::uint64_t tokens = 0;
};
// Kept slow and simple on purpose of comparison: it shares the file reading, lower-casing and
// tokenizer with the program but none of the counting. The token definition must be valid, since
// value() throws without one.
ReferenceList reference_wordlist(const Settings& settings, const LemmaList& lemmas) {
  const TokenClass cls = token_class_for(settings).value();
  const std::string& range = settings.get("wordlist_range_type");
  std::map<std::string, std::uint64_t> counts;
  ReferenceList out;
  RecordingMessages messages;
  for (const auto& path : settings.files) {
    std::string text = fileread(path, settings, messages).value_or("");
    // The text is lower-cased whole and before it is cut, because the lower case of a letter can
    // depend on its neighbours: a capital sigma at the end of a word becomes the final form.
    if (settings.flag("show_words_convert_case")) text = lower_case(text);
    for (auto token : zdl_tokenizer(text, cls)) {
      const bool member = settings.range_words.count(std::string(token)) > 0;
      // The filter sees the token after lower-casing and compares it exactly. A range type other
      // than these three keeps nothing, and a token that is not kept is missing from the total as
      // well.
      if (range == "All" || (range == "Specific" && member) || (range == "Stoplist" && !member)) {
        ++counts[std::string(token)];
        ++out.tokens;
      }
    }
  }
  // Merging waits until all files are counted, so each different form comes by once and its count
  // under the headword can simply be assigned. The headword's own total needs +=, since several
  // forms share it and a word without an entry may be spelled like it.
  for (const auto& [word, freq] : counts) {
    auto it = lemmas.headword_of.find(word);
    // The loaded flag is not looked at here, so a caller that switches lemmas on has to pass a
    // list marked as loaded.
    if (settings.flag("wordlist_use_lemma_list") && it != lemmas.headword_of.end()) {
      out.forms[it->second][word] = freq;
      out.words[it->second] += freq;
    } else {
      out.words[word] += freq;
    }
  }
  return out;
}

TEST_F(WordlistTest, EqualsThePlainRulesOnRandomText) {
  // Mixed-case ASCII and non-ASCII words (one whose lower case is longer, one with a final
  // sigma), digits and punctuation between them, over files of very different sizes.
  const std::vector<std::string> vocab = {
      "the", "The", "THE", "cat", "Cat", "a", "A", "running", "Run", "ran", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89",
      "Stra\xC3\x9F" "e", "\xC4\xB0stanbul", "\xCE\xA3\xCE\x99\xCE\xA3", "\xE6\x97\xA5\xE6\x9C\xAC",
      "wordsthatarelongerthanaslot", "Wordsthatarelongerthanaslot", "x", "eightchr", "ninechars"};
  const std::vector<std::string> gaps = {" ", ", ", "\n", " 42 ", "-", "\xE2\x80\x94", ". ", "_"};
  std::mt19937 rng(2024);
  std::vector<std::string> texts;
  for (std::size_t words : {0, 1, 50, 3000, 90000}) {
    std::string t;
    // The order in which the two rng() calls are made is not fixed by the language, so compilers
    // may build different texts. This does no harm, as the expectation is computed from the very
    // files the run reads.
    for (std::size_t i = 0; i < words; ++i) t += vocab[rng() % vocab.size()] + gaps[rng() % gaps.size()];
    texts.push_back(t);
  }
  corpus(texts);
  LemmaList lemmas;
  // "Run" can match while case is kept, but not once the text is lower-cased. "summer" does not
  // occur in the vocabulary, so this headword gets its count from its form alone.
  lemmas.headword_of = {{"run", "run"}, {"running", "run"}, {"ran", "run"}, {"Run", "run"}, {"cat", "cat"},
                        {"\xC3\xA9t\xC3\xA9", "summer"}};
  lemmas.loaded = true;
  struct Case {
    bool lower;
    std::string range;
    std::set<std::string> words;
    bool use_lemmas;
  };
  // The fourth row lists the lower-cased sigma word with its final sigma, so it is kept if
  // lower-casing has produced exactly that spelling.
  const std::vector<Case> cases = {
      {false, "All", {}, false},
      {true, "All", {}, false},
      {false, "Stoplist", {"the", "A", "\xC3\xA9t\xC3\xA9"}, true},
      {true, "Specific", {"the", "running", "ran", "\xC3\xA9t\xC3\xA9", "\xCF\x83\xCE\xB9\xCF\x82"}, true},
      {true, "All", {}, true},
  };
  for (const auto& c : cases) {
    settings_.set("show_words_convert_case", c.lower ? "1" : "0");
    settings_.set("wordlist_range_type", c.range);
    settings_.range_words = c.words;
    settings_.set("wordlist_use_lemma_list", c.use_lemmas ? "1" : "0");
    lemmas_ = lemmas;
    ASSERT_TRUE(run());
    const ReferenceList expected = reference_wordlist(settings_, lemmas_);
    EXPECT_EQ(result_.wordlist, expected.words) << c.range << c.lower << c.use_lemmas;
    EXPECT_EQ(result_.wordlist_lemmas, expected.forms) << c.range << c.lower << c.use_lemmas;
    EXPECT_EQ(result_.total_tokens, expected.tokens) << c.range << c.lower << c.use_lemmas;
    // Guards against a comparison of two empty lists, which would pass while proving nothing.
    EXPECT_GT(result_.total_tokens, 0u);
  }
}

// The file is about 6 MB, three bytes for each of 2000000 words. The total must fall short of
// that, and the word of the second file must be absent, so the stop has ended both the file in
// hand and the rest of the corpus.
TEST_F(WordlistTest, StopIsSeenWhileALargeFileIsCounted) {
  std::string big;
  for (int i = 0; i < 2000000; ++i) big += "w" + std::to_string(i % 7) + " ";
  corpus({big, "more"});
  StopAtQuestion stop(2);
  ASSERT_TRUE(gen_wordlist(settings_, lemmas_, result_, messages_, stop));
  EXPECT_LT(result_.total_tokens, 2000000u);
  EXPECT_FALSE(result_.wordlist.count("more"));
}

// Builds a finished list without a corpus. The token total is not filled in, so a test that needs
// it has to set it.
WordlistResult list_of(FrequencyMap words, Forms forms = {}) {
  WordlistResult r;
  r.wordlist = std::move(words);
  r.wordlist_lemmas = std::move(forms);
  r.generated = true;
  return r;
}

std::vector<std::string> words_of(const std::vector<WordRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.word);
  return out;
}

// The rows made straight from the counts are those of the word list's map sorted, with the
// same messages and refusals, in every order and through case, range and lemmas, on one
// thread and on several; an unreadable file gives its message either way.
TEST_F(WordlistTest, RowsStraightFromTheCountsAreThoseOfTheSortedList) {
  // Each word is one of 13 stems, a third of the time bare and otherwise with a suffix that writes
  // a number below 4000 in base 26, lowest digit first: 30 gives "eb". This yields many types that
  // share a stem and differ late, beside a few very frequent ones.
  std::string text;
  std::mt19937 rng(9);
  const char* const words[] = {"the", "The", "sea", "went", "goes", "go", "\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9",
                               "understanding", "Understanding", "a", "walked", "played"};
  for (int i = 0; i < 30000; ++i) {
    text += words[rng() % 13];
    for (unsigned v = rng() % 3 == 0 ? 0 : rng() % 4000; v > 0; v /= 26) text += static_cast<char>('a' + v % 26);
    text += i % 11 == 0 ? "\n" : " ";
  }
  corpus({text, "the sea went\nThe Sea", "", text.substr(0, 5000)});
  // A file that is not there, in each run of this test: both ways of making the list must report
  // it once and go on.
  settings_.files.push_back(dir_.path("missing.txt"));
  const std::string lemma_file = write("lemmas.txt", "go -> goes went\nthe -> The\n");
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> set;
    bool load_lemmas = false;
  };
  const std::vector<Case> cases = {
      {"by frequency", {}},
      {"inverted, case treated", {{"show_words_invert", "1"}, {"show_words_case", "1"}}},
      {"lower-cased", {{"show_words_convert_case", "1"}}},
      {"stop list", {{"wordlist_range_type", "Stoplist"}}},
      {"specific words", {{"wordlist_range_type", "Specific"}}},
      {"lemmas used, none loaded", {{"wordlist_use_lemma_list", "1"}}},
      {"lemmas", {{"wordlist_use_lemma_list", "1"}, {"wordlist_lemma_list_file", ""}}, true},
  };
  settings_.range_words = {"the", "sea"};
  for (const Case& c : cases) {
    // A fresh copy for each case, so options set by one do not reach the next.
    Settings settings = settings_;
    for (const auto& [key, value] : c.set) settings.set(key, value);
    LemmaList lemmas;
    if (c.load_lemmas) {
      // The path lies in the temporary directory and is known only at run time, so it is set here
      // and not in the table. The list parsed below has the same content as that file.
      settings.set("wordlist_lemma_list_file", lemma_file);
      parse_lemma_text("go -> goes went\nthe -> The\n", token_class_for(settings).value(), lemmas);
      lemmas.loaded = true;
    }
    for (const char* order : {"Sort by Frequency", "Sort by Word", "Sort by Word End"}) {
      for (unsigned jobs : {1u, 4u}) {
        // In force until the end of the loop body, so both the map and the rows are made with the
        // same number of threads.
        ScopedDefaultJobs scoped(jobs);
        const std::string what = std::string(c.what) + ", " + order + ", jobs " + std::to_string(jobs);
        WordlistResult result;
        RecordingMessages map_messages, row_messages;
        NullRunControl control;
        ASSERT_TRUE(gen_wordlist(settings, lemmas, result, map_messages, control)) << what;
        const std::vector<WordRow> want = words_sort(result, settings, order);
        std::vector<WordRow> rows;
        ASSERT_TRUE(wordlist_rows(settings, lemmas, order, rows, row_messages, control)) << what;
        ASSERT_EQ(rows.size(), want.size()) << what;
        ASSERT_GT(rows.size(), 1u) << what;
        // The sizes were asserted equal first, so want[i] exists. All four fields are compared,
        // which holds ties to the same order and rank as well.
        for (std::size_t i = 0; i < rows.size(); ++i) {
          ASSERT_EQ(rows[i].rank, want[i].rank) << what << " " << i;
          ASSERT_EQ(rows[i].freq, want[i].freq) << what << " " << i;
          ASSERT_EQ(rows[i].word, want[i].word) << what << " " << i;
          ASSERT_EQ(rows[i].lemma_forms, want[i].lemma_forms) << what << " " << i;
        }
        EXPECT_EQ(row_messages.texts(), map_messages.texts()) << what;
        EXPECT_EQ(row_messages.texts().size(), 1u) << what;
      }
    }
  }
  // The refusals of gen_wordlist, with its messages.
  std::vector<WordRow> rows{WordRow{1, 2, "old", " "}};
  // The refusals go to the fixture's recorder, which the cases above did not use, so it holds
  // exactly these two messages at the end.
  Settings none = settings_;
  none.files.clear();
  EXPECT_FALSE(wordlist_rows(none, lemmas_, "Sort by Frequency", rows, messages_, control_));
  Settings no_tokens = settings_;
  no_tokens.set("token_def", "");
  EXPECT_FALSE(wordlist_rows(no_tokens, lemmas_, "Sort by Frequency", rows, messages_, control_));
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{"No files are available for processing.\n",
                                                         "No token (word) definition has been created!\n"}));
}

// A list large enough for the threads' arrays to lie in huge-page room: on threads, and
// again right after (its arrays then in the room the first run gave back, holding that
// run's bytes), the rows are one thread's, in every order; with words of every length,
// capitals and letters beyond ASCII, many of the same frequency.
TEST_F(WordlistTest, LargeListOnThreadsTwiceOverHasOneThreadsRows) {
  std::mt19937 rng(29);
  const std::vector<std::string> letters = {"a", "b", "e", "K", "o", "s", "t", "Z", "\xC3\xA9", "\xC3\x9F", "\xE6\x97\xA5"};
  // Random words of 1 to 14 letters, where a letter takes one to three bytes. Short ones may come
  // up twice, so there can be fewer than 30000 different words.
  std::vector<std::string> words(30000);
  for (std::string& w : words) {
    const std::size_t n = 1 + rng() % 14;
    for (std::size_t k = 0; k < n; ++k) w += letters[rng() % letters.size()];
  }
  std::vector<std::string> texts(5);
  for (std::size_t i = 0; i < 160000; ++i) {
    // Low numbers oftener: a few words very frequent, most seen once or twice.
    const std::size_t r = rng() % words.size();
    // Multiplication comes before the division. In one case of three the index is r / 30000, which
    // is 0, so the first word takes about a third of all tokens. Otherwise it is r * r / 30000:
    // 15000 gives 7500, so half of these draws land in the first quarter of the words.
    texts[i % texts.size()] += words[r * (rng() % 3 == 0 ? 1 : r) / words.size()] + (i % 11 == 0 ? "\n" : " ");
  }
  corpus(texts);
  for (const char* order : {"Sort by Frequency", "Sort by Word", "Sort by Word End"}) {
    for (const char* invert : {"0", "1"}) {
      Settings settings = settings_;
      settings.set("show_words_invert", invert);
      // "Sort by " is eight characters long, so index 8 is the first letter of the order's name.
      // Case is treated for Word and Word End and ignored for Frequency.
      settings.set("show_words_case", order[8] == 'W' ? "1" : "0");
      const std::string what = std::string(order) + ", invert " + invert;
      std::vector<WordRow> want;
      {
        // The inner block ends the single-thread setting before the threaded rounds begin.
        ScopedDefaultJobs one(1);
        ASSERT_TRUE(wordlist_rows(settings, lemmas_, order, want, messages_, control_)) << what;
      }
      ASSERT_GT(want.size(), 9000u) << what;
      for (int round = 0; round < 2; ++round) {
        ScopedDefaultJobs threads(8);
        std::vector<WordRow> rows;
        ASSERT_TRUE(wordlist_rows(settings, lemmas_, order, rows, messages_, control_)) << what;
        ASSERT_EQ(rows.size(), want.size()) << what;
        // Differences are added up and checked once, so a wrong order gives one failure with its
        // extent and not thousands of lines.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
          differ += rows[i].rank != want[i].rank || rows[i].freq != want[i].freq || rows[i].word != want[i].word ||
                    rows[i].lemma_forms != want[i].lemma_forms;
        EXPECT_EQ(differ, 0u) << what << ", round " << round;
      }
    }
  }
  EXPECT_TRUE(messages_.texts().empty());
}

// Word end compares from the last letter backwards: "walked" and "played" agree on "ed" and are
// settled by k before y, and "seen" follows because n comes after d. Invert turns the chosen order
// round, but words of equal frequency stay ascending. With case treated, capitals sort before
// small letters.
TEST(WordsSort, OrdersByFrequencyWordAndWordEnd) {
  struct Case {
    const char* name;
    FrequencyMap words;
    WordOrder order;
    bool invert;
    bool case_sensitive;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"freq, ties by word", {{"the", 2}, {"of", 2}, {"a", 5}}, WordOrder::freq, false, false, {"a", "of", "the"}},
      {"freq inverted keeps ties ascending", {{"the", 2}, {"of", 2}, {"a", 5}}, WordOrder::freq, true, false,
       {"of", "the", "a"}},
      {"word end", {{"seen", 1}, {"played", 1}, {"walked", 1}}, WordOrder::word_end, false, false,
       {"walked", "played", "seen"}},
      {"word end inverted", {{"seen", 1}, {"played", 1}, {"walked", 1}}, WordOrder::word_end, true, false,
       {"seen", "played", "walked"}},
      {"word, case ignored", {{"Zebra", 1}, {"apple", 1}}, WordOrder::word, false, false, {"apple", "Zebra"}},
      {"word, case treated", {{"Zebra", 1}, {"apple", 1}}, WordOrder::word, false, true, {"Zebra", "apple"}},
      {"word inverted", {{"b", 1}, {"c", 1}, {"a", 1}}, WordOrder::word, true, false, {"c", "b", "a"}},
      {"freq ties, case treated", {{"b", 1}, {"B", 1}, {"a", 1}}, WordOrder::freq, false, true, {"B", "a", "b"}},
  };
  for (const auto& c : cases) {
    auto rows = words_sort(list_of(c.words), c.order, c.invert, c.case_sensitive);
    EXPECT_EQ(words_of(rows), c.expected) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Ranks are plain positions, without sharing: "of" and "the" both have frequency 2 but get
      // ranks 2 and 3.
      EXPECT_EQ(rows[i].rank, i + 1) << c.name;
      EXPECT_EQ(rows[i].freq, c.words.at(rows[i].word)) << c.name;
    }
  }
}

// The direction comes from the settings and the order from the menu text. Inverted, the
// frequencies run 1 then 3, so x leads, while by word y leads.
TEST(WordsSort, ReadsTheTabSettings) {
  Settings s = default_settings();
  s.set("show_words_invert", "1");
  auto rows = words_sort(list_of({{"x", 1}, {"y", 3}}), s, "Sort by Freq");
  EXPECT_EQ(words_of(rows), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(words_of(words_sort(list_of({{"x", 1}, {"y", 3}}), s, "Sort by Word")),
            (std::vector<std::string>{"y", "x"}));
  EXPECT_TRUE(words_sort(WordlistResult{}, s, "Sort by Freq").empty());
}

// A word without forms has a single space in the lemma column. With forms, each form and each
// count is followed by a tab, so such a line ends in one.
TEST(WordlistListing, SavedRowsMatchThePanes) {
  Settings s = default_settings();
  auto result = list_of({{"the", 412}, {"go", 18}}, {{"go", {{"went", 3}, {"go", 10}, {"goes", 5}}}});
  auto rows = words_sort(result, WordOrder::freq, false, false);
  EXPECT_EQ(save_text_panes(wordlist_listing(rows, s)),
            (std::vector<std::string>{"1\t412\tthe\t ", "2\t18\tgo\tgo\t10\tgoes\t5\twent\t3\t"}));

  s.set("show_words_freq", "0");
  EXPECT_EQ(save_text_panes(wordlist_listing(rows, s)),
            (std::vector<std::string>{"1\tthe\t ", "2\tgo\tgo\t10\tgoes\t5\twent\t3\t"}));
  // The frequency column is still off from the step before, so with these two off as well the word
  // is all that remains.
  s.set("show_words_rank", "0");
  s.set("show_words_lemmas", "0");
  EXPECT_EQ(save_text_panes(wordlist_listing(rows, s)), (std::vector<std::string>{"the", "go"}));
}

TEST(WordlistHeadings, LemmaOnlyWhenUsedAndLoaded) {
  Settings s = default_settings();
  LemmaList loaded;
  loaded.loaded = true;
  EXPECT_EQ(word_pane_heading(s, loaded), "Word");
  s.set("wordlist_use_lemma_list", "1");
  EXPECT_EQ(word_pane_heading(s, LemmaList{}), "Word");
  EXPECT_EQ(word_pane_heading(s, loaded), "Lemma");

  auto r = list_of({{"a", 2}, {"b", 1}});
  // Set by hand to 2 + 1, as the helper fills in the maps alone; the tokens label reads this
  // total, the types label the number of entries.
  r.total_tokens = 3;
  EXPECT_EQ(word_types_label(r), "Total No. of Word Types: 2");
  EXPECT_EQ(word_tokens_label(r), "Total No. of Word Tokens: 3");
}

TEST(WordlistEditing, DeleteAndKeepChangeTheData) {
  auto base = list_of({{"a", 5}, {"b", 4}, {"go", 3}, {"d", 2}}, {{"go", {{"went", 3}}}});

  auto deleted = base;
  auto rows = words_sort(deleted, WordOrder::freq, false, false);
  // The data and the drawn rows are edited by separate functions, so both calls need the same
  // words or the panes would show something other than the list.
  delete_words(deleted, {"b", "go"});
  delete_word_rows(rows, {"b", "go"});
  EXPECT_EQ(deleted.wordlist, (FrequencyMap{{"a", 5}, {"d", 2}}));
  // The forms go with their headword; those of "go" would otherwise stay behind without a word.
  // The frequencies left are 5 and 2.
  EXPECT_TRUE(deleted.wordlist_lemmas.empty());
  EXPECT_EQ(deleted.frequency_sum(), 7u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].rank, 4u);  // old rank until the next sort
  EXPECT_EQ(words_sort(deleted, WordOrder::freq, false, false)[1].rank, 2u);

  auto kept = base;
  rows = words_sort(kept, WordOrder::freq, false, false);
  keep_words(kept, {"go", "a"});
  keep_word_rows(rows, {"go", "a"});
  EXPECT_EQ(kept.wordlist, (FrequencyMap{{"a", 5}, {"go", 3}}));
  EXPECT_EQ(kept.wordlist_lemmas.size(), 1u);
  // The words were given as "go", "a", but the rows that stay keep their places relative to each
  // other.
  EXPECT_EQ(words_of(rows), (std::vector<std::string>{"a", "go"}));  // display order, not key order
}

}  // namespace
}  // namespace zindrel
