#include <gtest/gtest.h>

#include <filesystem>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "search/pattern.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/collocates/collocates.h"
#include "tools/collocates/collocates_tab.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

using Rows = std::vector<std::string>;

class CollocatesTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConcordanceTab::flash_ms = 1;
    h.start();
    h.state.settings.set("font_encoding", "utf8");
    h.window.raise_page("Collocates");
  }
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  CollocatesTab& tab() { return *dynamic_cast<CollocatesTab*>(h.window.tool_page("Collocates")); }
  PaneGroup& panes() { return *h.window.pane_group("Collocates"); }
  const PageWidgets& page() { return h.page("Collocates"); }
  void set(const std::string& key, const std::string& value) { h.window.set_setting(key, value); }
  // Collocates of "the" over 1L to 1R, as freq, freq(L), freq(R): the 4 0 0 (its own four
  // hits), mat 2 1 1, dog 2 0 2, on 1 1 0, cat 1 0 1, and 1 1 0. The word list: the 4,
  // cat 2, sat 2, dog 2, and once each on, mat, a, and (N = 14).
  void fixture() {
    h.add_file("a.txt", "the cat sat on the mat\nthe dog sat\n");
    h.add_file("b.txt", "a cat and the dog\n");
  }
  void run(const std::string& term) { h.search("Collocates", term); }
  void choose_order(const std::string& order) {
    const std::string menu = tab().order_menu() + ".m";
    h.tk().call({menu, "invoke", h.tk().call({menu, "index", order})});
  }
  void arrow(const std::string& box, const char* which) {
    h.tk().call({box, "invoke", which});
    h.update();
  }
  std::string box_text(const std::string& box) { return h.tk().call({box, "get"}); }
  // Each drawn row as its panes show it, cells joined by "|" in the fixed order.
  Rows drawn() {
    std::vector<Rows> columns;
    for (const std::string& t : panes().texts()) columns.push_back(h.text_lines(t));
    Rows rows;
    for (std::size_t r = 0; r < columns[CollocatesTab::kCollocateColumn].size(); ++r) {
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
  // Opens Tool Preferences on the Collocates panel, lets edit change it, and applies.
  void preferences(const std::function<void(ToolPreferencesDialog&, const std::string&)>& edit) {
    h.invoke(kToolPreferencesButton);
    ToolPreferencesDialog* d = open_tool_preferences_dialog();
    ASSERT_NE(d, nullptr);
    d->choose(2);
    edit(*d, d->panel(2));
    h.invoke(std::string(kToolPreferencesWindow) + ".apply");
  }
  GuiHarness h;
};

TEST_F(CollocatesTabTest, FixtureRowsInEveryOrder) {
  fixture();
  run("the");
  EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of Collocate Types: 6");
  EXPECT_EQ(h.label_text(tab().totals().second()), "Total No. of Collocate Tokens: 11");
  struct Case {
    const char* order;
    Rows rows;  // not inverted; inverted is the exact reverse
  };
  const Case cases[] = {
      // Equal values by descending text.
      {"Sort by Freq", {"1|4|0|0||the", "2|2|1|1||mat", "3|2|0|2||dog", "4|1|1|0||on", "5|1|0|1||cat", "6|1|1|0||and"}},
      {"Sort by Freq(L)",
       {"1|1|1|0||on", "2|2|1|1||mat", "3|1|1|0||and", "4|4|0|0||the", "5|2|0|2||dog", "6|1|0|1||cat"}},
      {"Sort by Freq(R)",
       {"1|2|0|2||dog", "2|2|1|1||mat", "3|1|0|1||cat", "4|4|0|0||the", "5|1|1|0||on", "6|1|1|0||and"}},
      {"Sort by Word", {"1|1|1|0||and", "2|1|0|1||cat", "3|2|0|2||dog", "4|2|1|1||mat", "5|1|1|0||on", "6|4|0|0||the"}},
      // By the reversed texts: dna eht god no tac tam.
      {"Sort by Word End",
       {"1|1|1|0||and", "2|4|0|0||the", "3|2|0|2||dog", "4|1|1|0||on", "5|1|0|1||cat", "6|2|1|1||mat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    choose_order(c.order);
    for (bool invert : {false, true}) {
      set("collocates_display_invert", invert ? "1" : "0");
      h.invoke(page().sort);
      Rows want;
      for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const std::string& row = invert ? c.rows[c.rows.size() - 1 - i] : c.rows[i];
        want.push_back(std::to_string(i + 1) + row.substr(row.find('|')));
      }
      EXPECT_EQ(drawn(), want) << (invert ? "inverted" : "");
      std::vector<std::string> keys;
      for (const std::string& row : want) keys.push_back(row.substr(row.rfind('|') + 1));
      EXPECT_EQ(h.tagged(panes().texts()[CollocatesTab::kCollocateColumn], "link"), keys);
    }
  }
}

TEST_F(CollocatesTabTest, MiAndTScoreAgainstTheWordListMadeOnTheWay) {
  fixture();
  preferences([&](ToolPreferencesDialog&, const std::string& panel) { h.invoke(panel + ".dist"); });
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Rank", "Freq", "Freq(L)", "Freq(R)", "Stat", "Collocate"}));
  choose_order("Sort by Stat");
  // The word list is missing: the run says so, counts it on the Word List tab and comes back.
  run("the");
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{std::string(kWordlistJumpMessage)}));
  EXPECT_EQ(h.window.raised_page(), "Collocates");
  EXPECT_EQ(h.state.results.wordlist.frequency_sum(), 14u);
  for (const char* p : {"Word", "Collocates"}) EXPECT_EQ(h.window.progress_bar(p)->filled_blocks(), 10) << p;
  EXPECT_FALSE(h.window.busy());
  for (const char* p : {"Conc", "Word", "Keyword"})
    EXPECT_EQ(h.tk().call({kNotebook, "tab", h.page(p).page, "-state"}), "normal");
  // MI = log2(O N / (f(the) f(c))); ties by descending text.
  EXPECT_EQ(drawn(), (Rows{"1|2|1|1|2.80735|mat", "2|1|1|0|1.80735|on", "3|2|0|2|1.80735|dog", "4|1|1|0|1.80735|and",
                           "5|1|0|1|0.80735|cat", "6|4|0|0|-1|the"}));

  // T-score, with the word list as it stands: no second jump.
  h.dialogs.clear();
  preferences([&](ToolPreferencesDialog&, const std::string& panel) {
    const std::string menu = panel + ".measure.menu.m";
    h.tk().call({menu, "invoke", h.tk().call({menu, "index", "T-Score"})});
  });
  EXPECT_EQ(h.state.settings.get("show_collocates_dist_stat_type"), "T-Score");
  run("the");
  EXPECT_TRUE(h.dialogs.messages().empty());
  EXPECT_EQ(drawn(), (Rows{"1|2|1|1|1.21218|mat", "2|2|0|2|1.01015|dog", "3|1|1|0|0.71429|on", "4|1|1|0|0.71429|and",
                           "5|1|0|1|0.42857|cat", "6|4|0|0|-1|the"}));

  // Without the measure, "Sort by Stat" lists nothing at the end of a run and refuses a Sort.
  preferences([&](ToolPreferencesDialog&, const std::string& panel) { h.invoke(panel + ".dist"); });
  run("the");
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{std::string(kSortByStatRefusal)}));
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of Collocate Types: 6");
  choose_order("Sort by Freq");
  h.invoke(page().sort);
  EXPECT_EQ(drawn().front(), "1|4|0|0||the");
  h.dialogs.clear();
  choose_order("Sort by Stat");
  h.invoke(page().sort);
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{std::string(kSortByStatRefusal)}));
  EXPECT_EQ(drawn().front(), "1|4|0|0||the");
}

