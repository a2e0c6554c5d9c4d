/*
 * Drives the File View, Concordance and Plot tabs through a GUI harness and checks what the Tk
 * widgets show together with the settings and results behind them. Each test adds its corpus files
 * first, then searches from a page and clicks or presses arrows as a user would. The fixture
 * starts a window for each test and afterwards requires that Tk has reported no errors.
 */
#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/fileview/fileview_tab.h"
#include "tools/plot/plot_tab.h"

namespace zindrel {
namespace {

class FileViewTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConcordanceTab::flash_ms = 1;
    h.start();
    h.state.settings.set("font_encoding", "utf8");
  }
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }
  FileViewTab& view() { return *dynamic_cast<FileViewTab*>(h.window.tool_page("ViewFile")); }
  PlotTab& plot() { return *dynamic_cast<PlotTab*>(h.window.tool_page("Plot")); }
  PaneGroup& conc() { return *h.window.pane_group("Conc"); }
  std::string hit_box() { return h.tk().call({view().hit_box(), "get"}); }
  std::vector<std::string> current() { return h.tagged(view().text_pane(), "show_hit"); }
  // The concordance row's hit, clicked in the KWIC pane.
  void click_hit(long line) {
    const std::string kwic = conc().texts()[1];
    // Tk answers with the start and end of the next link range at or after the start of the line.
    // It would run on to a later line if this one had no link, so line must be a row with a hit.
    std::vector<std::string> link = h.tk().call_list({kwic, "tag", "nextrange", "link", std::to_string(line) + ".0"});
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(link.size(), 2u);
    // The start has the form line.column. The click goes one column further, onto the hit's second
    // character: a range starting at 1.5 is clicked at column 6.
    h.click_text_line(kwic, line, "", std::atol(link[0].substr(link[0].find('.') + 1).c_str()) + 1);
  }
  GuiHarness h;
};

TEST_F(FileViewTabTest, ConcordanceHitOpensThatVeryHitAndItsFileIsMarked) {
  // A file without hits comes first, so the corpus number of b.txt (2) differs from its place
  // among the files with hits (1).
  h.add_file("a.txt", "one\n");
  h.add_file("b.txt", "the cat and the dog\nthe end\n");
  h.search("Conc", "the");
  click_hit(3);
  EXPECT_EQ(h.window.raised_page(), "ViewFile");
  EXPECT_EQ(h.window.selected_files(), (std::vector<long>{2}));
  EXPECT_EQ(h.text_content(view().text_pane()), "the cat and the dog\nthe end\n");
  EXPECT_EQ(h.tagged(view().text_pane(), "highlight"), (std::vector<std::string>{"the", "the", "the"}));
  EXPECT_EQ(h.label_text(view().count_label()), "3");
  EXPECT_EQ(h.label_text(view().file_label()), "File: b.txt");
  EXPECT_EQ(hit_box(), "3");
  EXPECT_EQ(h.state.results.fileview.current_hit, 3);
  EXPECT_EQ(current(), (std::vector<std::string>{"the"}));
  // Another hit of the same file only moves the current hit: the file is not read again.
  write_file(h.state.settings.files[1], "changed on disk");
  // Term and path are the same as before, the case in which conc_view_file_bind2 skips the read.
  // The old text still in the pane proves it, as the file on disk now says something else.
  h.window.raise_page("Conc");
  click_hit(1);
  EXPECT_EQ(hit_box(), "1");
  EXPECT_EQ(h.text_content(view().text_pane()), "the cat and the dog\nthe end\n");
}

