// The Word List tab: the run that counts the corpus (on a worker thread, the window kept
// alive), the summary line, the four panes (Rank, Freq, Word, Lemma Word Form(s)) drawn
// from the sorted rows, the three orders with Invert, the click from a word to its
// concordance, Search Only with the hit-location box, and the Word List panel of Tool
// Preferences (lemma list, word-list range). Also the pieces the other tools use when
// they need the word list made in the middle of their own run.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/tool_page.h"
#include "common/messages.h"
#include "common/run_control.h"
#include "output/table.h"
#include "settings/settings.h"
#include "tools/fileview/fileview.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {

class MainWindow;
class BackgroundRun;
class PaneGroup;
class ProgressBar;

void register_wordlist_tab();

// Makes the word list (gen_wordlist with the Word List settings) and draws it on the Word
// List tab, which is raised for the count; Stop there ends the count early. Call on the
// window's thread. Inside another tool's run (the window is busy for the page now raised,
// e.g. a collocates run on the window's thread, or from a worker through
// BackgroundRun::on_window) the busy state passes to the Word List page for the count and
// then back to that page, which is raised again; the stop request is cleared at the end,
// so the caller's run goes on. Returns false when no list was made (no corpus files: the
// message has been shown).
bool run_wordlist(MainWindow& window);

// Sorts and draws state().results.wordlist on the Word List tab, with its summary line,
// after another tool has filled it. Call on the window's thread.
void show_wordlist(MainWindow& window);

// Messages in a box over one window of the program (a dialog), which then takes the
// input grab and the focus again.
class WindowMessages : public Messages {
 public:
  WindowMessages(MainWindow& window, std::string parent) : window_(window), parent_(std::move(parent)) {}
  std::string show(MessageIcon icon, std::string_view text) override;

 private:
  MainWindow& window_;
  std::string parent_;
};

// The progress of work on a worker thread shown on progress bars of the window: the bars
// are set through the background run each time the number of filled blocks changes, so a
// run of thousands of files costs at most eleven trips to the window's thread.
class BarsControl : public RunControl {
 public:
  BarsControl(RunControl& worker, BackgroundRun& background, std::vector<ProgressBar*> bars)
      : worker_(worker), background_(background), bars_(std::move(bars)) {}
  bool stop_requested() override { return worker_.stop_requested(); }
  void progress(double percent) override;

 private:
  RunControl& worker_;
  BackgroundRun& background_;
  std::vector<ProgressBar*> bars_;
  int shown_ = -1;
};

// The word list made in the middle of another tool's run whose work is on a worker
// thread (the keyword run uses it through KeywordRunHooks). Constructed on the window's
// thread (it reads the sort order then); before() and after() are called from the worker
// around the count, which reports to control(worker):
// - before(): the Word List tab raised in its busy state (its Stop works), the word list
//   emptied as Reset does;
// - after(): the list sorted (still on the worker) and drawn on the Word List tab, the
//   caller's page raised again in its busy state, the stop request cleared (a Stop during
//   the count only shortened the list).
class WordlistJump {
 public:
  WordlistJump(MainWindow& window, BackgroundRun& background, const Settings& settings, std::string caller_page);
  void before();
  void after();
  // The count's RunControl: stop from the worker's, progress on the Word List bars.
  RunControl& control(RunControl& worker);

 private:
  MainWindow& window_;
  BackgroundRun& background_;
  const Settings& settings_;
  std::string caller_, order_;
  std::vector<ProgressBar*> bar_list_;
  std::optional<BarsControl> bars_;
};

// Search Only on one pane of a result table and the hit-location box: the matches of the
// search term in each row's cell, drawn in "highlight", and the match the box points at,
// drawn in "show_hit".
class PaneMatches {
 public:
  // Takes the result of a pane search (one entry per row).
  void set(PaneSearchResult result);
  // No match drawn any more (the panes were built anew); the count and number stay.
  void clear_spans();
  // The stretches of a row's cell.
  void spans(std::size_t row, std::vector<CellSpan>& out) const;
  // The hit-location arrows: "down" raises the number up to the count, "up" lowers it down
  // to 1; nothing with no match. Returns the row and stretch of the match now shown.
  std::optional<std::pair<std::size_t, TextSpan>> step(bool down);
  // Rows went away (ascending row numbers): their matches go with them.
  void erase_rows(const std::vector<std::size_t>& rows);
  void keep_rows(const std::vector<std::size_t>& rows);

  std::size_t count() const { return count_; }
  long number() const { return number_; }
  void reset_number() { number_ = 0; }

 private:
  std::optional<std::pair<std::size_t, TextSpan>> match(std::size_t n) const;
  std::vector<std::vector<TextSpan>> spans_;  // per row, or none
  std::size_t count_ = 0;                     // the hit count shown
  long number_ = 0;                           // the hit number shown
  std::optional<std::pair<std::size_t, TextSpan>> current_;
};

// The pane search of Search Only over the cells of one pane (the search term, or the list
// term when the search-term list is in use): on the window's thread for a short list,
// beside it (page busy) for a long one. Nothing when the term gives no pattern.
std::optional<PaneSearchResult> search_pane_cells(MainWindow& window, const std::string& page,
                                                  const std::vector<std::string>& cells);

// The panes' view of the drawn word list.
class WordListTable : public TableModel {
 public:
  std::size_t row_count() const override { return rows.size(); }
  std::size_t column_count() const override { return 4; }
  void cell(std::size_t row, std::size_t column, std::string& out) const override;
  void spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const override;

  std::vector<WordRow> rows;
  PaneMatches matches;
};

class WordListTab : public ToolPage {
 public:
  static constexpr std::size_t kRankColumn = 0, kFreqColumn = 1, kWordColumn = 2, kLemmaColumn = 3;

  explicit WordListTab(MainWindow& window);
  void build(const PageWidgets& p) override;
  void reset(std::string_view what) override;
  // Start: the count, then Search Only.
  void start() override;
  // words_sort.
  void sort() override;

  // gen_wordlist with its busy state and drawing (see run_wordlist).
  bool generate();
  void search_only();
  // The hit-location arrows ("down" is the next match).
  void step(bool down);

  // Pieces of a count run: the state emptied and the summary line removed before it, the
  // sorted rows drawn with the summary line after it.
  void begin_generation();
  void finish_generation(std::vector<WordRow> rows);
  // The order chosen in the sort menu ("Sort by Freq", ...).
  std::string order() const;
  // The Word List bar and the Keyword List's word-list bar.
  std::vector<ProgressBar*> bars();

  const WordListTable& table() const { return table_; }
  PaneGroup* panes();
  std::string search_only_button() const { return options_ + ".row1.search"; }
  std::string hit_box() const { return options_ + ".row1.hit"; }
  std::string sort_menu() const { return options_ + ".row1.order"; }
  std::string invert_box() const { return options_ + ".row1.invert"; }
  std::string lower_box() const { return options_ + ".row2.lower"; }
  std::string summary() const { return summary_; }
  std::string hits_box() const { return summary_ + ".count"; }
  std::string types_label() const { return summary_ + ".types"; }
  std::string tokens_label() const { return summary_ + ".tokens"; }

 private:
  std::string command(const std::vector<std::string>& args);
  void configure_colours();
  void build_summary();
  void remove_summary(bool all);
  void show_hit_number();
  void edit_rows(const std::vector<std::size_t>& rows, bool keep);

  MainWindow& window_;
  WordListTable table_;
  std::string options_, summary_, panes_frame_;
  std::string order_ = "Sort by Freq";
};

}  // namespace zindrel
