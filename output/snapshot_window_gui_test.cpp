// Save Window in the real window: the snapshot's title, headings, panes, colours and
// counter; editing it without touching the tool; closing it, and rebuilding the main
// window under it, without leaving anything behind.
#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "output/snapshot_window.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/fileview/fileview_tab.h"
#include "tools/wordlist/lemma.h"

namespace zindrel {
namespace {

// Drives the real window through a harness: a test writes small corpus files, runs a tool by its
// widgets, presses that page's save button and compares the snapshot with the tool. The helpers
// read results back from Tk (labels, tag ranges, command names) as well as from the copied table,
// so what is drawn is checked along with what is stored. googletest builds a new fixture for each
// test, so files, settings held by the harness and snapshot counters do not carry over.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConcordanceTab::flash_ms = 1;
    h.start();
    h.window.set_setting("font_encoding", "utf8");
    // Six characters of context on each side of a hit. The tests count on it: the hit starts at
    // character 6 of a KWIC line, counting from 0, and the expected line texts are cut or padded
    // to this width.
    h.window.set_setting("no_of_chars", "6");
  }
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  // The path goes straight into the settings, so the file list has to be shown again afterwards
  // for the window to match them.
  std::string add_file(const std::string& name, const std::string& text) {
    const std::string path = h.dir + "/" + name;
    write_file(path, text);
    h.state.settings.files.push_back(path);
    h.window.show_files_list();
    return path;
  }
  // Returns with the rows expected to be in place: callers read the results or save a window
  // straight after it.
  void concordance(const std::string& term) {
    h.window.raise_page("Conc");
    h.set_entry(h.page("Conc").entry, term);
    h.invoke(h.page("Conc").start);
  }
  // Goes through the page's button rather than calling open(). New snapshots are appended to the
  // list of windows, so the last one is the one just made.
  std::string save_window(const std::string& page) {
    const std::size_t before = snaps().windows().size();
    h.invoke(h.page(page).save_window);
    EXPECT_EQ(snaps().windows().size(), before + 1);
    return snaps().windows().back();
  }
  SnapshotWindows& snaps() { return h.window.snapshots(); }
  std::string title(const std::string& top) { return h.tk().call({"wm", "title", top}); }
  // Reads the labels on screen, in pane order, so hidden panes do not appear. Only for snapshots
  // made of panes: panes() gives nullptr for a File View snapshot or a closed window, and the
  // result is used unchecked here.
  std::vector<std::string> headings(const std::string& top) {
    std::vector<std::string> out;
    PaneGroup* g = snaps().panes(top);
    for (const std::string& frame : g->shown_frames(h.tk())) out.push_back(h.label_text(frame + ".h"));
    return out;
  }
  // Takes the base type, so the same reading serves the tool's live model and the snapshot's own
  // table.
  std::vector<std::string> column(const TableModel& t, std::size_t c) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.row_count(); ++r) out.push_back(t.cell_text(r, c));
    return out;
  }
  // The text under each range of a tag in a text widget.
  std::vector<std::string> tagged(const std::string& text, const std::string& tag) {
    std::vector<std::string> out;
    std::vector<std::string> ranges = h.tk().call_list({text, "tag", "ranges", tag});
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) out.push_back(h.tk().call({text, "get", ranges[i], ranges[i + 1]}));
    return out;
  }
  std::vector<std::string> commands(const std::string& pattern) {
    std::vector<std::string> names = h.tk().call_list({"info", "commands", pattern});
    // Tk promises no order for these names; sorting lets two lists be compared as a whole.
    std::sort(names.begin(), names.end());
    return names;
  }
  GuiHarness h;
};

