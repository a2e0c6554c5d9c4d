/*
 * Drives the real main window through its menu, buttons and reset calls, then checks what was
 * cleared, shown or disabled. The first fixture registers a recording tool page for each page, so
 * the tests can compare the exact order of calls that reach the tools. The other two fixtures look
 * at the widgets themselves: pane headings and widths, and the states and colours of controls.
 * Settings are changed directly, so a test must then call the window method that applies them.
 */
#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/tk.h"
#include "output/snapshot_window.h"

namespace zindrel {
namespace {

// A tool page that records what the window asked of it.
struct RecordingPage : ToolPage {
  // In the initializers the name outside the brackets is the member and the one inside is the
  // parameter.
  explicit RecordingPage(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void build(const PageWidgets& p) override { log.push_back(name + " build " + p.name); }
  void reset(std::string_view what) override { log.push_back(name + " reset " + std::string(what)); }
  void start() override { log.push_back(name + " start"); }
  void sort() override { log.push_back(name + " sort"); }
  // A reference to the fixture's log, so the calls of all pages land in one list in the order they
  // were made.
  std::vector<std::string>& log;
  std::string name;
};

class ResetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const PageInfo& p : pages()) {
      std::string name = p.name;
      // The name is captured by value because the factory runs later, when this loop variable is
      // gone. Registration has to come before h.start(), which builds the window and its tool
      // pages.
      register_tool_page(name, [this, name](MainWindow&) { return std::make_unique<RecordingPage>(log, name); });
    }
    h.start();
    // Drops the build entries from start-up, so each test sees only what it causes itself.
    log.clear();
  }
  void TearDown() override {
    // The registry is shared by the whole test program and the factories capture this fixture, so
    // they must not outlive it.
    for (const PageInfo& p : pages()) register_tool_page(p.name, nullptr);
    // The streamed front() is evaluated only when the check fails, that is, when there is an error
    // to show.
    EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front();
  }
  std::vector<std::string> log;
  // Declared after log, so it is destroyed first and the pages never hold a reference to a dead
  // log.
  GuiHarness h;
};

TEST_F(ResetsTest, ClearToolResetsTheRaisedToolAndSaysWhatElseWentWithIt) {
  struct Case {
    std::string page;
    std::vector<std::string> resets;
    std::vector<std::string> messages;
  };
  // Conc and Plot expect the same two resets but different messages, each naming the other tool.
  // Word reaches Keyword as well, yet says nothing about it.
  const std::vector<Case> cases = {
      {"Conc", {"Conc reset ConcPlot", "Plot reset ConcPlot"},
       {"All data for the Concordance Plot Tool has also been cleared!\n"}},
      {"Plot", {"Conc reset ConcPlot", "Plot reset ConcPlot"},
       {"All data for the Concordance Tool has also been cleared!\n"}},
      {"ViewFile", {"ViewFile reset File View"}, {}},
      {"Clusters", {"Clusters reset Clusters"}, {}},
      {"Collocates", {"Collocates reset Collocates"}, {}},
      {"Word", {"Word reset Wordlist", "Keyword reset Wordlist"}, {}},
      {"Keyword", {"Keyword reset Keywordlist"}, {}},
  };
  for (const Case& c : cases) {
    // The menu command acts on the raised page, so the page has to be raised before it is chosen.
    h.window.raise_page(c.page);
    h.set_entry(h.page(c.page).entry, "term");
    // Cleared after the page is raised and the term typed, so only the menu command is measured.
    log.clear();
    h.dialogs.clear();
    h.menu("Clear Tool");
    EXPECT_EQ(log, c.resets) << c.page;
    EXPECT_EQ(h.dialogs.messages(), c.messages) << c.page;
    EXPECT_EQ(h.state.settings.get("search_term"), "") << c.page;
  }
}

TEST_F(ResetsTest, ClearAllToolsIsQuietAndEmptiesTheSearchTerm) {
  h.set_entry(h.page("Conc").entry, "term");
  h.menu("Clear All Tools");
  EXPECT_TRUE(h.dialogs.messages().empty());
  EXPECT_EQ(h.state.settings.get("search_term"), "");
  // The term was typed on Conc but is read back on Keyword: the pages show one shared search term.
  EXPECT_EQ(h.tk().call({h.page("Keyword").entry, "get"}), "");
  // Seven pages give ten entries, since Conc, Plot and Word each reset two pages. The list follows
  // the page order, with the ConcPlot pair appearing twice.
  const std::vector<std::string> want = {
      "Conc reset ConcPlot",    "Plot reset ConcPlot",        "Conc reset ConcPlot", "Plot reset ConcPlot",
      "ViewFile reset File View", "Clusters reset Clusters", "Collocates reset Collocates", "Word reset Wordlist",
      "Keyword reset Wordlist", "Keyword reset Keywordlist"};
  EXPECT_EQ(log, want);
}