// The measures beyond MI and T-score follow them in the menu. The fixture's spans look at
// S = 7 words beside the node (cat; on, mat; mat, dog; and, dog), N = 14, f(the) = 4.
//   logDice = 14 + log2(2 O / (4 + f(c))): mat 14 + log2(4/5) = 13.67807, dog 14 + log2(4/6)
//     = 13.41504, on and and 14 + log2(2/5) = 12.67807, cat 14 + log2(2/6) = 12.41504.
//   Log-likelihood: mat is beside two hits but once in the word list, so its table's cells
//     2, 5, -1, 8 are taken as 2, 5, 0, 8 (rows 7, 8; columns 2, 13; total 15; expected
//     0.9333, 6.0667, -, 6.9333): 2 (2 ln(2/0.9333) + 5 ln(5/6.0667) + 8 ln(8/6.9333))
//     = 2 (1.52428 - 0.96685 + 1.14480) = 3.40446; cat's cells 1, 6, 1, 6 are independent: 0.
TEST_F(CollocatesTabTest, TheOtherMeasuresFollowMiAndTScoreInTheMenu) {
  fixture();
  std::vector<std::string> entries;
  preferences([&](ToolPreferencesDialog&, const std::string& panel) {
    h.invoke(panel + ".dist");
    const std::string menu = panel + ".measure.menu.m";
    const long last = std::stol(h.tk().call({menu, "index", "end"}));
    for (long i = 0; i <= last; ++i) entries.push_back(h.tk().call({menu, "entrycget", i, "-label"}));
    h.tk().call({menu, "invoke", h.tk().call({menu, "index", "logDice"})});
  });
  EXPECT_EQ(entries,
            (std::vector<std::string>{"MI", "T-Score", "Log-Likelihood", "MI3", "Z-Score", "Dice", "logDice"}));
  EXPECT_EQ(h.state.settings.get("show_collocates_dist_stat_type"), "logDice");
  choose_order("Sort by Stat");
  run("the");
  EXPECT_EQ(drawn(), (Rows{"1|2|1|1|13.67807|mat", "2|2|0|2|13.41504|dog", "3|1|1|0|12.67807|on",
                           "4|1|1|0|12.67807|and", "5|1|0|1|12.41504|cat", "6|4|0|0|-1|the"}));
  preferences([&](ToolPreferencesDialog&, const std::string& panel) {
    const std::string menu = panel + ".measure.menu.m";
    h.tk().call({menu, "invoke", h.tk().call({menu, "index", "Log-Likelihood"})});
  });
  run("the");
  EXPECT_EQ(drawn(), (Rows{"1|2|1|1|3.40446|mat", "2|2|0|2|3.10748|dog", "3|1|1|0|1.46329|on",
                           "4|1|1|0|1.46329|and", "5|1|0|1|0.00000|cat", "6|4|0|0|-1|the"}));
}