TEST_F(SnapshotTest, ConcordanceSnapshotCopiesThePanesWithTheirColoursAndNoLinks) {
  add_file("a.txt", "the cat sat on the mat");
  add_file("b.txt", "The dog");
  concordance("the");
  auto& tab = *dynamic_cast<ConcordanceTab*>(h.window.tool_page("Conc"));
  // Sets the first sort level to the word right of the hit. The rows then run cat, dog, mat, with
  // the hit from b.txt between the two from a.txt, and the sorted words get the "arrange" colour
  // the snapshot must carry.
  h.tk().call({tab.level_box(1), "invoke", "buttonup"});
  h.invoke(h.page("Conc").sort);

  const std::string top = save_window("Conc");
  EXPECT_EQ(title(top), "Concordance Results 1: the");
  EXPECT_EQ(headings(top), (std::vector<std::string>{"Hit", "KWIC", "File"}));
  EXPECT_EQ(h.tk().call({"winfo", "toplevel", top}), top);
  // Lets Tk place the window before its position is read; until then the requested +100+100 need
  // not show.
  h.update();
  EXPECT_EQ(h.tk().call({"winfo", "x", top}), "100");
  PaneGroup& g = *snaps().panes(top);
  EXPECT_EQ(h.tk().call({g.paned(), "cget", "-height"}), "200");
  EXPECT_EQ(h.tk().call({g.paned(), "cget", "-width"}), "600");  // 50 + 450 + 100
  const TableModel& tool = tab.table();
  const ColumnsTable& copy = *snaps().table(top);
  // Compares with the sorted tool, so the copy must have taken the rows in the order shown, not in
  // file order.
  for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(column(copy, c), column(tool, c)) << c;
  EXPECT_EQ(column(copy, 0), (std::vector<std::string>{"1", "2", "3"}));
  // The hit and the level 1 word keep their colours; nothing in the copy is a link.
  const std::string kwic = g.texts()[1];
  EXPECT_EQ(tagged(kwic, "highlight"), (std::vector<std::string>{"the", "The", "the"}));
  EXPECT_EQ(tagged(kwic, "arrange"), (std::vector<std::string>{"cat", "dog", "mat"}));
  EXPECT_EQ(h.tk().call({kwic, "tag", "cget", "arrange", "-foreground"}), h.state.settings.get("arrange_color"));
  EXPECT_TRUE(tagged(kwic, "link").empty());
  // A click on a hit there opens nothing.
  h.window.raise_page("Conc");
  // Character 6 is the first letter of the hit, where the tool's own pane would have its link.
  h.click_text_line(kwic, 1, "", 6);
  EXPECT_EQ(h.window.raised_page(), "Conc");
}

TEST_F(SnapshotTest, OnlyTheShownPanesAtTheirWidthsWithTheSnapshotsOwnHeadings) {
  add_file("a.txt", "the cat");
  concordance("the");
  h.window.set_setting("show_conc_line_nos", "0");
  // Applies the setting to the tool's panes. The snapshot asks the live pane group which columns
  // are shown, so changing the setting alone would not be enough.
  h.window.initialize({"Conc Panes"});
  const std::string top = save_window("Conc");
  EXPECT_EQ(headings(top), (std::vector<std::string>{"KWIC", "File"}));
  // The sum of the widths of the panes left: 450 for KWIC and 100 for File, without the 50 of the
  // hidden Hit pane.
  EXPECT_EQ(h.tk().call({snaps().panes(top)->paned(), "cget", "-width"}), "550");
  // Column 0 is now the KWIC text: six spaces on the left, the hit, then " cat" padded with two
  // spaces to six characters.
  EXPECT_EQ(column(*snaps().table(top), 0), (std::vector<std::string>{"      the cat  "}));
  // The highlight moved with its pane.
  EXPECT_EQ(tagged(snaps().panes(top)->texts()[0], "highlight"), (std::vector<std::string>{"the"}));
  h.window.set_setting("show_conc_line_nos", "1");

  struct Case {
    std::string page;
    std::string title;
    std::vector<std::string> headings;
  };
  h.window.set_setting("keyword_method", "CHI");
  h.window.set_setting("show_collocates_dist", "1");
  h.window.initialize({"Collocates Panes"});
  const std::vector<Case> cases = {
      {"Clusters", "Clusters Results 1", {"Rank", "Freq", "Cluster"}},
      {"Collocates", "Collocates Results 1", {"Rank", "Freq", "Freq(L)", "Freq(R)", "Prob", "Collocate"}},
      {"Word", "Word List Results 1", {"Rank", "Freq", "Word", "Lemmas Word Form(s)"}},
      {"Keyword", "Keyword List Results 1", {"Rank", "Freq", "Keyness (CHI)", "Keyword"}},
  };
  // No search is started for these four tools, so a snapshot must open with the right title and
  // headings even before a first run.
  for (const Case& c : cases) {
    h.window.raise_page(c.page);
    const std::string snap = save_window(c.page);
    EXPECT_EQ(title(snap), c.title);
    EXPECT_EQ(headings(snap), c.headings) << c.page;
  }
}

