/*
 * Drives the Advanced Search window through its widgets and checks what reaches the settings, the
 * tabs and the concordance results. Each test prepares settings or text files on the harness,
 * opens the window with a page's own button, then presses controls at the paths the dialog gives
 * out. Settings under test are seeded before opening, because the panes are filled from them.
 * Apply, Cancel and closing by the window manager get separate tests, since each keeps a different
 * share of the changes.
 */
#include "search/advanced_search_dialog.h"

#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/tk.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

class AdvancedSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static member, so unlike h it keeps this value for later tests in the same process.
    ConcordanceTab::flash_ms = 1;
    h.start();
    h.state.settings.set("font_encoding", "utf8");
  }
  // The streamed front() is evaluated only when the expectation fails, so it is never called on an
  // empty error list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }
  // Throws because gtest's ASSERT macros cannot be used in a function that returns a value. The
  // reference is for use while the window is open; after that, tests go by kAdvancedSearchWindow.
  AdvancedSearchDialog& open(const std::string& page = "Conc") {
    h.window.raise_page(page);
    h.invoke(h.page(page).advanced);
    AdvancedSearchDialog* d = open_advanced_search_dialog();
    if (!d) throw std::runtime_error("no dialog");
    return *d;
  }
  // Cuts each hit out of its KWIC line by the half-open range from highlight_start to
  // highlight_end, in the order of all_hits.
  std::vector<std::string> hit_words() {
    std::vector<std::string> out;
    for (const HitRecord& hit : h.state.results.concordance.all_hits)
      out.push_back(hit.kwic_line.substr(static_cast<std::size_t>(hit.highlight_start),
                                         static_cast<std::size_t>(hit.highlight_end - hit.highlight_start)));
    return out;
  }
  GuiHarness h;
};