TEST_F(CollocatesTabTest, StopWhileTheWordListIsCountedOnlyShortensTheWordList) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "the cat sat on the mat\n";
  for (int f = 0; f < 200; ++f) h.add_file("f" + std::to_string(f) + ".txt", text);
  // Each file ten times over, so that the count on every core outlasts the time the window
  // takes to draw a tenth of the bar and hear the Stop.
  const std::vector<std::string> once = h.state.settings.files;
  for (int copy = 1; copy < 10; ++copy)
    h.state.settings.files.insert(h.state.settings.files.end(), once.begin(), once.end());
  const std::uint64_t entries = h.state.settings.files.size();
  set("show_collocates_dist", "1");
  // Stop on the Word List tab, which is raised while the word list is counted, once its
  // bar shows a tenth of the files done.
  bool stopped_on_word_tab = false;
  h.tk().command("zdl::test_stop", [&](const std::vector<std::string>&) {
    if (h.window.raised_page() == "Word" && h.window.progress_bar("Word")->filled_blocks() >= 1) {
      stopped_on_word_tab = !h.busy(h.page("Word").stop);
      h.tk().call({h.page("Word").stop, "invoke"});
    } else {
      h.tk().call({"after", 1, "zdl::test_stop"});
    }
    return std::string();
  });
  h.dialogs.on_request = [&](const ScriptedDialogs::Request&) { h.tk().call({"after", 1, "zdl::test_stop"}); };
  run("the");
  EXPECT_TRUE(stopped_on_word_tab);
  EXPECT_EQ(h.dialogs.messages(), (std::vector<std::string>{std::string(kWordlistJumpMessage)}));
  const std::uint64_t all = entries * 5000u * 6u;
  EXPECT_GT(h.state.results.wordlist.total_tokens, 0u);
  EXPECT_LT(h.state.results.wordlist.total_tokens, all);
  // The collocates of every file: each "the" with its neighbours, 1L to 1R.
  // (a "the" at the start of a line has the previous line's last word on its left).
  EXPECT_EQ(h.state.results.collocates.tokens, entries * (3u * 10000u - 1u));
  EXPECT_EQ(h.window.raised_page(), "Collocates");
  EXPECT_FALSE(h.state.stop_requested);
  EXPECT_FALSE(h.window.busy());
}