// The Keyword List: Clear Tool drops the keywords and keeps the word list; the Reset of
// its progress area drops the word list and keeps the keywords.
TEST_F(ResetsTest, KeywordPageKeepsTheOtherHalf) {
  // Puts something into both halves, so each step can show that one was dropped and the other
  // kept.
  auto fill = [&] {
    h.state.results.wordlist.wordlist["word"] = 3;
    h.state.results.keywords.generated = true;
  };
  fill();
  h.window.raise_page("Keyword");
  h.menu("Clear Tool");
  EXPECT_FALSE(h.state.results.keywords.generated);
  EXPECT_EQ(h.state.results.wordlist.wordlist.size(), 1u);
  // The first half of the test dropped the keywords, so they are put back before the button is
  // tried.
  fill();
  h.invoke(h.page("Keyword").reset);
  EXPECT_TRUE(h.state.results.keywords.generated);
  EXPECT_TRUE(h.state.results.wordlist.wordlist.empty());
  EXPECT_TRUE(h.dialogs.messages().empty());
}

TEST_F(ResetsTest, ResetButtonsOfTheConcordancePagesSaySo) {
  // The buttons are pressed in the order Plot, Conc, so the message naming the Concordance Tool
  // comes first.
  h.invoke(h.page("Plot").reset);
  h.invoke(h.page("Conc").reset);
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{"All data for the Concordance Tool has also been cleared!\n",
                                                            "All data for the Concordance Plot Tool has also been cleared!\n"}));
}

TEST_F(ResetsTest, ResetEmptiesTheProgressBar) {
  ProgressBar* bar = h.window.progress_bar("Clusters");
  bar->set(70);
  // 70 percent fills seven blocks, b0 to b6, so b6 is the last green one and proves the bar was
  // really drawn before the reset.
  EXPECT_EQ(h.tk().call({bar->canvas(), "itemcget", "b6", "-fill"}), "#55c639");
  h.window.initialize({"Clusters"});
  EXPECT_EQ(bar->filled_blocks(), 0);
  // White on b0 means no block is left filled, as filling starts from the left.
  EXPECT_EQ(h.tk().call({bar->canvas(), "itemcget", "b0", "-fill"}), "white");
}

TEST_F(ResetsTest, PageButtonsAndSaveKeyReachTheRaisedTool) {
  h.window.raise_page("Word");
  h.set_entry(h.page("Word").entry, "term");
  h.invoke(h.page("Word").start);
  h.invoke(h.page("Word").sort);
  EXPECT_EQ(log, (std::vector<std::string>{"Word start", "Word sort"}));
  // Start and Sort together leave the term in the history once.
  EXPECT_EQ(h.state.history.entries(), (std::vector<std::string>{"term"}));
  // Save Window and Control-s act on the raised tool's panes, whatever tool it is.
  h.invoke(h.page("Word").save_window);
  // An assertion rather than an expectation, because front() on an empty list below would be
  // undefined.
  ASSERT_EQ(h.window.snapshots().windows().size(), 1u);
  EXPECT_EQ(h.tk().call({"wm", "title", h.window.snapshots().windows().front()}), "Word List Results 1");
  h.key(h.page("Word").entry, "Control-s");
  ASSERT_EQ(h.dialogs.requests.size(), 1u);
  EXPECT_EQ(h.dialogs.requests.front().kind, "save");
  EXPECT_EQ(h.dialogs.requests.front().text, "zindrel_results.txt");
}

TEST_F(ResetsTest, ColourResetsGoToEveryToolAndUnknownNamesDoNothing) {
  h.window.initialize({"Highlight Color", "No Such Reset"});
  // One entry for each page accounts for the colour reset alone, so the unknown name added
  // nothing.
  EXPECT_EQ(log.size(), pages().size());
  for (const std::string& entry : log) EXPECT_NE(entry.find("reset Highlight Color"), std::string::npos);
}

class PaneLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { h.start(); }
  // Pairs each pane now in the paned area with its heading text and its width in pixels, from left
  // to right. Hidden panes do not appear, so one comparison covers choice, order, headings and
  // widths.
  std::vector<std::pair<std::string, long>> shown(const std::string& page) {
    std::vector<std::pair<std::string, long>> out;
    PaneGroup* group = h.window.pane_group(page);
    for (const std::string& frame : group->shown_frames(h.tk()))
      out.emplace_back(h.tk().call({frame + ".h", "cget", "-text"}),
                       std::atol(h.tk().call({group->paned(), "panecget", frame, "-width"}).c_str()));
    return out;
  }
  GuiHarness h;
};