// Counters run per tool from the build of the main window; clearing the tool neither
// resets them nor touches the snapshots already open.
TEST_F(SnapshotTest, TitlesCountPerToolAndSurviveClearTool) {
  add_file("a.txt", "the cat");
  concordance("cat");
  const std::string first = save_window("Conc");
  h.window.raise_page("Keyword");
  // The two declarators are initialised from left to right, so k1 is number 1 and k2 number 2.
  const std::string k1 = save_window("Keyword"), k2 = save_window("Keyword");
  EXPECT_EQ(title(k1), "Keyword List Results 1");
  EXPECT_EQ(title(k2), "Keyword List Results 2");
  h.menu("Clear Tool");
  h.window.raise_page("Conc");
  h.menu("Clear Tool");
  EXPECT_EQ(title(k1), "Keyword List Results 1");
  EXPECT_EQ(title(first), "Concordance Results 1: cat");
  // The row is still there after the tool was cleared because the snapshot's table holds its own
  // copy of the cell texts.
  EXPECT_EQ(snaps().table(first)->row_count(), 1u);
  concordance("the");
  EXPECT_EQ(title(save_window("Conc")), "Concordance Results 2: the");
  EXPECT_EQ(snaps().counter("Keyword"), 2);
  // Asking for a page that was never saved gives 0.
  EXPECT_EQ(snaps().counter("Clusters"), 0);
}

TEST_F(SnapshotTest, EveryToolsSnapshotHoldsItsShownRowsAndEditsOnlyItself) {
  add_file("a.txt", "The cat sat on the mat. The dog sat on the cat, the end.\n");
  add_file("b.txt", "On the mat the dog sat.\n");
  // Hides one Collocates pane, so that for this tool the snapshot's column numbers differ from the
  // tool's.
  h.window.set_setting("show_collocates_freqr", "0");
  h.window.initialize({"Collocates Panes"});
  write_file(h.dir + "/ref.txt", "a sea of tea and a cup");
  h.state.settings.ref_files = {h.dir + "/ref.txt"};
  h.window.set_setting("keywords_threshold", "ALL");
  for (const std::string page : {"Conc", "Clusters", "Collocates", "Word", "Keyword"}) {
    SCOPED_TRACE(page);
    ASSERT_NE(h.window.tool_page(page), nullptr);
    h.window.raise_page(page);
    h.set_entry(h.page(page).entry, "the");
    h.invoke(h.page(page).start);
    const TableModel& tool = *h.window.pane_group(page)->model();
    const std::size_t rows = tool.row_count();
    ASSERT_GT(rows, 2u);
    const std::string top = save_window(page);
    const ColumnsTable& copy = *snaps().table(top);
    const std::vector<bool> shown = h.window.pane_group(page)->shown_columns(h.tk());
    // k counts the snapshot's columns and c the tool's. Each hidden pane puts k one further behind
    // c, and at the end k is the number of panes copied.
    std::size_t k = 0;
    for (std::size_t c = 0; c < shown.size(); ++c) {
      if (shown[c]) {
        EXPECT_EQ(column(copy, k++), column(tool, c)) << c;
      }
    }
    EXPECT_EQ(copy.column_count(), k);
    PaneGroup& g = *snaps().panes(top);
    // Marks a row in the last pane and deletes it there; the keep step below works from the first
    // pane. A mark stands for the whole row, whichever pane it is made in.
    h.click_text_line(g.texts().back(), 1, "Control");
    h.key(g.texts().back(), "Delete");
    EXPECT_EQ(copy.row_count(), rows - 1);
    h.click_text_line(g.texts().front(), 2, "Control");
    // Insert keeps the marked row and drops the others, so one row is left whatever the tool's row
    // count was.
    h.key(g.texts().front(), "Insert");
    EXPECT_EQ(copy.row_count(), 1u);
    EXPECT_EQ(tool.row_count(), rows);
  }
  h.window.set_setting("show_collocates_freqr", "1");
}