TEST_F(AdvancedSearchTest, TermListReplacesTheTypedTermForEveryRun) {
  h.add_file("a.txt", "the cat and the dog and a cow");
  AdvancedSearchDialog& d = open();
  h.invoke(d.path("uselist"));
  EXPECT_EQ(h.option(h.page("Conc").entry, "-state"), "disabled");
  EXPECT_EQ(h.option(d.path("term"), "-state"), "disabled");
  // The blank line must not become a term: an empty alternative would end up in the joined search
  // term.
  h.tk().call({d.path("list"), "insert", "end", "cat\n\ndog\n"});
  h.invoke(d.path("apply"));
  EXPECT_FALSE(h.tk().exists(kAdvancedSearchWindow));
  EXPECT_EQ(h.state.settings.file_search, (std::vector<std::string>{"cat", "dog"}));
  // Nothing was typed as a term, so both hits can come only from the list, joined as cat|dog.
  h.invoke(h.page("Conc").start);
  EXPECT_EQ(hit_words(), (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(h.state.results.concordance.active_values->display_search_term, "cat|dog");
}

TEST_F(AdvancedSearchTest, ContextWordsKeepOnlyTheHitsWithThemInTheHorizon) {
  h.state.settings.set("no_of_chars", "20");
  h.add_file("a.txt", "the cat sat\nnow cat the\na cat sat\n");
  AdvancedSearchDialog& d = open();
  h.invoke(d.path("usecontext"));
  EXPECT_EQ(h.option(h.page("Conc").advanced, "-background"), "#e6dae7");
  EXPECT_EQ(h.option(h.page("Word").advanced, "-background"), "#f4f4ff");
  h.set_entry(d.path("word"), "the");
  h.invoke(d.path("add"));
  h.set_entry(d.path("word"), "the");
  h.invoke(d.path("add"));
  // Refused because a context word has to be a single token.
  h.set_entry(d.path("word"), "two words");
  h.invoke(d.path("add"));
  EXPECT_EQ(h.dialogs.messages(),
            (std::vector<std::string>{"The entry already exists!\n", "The entry is not a valid word!\n"}));
  EXPECT_EQ(h.text_content(d.path("words")), "the");
  // From 0 to 1L with the From arrow, To to 1R with its own.
  h.tk().call({d.path("from"), "invoke", "buttondown"});
  h.tk().call({d.path("to"), "invoke", "buttonup"});
  EXPECT_EQ(h.tk().call({d.path("from"), "get"}), "1L");
  EXPECT_EQ(h.tk().call({d.path("to"), "get"}), "1R");
  h.invoke(d.path("apply"));
  h.search("Conc", "cat");
  // The first cat has "the" one token to its left and the second one to its right; the third
  // stands between "a" and "sat" and is dropped.
  EXPECT_EQ(h.state.results.concordance.all_hits.size(), 2u);
  EXPECT_EQ(h.state.results.concordance.all_hits[1].hit_in_file, 2);
}

TEST_F(AdvancedSearchTest, CancelPutsBackTheListTheWordsAndTheBoxes) {
  h.state.settings.file_search = {"old"};
  h.state.settings.context_words = {"keep"};
  AdvancedSearchDialog& d = open();
  EXPECT_EQ(h.text_content(d.path("list")), "old\n");
  h.invoke(d.path("uselist"));
  h.invoke(d.path("usecontext"));
  h.invoke(d.path("clearlist"));
  h.invoke(d.path("clearwords"));
  // Moves the upper horizon from 0 to 1, so reading 0 after Cancel shows that it was put back.
  h.tk().call({d.path("to"), "invoke", "buttonup"});
  h.invoke(d.path("cancel"));
  EXPECT_EQ(h.state.settings.file_search, (std::vector<std::string>{"old"}));
  EXPECT_EQ(h.state.settings.context_words, (std::set<std::string>{"keep"}));
  EXPECT_EQ(h.state.settings.get("use_file_search"), "0");
  EXPECT_EQ(h.state.settings.get("context_search_max_horizon"), "0");
  EXPECT_EQ(h.option(h.page("Conc").entry, "-state"), "normal");
  EXPECT_EQ(h.option(h.page("Conc").advanced, "-background"), "#f4f4ff");
}

TEST_F(AdvancedSearchTest, ClosingThroughTheWindowManagerLeavesTheWindowUsable) {
  AdvancedSearchDialog& d = open();
  EXPECT_EQ(h.tk().call({"grab", "current"}), kAdvancedSearchWindow);
  h.invoke(d.path("uselist"));
  h.tk().call({"wm", "protocol", kAdvancedSearchWindow, "WM_DELETE_WINDOW"});
  // Without a command argument, wm protocol returns the registered handler; evaluating it runs
  // what a click on the close button would run.
  h.tk().eval("eval [wm protocol .main.advanced WM_DELETE_WINDOW]");
  h.update();
  EXPECT_FALSE(h.tk().exists(kAdvancedSearchWindow));
  // A grab left behind would keep input from the main window.
  EXPECT_EQ(h.tk().call({"grab", "current"}), "");
  EXPECT_FALSE(h.window.busy());
  // The check box kept its change, and the entries follow it.
  EXPECT_EQ(h.state.settings.get("use_file_search"), "1");
  EXPECT_EQ(h.option(h.page("Conc").entry, "-state"), "disabled");
}

TEST_F(AdvancedSearchTest, AListFileThatCannotBeUsedChangesNothing) {
  h.state.settings.file_search = {"kept"};
  AdvancedSearchDialog& d = open();
  h.dialogs.answer_open({h.dir + "/missing.txt"});
  h.invoke(d.path("load"));
  // The length is given because construction from a plain C string would stop at the NUL after
  // "cat".
  write_file(h.dir + "/binary.dat", std::string("cat\0\x01\x02", 6));
  h.dialogs.answer_open({h.dir + "/binary.dat"});
  h.invoke(d.path("load"));
  std::vector<std::string> shown = h.dialogs.messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Cannot open file " + h.dir + "/missing.txt\n");
  EXPECT_NE(shown[1].find("binary.dat does not hold text"), std::string::npos);
  EXPECT_EQ(h.state.settings.file_search, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(h.text_content(d.path("list")), "kept\n");
  // A good file replaces the list; its lines, with Tcl syntax, are terms as written.
  write_file(h.dir + "/terms.txt", "[exec touch x]\n$y\n");
  h.dialogs.answer_open({h.dir + "/terms.txt"});
  h.invoke(d.path("load"));
  // Loading stores the terms at once, with no Apply in between.
  EXPECT_EQ(h.state.settings.file_search, (std::vector<std::string>{"[exec touch x]", "$y"}));
}

TEST_F(AdvancedSearchTest, HistoryArrowsWalkEarlierTerms) {
  h.add_file("a.txt", "a b c");
  // Leaves the history at c, its last entry.
  for (const char* t : {"a", "b", "c"}) h.search("Conc", t);
  const std::string entry = h.page("Conc").entry;
  h.key(entry, "Up");
  EXPECT_EQ(h.state.settings.get("search_term"), "b");
  h.key(entry, "Up");
  // The second Up reaches a, the first entry; this third one has nowhere to go and leaves the term
  // alone.
  h.key(entry, "Up");
  EXPECT_EQ(h.state.settings.get("search_term"), "a");
  h.key(entry, "Down");
  EXPECT_EQ(h.tk().call({h.page("Conc").entry, "get"}), "b");
  // The search box's own arrows do the same, on every tab.
  h.tk().call({h.page("Plot").entry, "invoke", "buttonup"});
  EXPECT_EQ(h.tk().call({h.page("Conc").entry, "get"}), "a");
  h.tk().call({h.page("Plot").entry, "invoke", "buttondown"});
  AdvancedSearchDialog& d = open("Word");
  EXPECT_FALSE(h.tk().exists(d.path("usecontext")));  // no context part for the word list
  // The position is shared by the tabs and the window: Plot's arrows went from b to a and back to
  // b, so one more step down gives c.
  h.tk().call({d.path("term"), "invoke", "buttondown"});
  EXPECT_EQ(h.state.settings.get("search_term"), "c");
}

}  // namespace
}  // namespace zindrel