TEST_F(CollocatesTabTest, SpanBoxesShowTheirLabelsAndCouple) {
  set("min_collocates_size_label", "one left");
  h.window.restore_main_window();
  h.rebuild();
  h.window.raise_page("Collocates");
  // Shown as stored until an arrow recomputes it.
  EXPECT_EQ(box_text(tab().from_box()), "one left");
  arrow(tab().from_box(), "buttondown");
  EXPECT_EQ(box_text(tab().from_box()), "2L");
  arrow(tab().to_box(), "buttonup");
  EXPECT_EQ(box_text(tab().to_box()), "2R");
  fixture();
  run("the");
  // 2L to 2R: "sat" is two words from three of the four hits.
  EXPECT_EQ(h.state.results.collocates.collocates.find("sat")->freq, 3u);
  // Same: one arrow moves both bounds to one position.
  h.invoke(tab().same_box());
  arrow(tab().to_box(), "buttondown");
  EXPECT_EQ(box_text(tab().from_box()), "1R");
  EXPECT_EQ(box_text(tab().to_box()), "1R");
  arrow(tab().from_box(), "buttondown");
  EXPECT_EQ(box_text(tab().from_box()), "0");
  EXPECT_EQ(box_text(tab().to_box()), "0");
  EXPECT_EQ(h.state.settings.get("max_collocates_size"), "0");
  // The minimum frequency: 1 to 100.
  arrow(tab().min_freq_box(), "buttondown");
  EXPECT_EQ(box_text(tab().min_freq_box()), "1");
  arrow(tab().min_freq_box(), "buttonup");
  EXPECT_EQ(h.state.settings.get("collocates_min_freq"), "2");

  // A hand-edited settings file: the run names the values it cannot take and uses the defaults.
  h.invoke(tab().same_box());
  set("min_collocates_size", "-5000");
  set("collocates_min_freq", "0");
  run("the");
  EXPECT_EQ(h.dialogs.messages(),
            (std::vector<std::string>{
                "The setting min_collocates_size cannot take the value \"-5000\" (it takes -1000 to 1000); -1 is used "
                "instead.\nThe setting collocates_min_freq cannot take the value \"0\" (it takes 1 to 100); 1 is "
                "used instead.\n"}));
  EXPECT_EQ(box_text(tab().from_box()), "1L");
  EXPECT_EQ(box_text(tab().min_freq_box()), "1");
  // 1L to 0: the, on, mat, and.
  EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of Collocate Types: 4");
}

