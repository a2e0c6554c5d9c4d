// Marking, copying, deleting and keeping rows in a tool's result panes, driven with the
// mouse and keys in the real window, and the panes scrolling together.
#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

class PaneEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConcordanceTab::flash_ms = 1;
    h.start();
    h.window.set_setting("font_encoding", "utf8");
    h.window.set_setting("no_of_chars", "4");
  }
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  // A concordance of "w" over n numbered lines "w1", "w2", ...: row k shows hit k.
  void rows(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "w" + std::to_string(i) + " x\n";
    write_file(h.dir + "/a.txt", text);
    h.state.settings.files = {h.dir + "/a.txt"};
    h.window.show_files_list();
    h.window.raise_page("Conc");
    h.window.set_setting("regex_flag", "1");
    h.set_entry(h.page("Conc").entry, "w\\d+");
    h.invoke(h.page("Conc").start);
  }
  PaneGroup& g() { return *h.window.pane_group("Conc"); }
  std::string pane(std::size_t c) { return g().texts()[c]; }
  void click(long line, const std::string& modifier = "", std::size_t c = 0) {
    h.click_text_line(pane(c), line, modifier);
  }
  // The lines (1-based, as drawn) that carry the mark in a pane, and the text it covers.
  std::vector<long> marked_lines(std::size_t c) {
    std::vector<long> out;
    std::vector<std::string> r = h.tk().call_list({pane(c), "tag", "ranges", "mark_line"});
    for (std::size_t i = 0; i + 1 < r.size(); i += 2) {
      long first = std::atol(r[i].c_str()), last = std::atol(r[i + 1].c_str());
      EXPECT_EQ(r[i].substr(r[i].find('.')), ".0");
      EXPECT_EQ(h.tk().call({pane(c), "index", r[i + 1]}), h.tk().call({pane(c), "index", std::to_string(last) + ".end"}));
      for (long l = first; l <= last; ++l) out.push_back(l);
    }
    return out;
  }
  std::vector<long> hit_numbers() {
    std::vector<long> out;
    for (const ConcRow& r : h.state.results.concordance.rows) out.push_back(r.hit_number);
    return out;
  }
  // A row as the clipboard takes it: every shown cell followed by a tab.
  std::string copied(std::size_t row, const std::vector<std::size_t>& columns) {
    std::string out;
    for (std::size_t c : columns) out += g().model()->cell_text(row, c) + "\t";
    return out + "\n";
  }
  std::string clipboard() {
    auto r = h.tk().try_call({"clipboard", "get"});
    return r ? *r : std::string();
  }
  GuiHarness h;
};

TEST_F(PaneEditingTest, ClicksMarkWholeRowsInEveryPane) {
  rows(8);
  click(2, "Control");
  click(5, "Control", 1);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(marked_lines(c), (std::vector<long>{2, 5})) << c;
  EXPECT_EQ(h.tk().call({pane(1), "tag", "cget", "mark_line", "-background"}), "blue");
  EXPECT_EQ(h.tk().call({pane(1), "tag", "cget", "mark_line", "-foreground"}), "white");
  // Control 3, Shift 6: rows 3 to 6, and 6 is the anchor: Shift 1 then marks 1 to 6.
  click(1);
  EXPECT_TRUE(marked_lines(0).empty());
  click(3, "Control");
  click(6, "Shift", 2);
  EXPECT_EQ(marked_lines(0), (std::vector<long>{3, 4, 5, 6}));
  click(1, "Shift");
  EXPECT_EQ(marked_lines(2), (std::vector<long>{1, 2, 3, 4, 5, 6}));
  // A plain click sets no anchor: Shift-click right after it marks only its own line.
  click(4);
  click(7, "Shift");
  EXPECT_EQ(marked_lines(1), (std::vector<long>{7}));
  // Alt+a marks every row; Control+a selects the text of every pane and keeps the marks.
  h.key(pane(0), "Alt-a");
  EXPECT_EQ(marked_lines(0).size(), 8u);
  h.key(pane(1), "Control-a");
  EXPECT_EQ(marked_lines(2).size(), 8u);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_FALSE(h.tk().call({pane(c), "tag", "ranges", "sel"}).empty()) << c;
  click(2);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_TRUE(h.tk().call({pane(c), "tag", "ranges", "sel"}).empty()) << c;
}