TEST_F(FileViewTabTest, HitLocationStepsAndStopsAtBothEnds) {
  // The hits start at columns 2, 8 and 14 and the text ends at 17; the clicks below depend on
  // these numbers.
  h.add_file("a.txt", "x the y the z the");
  h.window.raise_page("ViewFile");
  h.click_file_line(1);
  EXPECT_EQ(hit_box(), "0");  // no term yet: the file without marks
  h.search("ViewFile", "the");
  EXPECT_EQ(hit_box(), "1");
  // The down arrow moves forward through the hits: from 1 the three presses give 2, 3 and 3 again.
  for (const char* arrow : {"buttondown", "buttondown", "buttondown"}) h.tk().call({view().hit_box(), "invoke", arrow});
  EXPECT_EQ(hit_box(), "3");
  // One press more than needed on the way back as well: 2, 1, 1, 1.
  for (int i = 0; i < 4; ++i) h.tk().call({view().hit_box(), "invoke", "buttonup"});
  EXPECT_EQ(hit_box(), "1");
  // Ctrl+click after the last hit makes it current; before the first, hit 1.
  h.click_text_line(view().text_pane(), 1, "Control", 17);
  EXPECT_EQ(hit_box(), "3");
  h.click_text_line(view().text_pane(), 1, "Control", 0);
  EXPECT_EQ(hit_box(), "1");
  // Ctrl+click on a hit itself makes that hit current and follows no link.
  h.click_text_line(view().text_pane(), 1, "Control", 9);
  // Column 9 is the second character of the hit at 8. Column 8 itself would give hit 1, since
  // hit_at_click wants a start before the position.
  EXPECT_EQ(hit_box(), "2");
  EXPECT_EQ(h.window.raised_page(), "ViewFile");
}

TEST_F(FileViewTabTest, StartWithoutASelectedFileSaysSo) {
  // The file is in the corpus but is not clicked in the file list, so the search has nothing to
  // show.
  h.add_file("a.txt", "the");
  h.search("ViewFile", "the");
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{"No file has been selected for viewing\n"}));
  EXPECT_EQ(h.text_content(view().text_pane()), "");
}

TEST_F(FileViewTabTest, AHitInFileViewRunsAConcordanceOfItsText) {
  h.add_file("a.txt", "big Cat sat");
  h.state.settings.set("case_flag", "1");
  h.window.raise_page("ViewFile");
  h.click_file_line(1);
  h.state.settings.set("regex_flag", "1");
  h.search("ViewFile", "[Cc]at");
  ASSERT_EQ(h.tagged(view().text_pane(), "link"), (std::vector<std::string>{"Cat"}));
  // Column 5 lies inside "Cat", which covers columns 4 to 6. The new term must be the text of the
  // hit, not the pattern that found it.
  h.click_text_line(view().text_pane(), 1, "", 5);
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(h.state.settings.get("search_term"), "Cat");
  ASSERT_TRUE(h.state.results.concordance.active_values);
  EXPECT_EQ(h.state.results.concordance.active_values->display_search_term, "Cat");
  EXPECT_TRUE(h.state.results.concordance.active_values->regex_flag);  // the flags stay as they were
}

// Characters outside the Basic Multilingual Plane count twice in a Tk text index: the
// highlights and links must still fall on the hit's characters.
TEST_F(FileViewTabTest, HighlightsLandOnTheHitBesideCharactersOutsideTheBmp) {
  // Three characters of context bring both wide letters into the first hit's line. The hit then
  // starts at code point 3 but at Tk column 5, so an unconverted offset would mark the wrong
  // characters.
  h.state.settings.set("no_of_chars", "3");
  h.add_file("a.txt", "\xF0\x9D\x90\x80\xF0\x9D\x90\x81 the \xF0\x9F\x98\x80\nx the");
  h.search("Conc", "the");
  EXPECT_EQ(h.tagged(conc().texts()[1], "highlight"), (std::vector<std::string>{"the", "the"}));
  EXPECT_EQ(h.tagged(conc().texts()[1], "link"), (std::vector<std::string>{"the", "the"}));
  click_hit(1);
  EXPECT_EQ(h.tagged(view().text_pane(), "highlight"), (std::vector<std::string>{"the", "the"}));
  EXPECT_EQ(current(), (std::vector<std::string>{"the"}));
  h.window.raise_page("Conc");
  // The second hit stands at code point 11 of the file, after all three wide characters, but on a
  // text line of its own.
  click_hit(2);
  EXPECT_EQ(hit_box(), "2");
}

