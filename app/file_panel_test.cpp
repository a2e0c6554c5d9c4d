/*
 * Drives the file list panel through the real menu entries, keys and mouse gestures, then checks
 * the outcome in the settings' file list, the drawn lines and the counter label. A test first
 * queues a dialog answer in h.dialogs and then triggers the action; an action with no queued
 * answer counts as cancelled. Each test has its own fixture, and so its own window and state, and
 * ends by requiring that no Tk error was recorded on the way.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/gui_harness.h"
#include "app/tk.h"

namespace zindrel {
namespace {

class FilePanelTest : public ::testing::Test {
 protected:
  void SetUp() override { h.start(); }
  // front() is evaluated only when the expectation fails, because the gtest macro skips its
  // message operands on success, so an empty error list is not read. This runs before h is
  // destroyed.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }
  std::string corpus_file(const std::string& name, std::string_view text = "some words\n") {
    std::string path = h.dir + "/" + name;
    write_file(path, text);
    return path;
  }
  void add_files(const std::vector<std::string>& paths) {
    // The answer has to be waiting before the menu entry runs, since the dialog asks for it during
    // that call.
    h.dialogs.answer_open(paths);
    h.menu("Open File(s)...");
  }
  GuiHarness h;
};

TEST_F(FilePanelTest, OpenFilesAppendsInDialogOrderAndKeepsDuplicates) {
  std::string a = corpus_file("a.txt"), b = corpus_file("b.txt");
  add_files({b, a});
  add_files({b});
  EXPECT_EQ(h.state.settings.files, (std::vector<std::string>{b, a, b}));
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"b.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(h.label_text(kFileCount), "3");
  const auto& open = h.dialogs.requests.front();
  EXPECT_EQ(open.kind, "open");
  EXPECT_TRUE(open.multiple);
  EXPECT_EQ(open.default_extension, ".txt");
  ASSERT_EQ(open.types.size(), 5u);
  EXPECT_EQ(open.types[0].label, "Text Files");
  EXPECT_EQ(open.types[0].patterns, (std::vector<std::string>{".txt", ".text", ".TXT"}));
  EXPECT_EQ(open.types[4].label, "All Files");
  // Cancelling adds nothing.
  h.menu("Open File(s)...");
  EXPECT_EQ(h.state.settings.files.size(), 3u);
}

TEST_F(FilePanelTest, ControlKeysOpenTheDialogs) {
  h.key(h.page("Conc").entry, "Control-f");
  h.key(h.page("Conc").entry, "Control-d");
  ASSERT_EQ(h.dialogs.requests.size(), 2u);
  EXPECT_EQ(h.dialogs.requests[0].kind, "open");
  EXPECT_EQ(h.dialogs.requests[1].kind, "directory");
}

TEST_F(FilePanelTest, FullPathsFollowTheSetting) {
  std::string a = corpus_file("sub/a.txt");
  add_files({a});
  h.state.settings.set("show_full_path", "1");
  // Changing the record draws nothing by itself; this call brings the drawn list in line with it.
  h.window.initialize({"File List Path"});
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{a}));
}

// File names are data: names that are Tcl code are listed as they are and run nothing.
TEST_F(FilePanelTest, FileNamesThatLookLikeScriptAreShownAsTheyAre) {
  // In a Tcl script the brackets would run a command and $x would read a variable. The third name
  // holds a two-byte and a four-byte UTF-8 character.
  std::string odd1 = corpus_file("[exec touch pwned].txt");
  std::string odd2 = corpus_file("$x{y}.txt");
  std::string odd3 = corpus_file("caf\xC3\xA9 \xF0\x9F\x98\x80.txt");
  add_files({odd1, odd2, odd3});
  h.state.settings.set("font_encoding", "utf8");
  h.window.show_files_list();
  EXPECT_EQ(h.file_list_lines(),
            (std::vector<std::string>{"[exec touch pwned].txt", "$x{y}.txt", "caf\xC3\xA9 \xF0\x9F\x98\x80.txt"}));
  // A command that ran would leave its file in the current directory; h.dir is checked as well.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/pwned"));
}

TEST_F(FilePanelTest, OpenDirAddsMatchingFilesInByteOrder) {
  std::string tree = h.dir + "/tree";
  for (const char* f : {"b.txt", "C.TXT", "sub/a.txt", "notes.text", ".hidden.txt"}) write_file(tree + "/" + f, "x");
  h.dialogs.answer_directory(tree);
  h.menu("Open Dir...");
  EXPECT_EQ(h.dialogs.requests.back().text, "Open a Directory of \".txt Files\"");
  // C.TXT matches .txt in spite of its case, and notes.text does not match. The order is by byte
  // value: '.' is 46, 'C' is 67, 'b' is 98 and 's' is 115.
  EXPECT_EQ(h.state.settings.files,
            (std::vector<std::string>{tree + "/.hidden.txt", tree + "/C.TXT", tree + "/b.txt", tree + "/sub/a.txt"}));
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{".hidden.txt", "C.TXT", "b.txt", "a.txt"}));
}

TEST_F(FilePanelTest, OpenDirFailuresSayWhyAndAddNothing) {
  struct Case {
    std::string dir;
    std::string type;
    std::string message;
  };
  std::string tree = h.dir + "/only_html";
  write_file(tree + "/page.html", "x");
  const std::vector<Case> cases = {
      {tree, ".txt", "Directory contains no files of type \".txt\" that can be processed.\n"},
      {h.dir + "/missing", ".txt", "No Directory " + h.dir + "/missing!\n"},
  };
  for (const Case& c : cases) {
    // Messages pile up in the dialogs object, so each case starts with none and sees its own
    // message alone.
    h.dialogs.clear();
    h.state.settings.set("file_menu_show_dir_type", c.type);
    h.dialogs.answer_directory(c.dir);
    h.menu("Open Dir...");
    EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{c.message})) << c.dir;
    EXPECT_TRUE(h.state.settings.files.empty());
  }
  h.dialogs.clear();
  h.menu("Open Dir...");  // cancelled: nothing said, nothing added
  EXPECT_TRUE(h.dialogs.messages().empty());
}

TEST_F(FilePanelTest, CloseFileWithoutSelectionWarns) {
  add_files({corpus_file("a.txt")});
  h.menu("Close File");
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{"No file has been selected.\n"}));
  EXPECT_EQ(h.state.settings.files.size(), 1u);
}

TEST_F(FilePanelTest, MarkingGesturesSelectFilesForClosing) {
  std::vector<std::string> files;
  for (const char* n : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt"}) files.push_back(corpus_file(n));
  add_files(files);
  struct Step {
    long line;
    const char* modifier;
    std::vector<long> selected;
  };
  const std::vector<Step> steps = {
      {2, "", {2}},               // a click marks one line
      {5, "Control", {2, 5}},     // Control adds
      {3, "Control", {2, 3, 5}},  //
      {6, "Shift", {3, 4, 5, 6}},  // Shift marks from the anchor (3) and moves it
      {1, "Shift", {1, 2, 3, 4, 5, 6}},
      {4, "", {4}},
  };
  // The steps build on each other. After the Control-click on 3 the marks are 2, 3 and 5 with the
  // anchor at 3; Shift on 6 replaces them by 3 to 6, dropping 2, and moves the anchor to 6. That
  // is why Shift on 1 then gives 1 to 6 and not 1 to 3.
  for (const Step& s : steps) {
    h.click_file_line(s.line, s.modifier);
    EXPECT_EQ(h.window.selected_files(), s.selected) << s.modifier << " " << s.line;
  }
  // A plain click sets the anchor at its line: a Shift-click after it marks the range.
  h.click_file_line(2, "Shift");
  EXPECT_EQ(h.window.selected_files(), (std::vector<long>{2, 3, 4}));
  h.menu("Close File");
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"1.txt", "5.txt", "6.txt"}));
  EXPECT_TRUE(h.window.selected_files().empty());  // a redraw clears the marks
  // selected_files is the record of the marks and the mark_line tag is their drawing; both must be
  // empty.
  EXPECT_EQ(h.tk().call_list({kFileList, "tag", "ranges", "mark_line"}).size(), 0u);
}

TEST_F(FilePanelTest, ControlAMarksEveryFileAndCloseRemovesThemAll) {
  // a.txt is listed twice. Closing works on lines, so both entries go.
  add_files({corpus_file("a.txt"), corpus_file("b.txt"), corpus_file("a.txt")});
  h.key(kFileList, "Control-a");
  EXPECT_EQ(h.window.selected_files(), (std::vector<long>{1, 2, 3}));
  h.menu("Close File");
  EXPECT_TRUE(h.state.settings.files.empty());
  EXPECT_EQ(h.label_text(kFileCount), "0");
}

TEST_F(FilePanelTest, CloseAllFilesAndClearAllToolsAndFilesEmptyTheList) {
  for (const char* entry : {"Close All Files", "Clear All Tools and Files"}) {
    add_files({corpus_file("a.txt")});
    // Typing goes through the entry's linked variable into the search_term setting, which is read
    // back below.
    h.set_entry(h.page("Conc").entry, "term");
    h.menu(entry);
    EXPECT_TRUE(h.state.settings.files.empty()) << entry;
    EXPECT_EQ(h.label_text(kFileCount), "0") << entry;
    // Close All Files resets the file list alone; the other entry resets the search term too.
    EXPECT_EQ(h.state.settings.get("search_term"), std::string(entry) == "Close All Files" ? "term" : "") << entry;
  }
  EXPECT_TRUE(h.dialogs.messages().empty());
}

}  // namespace
}  // namespace zindrel
