// The Collocates tab: the Sort, Window Span and Minimum Frequency groups, the totals row,
// the six panes (Rank, Freq, Freq(L), Freq(R), Stat, Collocate) drawn from the listing,
// the run beside the window with its jump to the Word List tab when the statistic needs
// a word list, the sort, deleting and keeping rows, the links into the concordance, and
// the Collocates panel of Tool Preferences.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_page.h"
#include "tools/clusters/clusters_tab.h"

namespace zindrel {

class MainWindow;
class PaneGroup;

void register_collocates_tab();

class CollocatesTab : public ToolPage {
 public:
  static constexpr std::size_t kStatColumn = 4, kCollocateColumn = 5;

  explicit CollocatesTab(MainWindow& window);
  void build(const PageWidgets& p) override;
  void reset(std::string_view what) override;
  void start() override;
  void sort() override;

  const ListingTable& table() const { return table_; }
  PaneGroup* panes();

  // Widget paths (for tests).
  std::string order_menu() const { return options_ + ".sort.menu"; }
  std::string invert_box() const { return options_ + ".sort.invert"; }
  std::string same_box() const { return options_ + ".span.same"; }
  std::string from_box() const { return options_ + ".span.from"; }
  std::string to_box() const { return options_ + ".span.to"; }
  std::string min_freq_box() const { return options_ + ".freq.box"; }
  const listing_tab::TotalsRow& totals() const { return totals_; }

 private:
  std::string command(const std::vector<std::string>& args);
  void show_numbers();
  void show_totals();
  void edit(const std::vector<std::size_t>& rows, bool keep);
  void show_listing(std::vector<PaneColumn> columns);

  MainWindow& window_;
  std::string options_;
  ListingTable table_;
  ListingTable blank_;
  listing_tab::TotalsRow totals_;
};

}  // namespace zindrel
