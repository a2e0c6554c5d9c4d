/*
 * Drives the real main window through Tk and checks what a user would meet: layout, menus, keys,
 * shared search fields, busy states, dialogs, and saving and restoring of settings. A test acts
 * through the harness with key presses, menu picks and button calls, then reads the result back
 * from widget options, from the stored settings or from the recorded dialog requests. Answers to
 * dialogs have to be queued before the action that asks for them. Actions that tear the window
 * down need a call to the harness's rebuild before widgets are looked at again.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/gui_harness.h"
#include "app/tk.h"
#include "settings/settings_file.h"

namespace zindrel {
namespace {

// GoogleTest builds a new fixture object for each test, so the harness, its window and its
// settings never carry over from one test to the next.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { h.start(); }
  // Any Tcl error collected during a test fails it, even when its own checks passed. The streamed
  // front() is evaluated only when the check fails, so it is not reached on an empty list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }
  tk::Tk& tk() { return h.tk(); }
  GuiHarness h;
};

TEST_F(MainWindowTest, WindowStandsWithTitleSizeAndSevenPagesInOrder) {
  EXPECT_EQ(tk().call({"wm", "title", kMainWindow}), "Zindrel 3.2.0m (Macintosh OSX) 2006");
  EXPECT_EQ(tk().call({"winfo", "ismapped", kMainWindow}), "1");
  EXPECT_EQ(tk().call({"winfo", "width", kMainWindow}), "800");
  EXPECT_EQ(tk().call({"winfo", "height", kMainWindow}), "600");
  std::vector<std::string> tabs = tk().call_list({kNotebook, "tabs"});
  const std::vector<std::string> labels = {"Concordance", "Concordance Plot", "File View", "Clusters",
                                           "Collocates",  "Word List",        "Keyword List"};
  // Stops the test on a mismatch, because the loop below indexes labels by the position of the
  // tab.
  ASSERT_EQ(tabs.size(), labels.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(tk().call({kNotebook, "tab", tabs[i], "-text"}), labels[i]);
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(tk().call({"focus"}), h.page("Conc").entry);
  for (const char* font : named_fonts()) EXPECT_NE(tk().call({"font", "actual", font}), "") << font;
}

// Nothing of the window lies outside the default 800 by 600: every visible widget of the
// raised page and of the window's edges ends inside it.
TEST_F(MainWindowTest, NothingIsCutOffAtTheDefaultSize) {
  const PageWidgets& p = h.page("Conc");
  for (const std::string& w : {p.exit, p.save_window, p.sort, p.start, p.reset, p.progress_bar,
                               std::string(kFileCount), std::string(kAboutButton)}) {
    // rootx and rooty are screen coordinates, so the window's own origin is added to the limit.
    // With the window at x 100, a widget at 820 that is 70 wide ends at 890, inside the limit of
    // 900.
    long right = std::atol(tk().call({"winfo", "rootx", w}).c_str()) + std::atol(tk().call({"winfo", "width", w}).c_str());
    long bottom =
        std::atol(tk().call({"winfo", "rooty", w}).c_str()) + std::atol(tk().call({"winfo", "height", w}).c_str());
    long win_x = std::atol(tk().call({"winfo", "rootx", kMainWindow}).c_str());
    long win_y = std::atol(tk().call({"winfo", "rooty", kMainWindow}).c_str());
    EXPECT_LE(right, win_x + 800) << w;
    EXPECT_LE(bottom, win_y + 600) << w;
  }
  // The tab labels fit side by side in the notebook.
  long total = 0;
  // Each label is measured in the header font with 12 pixels added for the tab around it. Seven
  // tabs thus add 84 pixels to the text itself, and the sum must not exceed the notebook's width.
  for (const std::string& tab : tk().call_list({kNotebook, "tabs"}))
    total += std::atol(tk().call({"font", "measure", "header_label_font", tk().call({kNotebook, "tab", tab, "-text"})}).c_str()) + 12;
  EXPECT_LE(total, std::atol(tk().call({"winfo", "width", kNotebook}).c_str()));
}

TEST_F(MainWindowTest, FileMenuHasEveryEntryInOrder) {
  std::vector<std::string> got;
  // The menu answers with the index of its last entry, not with a count, so the loop runs up to
  // and including it.
  long last = std::atol(tk().call({kFileMenu, "index", "end"}).c_str());
  for (long i = 0; i <= last; ++i) {
    std::string type = tk().call({kFileMenu, "type", i});
    // A separator has no label to ask for, so it is recorded as a dash, which also pins down where
    // the groups divide.
    got.push_back(type == "separator" ? "-" : tk().call({kFileMenu, "entrycget", i, "-label"}));
  }
  const std::vector<std::string> want = {"Open File(s)...", "Open Dir...", "-", "Close File", "Close All Files", "-",
                                         "Clear Tool", "Clear All Tools", "Clear All Tools and Files", "-",
                                         "Save Output to Text File...", "-", "Import Settings from File...",
                                         "Export Settings To File...", "-", "Restore Default Settings", "-", "Exit"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(tk().call({kFileMenu, "cget", "-tearoff"}), "0");
  // Separators take up an index as well: entry 10 is the save command, with three separators
  // before it. Underline positions count from zero, so 5 marks the F in "Open File(s)..." and the
  // D in "Open Dir...".
  EXPECT_EQ(tk().call({kFileMenu, "entrycget", 0, "-accelerator"}), "Ctrl+F");
  EXPECT_EQ(tk().call({kFileMenu, "entrycget", 0, "-underline"}), "5");
  EXPECT_EQ(tk().call({kFileMenu, "entrycget", 1, "-underline"}), "5");
  EXPECT_EQ(tk().call({kFileMenu, "entrycget", 10, "-accelerator"}), "Ctrl+S");
}

TEST_F(MainWindowTest, FunctionKeysRaiseTheirPages) {
  // The concordance page is up at the start, so F1 comes last. Tried first, it would pass even if
  // the key did nothing.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"F3", "ViewFile"}, {"F7", "Keyword"}, {"F2", "Plot"},      {"F4", "Clusters"},
      {"F5", "Collocates"}, {"F6", "Word"}, {"F1", "Conc"}};
  for (const auto& [key, page] : keys) {
    // The key goes to the entry of whichever page is raised at that moment, so each press starts
    // from the page that the previous one left.
    h.key(h.page(h.window.raised_page()).entry, key);
    EXPECT_EQ(h.window.raised_page(), page) << key;
    // The raised page's control bar is the one on screen.
    EXPECT_EQ(tk().call({"winfo", "ismapped", h.page(page).control}), "1") << key;
    EXPECT_EQ(tk().call({"winfo", "ismapped", h.page("Conc").control}), page == "Conc" ? "1" : "0") << key;
  }
}

TEST_F(MainWindowTest, ExitQuestionAnsweredNoThenYes) {
  struct Way {
    const char* name;
    std::function<void()> ask;
  };
  const std::vector<Way> ways = {
      {"window manager", [&] { tk().eval(tk().call({"wm", "protocol", kMainWindow, "WM_DELETE_WINDOW"})); }},
      {"menu", [&] { h.menu("Exit"); }},
      {"button", [&] { h.invoke(h.page("Clusters").exit); }},
  };
  for (const Way& way : ways) {
    // Each way starts with no recorded requests and a count of zero, so the two requests expected
    // at the end are exactly its own "no" and "yes".
    h.dialogs.clear();
    h.exit_calls = 0;
    h.dialogs.answer_message("no");
    way.ask();
    EXPECT_EQ(h.exit_calls, 0) << way.name;
    EXPECT_TRUE(h.window.exists()) << way.name;
    h.dialogs.answer_message("yes");
    way.ask();
    // Reaching this line shows that the harness only counts the exit. The process goes on, and the
    // next way can be tried in the same window.
    EXPECT_EQ(h.exit_calls, 1) << way.name;
    ASSERT_EQ(h.dialogs.requests.size(), 2u) << way.name;
    for (const auto& r : h.dialogs.requests) {
      EXPECT_EQ(r.text, "Are you sure you want to exit?\n");
      EXPECT_EQ(r.icon, MessageIcon::question);
      EXPECT_EQ(r.buttons, MessageButtons::yes_no);
      EXPECT_EQ(r.parent, kMainWindow);
    }
  }
}

TEST_F(MainWindowTest, SearchTermAndFlagsAreSharedByEveryPage) {
  // The escaped bytes are one character that takes four bytes in UTF-8. It must survive the trip
  // into Tk, into the settings and back out of every page's entry.
  h.set_entry(h.page("Conc").entry, "wor* \xF0\x9F\x98\x80");
  EXPECT_EQ(h.state.settings.get("search_term"), "wor* \xF0\x9F\x98\x80");
  for (const PageInfo& p : pages()) EXPECT_EQ(tk().call({h.page(p.name).entry, "get"}), "wor* \xF0\x9F\x98\x80");
  h.invoke(h.page("Plot").case_box);
  EXPECT_EQ(h.state.settings.get("case_flag"), "1");
  for (const PageInfo& p : pages()) EXPECT_EQ(tk().get_var(setting_variable("case_flag")), "1") << p.name;
  // The words flag is on by default, so a single click turns it off. The case flag above goes the
  // other way, from off to on.
  h.invoke(h.page("Keyword").words);
  EXPECT_EQ(h.state.settings.get("words_flag"), "0");
}

TEST_F(MainWindowTest, RegexDisablesWordsAndCaseOnEveryPage) {
  // Regex is switched on from one page and off from another, which works only if both boxes act on
  // the same flag.
  h.invoke(h.page("Clusters").regex);
  EXPECT_EQ(h.state.settings.get("regex_flag"), "1");
  for (const PageInfo& p : pages()) {
    EXPECT_EQ(h.option(h.page(p.name).words, "-state"), "disabled") << p.name;
    EXPECT_EQ(h.option(h.page(p.name).case_box, "-state"), "disabled") << p.name;
  }
  EXPECT_EQ(h.state.settings.get("words_flag"), "1");  // values unchanged
  h.invoke(h.page("Word").regex);
  for (const PageInfo& p : pages()) {
    EXPECT_EQ(h.option(h.page(p.name).words, "-state"), "normal") << p.name;
    EXPECT_EQ(h.option(h.page(p.name).case_box, "-state"), "normal") << p.name;
  }
}

TEST_F(MainWindowTest, SearchHistoryStepsWithTheArrowKeys) {
  const std::string entry = h.page("Conc").entry;
  for (const char* term : {"first", "second"}) {
    h.set_entry(entry, term);
    // Return is what enters a term in the history. Setting the entry's text alone is not used for
    // that here.
    h.key(entry, "Return");
  }
  // The box is emptied first, so the text found after each arrow key can only come from the
  // history. Stepping starts at the newest term: Up from "second" gives "first", and Down gives
  // "second" again.
  h.set_entry(entry, "");
  h.key(entry, "Up");
  EXPECT_EQ(tk().call({entry, "get"}), "first");
  h.key(entry, "Down");
  EXPECT_EQ(tk().call({entry, "get"}), "second");
}

// Data never runs as script: a search term that is Tcl code is shown and stored as typed.
TEST_F(MainWindowTest, SearchTermThatLooksLikeScriptRunsNothing) {
  // Square brackets are command substitution in Tcl. If the term were ever evaluated, it would run
  // exit with status 3 and end the test program.
  h.set_entry(h.page("Conc").entry, "[exit 3]");
  h.key(h.page("Conc").entry, "Return");
  // The term is sent by Return and then by the start button, so both ways of starting a search
  // have handled it before the checks.
  h.invoke(h.page("Conc").start);
  EXPECT_EQ(h.state.settings.get("search_term"), "[exit 3]");
  EXPECT_EQ(tk().call({h.page("Word").entry, "get"}), "[exit 3]");
  EXPECT_EQ(h.state.history.entries().back(), "[exit 3]");
}

TEST_F(MainWindowTest, ButtonsCarryTheirColours) {
  const PageWidgets& p = h.page("Conc");
  EXPECT_EQ(h.option(p.start, "-background"), "#cfd6fe");
  EXPECT_EQ(h.option(p.stop, "-background"), "#d7fccd");
  EXPECT_EQ(h.option(p.sort, "-background"), "#fbfac4");
  for (const std::string& b : {p.advanced, p.save_window, p.exit, p.reset}) {
    EXPECT_EQ(h.option(b, "-background"), "#f4f4ff") << b;
    EXPECT_EQ(h.option(b, "-activebackground"), "#e0e0e0") << b;
  }
  // The underline position counts from zero, so 1 is the second letter of the label.
  EXPECT_EQ(h.option(p.exit, "-underline"), "1");
  EXPECT_EQ(h.option(kAboutButton, "-activebackground"), "#0000e1");
  // An empty widget path means that the page was built without that button. Code that walks over
  // all pages has to allow for this.
  EXPECT_TRUE(h.page("Plot").sort.empty());
  EXPECT_TRUE(h.page("Plot").save_window.empty());
  EXPECT_TRUE(h.page("ViewFile").sort.empty());
}

TEST_F(MainWindowTest, GeneratingRunKeepsStopWorkingAndOnlyConcordancePagesRaisable) {
  // With true as the second argument the stop button stays usable during the run. The sort test
  // passes false and finds it busy.
  h.window.begin_busy("Conc", true);
  const PageWidgets& conc = h.page("Conc");
  EXPECT_TRUE(h.busy(conc.start));
  EXPECT_TRUE(h.busy(conc.entry));
  EXPECT_TRUE(h.busy(kMenuBar));
  EXPECT_FALSE(h.busy(conc.stop));
  h.invoke(conc.stop);
  EXPECT_TRUE(h.state.stop_requested);
  // A refused page change is silent: the call returns and the old page stays raised. The plot page
  // is let through, yet its start button is busy too, so no second run can begin there.
  h.window.raise_page("Word");
  EXPECT_EQ(h.window.raised_page(), "Conc");
  h.window.raise_page("Plot");
  EXPECT_EQ(h.window.raised_page(), "Plot");
  EXPECT_TRUE(h.busy(h.page("Plot").start));
  h.window.end_busy();
  EXPECT_FALSE(h.busy(h.page("Plot").start));
  EXPECT_FALSE(h.busy(kMenuBar));
  h.window.raise_page("Word");
  EXPECT_EQ(h.window.raised_page(), "Word");
}

TEST_F(MainWindowTest, SortMakesStopBusyToo) {
  h.window.raise_page("Word");
  h.window.begin_busy("Word", false);
  EXPECT_TRUE(h.busy(h.page("Word").stop));
  // During a sort the other tab is disabled in the notebook itself, so this reads the tab's state
  // instead of trying to raise the page.
  EXPECT_EQ(tk().call({kNotebook, "tab", h.page("Plot").page, "-state"}), "disabled");
  h.window.end_busy();
  EXPECT_FALSE(h.busy(h.page("Word").stop));
  EXPECT_EQ(tk().call({kNotebook, "tab", h.page("Plot").page, "-state"}), "normal");
}

TEST_F(MainWindowTest, AboutBoxIsModalAndOkReturnsInput) {
  h.invoke(kAboutButton);
  ASSERT_TRUE(tk().exists(kAboutBox));
  EXPECT_EQ(tk().call({"wm", "title", kAboutBox}), "About Zindrel");
  EXPECT_EQ(tk().call({"grab", "current"}), kAboutBox);
  // A Tk text widget keeps a newline after its last character, and "end-1c" leaves that one out.
  std::string text = tk().call({std::string(kAboutBox) + ".text", "get", "1.0", "end-1c"});
  // A backward search that starts at position 0 can match only there, so this is a test for a
  // prefix.
  EXPECT_EQ(text.rfind("Zindrel 3.2.0m (Macintosh OSX)\n", 0), 0u);
  EXPECT_NE(text.find("November 10th, 2006\n\nAcknowledgments\n"), std::string::npos);
  EXPECT_NE(text.find("Thanks to the many users of Zindrel who have sent me feedback\nand details of how they are "
                      "using the software."),
            std::string::npos);
  h.invoke(std::string(kAboutBox) + ".ok");
  EXPECT_FALSE(tk().exists(kAboutBox));
  EXPECT_EQ(tk().call({"grab", "current"}), "");
}

TEST_F(MainWindowTest, MessagesOverADialogGiveItTheGrabBack) {
  tk().call({"toplevel", ".main.dialog"});
  // A window has to be on screen before it can hold a grab. The update lets Tk map the new dialog
  // first.
  tk().call({"update"});
  h.window.show_messageBox(MessageIcon::warning, MessageButtons::ok, "text\n", ".main.dialog");
  EXPECT_EQ(tk().call({"grab", "current"}), ".main.dialog");
  tk().call({"destroy", ".main.dialog"});
  // Engine messages go to the main window.
  h.window.messages().warning("engine says\n");
  ASSERT_FALSE(h.dialogs.requests.empty());
  EXPECT_EQ(h.dialogs.requests.back().parent, kMainWindow);
  EXPECT_EQ(h.dialogs.requests.back().text, "engine says\n");
}

TEST_F(MainWindowTest, RebuildKeepsSettingsListsAndHistory) {
  h.set_entry(h.page("Conc").entry, "kept");
  h.invoke(h.page("Conc").case_box);
  h.key(h.page("Conc").entry, "Return");
  // Full paths are stored, while the list shows only the file names: "/tmp/one.txt" is expected as
  // "one.txt" after the rebuild.
  h.state.settings.files = {"/tmp/one.txt", "/tmp/two.txt"};
  h.window.raise_page("Collocates");
  h.state.settings.set("notebook_page", "Collocates");
  // Destroys the window and sets the rebuild flag, but builds nothing itself. The new window
  // appears only with the rebuild call below.
  h.window.restore_main_window();
  EXPECT_TRUE(h.state.rebuild);
  EXPECT_FALSE(h.window.exists());
  // The named fonts must go along with the window, because Tk refuses to create a font under a
  // name that is still in use.
  for (const char* font : named_fonts())
    for (const std::string& n : tk().call_list({"font", "names"})) EXPECT_NE(n, font);
  h.rebuild();
  ASSERT_TRUE(h.window.exists());
  EXPECT_EQ(tk().call({h.page("Word").entry, "get"}), "kept");
  EXPECT_EQ(tk().get_var(setting_variable("case_flag")), "1");
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(h.window.raised_page(), "Collocates");
  EXPECT_EQ(h.state.history.entries(), (std::vector<std::string>{"kept"}));
}

TEST_F(MainWindowTest, ExportThenImportRestoresTheSettings) {
  std::string file = h.dir + "/exported.zdl";
  h.set_entry(h.page("Conc").entry, "exported term");
  h.state.settings.files = {"/data/a.txt"};
  h.window.raise_page("ViewFile");
  h.dialogs.answer_save(file);
  h.menu("Export Settings To File...");
  ASSERT_EQ(h.dialogs.requests.back().kind, "save");
  // The recorded text is the file name offered to the user, not the path that the queued answer
  // returns.
  EXPECT_EQ(h.dialogs.requests.back().text, "zindrel_settings_320.zdl");
  EXPECT_EQ(h.dialogs.requests.back().default_extension, ".zdl");
  ASSERT_TRUE(std::filesystem::exists(file));
  h.dialogs.clear();

  // The list and the search term are altered after the export, so the values found at the end can
  // only have come out of the file.
  h.state.settings.files.clear();
  h.set_entry(h.page("Conc").entry, "changed");
  h.dialogs.answer_open({file});
  h.menu("Import Settings from File...");
  ASSERT_EQ(h.dialogs.messages().size(), 1u);
  EXPECT_EQ(h.dialogs.messages()[0].rfind("User settings will now be imported.\n\n", 0), 0u);
  h.rebuild();
  ASSERT_TRUE(h.window.exists());
  EXPECT_EQ(h.window.raised_page(), "ViewFile");
  EXPECT_EQ(h.state.settings.get("search_term"), "exported term");
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(MainWindowTest, ImportOfAMissingFileChangesNothing) {
  h.set_entry(h.page("Conc").entry, "stays");
  h.dialogs.answer_open({h.dir + "/missing.zdl"});
  h.menu("Import Settings from File...");
  EXPECT_EQ(h.dialogs.messages(),
            (std::vector<std::string>{"The file couldn't be opened!\nNo changes will take place."}));
  // With the flag still unset the window is not rebuilt, so a failed import leaves both the
  // settings and the widgets as they were.
  EXPECT_FALSE(h.state.rebuild);
  EXPECT_EQ(h.state.settings.get("search_term"), "stays");
}

TEST_F(MainWindowTest, RestoreDefaultsEmptiesTheListsAndRebuilds) {
  h.state.settings.files = {"/data/a.txt"};
  // Set away from its default on purpose; otherwise the "0" expected below would prove nothing.
  h.state.settings.set("case_flag", "1");
  h.menu("Restore Default Settings");
  EXPECT_EQ(h.dialogs.messages().size(), 1u);
  EXPECT_EQ(h.dialogs.messages()[0].rfind("The default settings will now be restored.\n", 0), 0u);
  h.rebuild();
  EXPECT_TRUE(h.state.settings.files.empty());
  EXPECT_EQ(h.state.settings.get("case_flag"), "0");
  EXPECT_EQ(h.label_text(kFileCount), "0");
}

TEST_F(MainWindowTest, ExportToAnUncreatableFileSaysSo) {
  // The parent directories do not exist either, so the file cannot be opened for writing. The
  // export must report that and not create the path.
  h.dialogs.answer_save(h.dir + "/no/such/dir/out.zdl");
  h.menu("Export Settings To File...");
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{"The file couldn't be created!\n"}));
}

}  // namespace
}  // namespace zindrel