TEST_F(PaneEditingTest, CopyPutsEveryShownCellOfTheMarkedRowsFollowedByATab) {
  rows(6);
  click(2, "Control");
  click(5, "Control");
  h.key(pane(0), "Control-c");
  EXPECT_EQ(clipboard(), copied(1, {0, 1, 2}) + copied(4, {0, 1, 2}));
  EXPECT_EQ(copied(1, {0, 2}), "2\ta.txt\t\n");
  // A hidden pane is not copied.
  h.window.set_setting("show_conc_file", "0");
  h.window.initialize({"Conc Panes"});
  click(1);
  click(3, "Control");
  h.key(pane(1), "Control-c");
  EXPECT_EQ(clipboard(), copied(2, {0, 1}));
  h.window.set_setting("show_conc_file", "1");
  // Without marks, Control+c copies the text dragged over, as in any text pane.
  click(1);
  const std::string kwic = pane(1);
  std::vector<std::string> a = h.tk().call_list({kwic, "bbox", "1.4"}), b = h.tk().call_list({kwic, "bbox", "2.6"});
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  h.tk().call({"event", "generate", kwic, "<ButtonPress-1>", "-x", a[0], "-y", a[1]});
  h.tk().call({"event", "generate", kwic, "<B1-Motion>", "-x", b[0], "-y", b[1]});
  h.tk().call({"event", "generate", kwic, "<ButtonRelease-1>", "-x", b[0], "-y", b[1]});
  h.update();
  EXPECT_TRUE(marked_lines(1).empty());
  h.tk().call({"clipboard", "clear"});
  h.key(kwic, "Control-c");
  const std::string& first = g().model()->cell_text(0, 1);
  EXPECT_EQ(clipboard(), first.substr(4) + "\n" + g().model()->cell_text(1, 1).substr(0, 6));
}

// In a sorted concordance Delete takes exactly the hits on the marked rows from the
// records, the sort index and the row keys: a later sort neither brings them back nor
// drops another. Insert keeps only the marked rows, in their order.
TEST_F(PaneEditingTest, DeleteAndKeepEditTheConcordanceForGood) {
  rows(12);
  auto& tab = *dynamic_cast<ConcordanceTab*>(h.window.tool_page("Conc"));
  h.window.set_setting("show_conc_arrange_chars", "1");
  h.tk().call({tab.level_box(1), "invoke", "buttonup"});  // the hit's second character
  h.tk().call({tab.level_box(2), "invoke", "buttonup"});
  h.tk().call({tab.level_box(2), "invoke", "buttonup"});  // its third
  h.invoke(h.page("Conc").sort);
  // By code point: w1, w10, w11, w12, w2, ...
  EXPECT_EQ(hit_numbers(), (std::vector<long>{1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}));
  click(3, "Control");
  h.key(pane(1), "Delete");
  EXPECT_EQ(hit_numbers(), (std::vector<long>{1, 10, 12, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The rows left keep their ranks until the next sort renumbers them.
  EXPECT_EQ(h.text_content(pane(0)).substr(0, 7), "1\n2\n4\n5");
  h.invoke(h.page("Conc").sort);
  EXPECT_EQ(hit_numbers(), (std::vector<long>{1, 10, 12, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(h.state.results.concordance.find(11), nullptr);
  EXPECT_EQ(h.state.results.concordance.all_hits.size(), 11u);

  click(4, "Control");
  click(9, "Control");
  h.key(pane(0), "Insert");
  EXPECT_EQ(hit_numbers(), (std::vector<long>{2, 7}));
  EXPECT_EQ(h.state.results.concordance.all_hits.size(), 2u);
  EXPECT_EQ(h.text_content(pane(2)), "a.txt\na.txt");
  h.invoke(h.page("Conc").sort);
  EXPECT_EQ(hit_numbers(), (std::vector<long>{2, 7}));
}

TEST_F(PaneEditingTest, PanesScrollTogether) {
  rows(200);
  auto first_rows = [&] {
    std::vector<std::string> out;
    for (std::size_t c = 0; c < 3; ++c) {
      std::string line = h.tk().call({pane(c), "get", "1.0", "1.end"});
      out.push_back(line);
    }
    return out;
  };
  h.tk().call({"event", "generate", pane(1), "<Button-5>"});
  h.update();
  EXPECT_EQ(first_rows(), (std::vector<std::string>{"4", g().model()->cell_text(3, 1), "a.txt"}));
  // The shared bar's commands move every pane.
  h.tk().eval("{*}[" + g().scrollbar() + " cget -command] moveto 0.5");
  h.update();
  EXPECT_EQ(first_rows()[0], "101");
  EXPECT_EQ(first_rows()[2], "a.txt");
  h.key(pane(2), "Next");
  EXPECT_EQ(first_rows()[0], std::to_string(101 + g().visible_rows()));
  // Marks follow the rows, not the lines of the screen.
  click(1, "Control");
  h.key(pane(0), "Prior");
  EXPECT_EQ(marked_lines(1), (std::vector<long>{static_cast<long>(g().visible_rows()) + 1}));
}

}  // namespace
}  // namespace zindrel
