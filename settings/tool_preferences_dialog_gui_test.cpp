/*
 * Drives the dialog through real widgets: a test presses the main window's button, toggles
 * controls inside a panel, then leaves by Apply, Cancel or the window manager's close. The results
 * are read back from the settings, the result panes and Tk's grab state. The fixture starts the
 * application before each test and afterwards fails the test if Tk collected an error.
 */
#include "settings/tool_preferences_dialog.h"

#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

class ToolPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConcordanceTab::flash_ms = 1;
    h.start();
    h.state.settings.set("font_encoding", "utf8");
  }
  // The text after << is evaluated on failure alone, so front() is not called on an empty list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }
  // Throws when no dialog came up, as there is nothing to refer to. The reference is good until
  // the next open(), which replaces the dialog object.
  ToolPreferencesDialog& open() {
    h.invoke(kToolPreferencesButton);
    ToolPreferencesDialog* d = open_tool_preferences_dialog();
    if (!d) throw std::runtime_error("no dialog");
    return *d;
  }
  // Reads the heading label of each shown frame, so a hidden pane is missing from the result.
  std::vector<std::string> conc_headings() {
    std::vector<std::string> out;
    for (const std::string& f : h.window.pane_group("Conc")->shown_frames(h.tk())) out.push_back(h.label_text(f + ".h"));
    return out;
  }
  GuiHarness h;
};

TEST_F(ToolPreferencesTest, ApplyHidesAndRestoresTheHitPaneWithItsContents) {
  h.add_file("a.txt", "the cat");
  h.search("Conc", "the");
  ToolPreferencesDialog& d = open();
  EXPECT_EQ(h.tk().call({"wm", "title", kToolPreferencesWindow}), "Tool Preferences");
  // The first press hides the Hit pane; the second, in a new dialog, shows it again.
  h.invoke(d.panel(0) + ".hit");
  h.invoke(std::string(kToolPreferencesWindow) + ".apply");
  EXPECT_FALSE(h.tk().exists(kToolPreferencesWindow));
  EXPECT_EQ(conc_headings(), (std::vector<std::string>{"KWIC", "File"}));
  ToolPreferencesDialog& again = open();
  h.invoke(again.panel(0) + ".hit");
  h.invoke(std::string(kToolPreferencesWindow) + ".apply");
  EXPECT_EQ(conc_headings(), (std::vector<std::string>{"Hit", "KWIC", "File"}));
  PaneGroup& g = *h.window.pane_group("Conc");
  EXPECT_EQ(h.tk().call({g.paned(), "panecget", g.frames()[0], "-width"}), "50");
  // No search runs in between, so the hit number must have survived the hiding.
  EXPECT_EQ(h.text_content(g.texts()[0]), "1");
}

TEST_F(ToolPreferencesTest, CancelPutsBackTheValuesAndTheLists) {
  h.state.settings.ref_files = {"ref1"};
  h.state.settings.files = {"a", "b"};
  h.state.settings.range_words = {"w"};
  ToolPreferencesDialog& d = open();
  h.invoke(d.panel(0) + ".kwic");
  h.invoke(d.panel(0) + ".case");
  // choose() writes the setting immediately, which makes the later return to "0" a real check of
  // the snapshot.
  d.choose(3);
  EXPECT_EQ(h.state.settings.get("tool_settings_index"), "3");
  // What the Word List and Keyword List panels do to the lists at once.
  std::swap(h.state.settings.files, h.state.settings.ref_files);
  h.state.settings.range_words.insert("x");
  h.invoke(std::string(kToolPreferencesWindow) + ".cancel");
  EXPECT_EQ(h.state.settings.get("show_conc_kwic"), "1");
  EXPECT_EQ(h.state.settings.get("show_conc_case"), "0");
  EXPECT_EQ(h.state.settings.get("tool_settings_index"), "0");
  EXPECT_EQ(h.state.settings.files, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(h.state.settings.ref_files, (std::vector<std::string>{"ref1"}));
  EXPECT_EQ(h.state.settings.range_words, (std::set<std::string>{"w"}));
  // The settings alone are not enough: the visible file list must have been redrawn from the
  // restored files.
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(h.tk().call({"grab", "current"}), "");
}

TEST_F(ToolPreferencesTest, SortByCharactersTakesEffectAtTheNextSortWithoutARun) {
  h.state.settings.set("no_of_chars", "6");
  h.add_file("a.txt", "the zoo\nthe ant\n");
  h.search("Conc", "the");
  h.invoke(h.page("Conc").sort);
  EXPECT_FALSE(h.state.results.concordance.sort_index.empty());
  ToolPreferencesDialog& d = open();
  // Toggling makes the value differ from the snapshot, which is what leads Apply to drop the sort
  // index.
  h.invoke(d.panel(0) + ".chars");
  h.invoke(std::string(kToolPreferencesWindow) + ".apply");
  EXPECT_TRUE(h.state.results.concordance.sort_index.empty());
  // The window manager's close counts as Cancel.
  ToolPreferencesDialog& other = open();
  EXPECT_EQ(h.tk().call({"grab", "current"}), kToolPreferencesWindow);
  h.invoke(other.panel(0) + ".file");
  // The inner command returns the registered close script and eval runs it, just as a click on the
  // title bar's close button would.
  h.tk().eval("eval [wm protocol .main.toolprefs WM_DELETE_WINDOW]");
  h.update();
  EXPECT_FALSE(h.tk().exists(kToolPreferencesWindow));
  // The press had switched the setting off, so "1" shows that closing put it back.
  EXPECT_EQ(h.state.settings.get("show_conc_file"), "1");
  EXPECT_EQ(h.tk().call({"grab", "current"}), "");
}

}  // namespace
}  // namespace zindrel
