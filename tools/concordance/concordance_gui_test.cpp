/*
 * Drives the Concordance tab through its widgets: files and settings go into the application
 * state, a term is entered and Start pressed, and the outcome is read from the drawn panes, their
 * text tags, the hits field, the dialogs and the stored result. Pane column 0 holds the hit label,
 * 1 the KWIC line and 2 the file name. Files and settings must be in place before the search,
 * because the run is over when the search helper returns. Tests that act during a run do so from a
 * Tcl timer or a dialog handler.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/fileview/fileview_tab.h"
#include "tools/plot/plot_tab.h"

namespace zindrel {
namespace {

// GoogleTest builds a new fixture object for each test, so the harness is new each time, while
// flash_ms belongs to the tab's class and keeps its value between tests.
class ConcordanceTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must stay well below the wait in wait_flash, which allows 200 rounds of 5 ms, about one
    // second.
    ConcordanceTab::flash_ms = 300;
    h.start();
    h.state.settings.set("font_encoding", "utf8");
  }
  // The streamed front() is evaluated only when the expectation fails, so it is not called on an
  // empty error list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  // The path goes to the end of the file list, so the order of the calls decides the file numbers
  // of the hits.
  std::string add_file(const std::string& name, const std::string& text) {
    std::string path = h.dir + "/" + name;
    write_file(path, text);
    h.state.settings.files.push_back(path);
    h.window.show_files_list();
    return path;
  }
  void search(const std::string& term, const std::string& page = "Conc") {
    h.window.raise_page(page);
    h.set_entry(h.page(page).entry, term);
    h.invoke(h.page(page).start);
  }
  PaneGroup& panes() { return *h.window.pane_group("Conc"); }
  // The rows as the panes draw them (the rows in view).
  std::vector<std::string> drawn(std::size_t column) {
    std::string all = h.text_content(panes().texts()[column]);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The condition does not change inside the loop: it keeps an empty pane from yielding one
    // empty line, and the break ends the loop. For "1\n2" the second pass finds no line feed, and
    // the oversized substr count takes the rest, "2".
    while (!all.empty()) {
      std::size_t nl = all.find('\n', start);
      lines.push_back(all.substr(start, nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return lines;
  }
  // The text under a tag on a drawn line of a pane.
  std::vector<std::string> tagged(std::size_t column, const std::string& tag) {
    std::vector<std::string> out;
    const std::string& t = panes().texts()[column];
    std::vector<std::string> ranges = h.tk().call_list({t, "tag", "ranges", tag});
    // Tk returns the ranges as a flat list of start and end indices, hence the step of two; a tag
    // that is not in use gives an empty list.
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) out.push_back(h.tk().call({t, "get", ranges[i], ranges[i + 1]}));
    return out;
  }
  ConcordanceTab& tab() { return *dynamic_cast<ConcordanceTab*>(h.window.tool_page("Conc")); }
  std::string hits_field() { return h.label_text(tab().hits_field("Conc")); }
  // The NO HITS / FINISHED flash ends on a timer.
  void wait_flash() {
    // A flash word such as "NO HITS" contains characters other than digits, the count does not.
    // The limit on rounds lets a flash that stays on show up as a failed expectation instead of a
    // hang.
    for (int i = 0; i < 200 && hits_field().find_first_not_of("0123456789") != std::string::npos; ++i) {
      h.tk().call({"after", 5});
      h.update();
    }
  }
  GuiHarness h;
};

TEST_F(ConcordanceTabTest, RunFillsTheThreePanesRowByRow) {
  // With W 5, the second hit of a.txt has "t on " to its left and " mat" plus one padding space to
  // its right; a hit at the start of a file gets five spaces on the left.
  h.state.settings.set("no_of_chars", "5");
  add_file("a.txt", "the cat sat on the mat");
  add_file("b.txt", "no match here");
  add_file("c.txt", "The end");
  search("the");
  EXPECT_EQ(drawn(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(drawn(1), (std::vector<std::string>{"     the cat ", "t on the mat ", "     The end "}));
  EXPECT_EQ(drawn(2), (std::vector<std::string>{"a.txt", "a.txt", "c.txt"}));
  EXPECT_EQ(tagged(1, "highlight"), (std::vector<std::string>{"the", "the", "The"}));
  EXPECT_EQ(tagged(1, "link"), (std::vector<std::string>{"the", "the", "The"}));
  // Read before wait_flash, while the word still stands in place of the count.
  EXPECT_EQ(hits_field(), "FINISHED");
  wait_flash();
  EXPECT_EQ(hits_field(), "3");
  EXPECT_EQ(h.label_text(tab().hits_field("Plot")), "3");
  EXPECT_EQ(h.window.progress_bar("Conc")->filled_blocks(), 10);
  EXPECT_FALSE(h.window.busy());
}

TEST_F(ConcordanceTabTest, NoHitsKeepsThePreviousResults) {
  add_file("a.txt", "the cat");
  search("cat");
  wait_flash();
  search("dog");
  // The field goes back to 1, the count of the earlier run, because a run without hits leaves the
  // stored results and the drawn rows alone.
  EXPECT_EQ(hits_field(), "NO HITS");
  EXPECT_EQ(h.option(tab().hits_field("Conc"), "-background"), "red");
  wait_flash();
  EXPECT_EQ(hits_field(), "1");
  EXPECT_EQ(drawn(0), (std::vector<std::string>{"1"}));
  EXPECT_EQ(h.state.results.concordance.active_values->display_search_term, "cat");
}

TEST_F(ConcordanceTabTest, TermsWithTclSyntaxAreSearchedAsText) {
  for (const std::string term : {"[exec touch x]", "$x{", "{*}", "\\"}) {
    std::filesystem::remove(h.dir + "/x");
    add_file("t.txt", "a " + term + " b");
    // These terms hold characters that are not letters, so whole-word matching is turned off, both
    // in the setting and in the Tcl variable tied to it.
    h.state.settings.set("words_flag", "0");
    h.tk().set_var(setting_variable("words_flag"), "0");
    h.state.settings.set("regex_flag", "0");
    search(term);
    wait_flash();
    EXPECT_EQ(hits_field(), "1") << term;
    EXPECT_FALSE(std::filesystem::exists(h.dir + "/x"));
    // Without this the next round would list t.txt twice and count two hits.
    h.state.settings.files.clear();
  }
  // A file name with Tcl syntax shows as it is.
  add_file("[exec touch x].txt", "the");
  search("the");
  EXPECT_EQ(drawn(2), (std::vector<std::string>{"[exec touch x].txt"}));
}

TEST_F(ConcordanceTabTest, LevelArrowsStopAtTheEndsOfTheirRange) {
  for (const auto& [value, label, arrow] : {std::tuple{"1000", "1000R", "buttonup"}, {"-1000", "1000L", "buttondown"}}) {
    h.window.set_setting("arrange1_position", value);
    h.window.set_setting("arrange1_position_label", label);
    h.tk().call({tab().level_box(1), "invoke", arrow});
    EXPECT_EQ(h.state.settings.get("arrange1_position"), value);
    EXPECT_EQ(h.state.settings.get("arrange1_position_label"), label);
  }
}

TEST_F(ConcordanceTabTest, SortColoursTheLevelWordsAndRanksTheRows) {
  // The words at 1R are dog, cat and bee in the order found, so sorting reverses the rows while
  // the Hit pane counts ranks from 1 again.
  h.state.settings.set("no_of_chars", "12");
  add_file("a.txt", "the dog ran\nthe cat sat\nthe bee flew\n");
  search("the");
  // Level 1 at 1R (the up arrow from 0), level 2 at 1L.
  h.tk().call({tab().level_box(1), "invoke", "buttonup"});
  EXPECT_EQ(h.state.settings.get("arrange1_position_label"), "1R");
  EXPECT_EQ(h.tk().call({tab().level_box(1), "get"}), "1R");
  h.invoke(h.page("Conc").sort);
  EXPECT_EQ(drawn(0), (std::vector<std::string>{"1", "2", "3"}));
  std::vector<std::string> kwic = drawn(1);
  ASSERT_EQ(kwic.size(), 3u);
  EXPECT_NE(kwic[0].find("the bee"), std::string::npos);
  EXPECT_NE(kwic[1].find("the cat"), std::string::npos);
  EXPECT_NE(kwic[2].find("the dog"), std::string::npos);
  EXPECT_EQ(tagged(1, "arrange"), (std::vector<std::string>{"bee", "cat", "dog"}));
  EXPECT_EQ(tagged(1, "highlight"), (std::vector<std::string>{"the", "the", "the"}));
  // Level 1 at 1L orders by the word before the hit (the previous line's last word).
  h.tk().call({tab().level_box(1), "invoke", "buttondown"});
  // Two steps are needed, since the level passes from 1R through 0 to 1L.
  h.tk().call({tab().level_box(1), "invoke", "buttondown"});
  EXPECT_EQ(h.tk().call({tab().level_box(1), "get"}), "1L");
  h.invoke(h.page("Conc").sort);
  // Three rows but two coloured words: the first hit of the file has no word before it, and its
  // row, "the dog", sorts ahead of the others.
  EXPECT_EQ(tagged(1, "arrange"), (std::vector<std::string>{"ran", "sat"}));
  EXPECT_NE(drawn(1)[0].find("the dog"), std::string::npos);
  // Character mode: the hit's second character at 1R.
  h.state.settings.set("show_conc_arrange_chars", "1");
  h.tk().call({tab().level_box(1), "invoke", "buttonup"});
  h.tk().call({tab().level_box(1), "invoke", "buttonup"});
  h.invoke(h.page("Conc").sort);
  EXPECT_EQ(tagged(1, "arrange"), (std::vector<std::string>{"h", "h", "h"}));
}

TEST_F(ConcordanceTabTest, HideToggleTwiceShowsTheLinesAgainWithOnlyTheHitColoured) {
  h.state.settings.set("no_of_chars", "4");
  add_file("a.txt", "a the b\nthe cat\n");
  search("the");
  h.invoke(h.page("Conc").sort);
  const std::string kwic = panes().texts()[1];
  h.key(kwic, "x");
  // With W 4 the line feed counts as one of the code points and is drawn as a space: the first
  // hit's right side is " b t", the second hit's left side "e b ".
  EXPECT_EQ(drawn(1), (std::vector<std::string>{"  a ******* b t", "e b ******* cat"}));
  EXPECT_EQ(tagged(1, "arrange"), (std::vector<std::string>{"*******", "*******"}));
  h.key(kwic, "x");
  for (const std::string& line : drawn(1)) EXPECT_NE(line.find("the"), std::string::npos);
  // The hit now carries the level colour in place of the highlight tag, which is why the highlight
  // list is empty.
  EXPECT_EQ(tagged(1, "arrange"), (std::vector<std::string>{"the", "the"}));
  EXPECT_TRUE(tagged(1, "highlight").empty());
}

TEST_F(ConcordanceTabTest, StopInTheMiddleKeepsTheHitsFoundSoFar) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "the word\n";
  for (int f = 0; f < 20; ++f) add_file("f" + std::to_string(f) + ".txt", text);
  // Stop is pressed from the event loop while the run goes on, once the first hits are shown.
  h.tk().command("zdl::test_stop", [&](const std::vector<std::string>&) {
    // Pressing Stop before a hit is stored would leave nothing to keep, so the command reschedules
    // itself every millisecond until the count rises.
    if (h.state.results.concordance.tot_hits > 0) h.tk().call({h.page("Conc").stop, "invoke"});
    else h.tk().call({"after", 1, "zdl::test_stop"});
    return std::string();
  });
  h.tk().call({"after", 1, "zdl::test_stop"});
  search("the");
  const long hits = h.state.results.concordance.tot_hits;
  EXPECT_GT(hits, 0);
  // 20 files of 20000 lines make 400000 hits, so a smaller count proves that the run was cut
  // short.
  EXPECT_LT(hits, 400000);
  // The request has to be withdrawn once the run ends, or it would still stand when the next one
  // starts.
  EXPECT_FALSE(h.state.stop_requested);
  EXPECT_FALSE(h.window.busy());
  EXPECT_EQ(h.state.results.concordance.rows.size(), static_cast<std::size_t>(hits));
}

TEST_F(ConcordanceTabTest, OtherTabsAreDisabledAndBothConcordancePagesBusyDuringARun) {
  h.state.settings.files.push_back(h.dir + "/missing.txt");
  add_file("a.txt", "the");
  std::vector<std::string> seen;
  // The message about the missing file comes in the middle of the run: look then.
  h.dialogs.on_request = [&](const ScriptedDialogs::Request&) {
    for (const char* page : {"Conc", "Plot", "ViewFile", "Word"})
      seen.push_back(h.tk().call({kNotebook, "tab", h.page(page).page, "-state"}));
    seen.push_back(h.busy(h.page("Conc").start) ? "busy" : "free");
    seen.push_back(h.busy(h.page("Conc").stop) ? "busy" : "free");
    seen.push_back(h.busy(kMenuBar) ? "busy" : "free");
  };
  search("the");
  EXPECT_EQ(seen, (std::vector<std::string>{"normal", "normal", "disabled", "disabled", "busy", "free", "busy"}));
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{"Cannot open file " + h.dir + "/missing.txt\n"}));
  // The missing file keeps its place in the numbering, so the hit in a.txt belongs to file 2.
  EXPECT_EQ(h.state.results.concordance.all_hits.at(0).file_number, 2);
  EXPECT_FALSE(h.busy(h.page("Conc").start));
  for (const char* page : {"ViewFile", "Word"})
    EXPECT_EQ(h.tk().call({kNotebook, "tab", h.page(page).page, "-state"}), "normal");
}

TEST_F(ConcordanceTabTest, RunawayPatternEndsWithTheMessageAndTheWindowStaysUsable) {
  add_file("a.txt", std::string(40, 'a') + "b");
  h.state.settings.set("regex_flag", "1");
  // The nested repeat can split 40 letters in 2^39 ways, and the "b" makes each of them fail at
  // the end anchor.
  search("(a+)+$");
  ASSERT_FALSE(h.dialogs.messages().empty());
  EXPECT_NE(h.dialogs.messages().back().find("too much backtracking"), std::string::npos);
  EXPECT_FALSE(h.window.busy());
  EXPECT_FALSE(h.busy(h.page("Conc").start));
  // Invalid regular expressions give the compiler's warning and change nothing.
  h.dialogs.clear();
  search("(");
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{"The search term is not a valid regular expression\n"}));
}

TEST_F(ConcordanceTabTest, RunOutOfMemoryDrawsThePreviousResultsAgain) {
  add_file("a.txt", "one cat");
  search("cat");
  h.invoke(h.page("Conc").sort);
  // The next run finds a hit, then runs out of memory (injected where a message is shown).
  h.state.settings.files = {h.add_file("b.txt", "the cat"), h.dir + "/missing.txt"};
  // The order of the files matters: the hit in b.txt has already replaced the old results when the
  // message about the missing file appears. The flag limits the failure to one throw, so later
  // messages go through.
  bool thrown = false;
  h.dialogs.on_request = [&](const ScriptedDialogs::Request& r) {
    if (!thrown && r.text.find("Cannot open file") == 0) {
      thrown = true;
      throw std::bad_alloc();
    }
  };
  search("the");
  EXPECT_TRUE(thrown);
  EXPECT_EQ(drawn(2), (std::vector<std::string>{"a.txt"}));
  // Shown as sorted; the level colours, whose index the run let go, come back at the next Sort.
  EXPECT_EQ(tagged(1, "highlight"), (std::vector<std::string>{"cat"}));
  h.invoke(h.page("Conc").sort);
  EXPECT_EQ(tagged(1, "arrange"), (std::vector<std::string>{"cat"}));
  PlotTab& plot = *dynamic_cast<PlotTab*>(h.window.tool_page("Plot"));
  // The plot is restored along with the panes: its one row is a.txt again, not b.txt.
  ASSERT_EQ(plot.model().rows().size(), 1u);
  EXPECT_EQ(plot.model().rows()[0].file_label.text, "HIT FILE: 1    FILE: a.txt");
  EXPECT_FALSE(h.window.busy());
}

TEST_F(ConcordanceTabTest, MillionsOfRowsScrollWithoutWidgetsHoldingThem) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "the\n";
  add_file("a.txt", text);
  search("the");
  wait_flash();
  EXPECT_EQ(hits_field(), "100000");
  // The panes hold only the rows in view, and the scroll bar is a position in the table.
  EXPECT_LE(drawn(0).size(), panes().visible_rows() + 1);
  // The scroll bar's own command, as a drag to the middle gives it.
  tk::Args drag;
  // The scroll bar's command is a Tcl list, split here into words so that the moveto arguments can
  // follow as Tk would append them.
  for (const std::string& w : h.tk().call_list({"lindex", h.option(panes().scrollbar(), "-command")})) drag.emplace_back(w);
  drag.emplace_back("moveto");
  drag.emplace_back("0.5");
  h.tk().call(drag);
  h.update();
  // Half of 100000 rows lie above the view, so the first drawn label is 50001.
  EXPECT_EQ(drawn(0).front(), "50001");
  EXPECT_EQ(drawn(2).front(), "a.txt");
  std::vector<std::string> bar = h.tk().call_list({panes().scrollbar(), "get"});
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_NEAR(std::atof(bar[0].c_str()), 0.5, 0.001);
  // Every pane shows the same rows.
  EXPECT_EQ(drawn(0).size(), drawn(1).size());
}

}  // namespace
}  // namespace zindrel
