/*
 * Drives the Clusters tab through its real Tk widgets and checks what the user would see. A test
 * adds text files, changes settings through the window, starts a run or a sort, and reads the
 * panes back as rows of the form "rank|freq|prob|text". Counting happens at a run, while a sort
 * only reorders the stored result, so tests that need probabilities must switch them on before
 * running. Messages go to scripted dialogs, which the tests read or hook into to look at the
 * window in the middle of a run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/clusters/clusters.h"
#include "tools/clusters/clusters_tab.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

using Rows = std::vector<std::string>;

// googletest builds a new object for each test, so every test starts with its own window, settings
// and file list. The helpers look the tab and its panes up at each call and keep no pointers to
// them.
class ClustersTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is a static member, so the value stays set for later tests in the same process.
    ConcordanceTab::flash_ms = 1;
    h.start();
    h.state.settings.set("font_encoding", "utf8");
    h.window.raise_page("Clusters");
  }
  // Tcl errors raised in callbacks do not reach the test by themselves, so they are collected and
  // checked here. The message after << is evaluated only on failure, when front() has an element
  // to return.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  ClustersTab& tab() { return *dynamic_cast<ClustersTab*>(h.window.tool_page("Clusters")); }
  PaneGroup& panes() { return *h.window.pane_group("Clusters"); }
  const PageWidgets& page() { return h.page("Clusters"); }
  // Goes through the window and not straight to the settings, so that the widgets follow: the
  // frequency box set to 99 this way steps on to 100.
  void set(const std::string& key, const std::string& value) { h.window.set_setting(key, value); }
  // Clusters of "the" with the default sizes (2 to 2): the cat 3, and once each
  // dog, the / on the / The dog / the mat.
  void fixture() {
    // The seven clusters are the cat, on the and the mat from the first line, the cat from the
    // second, and The dog, dog, the and the cat from the third. The term matches in either case,
    // but The dog keeps its capital and is an entry of its own.
    h.add_file("a.txt", "the cat sat on the mat\nthe cat ran\n");
    h.add_file("b.txt", "The dog, the cat\n");
  }
  void run(const std::string& term) { h.search("Clusters", term); }
  // Finds the entry by its label and invokes it, which runs the menu's own command as a click
  // would.
  void choose_order(const std::string& order) {
    const std::string menu = tab().order_menu() + ".m";
    h.tk().call({menu, "invoke", h.tk().call({menu, "index", order})});
  }
  // Invokes the spinbox button by its Tk name, buttonup or buttondown, then lets pending events
  // run so that the coupled box is up to date when it is read.
  void arrow(const std::string& box, const char* which) {
    h.tk().call({box, "invoke", which});
    h.update();
  }
  std::string box_text(const std::string& box) { return h.tk().call({box, "get"}); }
  // Each drawn row as its panes show it, cells joined by "|" in the fixed order.
  Rows drawn() {
    // The Cluster pane, at index 3, sets the number of rows. A shorter pane gives empty cells but
    // keeps its separators, which is why rows without probabilities read "1|3||the cat". Only rows
    // drawn at the moment are returned, not the whole listing.
    std::vector<Rows> columns;
    for (const std::string& t : panes().texts()) columns.push_back(h.text_lines(t));
    Rows rows;
    for (std::size_t r = 0; r < columns[3].size(); ++r) {
      std::string row;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c) row += "|";
        if (r < columns[c].size()) row += columns[c][r];
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> shown_headings() {
    std::vector<std::string> out;
    for (const std::string& f : panes().shown_frames(h.tk())) out.push_back(h.label_text(f + ".h"));
    return out;
  }
  std::string tab_state(const std::string& page_name) {
    return h.tk().call({kNotebook, "tab", h.page(page_name).page, "-state"});
  }
  GuiHarness h;
};

// The term is counted once, and each case then only sorts again. This shows that order and
// inversion work on the stored result without another run.
TEST_F(ClustersTabTest, FixtureRowsInEveryOrder) {
  fixture();
  run("the");
  EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of Cluster Types: 5");
  EXPECT_EQ(h.label_text(tab().totals().second()), "Total No. of Cluster Tokens: 7");
  struct Case {
    const char* order;
    bool invert;
    Rows rows;
  };
  // The dog stands between the cat and the mat because letter case does not count in the order
  // here, although the entries themselves differ by case.
  const Case cases[] = {
      {"Sort by Freq", false, {"1|3||the cat", "2|1||dog, the", "3|1||on the", "4|1||The dog", "5|1||the mat"}},
      // Equal frequencies stay in ascending text order.
      {"Sort by Freq", true, {"1|1||dog, the", "2|1||on the", "3|1||The dog", "4|1||the mat", "5|3||the cat"}},
      {"Sort by Word", false, {"1|1||dog, the", "2|1||on the", "3|3||the cat", "4|1||The dog", "5|1||the mat"}},
      {"Sort by Word", true, {"1|1||the mat", "2|1||The dog", "3|3||the cat", "4|1||on the", "5|1||dog, the"}},
      // By the reversed texts: "eht ,god" "eht no" "god eht" "tac eht" "tam eht".
      {"Sort by Word End", false, {"1|1||dog, the", "2|1||on the", "3|1||The dog", "4|3||the cat", "5|1||the mat"}},
      {"Sort by Word End", true, {"1|1||the mat", "2|3||the cat", "3|1||The dog", "4|1||on the", "5|1||dog, the"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + (c.invert ? " inverted" : ""));
    choose_order(c.order);
    set("clusters_display_invert", c.invert ? "1" : "0");
    h.invoke(page().sort);
    EXPECT_EQ(drawn(), c.rows);
    // The whole text of each cluster is its link.
    std::vector<std::string> keys;
    // The text is whatever follows the last separator, which works because no cluster of the
    // fixture contains "|".
    for (const std::string& row : c.rows) keys.push_back(row.substr(row.rfind('|') + 1));
    EXPECT_EQ(h.tagged(panes().texts()[3], "link"), keys);
  }

  // Probabilities: "the" heads the cat (3) and the mat (1); the others head their own.
  set("show_clusters_probs", "1");
  choose_order("Sort by Prob");
  set("clusters_display_invert", "0");
  // Probabilities are computed during the run, so another sort would not be enough. First words
  // are compared with their case: "the" totals 3 + 1 = 4, giving 0.750 and 0.250, while "The"
  // heads one cluster and gives 1.000.
  run("the");
  EXPECT_EQ(drawn(), (Rows{"1|1|1.000|dog, the", "2|1|1.000|on the", "3|1|1.000|The dog", "4|3|0.750|the cat",
                           "5|1|0.250|the mat"}));
  set("clusters_display_invert", "1");
  // Inverting turns the probabilities round but not the ties: the three rows of 1.000 stay in
  // ascending text order.
  h.invoke(page().sort);
  EXPECT_EQ(drawn(), (Rows{"1|1|0.250|the mat", "2|3|0.750|the cat", "3|1|1.000|dog, the", "4|1|1.000|on the",
                           "5|1|1.000|The dog"}));
}

// With the term on the left it must be the first word of a cluster, with the term on the right the
// last. The two positions split the fixture's five clusters into three and two.
TEST_F(ClustersTabTest, SearchTermOnLeftOrOnRight) {
  fixture();
  h.invoke(tab().on_left_box());
  run("the");
  EXPECT_EQ(drawn(), (Rows{"1|3||the cat", "2|1||The dog", "3|1||the mat"}));
  // Ticking one box clears the other.
  h.invoke(tab().on_right_box());
  EXPECT_EQ(h.state.settings.get("clusters_display_term_on_left"), "0");
  // The tick box shows the Tk variable while the run reads the setting, so both have to be
  // cleared.
  EXPECT_EQ(h.tk().get_var(setting_variable("clusters_display_term_on_left")), "0");
  run("the");
  EXPECT_EQ(drawn(), (Rows{"1|1||dog, the", "2|1||on the"}));
  // Sizes 2 to 3 on the right: the term ends every cluster.
  arrow(tab().max_size_box(), "buttonup");
  run("the");
  // The minimum is still 2, so both sizes are listed. The first word of a line has nothing before
  // it and adds no cluster on the right.
  EXPECT_EQ(drawn(), (Rows{"1|1||dog, the", "2|1||on the", "3|1||sat on the", "4|1||The dog, the"}));
}

TEST_F(ClustersTabTest, NgramModeRelabelsTheTabAndCountsEveryWordSequence) {
  fixture();
  // Pressing the box goes through the mode switch, which changes the captions, the headings and
  // the state of the search row together.
  h.invoke(tab().ngrams_box());
  EXPECT_EQ(h.tk().call({kNotebook, "tab", page().page, "-text"}), "N-grams");
  EXPECT_EQ(h.label_text(tab().size_heading()), "N-Gram Size");
  EXPECT_EQ(h.label_text(tab().min_freq_heading()), "Min. N-Gram Frequency");
  EXPECT_EQ(h.label_text(panes().headings()[3]), "N-gram");
  for (const std::string& w : {page().words, page().case_box, page().regex, page().entry, page().advanced,
                               tab().on_left_box(), tab().on_right_box()})
    EXPECT_EQ(h.option(w, "-state"), "disabled") << w;
  // Raising another tab and coming back keeps the search row as the mode wants it.
  h.window.raise_page("Conc");
  h.window.checkbutton_disable();
  h.window.raise_page("Clusters");
  h.update();
  EXPECT_EQ(h.option(page().words, "-state"), "disabled");

  // No search term is needed; the words are joined by single blanks.
  h.tk().set_var(setting_variable("search_term"), "");
  h.invoke(page().start);
  // Lines of six, three and four words give 5 + 2 + 3 = 10 pairs. Punctuation is not kept between
  // the words, so the pair that was "dog, the" as a cluster is "dog the" here.
  EXPECT_EQ(drawn(), (Rows{"1|3||the cat", "2|1||cat ran", "3|1||cat sat", "4|1||dog the", "5|1||on the",
                           "6|1||sat on", "7|1||The dog", "8|1||the mat"}));
  EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of N-Grams Types: 8");
  EXPECT_EQ(h.label_text(tab().totals().second()), "Total No. of N-Grams Tokens: 10");
  struct Case {
    const char* order;
    bool invert;
    Rows keys;
  };
  // For the order by word end, the keys compare as "eht god", "eht no", "god eht", "nar tac", "no
  // tas", "tac eht", "tam eht" and "tas tac".
  const Case cases[] = {
      {"Sort by Freq", true, {"cat ran", "cat sat", "dog the", "on the", "sat on", "The dog", "the mat", "the cat"}},
      {"Sort by Word", false, {"cat ran", "cat sat", "dog the", "on the", "sat on", "the cat", "The dog", "the mat"}},
      {"Sort by Word", true, {"the mat", "The dog", "the cat", "sat on", "on the", "dog the", "cat sat", "cat ran"}},
      {"Sort by Word End", false,
       {"dog the", "on the", "The dog", "cat ran", "sat on", "the cat", "the mat", "cat sat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + (c.invert ? " inverted" : ""));
    choose_order(c.order);
    set("clusters_display_invert", c.invert ? "1" : "0");
    h.invoke(page().sort);
    EXPECT_EQ(h.text_lines(panes().texts()[3]), c.keys);
    EXPECT_EQ(h.tagged(panes().texts()[3], "link"), c.keys);
  }
  // Probabilities: "the" heads the cat (3) and the mat (1), "cat" heads cat ran and cat sat.
  set("show_clusters_probs", "1");
  choose_order("Sort by Prob");
  set("clusters_display_invert", "0");
  // Start is needed and not Sort, since the previous run computed no probabilities and the order
  // by Prob would be refused.
  h.invoke(page().start);
  EXPECT_EQ(drawn(), (Rows{"1|1|1.000|dog the", "2|1|1.000|on the", "3|1|1.000|sat on", "4|1|1.000|The dog",
                           "5|3|0.750|the cat", "6|1|0.500|cat ran", "7|1|0.500|cat sat", "8|1|0.250|the mat"}));
  set("show_clusters_probs", "0");
  choose_order("Sort by Freq");

  // Switching back relabels and enables, but keeps the n-grams listed; with the term list
  // in use the entry stays disabled.
  set("use_file_search", "1");
  h.invoke(tab().ngrams_box());
  EXPECT_EQ(h.tk().call({kNotebook, "tab", page().page, "-text"}), "Clusters");
  EXPECT_EQ(h.label_text(panes().headings()[3]), "Cluster");
  EXPECT_EQ(h.label_text(tab().size_heading()), "Cluster Size");
  // The setting changes with the mode at once, but the totals label below still speaks of N-Grams,
  // because a result keeps the captions that were in force when it was counted.
  EXPECT_EQ(h.state.settings.get("clusters_cluster_textypes_label"), "Total No. of Cluster Types");
  for (const std::string& w : {page().words, page().case_box, page().regex, page().advanced, tab().on_left_box()})
    EXPECT_EQ(h.option(w, "-state"), "normal") << w;
  EXPECT_EQ(h.option(page().entry, "-state"), "disabled");
  EXPECT_EQ(drawn().size(), 8u);
  EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of N-Grams Types: 8");
}

// Covers the three spin boxes at their limits and the coupling of the two sizes, then the values
// that no box could produce but a settings file can hold.
TEST_F(ClustersTabTest, SizeAndFrequencyBoxesStayInRangeAndCoupled) {
  EXPECT_EQ(box_text(tab().min_size_box()), "2");
  EXPECT_EQ(box_text(tab().max_size_box()), "2");
  arrow(tab().min_size_box(), "buttonup");  // above the maximum: the maximum follows
  EXPECT_EQ(box_text(tab().min_size_box()), "3");
  EXPECT_EQ(box_text(tab().max_size_box()), "3");
  // From 3 and 3 the first press takes the maximum to 2 and the second to 1, and the minimum is
  // pulled down each time so that it never exceeds the maximum.
  for (int i = 0; i < 2; ++i) arrow(tab().max_size_box(), "buttondown");  // below the minimum: it follows
  EXPECT_EQ(box_text(tab().max_size_box()), "1");
  EXPECT_EQ(box_text(tab().min_size_box()), "1");
  arrow(tab().min_size_box(), "buttondown");
  EXPECT_EQ(h.state.settings.get("min_clusters_size"), "1");
  arrow(tab().min_freq_box(), "buttondown");
  EXPECT_EQ(box_text(tab().min_freq_box()), "1");
  set("clusters_min_freq", "99");
  // Three presses from 99 would reach 102 without the upper limit.
  for (int i = 0; i < 3; ++i) arrow(tab().min_freq_box(), "buttonup");
  EXPECT_EQ(box_text(tab().min_freq_box()), "100");
  EXPECT_EQ(h.state.settings.get("clusters_min_freq"), "100");

  // A hand-edited settings file: the run says which values it cannot take and uses the defaults.
  fixture();
  set("clusters_min_freq", "1");
  set("min_clusters_size", "500");
  set("max_clusters_size", "x");
  // The minimum frequency was put back to 1 beforehand; at 100 it would filter out every cluster
  // of the fixture and hide the effect of the sizes.
  run("the");
  // Both settings are reported in a single message, not in one dialog each.
  EXPECT_EQ(h.dialogs.messages(),
            (std::vector<std::string>{
                "The setting min_clusters_size cannot take the value \"500\" (it takes 1 to 100); 2 is used instead.\n"
                "The setting max_clusters_size cannot take the value \"x\" (it takes 1 to 100); 2 is used instead.\n"}));
  // The default is written back to the settings as well as used for the run, so the next run has
  // nothing to report.
  EXPECT_EQ(h.state.settings.get("min_clusters_size"), "2");
  EXPECT_EQ(box_text(tab().max_size_box()), "2");
  EXPECT_EQ(drawn().size(), 5u);
}

// The text contains characters with a meaning in Tcl: brackets, a dollar sign and braces. If any
// of it were evaluated as a script, the command in brackets would create a file named x, so the
// test looks for that file after the listing and again after the click.
TEST_F(ClustersTabTest, AClickOnAClusterRunsItsConcordanceAsTheTextItIs) {
  h.add_file("t.txt", "a [exec touch x] $y {b}\n");
  set("words_flag", "0");
  set("max_clusters_size", "3");
  run("touch");
  // A cluster runs from the start of its first word to the end of its last. Punctuation between
  // words therefore stays, as in "touch x] $y", while the bracket before "exec" is missing where
  // "exec" comes first.
  const Rows clusters = {"1|1||a [exec touch", "2|1||exec touch", "3|1||exec touch x", "4|1||touch x",
                         "5|1||touch x] $y"};
  EXPECT_EQ(drawn(), clusters);
  EXPECT_FALSE(std::filesystem::exists("x"));
  h.click_text_line(panes().texts()[3], 5, "", 2);
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(h.state.settings.get("search_term"), "touch x] $y");
  // The run had this flag at 0. The click sets it to 1 and leaves regular expressions off, so the
  // cluster is searched as plain text and found once.
  EXPECT_EQ(h.state.settings.get("words_flag"), "1");
  EXPECT_EQ(h.state.settings.get("regex_flag"), "0");
  EXPECT_EQ(h.state.results.concordance.tot_hits, 1);
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(ClustersTabTest, ToolPreferencesHideAndRestorePanes) {
  fixture();
  run("the");
  // Each name toggles its box, so passing "rank" a second time shows the pane again. The ASSERT
  // returns from the lambda only; the test itself goes on after it.
  auto apply = [&](std::vector<std::string> boxes) {
    h.invoke(kToolPreferencesButton);
    ToolPreferencesDialog* d = open_tool_preferences_dialog();
    ASSERT_NE(d, nullptr);
    d->choose(1);
    for (const std::string& b : boxes) h.invoke(d->panel(1) + "." + b);
    h.invoke(std::string(kToolPreferencesWindow) + ".apply");
  };
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Rank", "Freq", "Cluster"}));
  apply({"rank"});
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Freq", "Cluster"}));
  apply({"rank", "probs"});
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Rank", "Freq", "Prob", "Cluster"}));
  // A pane that was hidden has to get its width back when it returns to the paned window; frame 0
  // is the Rank pane.
  EXPECT_EQ(h.tk().call({panes().paned(), "panecget", panes().frames()[0], "-width"}), "50");
  // Nothing was counted again: the Prob pane stays empty until the next run.
  EXPECT_EQ(drawn().front(), "1|3||the cat");
}

TEST_F(ClustersTabTest, DeleteAndKeepChangeTheClustersThatSortSees) {
  fixture();
  run("the");
  const std::string cluster = panes().texts()[3];
  h.click_text_line(cluster, 2, "Control");
  h.click_text_line(cluster, 4, "Control");
  // Marking over the clusters' links does not follow them.
  EXPECT_EQ(h.window.raised_page(), "Clusters");
  h.key(cluster, "Delete");
  // The rows keep their ranks until the next sort.
  EXPECT_EQ(drawn(), (Rows{"1|3||the cat", "3|1||on the", "5|1||the mat"}));
  h.invoke(page().sort);
  EXPECT_EQ(drawn(), (Rows{"1|3||the cat", "2|1||on the", "3|1||the mat"}));
  h.click_text_line(cluster, 3, "Control");
  // Insert is the opposite of Delete: the marked rows stay and all others go. The remaining row
  // still has rank 3 until the next sort.
  h.key(cluster, "Insert");
  EXPECT_EQ(drawn(), (Rows{"3|1||the mat"}));
  choose_order("Sort by Word");
  h.invoke(page().sort);
  EXPECT_EQ(drawn(), (Rows{"1|1||the mat"}));
  // The result itself shrinks, not only the view, so a later sort cannot bring the removed rows
  // back.
  EXPECT_EQ(h.state.results.clusters.size(), 1u);
}

TEST_F(ClustersTabTest, FailedRunsLeaveThePreviousListing) {
  fixture();
  run("the");
  const Rows before = drawn();
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::string term;
    std::vector<std::string> messages;
  };
  // The order matters: the last case clears the file list, which the others need, and the fixture
  // is added again after the loop.
  const Case cases[] = {
      {"empty term", [] {}, "", {}},
      {"sort by prob without probabilities", [&] { choose_order("Sort by Prob"); }, "the",
       {std::string(kSortByProbRefusal)}},
      {"invalid regular expression", [&] { set("regex_flag", "1"); }, "(",
       {"The search term is not a valid regular expression\n"}},
      {"runaway regular expression",
       [&] {
         set("regex_flag", "1");
         set("words_flag", "0");
         h.add_file("c.txt", std::string(40, 'a') + " c\n");
       },
       "(a+)+c", {std::string(kSearchTooComplexMessage)}},
      {"no files", [&] { h.window.initialize({"File_list"}); }, "the", {"No files are available for processing.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set("clusters_ord_type", "Sort by Freq");
    set("regex_flag", "0");
    set("words_flag", "1");
    h.dialogs.clear();
    // The edit comes after the order and the two search flags are reset and the dialogs cleared,
    // so each case sees only its own change and its own messages.
    c.edit();
    run(c.term);
    EXPECT_EQ(h.dialogs.messages(), c.messages);
    EXPECT_EQ(drawn(), before);
    EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of Cluster Types: 5");
    EXPECT_FALSE(h.window.busy());
  }
  // A term without hits is a run: empty panes and totals of 0.
  fixture();
  run("zebra");
  // Unlike a failed run, a run that finds nothing replaces the earlier listing.
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of Cluster Types: 0");
  // Reset empties the panes and removes the totals.
  run("the");
  h.invoke(page().reset);
  EXPECT_TRUE(drawn().empty());
  EXPECT_TRUE(h.state.results.clusters.empty());
  // The label still exists after a reset but is no longer mapped, so its visibility is tested and
  // not its text.
  EXPECT_EQ(h.tk().call({"winfo", "ismapped", tab().totals().first()}), "0");
}

TEST_F(ClustersTabTest, BusyDuringTheRunAndStopKeepsTheFilesDone) {
  // The missing file comes first in the list, so its message appears while a.txt is still to be
  // counted.
  h.state.settings.files.push_back(h.dir + "/missing.txt");
  h.add_file("a.txt", "the cat");
  std::vector<std::string> seen;
  // The message about the missing file comes in the middle of the run: look then.
  h.dialogs.on_request = [&](const ScriptedDialogs::Request&) {
    for (const char* p : {"Conc", "Collocates", "Clusters"}) seen.push_back(tab_state(p));
    for (const std::string& w : {page().start, page().stop, tab().ngrams_box(), page().options})
      seen.push_back(h.busy(w) ? "busy" : "free");
  };
  run("the");
  // During a run the other two tabs are disabled and the controls are busy, except Stop, which has
  // to stay usable. The list holds the three tab states, then Start, Stop, the n-gram box and the
  // options.
  EXPECT_EQ(seen, (Rows{"disabled", "disabled", "normal", "busy", "free", "busy", "busy"}));
  EXPECT_EQ(drawn(), (Rows{"1|1||the cat"}));
  EXPECT_FALSE(h.busy(tab().ngrams_box()));
  EXPECT_EQ(tab_state("Conc"), "normal");

  // The hook has to go before the next run, or it would add to the list on any further message.
  h.dialogs.on_request = nullptr;
  h.state.settings.files.clear();
  std::string text;
  // Each line gives three clusters, the cat, on the and the mat, so the 200 files would give
  // 3,000,000 if nothing stopped the run.
  for (int i = 0; i < 5000; ++i) text += "the cat " + std::to_string(i) + " sat on the mat\n";
  for (int f = 0; f < 200; ++f) h.add_file("f" + std::to_string(f) + ".txt", text);
  // Stop is pressed from the event loop while the run goes on, once a tenth of the files is done.
  h.tk().command("zdl::test_stop", [&](const std::vector<std::string>&) {
    if (h.window.progress_bar("Clusters")->filled_blocks() >= 1) h.tk().call({page().stop, "invoke"});
    else h.tk().call({"after", 1, "zdl::test_stop"});
    return std::string();
  });
  // The bar is emptied first; blocks left from the earlier run would make the timer press Stop at
  // once.
  h.window.progress_bar("Clusters")->set(0);
  h.tk().call({"after", 1, "zdl::test_stop"});
  run("the");
  const std::uint64_t tokens = h.state.results.clusters.tokens;
  EXPECT_GT(tokens, 0u);
  // Fewer than the full 3,000,000 proves that the stop took effect before the end.
  EXPECT_LT(tokens, 200u * 5000u * 3u);
  EXPECT_FALSE(h.state.stop_requested);
  EXPECT_FALSE(h.window.busy());
  // Every line adds one to each of the three clusters, so after whole lines each has a third of
  // the tokens. At equal frequency the order is by text, which puts on the first.
  EXPECT_EQ(drawn().front(), "1|" + std::to_string(tokens / 3) + "||on the");
}

TEST_F(ClustersTabTest, LargeListingsScrollAndEditBesideTheWindow) {
  // 160,000 different 2-grams of letter words.
  auto word = [](int i) {
    std::string w;
    for (int k = 0; k < 3; ++k, i /= 26) w += static_cast<char>('a' + i % 26);
    return w;
  };
  std::string text;
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 400; ++j) text += word(i) + " " + word(j + 400) + "\n";
  h.add_file("big.txt", text);
  set("ngrams_flag", "1");
  set("clusters_ord_type", "Sort by Word");
  h.invoke(page().start);
  ASSERT_EQ(tab().table().row_count(), 160000u);
  // Only the rows in view are put into the text widget, whatever the size of the table.
  EXPECT_LE(h.text_lines(panes().texts()[3]).size(), panes().visible_rows() + 1);
  // The last row is reachable and the rows drawn belong together.
  std::string last_first, last_second;
  // The words do not ascend with their numbers, as the lowest digit is written first: 25 gives
  // "zaa" but 26 gives "aba". The largest first and second words are therefore searched for; since
  // every pair occurs, together they form the last row.
  for (int i = 0; i < 400; ++i) last_first = std::max(last_first, word(i)), last_second = std::max(last_second, word(i + 400));
  panes().scroll_to(160000);
  h.update();
  EXPECT_EQ(drawn().back(), "160000|1||" + last_first + " " + last_second);
  // Deleting a row of a table this large runs beside the window and keeps the view.
  panes().scroll_to(80000);
  h.update();
  h.click_text_line(panes().texts()[3], 1, "Control");
  const Rows before = drawn();
  h.key(panes().texts()[3], "Delete");
  EXPECT_EQ(tab().table().row_count(), 159999u);
  EXPECT_EQ(h.state.results.clusters.size(), 159999u);
  EXPECT_EQ(panes().top(), 80000u);
  // The row below the deleted one moves up into its place and keeps its old rank, so it equals the
  // second row drawn before.
  EXPECT_EQ(drawn().front(), before[1]);
  EXPECT_FALSE(h.window.busy());
}

}  // namespace
}  // namespace zindrel
