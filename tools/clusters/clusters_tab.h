// The Clusters tab ("N-grams" in n-gram mode): the search row with its N-Grams box, the
// Sort, Search Term Position, Size and Minimum Frequency groups, the totals row, the four
// panes (Rank, Freq, Prob, Cluster) drawn from the listing, the run and the sort beside the
// window, deleting and keeping rows, the links into the concordance, and the Clusters
// panel of Tool Preferences.
//
// The listing tabs (Clusters, Collocates) share the pieces declared first: the table their
// panes draw, the totals row, the spin boxes their arrows drive, and the checks a run makes
// of the sizes it reads.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_page.h"
#include "output/table.h"
#include "tools/clusters/clusters.h"

namespace zindrel {

class MainWindow;
class PaneGroup;

void register_clusters_tab();

// A tool's listing as its panes draw it: the engine's columns in the tool's fixed pane
// order, with the whole text of the key column (Cluster, Collocate) a link into the
// concordance. The link is worked out for the rows drawn, so a listing of millions of
// rows holds its lines and nothing more.
class ListingTable : public ColumnsTable {
 public:
  ListingTable() = default;
  ListingTable(std::vector<PaneColumn> columns, std::size_t key_column)
      : ColumnsTable(std::move(columns)), key_column_(key_column) {}

  void spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const override;
  std::size_t key_column() const { return key_column_; }
  // The keys on the given rows (the text of the key column), in the same order.
  std::vector<std::string> keys(const std::vector<std::size_t>& rows) const;

 private:
  std::size_t key_column_ = 0;
};

namespace listing_tab {

// The two totals labels of a tool, left-aligned in a row above its panes.
class TotalsRow {
 public:
  // Creates the row (above the page's panes) and its two labels, not yet shown.
  void create(MainWindow& window, const std::string& page, const std::string& panes);
  // Shows the labels with these texts, or removes them when both are empty.
  void show(const std::string& first, const std::string& second);
  const std::string& first() const { return first_; }
  const std::string& second() const { return second_; }

 private:
  MainWindow* window_ = nullptr;
  std::string row_, first_, second_;
};

// A read-only spin box whose arrows run command (with "up" or "down" appended) and whose
// text is the value of a variable that the tab sets itself, so that an arrow never writes
// a value of its own into a setting.
std::string arrow_box(MainWindow& window, const std::string& path, const std::string& variable,
                      std::vector<std::string> command, int width);

// An option menu on a tab: a menu button that shows the setting and a radio entry per choice.
std::string option_menu(MainWindow& window, const std::string& path, const std::string& key,
                        const std::vector<std::string>& choices);

// Before a run: each of keys (numeric settings with a range) that holds a value its control
// cannot offer, from a hand-edited settings file, takes the value the tools use in its
// place (the default settings file's), and one message names each. Returns the keys replaced.
std::vector<std::string> replace_unusable_numbers(MainWindow& window, const std::vector<std::string>& keys);

// Runs work beside the window when the table is large (the page busy, the panes drawing
// nothing while the table changes) and at once otherwise; the panes then show the table
// again at the same top row.
void edit_rows(MainWindow& window, const std::string& page, PaneGroup& panes, const TableModel& table,
               const std::function<void()>& work);

}  // namespace listing_tab

// The Clusters panes' view of a listing: the rows in their order as the engine lists them
// (a frequency, a probability and where the text is, 32 bytes a row), their cells made
// for the rows drawn. Rows keep their ranks when others are deleted, until the next sort.
class ClustersTable : public TableModel {
 public:
  static constexpr std::size_t kRankColumn = 0, kFreqColumn = 1, kProbColumn = 2, kClusterColumn = 3;

  // The listing of result (which must outlive it, or the table be cleared first); probs:
  // the listing shows probabilities (show_clusters_probs at the time).
  void set(const ClustersResult& result, BigArray<ListedCluster> rows, bool probs);
  void clear() { *this = ClustersTable(); }

  std::size_t row_count() const override { return rows_.size(); }
  std::size_t column_count() const override { return 4; }
  void cell(std::size_t row, std::size_t column, std::string& out) const override;
  void spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const override;

  // The texts of the Cluster pane on the given rows, in the same order.
  std::vector<std::string> keys(const std::vector<std::size_t>& rows) const;
  // Removes the given rows (ascending, no repeats), or every row but them.
  void delete_rows(const std::vector<std::size_t>& rows);
  void keep_rows(const std::vector<std::size_t>& rows);

 private:
  void retain(const std::vector<bool>& keep);

  const ClustersResult* result_ = nullptr;
  BigArray<ListedCluster> rows_;
  BigArray<std::uint32_t> ranks_;  // once rows went away: the rank each row shows
  bool probs_ = false;
};

class ClustersTab : public ToolPage {
 public:
  explicit ClustersTab(MainWindow& window);
  void build(const PageWidgets& p) override;
  void reset(std::string_view what) override;
  void start() override;
  void sort() override;
  void busy(bool on) override;

  const ClustersTable& table() const { return table_; }
  PaneGroup* panes();
  // The N-Grams box: the mode switch (its command, and once at build in n-gram mode).
  void switch_mode();

  // Widget paths (for tests).
  std::string ngrams_box() const { return search_row_ + ".ngrams"; }
  std::string order_menu() const { return options_ + ".sort.menu"; }
  std::string invert_box() const { return options_ + ".sort.invert"; }
  std::string on_left_box() const { return options_ + ".position.left"; }
  std::string on_right_box() const { return options_ + ".position.right"; }
  std::string size_heading() const { return options_ + ".size.heading"; }
  std::string min_size_box() const { return options_ + ".size.min"; }
  std::string max_size_box() const { return options_ + ".size.max"; }
  std::string min_freq_heading() const { return options_ + ".freq.heading"; }
  std::string min_freq_box() const { return options_ + ".freq.box"; }
  const listing_tab::TotalsRow& totals() const { return totals_; }

 private:
  std::string command(const std::vector<std::string>& args);
  void apply_mode();
  void show_numbers();
  void show_totals();
  void edit(const std::vector<std::size_t>& rows, bool keep);
  void show_listing(BigArray<ListedCluster> rows, bool probs);

  MainWindow& window_;
  PageWidgets page_;
  std::string options_, search_row_;
  ClustersTable table_;
  ClustersTable blank_;
  listing_tab::TotalsRow totals_;
};

}  // namespace zindrel