TEST_F(PaneLayoutTest, LayoutsShowTheFlaggedPanesAtTheirWidths) {
  EXPECT_EQ(shown("Conc"), (std::vector<std::pair<std::string, long>>{{"Hit", 50}, {"KWIC", 450}, {"File", 100}}));
  // Changing the flag moves nothing by itself; the pane goes when the layout reset on the next
  // line reads it.
  h.state.settings.set("show_conc_file", "0");
  h.window.initialize({"Conc Panes"});
  EXPECT_EQ(shown("Conc"), (std::vector<std::pair<std::string, long>>{{"Hit", 50}, {"KWIC", 450}}));
  EXPECT_EQ(shown("Clusters"),
            (std::vector<std::pair<std::string, long>>{{"Rank", 50}, {"Freq", 50}, {"Cluster", 350}}));
  h.state.settings.set("show_collocates_dist", "1");
  // The width is set away from its usual value to show that layout reads the setting: the Stat
  // pane must come out at 120, between Freq(R) and Collocate.
  h.state.settings.set("collocates_pane_dist_frame_width", "120");
  h.window.initialize({"Collocates Panes"});
  EXPECT_EQ(shown("Collocates"), (std::vector<std::pair<std::string, long>>{
                                     {"Rank", 50}, {"Freq", 50}, {"Freq(L)", 50}, {"Freq(R)", 50}, {"Stat", 120},
                                     {"Collocate", 300}}));
}

TEST_F(PaneLayoutTest, WordPaneIsHeadedLemmaOnlyWhileALemmaListIsUsed) {
  h.state.settings.set("wordlist_use_lemma_list", "1");
  h.state.results.lemmas.loaded = true;
  h.window.initialize({"Words Panes"});
  EXPECT_EQ(shown("Word")[2].first, "Lemma");
  // The setting stays on here, so the return to Word is due to the missing list alone.
  h.state.results.lemmas.loaded = false;
  h.window.initialize({"Words Panes"});
  EXPECT_EQ(shown("Word")[2].first, "Word");
}

class EnablingRulesTest : public ::testing::Test {
 protected:
  // Not started by the fixture, because one test has to change the settings before the window is
  // built.
  GuiHarness h;
};

TEST_F(EnablingRulesTest, SearchTermListDisablesEveryEntryAndContextWordsTintAdvanced) {
  h.start();
  h.state.settings.set("use_file_search", "1");
  h.state.settings.set("use_context_search", "1");
  // Stands in for an entry outside the pages, which the window knows only by the name passed in.
  h.tk().call({"entry", ".main.extra"});
  h.window.file_search_entry_disable(".main.extra");
  h.window.context_search_button_highlight();
  for (const PageInfo& p : pages()) {
    EXPECT_EQ(h.option(h.page(p.name).entry, "-state"), "disabled") << p.name;
    // Word and Keyword must keep the plain colour although the context flag is on.
    bool tinted = std::string(p.name) != "Word" && std::string(p.name) != "Keyword";
    EXPECT_EQ(h.option(h.page(p.name).advanced, "-background"), tinted ? "#e6dae7" : "#f4f4ff") << p.name;
  }
  EXPECT_EQ(h.option(".main.extra", "-state"), "disabled");
  h.state.settings.set("use_file_search", "0");
  // Called without the extra entry this time, so only the page entries are enabled again.
  h.window.file_search_entry_disable();
  EXPECT_EQ(h.option(h.page("Conc").entry, "-state"), "normal");
}

TEST_F(EnablingRulesTest, WindowBuiltWithSavedFlagsStartsWithBoxesEnabled) {
  h.start_settings(h.dir);
  // Both flags are set between loading the settings and building the window, as if they had been
  // saved. Building applies the search list flag to the entry but leaves the words box enabled
  // despite the regex flag.
  h.state.settings.set("regex_flag", "1");
  h.state.settings.set("use_file_search", "1");
  h.build();
  EXPECT_EQ(h.option(h.page("Conc").words, "-state"), "normal");
  EXPECT_EQ(h.option(h.page("Conc").entry, "-state"), "disabled");
}

TEST_F(EnablingRulesTest, TagOptionsFollowShowFileTags) {
  h.start();
  for (const char* w : {".main.sl", ".main.el"}) h.tk().call({"label", w});
  for (const char* w : {".main.se", ".main.ee"}) h.tk().call({"entry", w});
  h.window.widget_disable_for_tag_options(".main.sl", ".main.el", ".main.se", ".main.ee", "1");
  for (const char* w : {".main.sl", ".main.el", ".main.se", ".main.ee"}) EXPECT_EQ(h.option(w, "-state"), "disabled");
  // The same widgets go back to normal, which shows that the rule works in both directions and not
  // only when disabling.
  h.window.widget_disable_for_tag_options(".main.sl", ".main.el", ".main.se", ".main.ee", "0");
  for (const char* w : {".main.sl", ".main.el", ".main.se", ".main.ee"}) EXPECT_EQ(h.option(w, "-state"), "normal");
}

}  // namespace
}  // namespace zindrel
