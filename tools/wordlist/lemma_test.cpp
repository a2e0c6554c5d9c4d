/*
 * Checks the lemma parser on strings in memory, then the loader and the range words through files
 * that the fixture writes to a temporary directory. The file tests put a path into the settings or
 * pass it on, then compare the resulting list or set and, where it matters, the texts in
 * messages_. Failure cases start from seeded data, so a call that emptied it before failing would
 * be caught.
 */
#include "tools/wordlist/lemma.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zindrel {
namespace {

using Map = std::unordered_map<std::string, std::string>;

// Only letters belong to a token here, so an apostrophe, digit or full stop ends a form: "isn't"
// gives isn and t.
TokenClass letters() { return TokenClass::compile("\\p{L}").value(); }

TEST(ParseLemmaText, HeadwordsFormsAndWindowLines) {
  struct Case {
    const char* name;
    std::string text;
    Map map;
    std::string window;
  };
  // Each headword also maps to itself. In the second case "is" first points to "be", then the next
  // line makes it its own headword, while the window text still shows both lines as parsed. In the
  // skipped-lines case only "ok" starts with a letter; the others start with a space, # or 1, or
  // are empty.
  const std::vector<Case> cases = {
      {"forms split at any separator", "go -> goes, going went",
       {{"go", "go"}, {"goes", "go"}, {"going", "go"}, {"went", "go"}}, "go->[goes] [going] [went] \n"},
      {"later lines override", "be -> am is are was were been\nis -> isn't",
       {{"be", "be"}, {"am", "be"}, {"is", "is"}, {"are", "be"}, {"was", "be"}, {"were", "be"}, {"been", "be"},
        {"isn", "is"}, {"t", "is"}},
       "be->[am] [is] [are] [was] [were] [been] \nis->[isn] [t] \n"},
      {"headword without an arrow", "run", {{"run", "run"}}, "run->\n"},
      {"comment lines skipped", " go -> went\n#x -> y\n1a -> b\n\nok", {{"ok", "ok"}}, "ok->\n"},
      {"no spaces around the arrow", "a->b", {{"a", "a"}, {"b", "a"}}, "a->[b] \n"},
      {"separators inside the headword stay", "a.b --> c", {{"a.b", "a.b"}, {"c", "a.b"}}, "a.b->[c] \n"},
      {"only the first arrow splits", "x -> y -> z", {{"x", "x"}, {"y", "x"}, {"z", "x"}}, "x->[y] [z] \n"},
      {"carriage return ends a form", "go -> went\r\n", {{"go", "go"}, {"went", "go"}}, "go->[went] \n"},
      {"carriage return stays on a bare headword", "run\r\n", {{"run\r", "run\r"}}, "run\r->\n"},
      {"no case folding", "Go -> Went", {{"Go", "Go"}, {"Went", "Go"}}, "Go->[Went] \n"},
  };
  for (const auto& c : cases) {
    // Parsing adds to the map it is given, so each case needs an empty one.
    LemmaList lemmas;
    EXPECT_EQ(parse_lemma_text(c.text, letters(), lemmas), c.window) << c.name;
    EXPECT_EQ(lemmas.headword_of, c.map) << c.name;
  }
}

TEST(ParseLemmaText, TitleCountsDistinctStrings) {
  LemmaList lemmas;
  // The second line only points goes and went elsewhere, so three strings remain: go, goes and
  // went.
  parse_lemma_text("go -> goes go went\ngoes -> went", letters(), lemmas);
  EXPECT_EQ(lemma_window_title(lemmas), "Lemma List Entries: 3");
}

class LemmaFileTest : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = default_settings();
    // The encoding is fixed because the refusal of latin1.txt below depends on it.
    settings_.set("font_encoding", "utf8");
  }
  std::string write(const std::string& name, const std::string& text) {
    return dir_.write(name, text);
  }
  test_support::TempDir dir_;
  Settings settings_;
  RecordingMessages messages_;
};

TEST_F(LemmaFileTest, LoadReplacesTheList) {
  LemmaList lemmas;
  // An entry the file lacks, which shows that loading replaces the list where parsing alone would
  // add to it.
  lemmas.headword_of = {{"old", "old"}};
  settings_.set("wordlist_lemma_list_file", write("lemmas.txt", "go -> goes went\n"));
  auto window = load_lemma_list(settings_, lemmas, messages_);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Lemma List Entries: 3");
  EXPECT_EQ(window->text, "go->[goes] [went] \n");
  EXPECT_EQ(lemmas.headword_of, (Map{{"go", "go"}, {"goes", "go"}, {"went", "go"}}));
  EXPECT_TRUE(lemmas.loaded);
  EXPECT_TRUE(messages_.entries.empty());

  clear_lemma_list(lemmas);
  EXPECT_TRUE(lemmas.headword_of.empty());
  EXPECT_FALSE(lemmas.loaded);
}

