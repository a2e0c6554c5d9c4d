// The Concordance tab: the search row, the KWIC sort controls, the three panes (Hit, KWIC,
// File) drawn from the concordance result, the live run shared with the Concordance Plot
// tab, the sort, the hide toggle, the links into File View, and the Concordance panel of
// Tool Preferences.
#pragma once
#include <string>
#include <string_view>

#include "app/tool_page.h"
#include "output/table.h"
#include "tools/concordance/kwic_sort.h"

namespace zindrel {

class MainWindow;
class PaneGroup;

void register_concordance_tab();

// The link from a result pane of another tool (a word, keyword, cluster or collocate):
// raises the Concordance tab, puts the text into the search box, sets Words on and Regex
// off (Case stays) and runs a concordance of it. With the search-term list in use the
// boxes are disabled, so the term stays and the run takes the list.
void concordance_link(MainWindow& window, const std::string& text);

// The panes' view of the concordance result: what each row shows in the state the rows
// are in (as found, sorted, or after the hide toggle).
class ConcordanceTable : public TableModel {
 public:
  enum class Display { found, sorted, toggled };
  explicit ConcordanceTable(const ConcordanceResult& result) : result_(result) {}

  std::size_t row_count() const override { return blank ? 0 : result_.rows.size(); }
  std::size_t column_count() const override { return 3; }
  void cell(std::size_t row, std::size_t column, std::string& out) const override;
  void spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const override;
  // The draw data of a row (what the KWIC pane shows and colours).
  const KwicDrawRow& draw_row(std::size_t row) const;
  // Call when the rows or their state changed.
  void invalidate() const { cached_ = static_cast<std::size_t>(-1); }

  Display display = Display::found;
  SortOptions sorted_with;  // the options of the last sort
  bool blank = false;       // the panes are emptied while a sort runs

 private:
  const ConcordanceResult& result_;
  mutable std::size_t cached_ = static_cast<std::size_t>(-1);
  mutable KwicDrawRow row_;
};

class ConcordanceTab : public ToolPage {
 public:
  explicit ConcordanceTab(MainWindow& window);
  void build(const PageWidgets& p) override;
  void reset(std::string_view what) override;
  void start() override;
  void sort() override;

  // main: a run of the shared search term from the raised concordance page (or a link).
  void run(const std::string& term);
  // The x key in the KWIC pane.
  void toggle_hide();
  // A click on the hit of a row: that hit in File View.
  void open_hit(std::size_t row);
  // The "Concordance Hits" fields of both concordance pages.
  void show_hit_count();
  std::string hits_field(std::string_view page) const;
  const ConcordanceTable& table() const { return table_; }
  PaneGroup* panes();
  // The level spin boxes ("arrange1" ... "arrange3") and the Search Window Size box.
  std::string level_box(int level) const { return options_ + ".l" + std::to_string(level) + "pos"; }
  std::string window_size_box() const { return options_ + ".width"; }
  // Milliseconds the NO HITS / FINISHED flash lasts (tests shorten it).
  static int flash_ms;

 private:
  class RunSink;
  std::string command(const std::vector<std::string>& args);
  void arrow(int level, bool up);
  void refresh_live();
  void flash(bool found);
  void end_flash();
  void configure_colours();

  MainWindow& window_;
  ConcordanceTable table_;
  std::string options_;
  std::string flash_timer_;
  bool centred_ = false;
};

}  // namespace zindrel