TEST_F(CollocatesTabTest, AClickOnACollocateRunsItsConcordance) {
  // Words are runs of anything but blanks here, so collocates hold Tcl syntax.
  set("token_def", "\\S");
  h.add_file("t.txt", "the a[exec]b x$y c{d}e\n");
  set("max_collocates_size", "3");
  run("the");
  EXPECT_EQ(drawn(), (Rows{"1|1|0|1||x$y", "2|1|0|0||the", "3|1|0|1||c{d}e", "4|1|0|1||a[exec]b"}));
  set("words_flag", "0");
  h.click_text_line(panes().texts()[CollocatesTab::kCollocateColumn], 1);
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(h.state.settings.get("search_term"), "x$y");
  EXPECT_EQ(h.state.settings.get("words_flag"), "1");
  EXPECT_EQ(h.state.results.concordance.tot_hits, 1);
}

TEST_F(CollocatesTabTest, ToolPreferencesHideAndRestorePanes) {
  fixture();
  run("the");
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Rank", "Freq", "Freq(L)", "Freq(R)", "Collocate"}));
  preferences([&](ToolPreferencesDialog&, const std::string& panel) {
    h.invoke(panel + ".rank");
    h.invoke(panel + ".dist");
  });
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Freq", "Freq(L)", "Freq(R)", "Stat", "Collocate"}));
  preferences([&](ToolPreferencesDialog&, const std::string& panel) {
    h.invoke(panel + ".dist");
    h.invoke(panel + ".freql");
  });
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Freq", "Freq(R)", "Collocate"}));
  preferences([&](ToolPreferencesDialog&, const std::string& panel) {
    h.invoke(panel + ".rank");
    h.invoke(panel + ".freql");
  });
  EXPECT_EQ(shown_headings(), (std::vector<std::string>{"Rank", "Freq", "Freq(L)", "Freq(R)", "Collocate"}));
  EXPECT_EQ(h.tk().call({panes().paned(), "panecget", panes().frames()[5], "-width"}), "300");
  // Nothing was counted again.
  EXPECT_EQ(drawn().front(), "1|4|0|0||the");
}

TEST_F(CollocatesTabTest, DeleteAndKeepChangeTheCollocatesThatSortSees) {
  fixture();
  run("the");
  const std::string collocate = panes().texts()[CollocatesTab::kCollocateColumn];
  h.click_text_line(collocate, 1, "Control");
  h.click_text_line(collocate, 3, "Shift");
  EXPECT_EQ(h.window.raised_page(), "Collocates");
  h.key(collocate, "Delete");
  EXPECT_EQ(drawn(), (Rows{"4|1|1|0||on", "5|1|0|1||cat", "6|1|1|0||and"}));
  choose_order("Sort by Word");
  h.invoke(page().sort);
  EXPECT_EQ(drawn(), (Rows{"1|1|1|0||and", "2|1|0|1||cat", "3|1|1|0||on"}));
  h.click_text_line(panes().texts()[0], 2, "Control");
  h.key(collocate, "Insert");
  EXPECT_EQ(drawn(), (Rows{"2|1|0|1||cat"}));
  EXPECT_EQ(h.state.results.collocates.collocates.size(), 1u);
}

TEST_F(CollocatesTabTest, FailedRunsLeaveThePreviousListing) {
  fixture();
  run("the");
  const Rows before = drawn();
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::string term;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"empty term", [] {}, "", {}},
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
    set("regex_flag", "0");
    set("words_flag", "1");
    h.dialogs.clear();
    c.edit();
    run(c.term);
    EXPECT_EQ(h.dialogs.messages(), c.messages);
    EXPECT_EQ(drawn(), before);
    EXPECT_EQ(h.label_text(tab().totals().first()), "Total No. of Collocate Types: 6");
    EXPECT_FALSE(h.window.busy());
  }
  // A term without hits: nothing listed and no totals; Reset empties everything.
  fixture();
  run("zebra");
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(h.tk().call({"winfo", "ismapped", tab().totals().first()}), "0");
  run("the");
  h.invoke(page().reset);
  EXPECT_TRUE(drawn().empty());
  EXPECT_TRUE(h.state.results.collocates.collocates.empty());
}

}  // namespace
}  // namespace zindrel