TEST_F(LemmaFileTest, LoadFailuresKeepThePreviousList) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> messages;
  };
  // A missing file gives two messages, an empty one only the second of them. The binary text needs
  // its length of 13 (10 characters, a NUL and two bytes), since a plain literal would end at the
  // NUL. In latin1.txt the byte E9 opens a multi-byte UTF-8 sequence that the space or s after it
  // cannot continue.
  const std::vector<Case> cases = {
      {"no file named", "", {"No lemma file has been specified."}},
      {"empty file", write("empty.txt", ""), {"The lemma file cannot be processed."}},
      {"missing file", dir_.path("gone.txt"), {"Cannot open file " + dir_.path("gone.txt") + "\n", "The lemma file cannot be processed."}},
      {"binary file", write("bin.dat", std::string("go -> went\0\x01\x02", 13)),
       {"The lemma file cannot be processed.\nIt does not hold plain text in the chosen text encoding."}},
      {"not in the corpus encoding", write("latin1.txt", "caf\xe9 -> caf\xe9s\n"),
       {"The lemma file cannot be processed.\nIt does not hold plain text in the chosen text encoding."}},
  };
  for (const auto& c : cases) {
    LemmaList lemmas;
    lemmas.headword_of = {{"old", "old"}};
    lemmas.loaded = true;
    // The recorder lasts for the whole test and would carry over the previous case's texts.
    messages_.entries.clear();
    settings_.set("wordlist_lemma_list_file", c.path);
    EXPECT_FALSE(load_lemma_list(settings_, lemmas, messages_)) << c.name;
    EXPECT_EQ(messages_.texts(), c.messages) << c.name;
    EXPECT_EQ(lemmas.headword_of, (Map{{"old", "old"}})) << c.name;
    EXPECT_TRUE(lemmas.loaded) << c.name;
  }
}

TEST_F(LemmaFileTest, AddRangeWordValidates) {
  struct Step {
    std::string word;
    bool added;
    std::string message;
  };
  // The steps share one range set, so their order counts: the second "Cat" is refused because the
  // first went in, while "cat" is a different entry.
  const std::vector<Step> steps = {
      {"Cat", true, ""},
      {"cat", true, ""},
      {"Cat", false, "The entry already exists!\n"},
      {"don't", false, "The entry is not a valid word!\n"},
      {"", false, "The entry is not a valid word!\n"},
      {"two words", false, "The entry is not a valid word!\n"},
  };
  for (const auto& s : steps) {
    messages_.entries.clear();
    EXPECT_EQ(add_range_word(s.word, settings_, messages_), s.added) << s.word;
    EXPECT_EQ(messages_.texts(), s.message.empty() ? std::vector<std::string>{} : std::vector{s.message}) << s.word;
  }
  EXPECT_EQ(settings_.range_words, (std::set<std::string>{"Cat", "cat"}));
}

TEST_F(LemmaFileTest, RangeFileFollowsTheLowerCaseOption) {
  const std::string p = write("range.txt", "The cat, the dog.");
  for (const auto& [lower, words] : std::vector<std::pair<std::string, std::set<std::string>>>{
           {"1", {"the", "cat", "dog", "kept"}}, {"0", {"The", "cat", "the", "dog", "kept"}}}) {
    // Reset for each round, because the file's words are added to what is there. With "1", The and
    // the become one entry and the set ends with four words; with "0" it ends with five.
    settings_.range_words = {"kept"};
    settings_.set("show_words_convert_case", lower);
    EXPECT_TRUE(add_range_file(p, settings_, messages_));
    EXPECT_EQ(settings_.range_words, words) << lower;
    EXPECT_EQ(settings_.get("wordlist_range_file"), p);
  }

  settings_.range_words = {"kept"};
  EXPECT_FALSE(add_range_file(dir_.path("gone.txt"), settings_, messages_));
  EXPECT_EQ(settings_.get("wordlist_range_file"), dir_.path("gone.txt"));  // the name is still recorded
  EXPECT_EQ(settings_.range_words, (std::set<std::string>{"kept"}));

  clear_range(settings_);
  EXPECT_TRUE(settings_.range_words.empty());
  EXPECT_EQ(settings_.get("wordlist_range_file"), "");
}

}  // namespace
}  // namespace zindrel