// The keyword snapshot carries the Search Only matches of the keyword pane and nothing
// else; the word list's snapshot heads its word pane "Lemma" while the tool does.
TEST_F(SnapshotTest, KeywordMatchesAndTheLemmaHeadingAreCarriedOver) {
  // Against the reference file, tea (3 of 8 words, none there) and cup (2 of 8 against 1 of 10)
  // are more frequent, while jam (1 of 8 against 3 of 10) and the (2 of 8 against 6 of 10) are
  // rarer. With negative keywords listed too, that makes four rows, and "t*" matches one of each
  // kind.
  add_file("a.txt", "tea tea tea cup cup jam the the");
  write_file(h.dir + "/r.txt", "the the the the the the cup jam jam jam");
  h.state.settings.ref_files = {h.dir + "/r.txt"};
  h.window.set_setting("keywords_threshold", "ALL");
  h.window.set_setting("show_neg_keywords_type", "1");
  h.window.raise_page("Keyword");
  h.set_entry(h.page("Keyword").entry, "t*");
  h.invoke(h.page("Keyword").start);
  PaneGroup& tool = *h.window.pane_group("Keyword");
  ASSERT_EQ(tool.model()->row_count(), 4u);
  const std::string top = save_window("Keyword");
  PaneGroup& g = *snaps().panes(top);
  EXPECT_EQ(h.tagged(tool.texts()[3], "highlight"), (std::vector<std::string>{"tea", "the"}));
  EXPECT_EQ(h.tagged(g.texts()[3], "highlight"), (std::vector<std::string>{"tea", "the"}));
  EXPECT_FALSE(h.tagged(tool.texts()[0], "highlight").empty());  // the negative keywords' lines
  // The tool uses the same tag name in its first pane for another purpose. Styles are carried by
  // column and name together, and for keywords only column 3 is listed, so these panes must stay
  // plain.
  for (std::size_t c = 0; c < 3; ++c) EXPECT_TRUE(h.tagged(g.texts()[c], "highlight").empty()) << c;
  EXPECT_TRUE(h.tagged(g.texts()[3], "neg_highlight").empty());
  EXPECT_EQ(h.tk().call({g.texts()[3], "tag", "cget", "highlight", "-foreground"}),
            h.state.settings.get("highlight_color"));

  h.window.set_setting("wordlist_lemma_list_file", h.dir + "/lemmas.txt");
  // The list has to be on disk before it is loaded below, and loaded before the panes are set up
  // again, because the snapshot takes "Lemma" from the text of the tool's heading label.
  write_file(h.dir + "/lemmas.txt", "tea -> teas\n");
  h.window.set_setting("wordlist_use_lemma_list", "1");
  ASSERT_TRUE(load_lemma_list(h.state.settings, h.state.results.lemmas, h.window.messages()));
  h.window.initialize({"Words Panes"});
  h.window.raise_page("Word");
  EXPECT_EQ(headings(save_window("Word")), (std::vector<std::string>{"Rank", "Freq", "Lemma", "Lemmas Word Form(s)"}));
}

