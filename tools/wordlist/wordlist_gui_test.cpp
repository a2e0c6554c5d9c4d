/*
 * Drives the Word List tab through its widgets and compares what comes back with counts worked out
 * by hand from tiny texts. A test adds files, presses Start, and then reads the pane texts, labels
 * and Tcl variables, or the stored results in the harness state that the panes are drawn from. A
 * change of order goes through the Sort button, and later searches through Search Only; both work
 * on the list already counted. The fixture holds the harness, and any Tcl error left at the end
 * fails the test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "common/parallel_files.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/wordlist/wordlist_tab.h"

namespace zindrel {
namespace {

using Lines = std::vector<std::string>;

// Empty text gives no lines, so a cleared pane compares equal to an empty list. Other text keeps
// its empty lines: "a\n\nb" gives a, an empty string and b, and a final newline adds one empty
// line at the end.
Lines split_lines(const std::string& all) {
  Lines lines;
  if (all.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = all.find('\n', start);
    // On the last line nl is npos, so the length is a huge number that substr cuts down to the end
    // of the text. start is at most all.size(), even after a final newline, so substr does not
    // throw.
    lines.push_back(all.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// GoogleTest builds a new fixture object for each test, so files, settings and results kept in the
// harness do not pass from one test to the next. Static members of the tabs do.
class WordListTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The harness has to be running before a setting is changed. The encoding is set here so that
    // it is in force before a test has its files read.
    h.start();
    h.state.settings.set("font_encoding", "utf8");
  }
  // The text after << is evaluated when the check fails, and then there is at least one error, so
  // front() is not called on an empty list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  // The path goes straight into the settings, so the window has to be told to draw its file list
  // again. The path is returned for tests that need it.
  std::string add_file(const std::string& name, const std::string& text) {
    std::string path = h.dir + "/" + name;
    write_file(path, text);
    h.state.settings.files.push_back(path);
    h.window.show_files_list();
    return path;
  }
  // The entry is filled on every call, so the default empty term also wipes out a term left by an
  // earlier search. The term matters because Start searches the new list as well as counting.
  void start(const std::string& term = "") {
    h.window.raise_page("Word");
    h.set_entry(h.page("Word").entry, term);
    h.invoke(h.page("Word").start);
  }
  // All three choices are set on each call, so a case does not inherit Invert or case treatment
  // from the one before it. They take effect when the Sort button is pressed at the end.
  void sort(const std::string& order, bool invert, bool case_sensitive = false) {
    h.tk().call({tab().sort_menu() + ".m", "invoke", order});
    h.window.set_setting("show_words_invert", invert ? "1" : "0");
    h.window.set_setting("show_words_case", case_sensitive ? "1" : "0");
    h.invoke(h.page("Word").sort);
  }
  WordListTab& tab() { return *dynamic_cast<WordListTab*>(h.window.tool_page("Word")); }
  PaneGroup& panes() { return *h.window.pane_group("Word"); }
  // The rows as the panes draw them (the rows in view).
  Lines drawn(std::size_t column) { return split_lines(h.text_content(panes().texts()[column])); }
  // The texts under a style in a pane, in text order.
  Lines tagged(std::size_t column, const std::string& tag) {
    // Tk gives tag ranges as one flat list: start, end, start, end. The loop therefore steps by
    // two. Rows are separated by newlines that do not carry the tag, so words on neighbouring rows
    // stay separate ranges.
    Lines out;
    const std::string& t = panes().texts()[column];
    std::vector<std::string> ranges = h.tk().call_list({t, "tag", "ranges", tag});
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) out.push_back(h.tk().call({t, "get", ranges[i], ranges[i + 1]}));
    return out;
  }
  // Every row of one column of the model.
  Lines column(std::size_t c) {
    Lines out;
    for (std::size_t r = 0; r < tab().table().row_count(); ++r) out.push_back(tab().table().cell_text(r, c));
    return out;
  }
  // Kept as text because the value has three kinds: a number of matches, "0" for none, and an
  // empty string when the term does not compile.
  std::string hits() { return h.tk().get_var("::zdl_word_search_hits"); }
  std::string hit_number() { return h.tk().call({tab().hit_box(), "get"}); }
  // Completes the name to buttondown or buttonup, the two elements a Tk spinbox can invoke. Down
  // moves forward here, from hit 1 to hit 2. The update lets pending events run before a test
  // reads the highlights.
  void arrow(const char* which) {
    h.tk().call({tab().hit_box(), "invoke", std::string("button") + which});
    h.update();
  }

  // Tool Preferences on the Word List panel.
  std::string open_panel() {
    // The button opens the dialog, and the calls after it reach the dialog that is then open. The
    // returned widget path is a prefix for the names of the panel's rows, and tests go on using it
    // after the dialog has been closed and opened again.
    h.invoke(kToolPreferencesButton);
    open_tool_preferences_dialog()->choose(3);
    return open_tool_preferences_dialog()->panel(3);
  }

  GuiHarness h;
};

// The first file has 12 tokens (a 5, of 2, the 2 and three single words) and the second has 2,
// which makes the 14 tokens and 8 types expected below. The comma and the full stop are not
// counted.
TEST_F(WordListTabTest, EveryOrderAndInvertDrawsTheRowsInEveryPane) {
  add_file("a.txt", "a a a of the a of\nthe a Zebra apple walked");
  add_file("b.txt", "played, seen.");
  start();
  EXPECT_EQ(h.label_text(tab().types_label()), "Total No. of Word Types: 8");
  EXPECT_EQ(h.label_text(tab().tokens_label()), "Total No. of Word Tokens: 14");
  // Ten blocks is a full bar. The run fills the bar on the Keyword page along with its own.
  EXPECT_EQ(h.window.progress_bar("Word")->filled_blocks(), 10);
  EXPECT_EQ(h.window.progress_bar("Keyword")->filled_blocks(), 10);
  EXPECT_EQ(h.label_text(panes().headings()[2]), "Word");

  // The expected frequency column is looked up here for each word, so a case below has to give
  // nothing but the order of the words.
  const std::map<std::string, std::uint64_t> freq = {{"a", 5}, {"of", 2},     {"the", 2},    {"Zebra", 1},
                                                     {"apple", 1}, {"walked", 1}, {"played", 1}, {"seen", 1}};
  struct Case {
    const char* order;
    bool invert, case_sensitive;
    Lines words;
  };
  const std::vector<Case> cases = {
      {"Sort by Freq", false, false, {"a", "of", "the", "apple", "played", "seen", "walked", "Zebra"}},
      // Equal frequencies stay ascending by word under Invert.
      {"Sort by Freq", true, false, {"apple", "played", "seen", "walked", "Zebra", "of", "the", "a"}},
      {"Sort by Word", false, false, {"a", "apple", "of", "played", "seen", "the", "walked", "Zebra"}},
      {"Sort by Word", true, false, {"Zebra", "walked", "the", "seen", "played", "of", "apple", "a"}},
      // Capitals come before small letters when case is treated.
      {"Sort by Word", false, true, {"Zebra", "a", "apple", "of", "played", "seen", "the", "walked"}},
      // a, arbez, deklaw, deyalp, eht, elppa, fo, nees
      {"Sort by Word End", false, false, {"a", "Zebra", "walked", "played", "the", "apple", "of", "seen"}},
      {"Sort by Word End", true, false, {"seen", "of", "apple", "the", "played", "walked", "Zebra", "a"}},
  };
  // The files are counted once, before the loop. Each case lays out the same list again, so a
  // wrong row points at sorting or drawing and not at counting.
  for (const Case& c : cases) {
    sort(c.order, c.invert, c.case_sensitive);
    SCOPED_TRACE(std::string(c.order) + (c.invert ? " inverted" : "") + (c.case_sensitive ? " with case" : ""));
    // Ranks are row numbers in the order drawn: they run from 1 to 8 under Invert too, and of and
    // the, both with frequency 2, get different ranks. The forms column holds a single space
    // because no lemma list is loaded.
    Lines ranks, freqs, forms;
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      ranks.push_back(std::to_string(i + 1));
      freqs.push_back(std::to_string(freq.at(c.words[i])));
      forms.push_back(" ");
    }
    EXPECT_EQ(drawn(0), ranks);
    EXPECT_EQ(drawn(1), freqs);
    EXPECT_EQ(drawn(2), c.words);
    EXPECT_EQ(drawn(3), forms);
    // Every word is a link, over exactly its characters.
    EXPECT_EQ(tagged(2, "link"), c.words);
  }
  EXPECT_FALSE(h.window.busy());
}

TEST_F(WordListTabTest, ChangingTheOrderAloneDoesNothingUntilSort) {
  add_file("a.txt", "b b a");
  start();
  EXPECT_EQ(drawn(2), (Lines{"b", "a"}));
  // Two choices are now waiting, the order and Invert, and the list must stay as it is until Sort
  // is pressed.
  h.tk().call({tab().sort_menu() + ".m", "invoke", "Sort by Word"});
  h.invoke(tab().invert_box());
  EXPECT_EQ(drawn(2), (Lines{"b", "a"}));
  h.invoke(h.page("Word").sort);
  EXPECT_EQ(drawn(2), (Lines{"b", "a"}));  // by word, inverted
  // By word and inverted, the list b, a looks the same as by frequency. Taking Invert off tells
  // them apart: by word it becomes a, b, while by frequency b would stay first with 2.
  h.invoke(tab().invert_box());
  h.invoke(h.page("Word").sort);
  EXPECT_EQ(drawn(2), (Lines{"a", "b"}));
}

TEST_F(WordListTabTest, NoFilesLeavesTheListAndResetClearsIt) {
  add_file("a.txt", "cat dog");
  start();
  // The files are removed after a first run so that there is a list to keep. The second Start must
  // give one message and leave both rows alone.
  h.state.settings.files.clear();
  h.window.show_files_list();
  start();
  EXPECT_EQ(h.dialogs.messages(), Lines{"No files are available for processing.\n"});
  EXPECT_EQ(drawn(2), (Lines{"cat", "dog"}));
  h.invoke(h.page("Word").reset);
  EXPECT_TRUE(drawn(2).empty());
  // Reset empties the stored result as well as the panes, so no old counts are left behind for a
  // later redraw.
  EXPECT_TRUE(h.state.results.wordlist.empty());
  EXPECT_FALSE(h.tk().exists(tab().types_label()));
  EXPECT_FALSE(h.tk().exists(tab().tokens_label()));
  EXPECT_TRUE(h.tk().exists(tab().hits_box()));  // the Hits boxes stay until the next run
  EXPECT_EQ(h.window.progress_bar("Word")->filled_blocks(), 0);
}

// The filler words run from waa to wff, 36 words that occur once. By frequency the (3), this (2)
// and that (1) take the first three rows, because that comes before waa among the words with
// frequency 1.
TEST_F(WordListTabTest, SearchOnlyStepsThroughTheMatches) {
  std::string text;
  // 40 words, three of them th-words, one far down the list.
  for (int i = 0; i < 36; ++i) text += "w" + std::string(1, static_cast<char>('a' + i / 6)) + std::string(1, static_cast<char>('a' + i % 6)) + " ";
  text += "the the the this this that";
  add_file("a.txt", text);
  start("th*");
  // Start searches too: the matches are counted and the first is shown.
  EXPECT_EQ(hits(), "3");
  EXPECT_EQ(hit_number(), "1");
  EXPECT_EQ(tagged(2, "highlight"), (Lines{"the", "this", "that"}));
  EXPECT_EQ(tagged(2, "show_hit"), Lines{"the"});
  arrow("down");
  EXPECT_EQ(hit_number(), "2");
  EXPECT_EQ(tagged(2, "show_hit"), Lines{"this"});
  // From hit 2 of 3 the first press goes to 3 and the second stays there, so the arrows do not
  // wrap round. The three presses of up below do the same at the other end: 2, 1, 1.
  arrow("down");
  arrow("down");
  EXPECT_EQ(hit_number(), "3");
  EXPECT_EQ(tagged(2, "show_hit"), Lines{"that"});
  arrow("up");
  arrow("up");
  arrow("up");
  EXPECT_EQ(hit_number(), "1");
  EXPECT_EQ(tagged(2, "show_hit"), Lines{"the"});

  // A match below the rows in view is scrolled into view.
  sort("Sort by Word", true);
  EXPECT_TRUE(tagged(2, "highlight").empty());  // the panes were built anew
  h.invoke(tab().search_only_button());
  // Inverted by word, the 36 filler words fill rows 0 to 35, followed by this, the and that. The
  // first match is therefore row 36. The model still starts with wff, but the rows drawn no longer
  // do, which shows that the pane was scrolled.
  EXPECT_EQ(tab().table().cell_text(0, 2), "wff");
  EXPECT_EQ(tagged(2, "show_hit"), Lines{"this"});
  EXPECT_NE(drawn(2).front(), "wff");
  arrow("down");
  arrow("down");
  EXPECT_EQ(tagged(2, "show_hit"), Lines{"that"});

  // No match: count 0, the arrows do nothing.
  h.set_entry(h.page("Word").entry, "zzz");
  h.invoke(tab().search_only_button());
  EXPECT_EQ(hits(), "0");
  arrow("down");
  // With no match the number is 0 rather than 1, and an arrow leaves it there.
  EXPECT_EQ(hit_number(), "0");
  EXPECT_TRUE(tagged(2, "highlight").empty());

  // An empty term: count 0, the earlier highlights stay.
  h.set_entry(h.page("Word").entry, "that");
  h.invoke(tab().search_only_button());
  EXPECT_EQ(tagged(2, "highlight"), Lines{"that"});
  h.set_entry(h.page("Word").entry, "");
  h.invoke(tab().search_only_button());
  EXPECT_EQ(hits(), "0");
  EXPECT_EQ(tagged(2, "highlight"), Lines{"that"});

  // A term that does not compile: its message, the count box empty, the arrows inert.
  h.window.set_setting("regex_flag", "1");
  // An unclosed group cannot be compiled as a regular expression. The dialogs are cleared next, so
  // that the single request counted below is the one this search makes.
  h.set_entry(h.page("Word").entry, "(");
  h.dialogs.clear();
  h.invoke(tab().search_only_button());
  EXPECT_EQ(h.dialogs.requests.size(), 1u);
  EXPECT_EQ(hits(), "");
  arrow("down");
  EXPECT_EQ(hit_number(), "0");
  EXPECT_EQ(h.label_text(tab().hits_box()), "");
}

TEST_F(WordListTabTest, SearchOnlyUsesTheTermListWhenItIsInUse) {
  add_file("a.txt", "cat dog cow");
  h.state.settings.file_search = {"cat", "cow"};
  h.window.set_setting("use_file_search", "1");
  // The entry is empty, which on its own would give a count of 0, so the two matches can come from
  // nowhere but the term list.
  start("");
  EXPECT_EQ(hits(), "2");
  EXPECT_EQ(tagged(2, "highlight"), (Lines{"cat", "cow"}));
}

TEST_F(WordListTabTest, ClickingAWordRunsItsConcordanceWithWordsOnAndRegexOff) {
  // A static member, so the value stays in force for tests that run later in the same process.
  ConcordanceTab::flash_ms = 1;
  add_file("a.txt", "the cat sat on the mat with the cat");
  start();
  // The flags start out opposite to what the click must set: words goes from 0 to 1 and regex from
  // 1 to 0. Case is set to 1 to show that the click leaves it alone.
  h.window.set_setting("words_flag", "0");
  h.window.set_setting("regex_flag", "1");
  h.window.set_setting("case_flag", "1");
  h.window.checkbutton_disable();
  // Row 2 is "cat" (2), after "the" (3).
  ASSERT_EQ(drawn(2)[1], "cat");
  h.click_text_line(panes().texts()[2], 2);
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(h.state.settings.get("search_term"), "cat");
  EXPECT_EQ(h.tk().call({h.page("Conc").entry, "get"}), "cat");
  EXPECT_EQ(h.state.settings.get("words_flag"), "1");
  EXPECT_EQ(h.state.settings.get("regex_flag"), "0");
  EXPECT_EQ(h.state.settings.get("case_flag"), "1");
  EXPECT_EQ(h.option(h.page("Word").words, "-state"), "normal");
  EXPECT_EQ(h.state.results.concordance.tot_hits, 2);
}

TEST_F(WordListTabTest, WordsWithTclSyntaxAreListedClickedAndSearchedAsText) {
  ConcordanceTab::flash_ms = 1;
  // Letters, punctuation and symbols are word characters here.
  h.state.settings.set("token_def", "\\p{L}\\p{P}\\p{S}");
  // Spaces still separate tokens, so this makes eight words of frequency 1, listed by word. They
  // hold brackets, dollar signs, a brace and a backslash, which mean something to Tcl if a word
  // reaches it as script and not as data.
  add_file("a.txt", "[exec touch x] $x { \\ x[exec]x a$x");
  start();
  EXPECT_EQ(drawn(2), (Lines{"$x", "[exec", "\\", "a$x", "touch", "x[exec]x", "x]", "{"}));
  h.set_entry(h.page("Word").entry, "$x");
  // Without whole-word matching $x is also found inside a$x. The highlight covers the matched
  // characters alone, so both tagged texts read $x.
  h.window.set_setting("words_flag", "0");
  h.invoke(tab().search_only_button());
  EXPECT_EQ(hits(), "2");
  EXPECT_EQ(tagged(2, "highlight"), (Lines{"$x", "$x"}));
  h.click_text_line(panes().texts()[2], 6);
  EXPECT_EQ(h.state.settings.get("search_term"), "x[exec]x");
  EXPECT_EQ(h.state.results.concordance.tot_hits, 1);
  // Running the bracketed text as a command would create a file named x. Both the test directory
  // and the working directory are checked, since a relative name depends on where the command
  // runs.
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/x"));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(WordListTabTest, StopInTheMiddleKeepsTheCountsSoFar) {
  add_file("a.txt", "one two two");
  // The path is listed but the file is never written, so reading it brings up the message that the
  // handler below waits for.
  h.state.settings.files.push_back(h.dir + "/gone.txt");
  add_file("c.txt", "three three three");
  add_file("d.txt", "four");
  // Stop is pressed while the message about the missing second file is up: the window
  // handles events during the count. On one core the count ends before the next file.
  std::vector<std::string> raised;
  // The handler runs while the message is up, in the middle of the count, so the busy state can be
  // checked from inside: Start is busy, Stop is free and another tab is disabled. It stays in
  // place for the second run and refers to the local raised, so no message may come up once the
  // test body is over.
  h.dialogs.on_request = [&](const ScriptedDialogs::Request&) {
    raised.push_back(h.window.raised_page());
    EXPECT_TRUE(h.busy(h.page("Word").start));
    EXPECT_FALSE(h.busy(h.page("Word").stop));
    EXPECT_EQ(h.tk().call({kNotebook, "tab", h.page("Keyword").page, "-state"}), "disabled");
    h.invoke(h.page("Word").stop);
  };
  {
    ScopedDefaultJobs one(1);
    start();
  }
  EXPECT_EQ(raised, Lines{"Word"});
  // Three tokens of a.txt were counted and nothing from the last two files. The missing file still
  // counts as progress: 2 files of 4 fill 5 of the 10 blocks.
  EXPECT_EQ(drawn(2), (Lines{"two", "one"}));
  EXPECT_EQ(h.label_text(tab().tokens_label()), "Total No. of Word Tokens: 3");
  EXPECT_EQ(h.window.progress_bar("Word")->filled_blocks(), 5);
  // The request to stop must be gone once the run is over, because the same window starts another
  // count below.
  EXPECT_FALSE(h.state.stop_requested);
  EXPECT_FALSE(h.window.busy());
  EXPECT_EQ(h.tk().call({kNotebook, "tab", h.page("Keyword").page, "-state"}), "normal");

  // On several cores the later files may have been counted by the time the message is
  // shown: the list keeps what was counted, the message comes once, the window is free.
  raised.clear();
  {
    ScopedDefaultJobs four(4);
    start();
  }
  EXPECT_EQ(raised, Lines{"Word"});
  // The first file is always counted whole before the second file's message.
  const FrequencyMap& counted = h.state.results.wordlist.wordlist;
  EXPECT_EQ(counted.at("two"), 2u);
  EXPECT_EQ(counted.at("one"), 1u);
  // 3 is the first file alone and 7 is all three readable files (3 + 3 + 1). How many of the later
  // files get in depends on timing, so a range is checked and the rows are compared with the size
  // of the map.
  EXPECT_GE(h.state.results.wordlist.total_tokens, 3u);
  EXPECT_LE(h.state.results.wordlist.total_tokens, 7u);
  EXPECT_EQ(drawn(2).size(), counted.size());
  EXPECT_FALSE(h.state.stop_requested);
  EXPECT_FALSE(h.window.busy());
  EXPECT_EQ(h.tk().call({kNotebook, "tab", h.page("Keyword").page, "-state"}), "normal");
}

TEST_F(WordListTabTest, ListsMadeInOtherToolsRunsAreDrawnHere) {
  ConcordanceTab::flash_ms = 1;
  add_file("a.txt", "the cat sat on the mat");
  // A collocates run whose statistic needs the word list makes it on the way.
  h.window.set_setting("show_collocates_dist", "1");
  h.window.raise_page("Collocates");
  h.set_entry(h.page("Collocates").entry, "the");
  h.invoke(h.page("Collocates").start);
  EXPECT_EQ(h.window.raised_page(), "Collocates");
  EXPECT_EQ(drawn(2), (Lines{"the", "cat", "mat", "on", "sat"}));
  EXPECT_EQ(h.label_text(tab().types_label()), "Total No. of Word Types: 5");

  // run_wordlist in the middle of another page's run: the busy state goes back to it.
  add_file("b.txt", "dog");
  h.window.raise_page("Clusters");
  // Puts the Clusters page into its busy state by hand, as if it were in the middle of a run. The
  // test has to end that state itself in its last line.
  h.window.begin_busy("Clusters", true);
  EXPECT_TRUE(run_wordlist(h.window));
  EXPECT_EQ(h.window.raised_page(), "Clusters");
  EXPECT_TRUE(h.window.busy());
  EXPECT_TRUE(h.busy(h.page("Clusters").start));
  // After the nested run the busy state belongs to Clusters again: its Start is busy, the one on
  // the Word page is not, and the Word tab is disabled like any other page that is not running.
  EXPECT_FALSE(h.busy(h.page("Word").start));
  EXPECT_EQ(h.tk().call({kNotebook, "tab", h.page("Word").page, "-state"}), "disabled");
  EXPECT_EQ(drawn(2), (Lines{"the", "cat", "dog", "mat", "on", "sat"}));
  h.window.end_busy();
}

TEST_F(WordListTabTest, DeleteAndInsertEditTheWordList) {
  add_file("a.txt", "a a a a b b b c c d");
  start();
  // The widget path is used for clicks and keys up to the Insert below. Sort builds the panes
  // anew, so the path is not used after it.
  const std::string& words = panes().texts()[2];
  h.click_text_line(words, 2, "Control");
  EXPECT_EQ(h.window.raised_page(), "Word") << "a Control-click on a word marks its row only";
  h.key(words, "Delete");
  EXPECT_EQ(drawn(2), (Lines{"a", "c", "d"}));
  EXPECT_EQ(drawn(0), (Lines{"1", "3", "4"}));  // old ranks until the next sort
  EXPECT_FALSE(h.state.results.wordlist.wordlist.count("b"));
  // Lines are counted after the deletion, so 1 is a and 3 is d. Insert works the other way round
  // from Delete: the marked rows stay and the others go.
  h.click_text_line(words, 1, "Control");
  h.click_text_line(words, 3, "Control");
  h.key(words, "Insert");
  EXPECT_EQ(drawn(2), (Lines{"a", "d"}));
  // The edits reach the stored counts too, so b and c do not come back when Sort draws the list
  // from them.
  EXPECT_EQ(h.state.results.wordlist.wordlist, (FrequencyMap{{"a", 4}, {"d", 1}}));
  h.invoke(h.page("Word").sort);
  EXPECT_EQ(drawn(0), (Lines{"1", "2"}));
}

TEST_F(WordListTabTest, LemmaListLoadedHeadsTheWordPaneLemmaAndFillsTheFormsPane) {
  const std::string lemma_file = h.dir + "/lemmas.txt";
  write_file(lemma_file, "go -> goes went\n# a comment\n");
  add_file("a.txt", "go goes went went cat");
  const std::string f = open_panel();
  h.dialogs.answer_open({lemma_file});
  h.invoke(f + ".lemmarow2.open");
  EXPECT_EQ(h.tk().get_var("::zdl_wl_lemma_file"), "lemmas.txt");
  EXPECT_EQ(h.label_text(f + ".lemmarow2.load"), "Load");
  h.invoke(f + ".lemmarow2.load");
  const std::string lw = ".main.toolprefs.lemmas";
  ASSERT_TRUE(h.tk().exists(lw));
  // The headword counts as an entry beside its two forms, which makes 3. The line starting with #
  // adds none.
  EXPECT_EQ(h.tk().call({"wm", "title", lw}), "Lemma List Entries: 3");
  EXPECT_EQ(h.text_content(lw + ".text"), "go->[goes] [went] \n");
  h.invoke(lw + ".ok");
  // The same button now offers Clear, so what a press does depends on whether a list is loaded.
  EXPECT_FALSE(h.tk().exists(lw));
  EXPECT_EQ(h.label_text(f + ".lemmarow2.load"), "Clear");
  h.invoke(f + ".lemmarow1.use");
  h.invoke(".main.toolprefs.apply");
  EXPECT_EQ(h.label_text(panes().headings()[2]), "Lemma");

  start();
  // go stands for all its forms: 1 + 1 + 2 = 4. The forms pane gives each form and its count, each
  // followed by a tab, and a single space for a word without forms. Merging lowers the types from
  // 4 to 2 and leaves the tokens at 5.
  EXPECT_EQ(drawn(2), (Lines{"go", "cat"}));
  EXPECT_EQ(drawn(1), (Lines{"4", "1"}));
  EXPECT_EQ(drawn(3), (Lines{"go\t1\tgoes\t1\twent\t2\t", " "}));
  EXPECT_EQ(h.label_text(tab().types_label()), "Total No. of Word Types: 2");
  EXPECT_EQ(h.label_text(tab().tokens_label()), "Total No. of Word Tokens: 5");

  // Clear, and the heading reads "Word" at the next layout.
  open_panel();
  h.invoke(f + ".lemmarow2.load");
  EXPECT_EQ(h.label_text(f + ".lemmarow2.load"), "Load");
  // Clear drops the list at once, before Apply. The heading follows when Apply lays out the panes.
  EXPECT_FALSE(h.state.results.lemmas.loaded);
  h.invoke(".main.toolprefs.apply");
  EXPECT_EQ(h.label_text(panes().headings()[2]), "Word");
  start();
  EXPECT_EQ(drawn(2), (Lines{"went", "cat", "go", "goes"}));
  EXPECT_EQ(drawn(3), (Lines{" ", " ", " ", " "}));
}

TEST_F(WordListTabTest, BadLemmaFilesKeepTheLoadedList) {
  write_file(h.dir + "/good.txt", "go -> went\n");
  write_file(h.dir + "/empty.txt", "");
  // The length is given because the text holds a zero byte, at which a plain C string would end:
  // two letters and four control bytes make 6.
  write_file(h.dir + "/binary.dat", std::string("go\0\x01\x02\x03", 6));
  // The byte e9 is a letter in Latin-1. In UTF-8 it opens a three-byte sequence, which a space or
  // an s cannot continue, so the file is not valid in the encoding chosen in SetUp.
  write_file(h.dir + "/latin1.txt", "caf\xe9 -> caf\xe9s\n");
  const std::string f = open_panel();
  h.dialogs.answer_open({h.dir + "/good.txt"});
  h.invoke(f + ".lemmarow2.open");
  h.invoke(f + ".lemmarow2.load");
  h.invoke(".main.toolprefs.lemmas.ok");
  // A copy, taken while the good list is loaded, so that each failed load can be compared with the
  // state before it.
  const auto loaded = h.state.results.lemmas.headword_of;
  const std::string unusable = "The lemma file cannot be processed.";
  const std::string not_text = "The lemma file cannot be processed.\nIt does not hold plain text in the chosen text encoding.";
  struct Case {
    std::string file;
    Lines messages;
  };
  for (const Case& c : std::vector<Case>{{"empty.txt", {unusable}},
                                         {"gone.txt", {"Cannot open file " + h.dir + "/gone.txt\n", unusable}},
                                         {"binary.dat", {not_text}},
                                         {"latin1.txt", {not_text}}}) {
    // Loaded lists offer Clear; a new file is opened first, which offers Load again.
    h.dialogs.answer_open({h.dir + "/" + c.file});
    h.invoke(f + ".lemmarow2.open");
    EXPECT_EQ(h.label_text(f + ".lemmarow2.load"), "Load");
    h.dialogs.clear();
    h.invoke(f + ".lemmarow2.load");
    EXPECT_EQ(h.dialogs.messages(), c.messages) << c.file;
    // The message must belong to the preferences window, which is open at the time, and not to the
    // main window.
    EXPECT_EQ(h.dialogs.requests.back().parent, kToolPreferencesWindow);
    EXPECT_FALSE(h.tk().exists(".main.toolprefs.lemmas"));
    EXPECT_EQ(h.state.results.lemmas.headword_of, loaded) << c.file;
  }
  // No file named at all.
  h.invoke(".main.toolprefs.cancel");
  // The name is emptied while the dialog is closed, so that the panel opens without a file.
  h.state.settings.set("wordlist_lemma_list_file", "");
  open_panel();
  h.dialogs.clear();
  h.invoke(f + ".lemmarow2.load");
  EXPECT_EQ(h.dialogs.messages(), Lines{"No lemma file has been specified."});
  h.invoke(".main.toolprefs.cancel");
}

TEST_F(WordListTabTest, RangeListAsSpecificWordsAndAsStopList) {
  add_file("a.txt", "The cat sat on the mat, the end.");
  const std::string range_file = h.dir + "/range.txt";
  write_file(range_file, "the\n\nmat\nthe\n\n");
  const std::string f = open_panel();
  const std::string list = f + ".rangerow4.list";
  // Typed words go to the end of the list; wrong and repeated ones are refused.
  for (const char* word : {"on", "don't", "on", ""}) {
    h.tk().set_var("::zdl_wl_add_word", word);
    h.invoke(f + ".rangerow2.add");
  }
  EXPECT_EQ(h.dialogs.messages(),
            (Lines{"The entry is not a valid word!\n", "The entry already exists!\n", "The entry is not a valid word!\n"}));
  EXPECT_EQ(h.text_content(list), "on");
  // A file's words, blank and repeated lines collapsing, join the list in code-point order.
  h.dialogs.answer_open({range_file});
  h.invoke(f + ".rangerow3.open");
  EXPECT_EQ(h.text_content(list), "mat\non\nthe");
  EXPECT_EQ(h.tk().get_var("::zdl_wl_range_file"), "range.txt");
  h.invoke(f + ".rangerow1.specific");
  h.invoke(".main.toolprefs.apply");

  start();
  // The list is matched with case: the two small the count and The does not, so the tokens are 2 +
  // 1 + 1 = 4. As a stop list, the same words leave The among the four that remain.
  EXPECT_EQ(drawn(2), (Lines{"the", "mat", "on"}));
  EXPECT_EQ(h.label_text(tab().tokens_label()), "Total No. of Word Tokens: 4");
  open_panel();
  EXPECT_EQ(h.text_content(list), "mat\non\nthe");
  h.invoke(f + ".rangerow1.stop");
  h.invoke(".main.toolprefs.apply");
  start();
  EXPECT_EQ(drawn(2), (Lines{"cat", "end", "sat", "The"}));

  // Clear empties the list and the file name; Cancel puts both back.
  open_panel();
  h.invoke(f + ".rangerow4.clear");
  EXPECT_EQ(h.text_content(list), "");
  // Clear changes the settings straight away, without Apply, so Cancel has to restore the words
  // and the full path from what it kept when the panel was opened.
  EXPECT_TRUE(h.state.settings.range_words.empty());
  h.invoke(".main.toolprefs.cancel");
  EXPECT_EQ(h.state.settings.range_words, (std::set<std::string>{"mat", "on", "the"}));
  EXPECT_EQ(h.state.settings.get("wordlist_range_file"), range_file);
}

}  // namespace
}  // namespace zindrel