TEST_F(FileViewTabTest, PlotDrawsARowPerFileWithHitsAndZoomsBack) {
  // 496 + 5 + 499 characters make 1000, and the hit covers 497 to 500.
  h.add_file("a.txt", std::string(496, 'x') + " the " + std::string(499, 'y'));  // hit ends at 500 of 1000
  h.add_file("b.txt", "none");
  h.add_file("c.txt", "the");
  h.search("Plot", "the");
  tk::Tk& tk = h.tk();
  const std::string c = plot().canvas();
  std::vector<std::string> texts;
  for (const std::string& id : tk.call_list({c, "find", "withtag", "text"})) texts.push_back(tk.call({c, "itemcget", id, "-text"}));
  // b.txt has no hits and gets no row, yet c.txt keeps its corpus number 3.
  EXPECT_EQ(texts, (std::vector<std::string>{"HIT FILE: 1    FILE: a.txt", "File Length (in chars) = 1000",
                                             "HIT FILE: 3    FILE: c.txt", "File Length (in chars) = 3"}));
  // Tk lists canvas items from the lowest up, and new items go on top, so index 0 belongs to the
  // first file drawn and index 1 to c.txt.
  std::vector<std::string> rects = tk.call_list({c, "find", "withtag", "rectangle"});
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(tk.call({c, "coords", rects[1]}), "10.0 85.0 410.0 110.0");
  std::vector<std::string> lines = tk.call_list({c, "find", "withtag", "line"});
  ASSERT_EQ(lines.size(), 2u);
  // The bar runs from x = 10 to 410, so a hit ending at 500 of 1000 is drawn at 10 + 400 * 500 /
  // 1000 = 210.
  EXPECT_EQ(tk.call({c, "coords", lines[0]}), "210.0 25.0 210.0 50.0");
  std::vector<std::string> counts;
  for (const std::string& id : tk.call_list({c, "find", "withtag", "hitcount"})) counts.push_back(tk.call({c, "itemcget", id, "-text"}));
  EXPECT_EQ(counts, (std::vector<std::string>{"No. of Hits = 1", "No. of Hits = 1"}));
  // x1 -> x4 -> x1: every item back in its place; the down arrow at x1 does nothing.
  for (int i = 0; i < 2; ++i) tk.call({plot().zoom_box(), "invoke", "buttonup"});
  EXPECT_EQ(tk.call({plot().zoom_box(), "get"}), "x4");
  EXPECT_EQ(h.state.settings.get("zoom_scale"), "4");
  // Zoom multiplies both axes, margins included: 210 * 4 = 840, 25 * 4 = 100 and 50 * 4 = 200.
  EXPECT_EQ(tk.call({c, "coords", tk.call_list({c, "find", "withtag", "line"})[0]}), "840.0 100.0 840.0 200.0");
  for (int i = 0; i < 3; ++i) tk.call({plot().zoom_box(), "invoke", "buttondown"});
  EXPECT_EQ(tk.call({plot().zoom_box(), "get"}), "x1");
  EXPECT_EQ(tk.call({c, "coords", tk.call_list({c, "find", "withtag", "rectangle"})[1]}), "10.0 85.0 410.0 110.0");
  EXPECT_EQ(tk.call({c, "coords", tk.call_list({c, "find", "withtag", "line"})[0]}), "210.0 25.0 210.0 50.0");
  // A click on a mark opens its hit in File View.
  plot().click(210, 30);
  // The click at (210, 30) falls on the mark of a.txt, which spans y = 25 to 50 now that the scale
  // is x1 again.
  EXPECT_EQ(h.window.raised_page(), "ViewFile");
  EXPECT_EQ(h.label_text(view().file_label()), "File: a.txt");
  EXPECT_EQ(hit_box(), "1");
  // Reset on the Plot tab clears both tools and says so.
  h.window.raise_page("Plot");
  h.invoke(h.page("Plot").reset);
  EXPECT_TRUE(tk.call_list({c, "find", "all"}).empty());
  EXPECT_TRUE(h.state.results.concordance.rows.empty());
  EXPECT_EQ(h.dialogs.messages().back(), "All data for the Concordance Tool has also been cleared!\n");
}

}  // namespace
}  // namespace zindrel
