/*
 * Drives the Keyword tab of a live window through its buttons, menus and keys, then compares the
 * drawn panes, labels, dialogs, settings and stored results with scores worked out by hand. The
 * fixture gives each test a fresh harness with a one-file corpus and a one-file reference, so the
 * same four words and values recur from test to test. A run begins with start(), which builds the
 * word list first if there is none, then counts the reference and draws positive rows above
 * negative ones. Tests read the outcome back through drawn() for the pane texts and tagged() for
 * the colouring, both of which ask the widgets and not the result maps.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "common/parallel_files.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/keywords/keywords_tab.h"
#include "tools/wordlist/wordlist_tab.h"

namespace zindrel {
namespace {

using Lines = std::vector<std::string>;

// Empty text gives no lines, not one empty line, so a cleared pane compares equal to an empty
// list. A trailing newline does count: "a\n" gives "a" and "".
Lines split_lines(const std::string& all) {
  Lines lines;
  if (all.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = all.find('\n', start);
    // Without a further newline nl is npos, and substr cuts the oversized length at the end of the
    // text, so the last line needs no case of its own.
    lines.push_back(all.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Spelled out instead of taken from kJumpToWordlistMessage, so a change of the wording there makes
// these tests fail.
const std::string kJump = "Zindrel needs to jump to the Word List Tool\nto generate a word list\n";

// Corpus: tea 3, cup 2, the 2, jam 1 (8 tokens). Reference: the 6, cup 1, jam 3 (10 tokens).
// Log-likelihood: tea 4.866 and cup 0.600 positive, the 1.300 and jam 0.650 negative.
class KeywordListTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.start();
    Settings& s = h.state.settings;
    s.set("font_encoding", "utf8");
    // No cut, so weak scores such as cup's 0.600 stay and the four words of the corpus can be
    // expected as four rows.
    s.set("keywords_threshold", "ALL");
    s.set("keywords_threshold_display_value", "All Values");
    s.set("show_neg_keywords_type", "1");
    corpus = add_file("c.txt", "tea tea tea cup cup jam the the");
    reference = h.dir + "/r.txt";
    write_file(reference, "the the the the the the cup jam jam jam");
    // Assigned, not appended: the reference is exactly this one file, whatever the harness started
    // with.
    s.ref_files = {reference};
  }
  // An error collected from Tk during a test fails it here even when its own checks passed. The
  // message after << is evaluated on failure alone, so front() is not called on an empty list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  // Appends to the corpus files, so the order of calls is the order of the files, and redraws the
  // file list to match the settings.
  std::string add_file(const std::string& name, const std::string& text) {
    std::string path = h.dir + "/" + name;
    write_file(path, text);
    h.state.settings.files.push_back(path);
    h.window.show_files_list();
    return path;
  }
  // Overwrites the search entry on each run, so a term left by an earlier step cannot carry over;
  // the default empty term runs without a search.
  void start(const std::string& term = "") {
    h.window.raise_page("Keyword");
    h.set_entry(h.page("Keyword").entry, term);
    h.invoke(h.page("Keyword").start);
  }
  // Looked up afresh on each call, so it also gives the current tab after the window has been
  // rebuilt.
  KeywordListTab& tab() { return *dynamic_cast<KeywordListTab*>(h.window.tool_page("Keyword")); }
  PaneGroup& panes() { return *h.window.pane_group("Keyword"); }
  // On the Keyword page the columns are 0 rank, 1 frequency, 2 keyness and 3 keyword; on the Word
  // page column 2 holds the words.
  Lines drawn(std::size_t column, const std::string& page = "Keyword") {
    return split_lines(h.text_content(h.window.pane_group(page)->texts()[column]));
  }
  // Gives one entry per tagged range, not per line. Tk joins neighbouring characters with the same
  // tag into one range, so two adjacent rows come out as two entries because the newline between
  // them is untagged.
  Lines tagged(std::size_t column, const std::string& tag) {
    Lines out;
    const std::string& t = panes().texts()[column];
    std::vector<std::string> ranges = h.tk().call_list({t, "tag", "ranges", tag});
    // Tk returns the ranges as one flat list of start and end indices, hence the step of two.
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) out.push_back(h.tk().call({t, "get", ranges[i], ranges[i + 1]}));
    return out;
  }
  // Opens the preferences at the keyword panel and returns its widget path. Tests keep using a
  // path from an earlier opening after a later one, so the panel must get the same path each time.
  std::string open_panel() {
    h.invoke(kToolPreferencesButton);
    open_tool_preferences_dialog()->choose(4);
    return open_tool_preferences_dialog()->panel(4);
  }
  // Gives "normal" or "disabled", which shows what tabs the user can reach while a run is going
  // on.
  std::string tab_state(const std::string& page) {
    return h.tk().call({kNotebook, "tab", h.page(page).page, "-state"});
  }

  GuiHarness h;
  std::string corpus, reference;
};

TEST_F(KeywordListTabTest, EveryOrderAndInvertDrawsPositivesThenNegatives) {
  start();
  // The word list was empty: it was made first and drawn on the Word List tab.
  EXPECT_EQ(h.dialogs.messages(), Lines{kJump});
  // Ordered by frequency; cup and the both occur twice and come by word.
  EXPECT_EQ(drawn(2, "Word"), (Lines{"tea", "cup", "the", "jam"}));
  EXPECT_EQ(h.window.raised_page(), "Keyword");
  EXPECT_EQ(h.label_text(tab().before_label()), "Keyword Types Before Cut: 4");
  EXPECT_EQ(h.label_text(tab().after_label()), "Keyword Types After Cut: 4");
  EXPECT_EQ(tab().reference_bar()->filled_blocks(), 10);
  EXPECT_EQ(h.window.progress_bar("Keyword")->filled_blocks(), 10);
  EXPECT_EQ(h.window.progress_bar("Word")->filled_blocks(), 10);

  // Frequency and keyness per word, from which each case below derives its two number columns, so
  // a case has to spell out nothing but the word order.
  const std::map<std::string, std::pair<std::string, std::string>> values = {
      {"tea", {"3", "4.866"}}, {"cup", {"2", "0.600"}}, {"the", {"2", "1.300"}}, {"jam", {"1", "0.650"}}};
  struct Case {
    const char* order;
    bool invert;
    Lines words;  // two positives, then two negatives
  };
  // Inverting reverses each set by itself: tea, cup, the, jam becomes cup, tea, jam, the, and the
  // negatives stay below the positives.
  const std::vector<Case> cases = {
      {"Sort by Keyness", false, {"tea", "cup", "the", "jam"}}, {"Sort by Keyness", true, {"cup", "tea", "jam", "the"}},
      {"Sort by Freq", false, {"tea", "cup", "the", "jam"}},    {"Sort by Freq", true, {"cup", "tea", "jam", "the"}},
      {"Sort by Keyword", false, {"cup", "tea", "jam", "the"}}, {"Sort by Keyword", true, {"tea", "cup", "the", "jam"}},
      // aet, puc; eht, maj
      {"Sort by Keyword End", false, {"tea", "cup", "the", "jam"}},
      {"Sort by Keyword End", true, {"cup", "tea", "jam", "the"}},
  };
  for (const Case& c : cases) {
    // The menu entry stores the order, and the rows are read after the Sort button has been
    // pressed, without a new run.
    h.tk().call({tab().sort_menu() + ".m", "invoke", c.order});
    h.window.set_setting("keyword_display_invert", c.invert ? "1" : "0");
    h.invoke(h.page("Keyword").sort);
    SCOPED_TRACE(std::string(c.order) + (c.invert ? " inverted" : ""));
    Lines freqs, keyness;
    for (const std::string& w : c.words) {
      freqs.push_back(values.at(w).first);
      keyness.push_back(values.at(w).second);
    }
    // Ranks restart at 1 for the negatives and follow the drawn position, so they read the same
    // for each order, inverted or not.
    EXPECT_EQ(drawn(0), (Lines{"1", "2", "1", "2"}));
    EXPECT_EQ(drawn(1), freqs);
    EXPECT_EQ(drawn(2), keyness);
    EXPECT_EQ(drawn(3), c.words);
    // The negative keywords are drawn in the highlight colour in every pane.
    EXPECT_EQ(tagged(0, "highlight"), (Lines{"1", "2"}));
    EXPECT_EQ(tagged(1, "highlight"), (Lines{freqs[2], freqs[3]}));
    EXPECT_EQ(tagged(2, "highlight"), (Lines{keyness[2], keyness[3]}));
    // The keyword pane has a separate tag for negatives because a search uses "highlight" there
    // for its hits.
    EXPECT_EQ(tagged(3, "neg_highlight"), (Lines{c.words[2], c.words[3]}));
    EXPECT_EQ(tagged(3, "link"), c.words);
  }
  EXPECT_EQ(h.state.settings.get("keyword_ord_type"), "Sort by Keyword End");
}

TEST_F(KeywordListTabTest, MethodThresholdAndNegativeKeywordsComeFromThePanel) {
  const std::string f = open_panel();
  h.tk().call({f + ".methodrow.method.m", "invoke", "Chi Squared"});
  h.tk().call({f + ".thresholdrow.threshold.m", "invoke", "Average Value"});
  // Checked before Apply: choosing a menu entry writes the stored value and its display text to
  // the settings at once.
  EXPECT_EQ(h.state.settings.get("keyword_method"), "CHI");
  EXPECT_EQ(h.state.settings.get("keyword_display_method"), "Chi Squared");
  EXPECT_EQ(h.state.settings.get("keywords_threshold"), "AVE");
  EXPECT_EQ(h.state.settings.get("keywords_threshold_display_value"), "Average Value");
  h.invoke(".main.toolprefs.apply");
  start();
  // Chi-squared: tea 3.750, cup 0.600 positive; the 1.225, jam 0.612 negative. Each set
  // keeps the values at or above its own mean.
  EXPECT_EQ(drawn(2), (Lines{"3.750", "1.225"}));
  // The means are 2.175 for the positives and 0.9185 for the negatives, so cup at 0.600 and jam at
  // 0.612 fall below them.
  EXPECT_EQ(drawn(3), (Lines{"tea", "the"}));
  EXPECT_EQ(h.label_text(tab().after_label()), "Keyword Types After Cut: 2");

  open_panel();
  h.tk().call({f + ".thresholdrow.threshold.m", "invoke", "Top 100"});
  // SetUp turned negative keywords on, so this press switches them off.
  h.invoke(f + ".negrow.neg");
  EXPECT_EQ(h.state.settings.get("keywords_threshold"), "100");
  h.invoke(".main.toolprefs.apply");
  start();
  // With two positives a limit of 100 cuts nothing, so cup, which the average had removed, is
  // back; the and jam are missing because of the switch.
  EXPECT_EQ(drawn(3), (Lines{"tea", "cup"}));
  EXPECT_TRUE(tagged(3, "neg_highlight").empty());
}

// The measures beyond LL and CHI follow them in the menu, and the keyness heading names the
// measure of the keywords shown. c = 8, d = 10:
//   Log Ratio log2((a/8) / (b/10)), b = 0 taken as 0.5: tea log2(0.375/0.05) = log2(7.5) =
//     2.907, cup log2(2.5) = 1.322, the and jam log2(0.25/0.6) = log2(0.125/0.3) = -1.263;
//     the negatives tie in strength and come by keyword.
//   p = erfc(sqrt(LL / 2)) with LL 4.866, 0.600, 1.300, 0.650: 2.740e-02, 4.385e-01,
//     2.543e-01, 4.201e-01 (python3's math.erfc); the smallest p first in each set.
TEST_F(KeywordListTabTest, TheOtherMeasuresFollowTheOriginalOnesAndNameTheHeading) {
  const std::string heading = panes().headings()[KeywordListTab::kKeynessColumn];
  // SetUp sets no method, so this is the default one.
  EXPECT_EQ(h.label_text(heading), "Keyness (LL)");
  std::string f = open_panel();
  const std::string menu = f + ".methodrow.method.m";
  Lines entries;
  // Tk gives the index of the last entry, not the number of entries, so the loop below includes
  // it.
  const long last = std::stol(h.tk().call({menu, "index", "end"}));
  for (long i = 0; i <= last; ++i) entries.push_back(h.tk().call({menu, "entrycget", i, "-label"}));
  EXPECT_EQ(entries, (Lines{"Log-Likelihood", "Chi Squared", "Log Ratio", "%DIFF", "BIC", "p-value (LL)"}));
  h.tk().call({menu, "invoke", h.tk().call({menu, "index", "Log Ratio"})});
  EXPECT_EQ(h.state.settings.get("keyword_method"), "LogRatio");
  EXPECT_EQ(h.state.settings.get("keyword_display_method"), "Log Ratio");
  h.invoke(".main.toolprefs.apply");
  // Before a run the heading names the measure the next run takes.
  EXPECT_EQ(h.label_text(heading), "Keyness (LogRatio)");
  start();
  EXPECT_EQ(drawn(2), (Lines{"2.907", "1.322", "-1.263", "-1.263"}));
  EXPECT_EQ(drawn(3), (Lines{"tea", "cup", "jam", "the"}));
  EXPECT_EQ(tagged(2, "highlight"), (Lines{"-1.263", "-1.263"}));

  f = open_panel();
  // Picks another measure without running it, so that the setting and the measure of the drawn
  // keywords differ.
  h.tk().call({menu, "invoke", h.tk().call({menu, "index", "p-value (LL)"})});
  h.invoke(".main.toolprefs.apply");
  // The keywords shown are still those of Log Ratio.
  EXPECT_EQ(h.label_text(heading), "Keyness (LogRatio)");
  start();
  EXPECT_EQ(h.label_text(heading), "Keyness (p)");
  EXPECT_EQ(drawn(2), (Lines{"2.740e-02", "4.385e-01", "2.543e-01", "4.201e-01"}));
  // The negatives change places against Log Ratio: the has the smaller p, 0.2543 against jam's
  // 0.4201, while there the two tied.
  EXPECT_EQ(drawn(3), (Lines{"tea", "cup", "the", "jam"}));

  // The original choices read as before.
  h.window.set_setting("keyword_method", "CHI");
  // With the keywords gone the heading falls back to the measure in the settings, which is now
  // CHI.
  h.invoke(tab().reference_reset());
  EXPECT_EQ(h.label_text(heading), "Keyness (CHI)");
  start();
  EXPECT_EQ(drawn(2), (Lines{"3.750", "0.600", "1.225", "0.612"}));
}

TEST_F(KeywordListTabTest, TheWordListJumpShowsItsCountOnTheWordListTabAndStopOnlyShortensIt) {
  // Put second, and d.txt is added after it, so the corpus is c.txt, the missing file, then d.txt,
  // and a stop at the missing file leaves something uncounted.
  h.state.settings.files.insert(h.state.settings.files.begin() + 1, h.dir + "/gone.txt");
  add_file("d.txt", "tea");
  h.state.settings.ref_files.insert(h.state.settings.ref_files.begin(), h.dir + "/gone-ref.txt");
  std::vector<std::string> seen;
  h.dialogs.on_request = [&](const ScriptedDialogs::Request& r) {
    // Records the raised page and both tab states at the moment of each dialog, since they are
    // back to normal once the run has ended.
    seen.push_back(h.window.raised_page() + " " + tab_state("Word") + " " + tab_state("Keyword") + ": " + r.text);
    // Stop during the word list's count: the list ends there, the keyword run goes on.
    if (r.text.find("gone.txt") != std::string::npos) h.invoke(h.page("Word").stop);
  };
  {
    // On one core the word list ends before the file after the missing one (on several,
    // the later files may already be counted when its message is shown).
    ScopedDefaultJobs one(1);
    start();
  }
  EXPECT_EQ(seen, (Lines{"Keyword disabled normal: " + kJump,
                         "Word normal disabled: Cannot open file " + h.dir + "/gone.txt\n",
                         "Keyword disabled normal: Cannot open file " + h.dir + "/gone-ref.txt\n"}));
  // The word list holds the first file only; the reference was counted whole.
  EXPECT_EQ(drawn(2, "Word"), (Lines{"tea", "cup", "the", "jam"}));
  // The eight tokens of c.txt; the tea in d.txt would have made nine.
  EXPECT_EQ(h.state.results.wordlist.total_tokens, 8u);
  // Two of the three files were dealt with before the stop, and 2 * 10 / 3 rounded down gives 6 of
  // the 10 blocks.
  EXPECT_EQ(h.window.progress_bar("Word")->filled_blocks(), 6);
  EXPECT_EQ(drawn(3), (Lines{"tea", "cup", "the", "jam"}));
  EXPECT_EQ(tab().reference_bar()->filled_blocks(), 10);
  EXPECT_EQ(h.window.raised_page(), "Keyword");
  EXPECT_FALSE(h.window.busy());
  // The stop pressed during the word list phase must be cleared before the reference count; left
  // set, it would cut that count short too.
  EXPECT_FALSE(h.state.stop_requested);
  for (const char* page : {"Conc", "Word", "Keyword"}) EXPECT_EQ(tab_state(page), "normal");

  // A second run uses the word list as it stands: no jump.
  h.dialogs.on_request = nullptr;
  h.dialogs.clear();
  // Drops the missing reference file, whose message would otherwise spoil the check for no
  // dialogs.
  h.state.settings.ref_files = {reference};
  start();
  // A word list cut short by Stop still counts as present, so the run does not build it again.
  EXPECT_TRUE(h.dialogs.messages().empty());
}

TEST_F(KeywordListTabTest, RefusedRunsKeepTheKeywordsShown) {
  start();
  const Lines shown = drawn(3);
  struct Case {
    std::vector<std::string> files, refs;
    std::string message;
  };
  // In order: no reference files, a reference identical to the corpus, and no corpus files. The
  // last is refused although a word list from the first run still exists.
  const std::vector<Case> cases = {
      {{corpus}, {}, "No reference corpus files are available.\nSpecify a reference corpus in the Keyword Preferences Menu."},
      {{corpus}, {corpus}, "The reference corpus files are the corpus files themselves.\nSpecify another reference "
                           "corpus in the Keyword Preferences Menu."},
      {{}, {reference}, "No files are available for processing.\n"},
  };
  for (const Case& c : cases) {
    h.state.settings.files = c.files;
    h.state.settings.ref_files = c.refs;
    // Forgets earlier dialogs, such as the jump of the first run, so that the refusal is the
    // single message compared.
    h.dialogs.clear();
    start();
    EXPECT_EQ(h.dialogs.messages(), Lines{c.message});
    EXPECT_EQ(drawn(3), shown);
    EXPECT_EQ(h.label_text(tab().after_label()), "Keyword Types After Cut: 4");
  }
}

TEST_F(KeywordListTabTest, ResetsClearTheirOwnPart) {
  start();
  // Clear Tool on this tab: the keywords go, the word list stays.
  h.menu("Clear Tool");
  EXPECT_TRUE(drawn(3).empty());
  // Clearing removes the label widget itself instead of blanking its text.
  EXPECT_FALSE(h.tk().exists(tab().after_label()));
  EXPECT_EQ(tab().reference_bar()->filled_blocks(), 0);
  EXPECT_FALSE(h.state.results.wordlist.empty());
  // Brings the keywords back from the word list that was kept, so that the next reset has both to
  // choose between.
  start();
  // The progress area's Reset: the word list goes, the keywords stay.
  h.invoke(h.page("Keyword").reset);
  EXPECT_TRUE(h.state.results.wordlist.empty());
  EXPECT_TRUE(drawn(2, "Word").empty());
  EXPECT_EQ(h.window.progress_bar("Keyword")->filled_blocks(), 0);
  EXPECT_EQ(drawn(3).size(), 4u);
  EXPECT_EQ(tab().reference_bar()->filled_blocks(), 10);
  // The reference area's Reset: the keywords go.
  h.invoke(tab().reference_reset());
  EXPECT_TRUE(drawn(3).empty());
  EXPECT_TRUE(h.state.results.keywords.empty());
}

TEST_F(KeywordListTabTest, ClickingAKeywordRunsItsConcordance) {
  ConcordanceTab::flash_ms = 1;
  start();
  // Both flags start opposite to what the click has to set, so the checks below cannot pass on
  // values that were already there.
  h.window.set_setting("regex_flag", "1");
  h.window.set_setting("words_flag", "0");
  h.click_text_line(panes().texts()[3], 3);  // "the", a negative keyword
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(h.state.settings.get("search_term"), "the");
  EXPECT_EQ(h.state.settings.get("words_flag"), "1");
  EXPECT_EQ(h.state.settings.get("regex_flag"), "0");
  // The concordance searches the corpus, where the occurs twice; the six in the reference do not
  // count.
  EXPECT_EQ(h.state.results.concordance.tot_hits, 2);
}

TEST_F(KeywordListTabTest, SearchOnlyLeavesTheNegativeColouring) {
  start("t*");
  // The wildcard matches tea and the, one from each set, so the hits cross the border between
  // positive and negative rows.
  EXPECT_EQ(h.tk().get_var("::zdl_keyword_search_hits"), "2");
  EXPECT_EQ(tagged(3, "highlight"), (Lines{"tea", "the"}));
  EXPECT_EQ(tagged(3, "show_hit"), Lines{"tea"});
  // Steps from the first hit to the second through the hit box, as its down arrow would.
  h.tk().call({tab().hit_box(), "invoke", "buttondown"});
  h.update();
  EXPECT_EQ(tagged(3, "show_hit"), Lines{"the"});
  EXPECT_EQ(tagged(3, "neg_highlight"), (Lines{"the", "jam"}));
  h.set_entry(h.page("Keyword").entry, "jam");
  // Searches the drawn rows without a new run. The hits of t* must lose their tag, while the
  // negative colouring stays as it was.
  h.invoke(tab().search_only_button());
  EXPECT_EQ(tagged(3, "highlight"), Lines{"jam"});
  EXPECT_EQ(tagged(3, "neg_highlight"), (Lines{"the", "jam"}));
}

TEST_F(KeywordListTabTest, HighlightColourRecoloursAndAStoredOrderOfNoKindSortsByFrequency) {
  start();
  h.window.set_setting("highlight_color", "red");
  h.window.initialize({"Highlight Color"});
  for (std::size_t c = 0; c < 4; ++c)
    EXPECT_EQ(h.tk().call({panes().texts()[c], "tag", "cget", "highlight", "-foreground"}), "red") << c;
  // The negatives' own tag in the keyword pane has to follow the colour as well, or they would
  // keep the old one there.
  EXPECT_EQ(h.tk().call({panes().texts()[3], "tag", "cget", "neg_highlight", "-foreground"}), "red");
  const std::string word_pane = h.window.pane_group("Word")->texts()[2];
  EXPECT_EQ(h.tk().call({word_pane, "tag", "cget", "highlight", "-foreground"}), "red");

  // The results outlive a rebuild of the window and are drawn again; the order menu's
  // stored value must be one of its four.
  h.state.settings.set("keyword_ord_type", "Sort by Something");
  h.window.restore_main_window();
  h.rebuild();
  EXPECT_EQ(h.state.settings.get("keyword_ord_type"), "Sort by Freq");
  EXPECT_EQ(h.tk().call({tab().sort_menu(), "cget", "-text"}), "Sort by Freq");
  EXPECT_EQ(drawn(3), (Lines{"tea", "cup", "the", "jam"}));
  EXPECT_EQ(h.label_text(tab().after_label()), "Keyword Types After Cut: 4");
  EXPECT_EQ(drawn(2, "Word"), (Lines{"tea", "cup", "the", "jam"}));
}

TEST_F(KeywordListTabTest, DeleteAndInsertEditBothKeywordSets) {
  start();
  const std::string& words = panes().texts()[3];
  // The row is selected in the rank pane and the key goes to the keyword pane, so the selection
  // must hold for the whole group of panes.
  h.click_text_line(panes().texts()[0], 1, "Control");
  h.key(words, "Delete");
  EXPECT_EQ(drawn(3), (Lines{"cup", "the", "jam"}));
  // The word must leave the result map as well as the pane, or the next sort would bring it back.
  EXPECT_FALSE(h.state.results.keywords.keywords.count("tea"));
  h.click_text_line(panes().texts()[0], 3, "Control");
  h.key(words, "Insert");
  EXPECT_EQ(drawn(3), Lines{"jam"});
  // Redraws from the stored sets, which proves that cup and the were removed there and that jam is
  // still a negative keyword, ranked 1 in its set.
  h.invoke(h.page("Keyword").sort);
  EXPECT_EQ(drawn(3), Lines{"jam"});
  EXPECT_EQ(drawn(0), Lines{"1"});
  EXPECT_EQ(tagged(3, "neg_highlight"), Lines{"jam"});
}

TEST_F(KeywordListTabTest, PanelCancelPutsBackTheReferenceListAfterAnAddAndAfterASwap) {
  const std::string more = h.dir + "/more.txt";
  write_file(more, "tea");
  // Set before the panel opens, so that Cancel has a 0 to return to after adding a file has turned
  // it to 1.
  h.window.set_setting("ref_corpus_loaded", "0");
  std::string f = open_panel();
  const std::string list = f + ".reflist.list";
  EXPECT_EQ(h.text_content(list), "r.txt");
  // The answer is prepared first, because the button press opens the file dialog and takes it
  // during the call.
  h.dialogs.answer_open({more});
  h.invoke(f + ".refbuttons.files");
  EXPECT_EQ(h.text_content(list), "r.txt\nmore.txt");
  EXPECT_EQ(h.tk().get_var("::zdl_kw_ref_count"), "2");
  EXPECT_EQ(h.state.settings.get("ref_corpus_loaded"), "1");
  EXPECT_EQ(h.tk().call({"set", h.option(tab().loaded_box(), "-variable")}), "1");
  h.invoke(".main.toolprefs.cancel");
  EXPECT_EQ(h.state.settings.ref_files, Lines{reference});
  EXPECT_EQ(h.state.settings.get("ref_corpus_loaded"), "0");
  EXPECT_EQ(h.tk().call({"set", h.option(tab().loaded_box(), "-variable")}), "0");

  f = open_panel();
  // The swap changes both lists and the main window's file list at once, before Apply, so Cancel
  // has to restore all three.
  h.invoke(f + ".refbuttons.swap");
  EXPECT_EQ(h.state.settings.files, Lines{reference});
  EXPECT_EQ(h.state.settings.ref_files, Lines{corpus});
  EXPECT_EQ(h.file_list_lines(), Lines{"r.txt"});
  EXPECT_EQ(h.text_content(list), "c.txt");
  h.invoke(".main.toolprefs.cancel");
  EXPECT_EQ(h.state.settings.files, Lines{corpus});
  EXPECT_EQ(h.state.settings.ref_files, Lines{reference});
  EXPECT_EQ(h.file_list_lines(), Lines{"c.txt"});

  // Add Directory takes the directory's files of the chosen type; Clear empties the list.
  std::filesystem::create_directories(h.dir + "/refs");
  // Written before a.txt, so the order a.txt, b.txt below does not simply repeat the order of
  // creation.
  write_file(h.dir + "/refs/b.txt", "x");
  write_file(h.dir + "/refs/a.txt", "x");
  write_file(h.dir + "/refs/c.dat", "x");
  h.state.settings.set("file_menu_show_dir_type", ".txt");
  f = open_panel();
  h.dialogs.answer_directory(h.dir + "/refs");
  h.invoke(f + ".refbuttons.dir");
  // The directory's files are added behind the existing entry, and c.dat is left out by the chosen
  // type .txt.
  EXPECT_EQ(h.text_content(list), "r.txt\na.txt\nb.txt");
  h.invoke(f + ".reflist.clear");
  EXPECT_EQ(h.text_content(list), "");
  EXPECT_EQ(h.tk().get_var("::zdl_kw_ref_count"), "0");
  EXPECT_EQ(h.state.settings.get("ref_corpus_loaded"), "0");
  // Apply makes the cleared list final; Cancel would have restored r.txt.
  h.invoke(".main.toolprefs.apply");
  EXPECT_TRUE(h.state.settings.ref_files.empty());
}

}  // namespace
}  // namespace zindrel