TEST_F(SnapshotTest, DeleteKeepAndCopyInASnapshotChangeOnlyTheSnapshot) {
  add_file("a.txt", "one a two a three a four a five a");
  concordance("a");
  const std::string top = save_window("Conc");
  PaneGroup& g = *snaps().panes(top);
  const std::string hits = g.texts()[0];
  h.click_text_line(hits, 2, "Control");
  h.click_text_line(hits, 4, "Control");
  // Empties the clipboard first, so that text left from earlier cannot pass for the copy.
  h.tk().call({"clipboard", "clear"});
  h.key(hits, "Control-c");
  EXPECT_EQ(h.tk().call({"clipboard", "get"}), "2\ta two a three\ta.txt\t\n4\t four a five \ta.txt\t\n");
  h.key(hits, "Delete");
  // Hit numbers are copied as text and not counted again, so the gaps stay after a delete.
  EXPECT_EQ(column(*snaps().table(top), 0), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(h.text_content(hits), "1\n3\n5");
  h.click_text_line(hits, 3, "Control");
  h.key(hits, "Insert");
  EXPECT_EQ(column(*snaps().table(top), 0), (std::vector<std::string>{"5"}));
  EXPECT_EQ(h.state.results.concordance.rows.size(), 5u);
  EXPECT_EQ(h.state.results.concordance.all_hits.size(), 5u);
}

TEST_F(SnapshotTest, FileViewSnapshotCopiesTheTextWithItsHitsAndCurrentHit) {
  const std::string path = add_file("v.txt", "A line with cats.\nAnother cat here.\n");
  h.window.raise_page("ViewFile");
  auto& view = *dynamic_cast<FileViewTab*>(h.window.tool_page("ViewFile"));
  view.view("cat*", path);
  // One step forward makes the second match, "cat", the current hit, which tells its "show_hit"
  // range apart from the first match, "cats".
  view.step(true);
  const std::string top = save_window("ViewFile");
  EXPECT_EQ(title(top), "File View Results 1");
  const std::string text = snaps().text_pane(top);
  // The tag ranges are copied as plain text indices, so they fit only while both widgets hold the
  // same characters.
  EXPECT_EQ(h.text_content(text), h.text_content(view.text_pane()));
  EXPECT_EQ(tagged(text, "highlight"), (std::vector<std::string>{"cats", "cat"}));
  EXPECT_EQ(tagged(text, "show_hit"), (std::vector<std::string>{"cat"}));
  EXPECT_EQ(h.tk().call({text, "tag", "cget", "show_hit", "-background"}), "black");
  EXPECT_EQ(h.tk().call({text, "cget", "-wrap"}), "word");
  // The snapshot disables the widget as its last step, because Tk ignores inserts into a disabled
  // text.
  EXPECT_EQ(h.tk().call({text, "cget", "-state"}), "disabled");
  EXPECT_EQ(snaps().panes(top), nullptr);
  EXPECT_EQ(h.tk().call({top + ".pw", "cget", "-width"}), "500");
  EXPECT_EQ(title(save_window("ViewFile")), "File View Results 2");
}

// Closing a snapshot takes its commands with it; a rebuild of the main window (as an
// import does) leaves open snapshots working, starts the counters again, and leaves only
// the commands of live pane groups.
TEST_F(SnapshotTest, ClosingASnapshotOrRebuildingTheWindowLeavesNothingStale) {
  add_file("a.txt", "the cat the dog the end");
  concordance("the");
  const std::vector<std::string> before = commands("zdl::panes*");
  const std::string gone = save_window("Conc");
  const std::string kept = save_window("Conc");
  // Each snapshot's pane group registers one Tk command, so two snapshots add two to those the
  // tools already have.
  EXPECT_EQ(commands("zdl::panes*").size(), before.size() + 2);
  // Destroys the window directly, as closing it does. The <Destroy> binding then drops the
  // snapshot's entry, and with it the pane group and its command.
  h.tk().call({"destroy", gone});
  h.update();
  EXPECT_EQ(snaps().windows(), (std::vector<std::string>{kept}));
  EXPECT_EQ(commands("zdl::panes*").size(), before.size() + 1);
  EXPECT_EQ(h.state.results.concordance.rows.size(), 3u);

  h.window.restore_main_window();
  h.rebuild();
  ASSERT_TRUE(h.window.exists());
  // Five tool pane groups and the one snapshot left.
  EXPECT_EQ(commands("zdl::panes*").size(), 6u);
  PaneGroup& g = *snaps().panes(kept);
  h.click_text_line(g.texts()[0], 1, "Control");
  h.key(g.texts()[0], "Delete");
  EXPECT_EQ(column(*snaps().table(kept), 0), (std::vector<std::string>{"2", "3"}));
  h.window.raise_page("Conc");
  // The number starts again at 1 although an older snapshot is still open. Window paths come from
  // a separate count that is not reset, so the two cannot clash.
  EXPECT_EQ(title(save_window("Conc")), "Concordance Results 1: the");

  // When the window's snapshots go (at the program's end), their windows and commands go too.
  const std::vector<std::string> live = commands("zdl::*");
  // A second owner on the same main window. It has its own command name, counters and list, so
  // destroying it must leave the window's own snapshots alone.
  auto more = std::make_unique<SnapshotWindows>(h.window);
  const std::string extra = more->open("Conc");
  EXPECT_TRUE(h.tk().exists(extra));
  more.reset();
  h.update();
  EXPECT_FALSE(h.tk().exists(extra));
  // Compares every command under the prefix, so it covers the owner's callback as well as the pane
  // group's.
  EXPECT_EQ(commands("zdl::*"), live);
}

}  // namespace
}  // namespace zindrel
