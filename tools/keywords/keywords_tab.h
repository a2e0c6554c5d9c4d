// The Keyword List tab: the run that compares the word list (made first, on the Word List
// tab, when it is empty) with a fresh count of the reference corpus, all on a worker
// thread; the summary line; the four panes (Rank, Freq, Keyness, Keyword) with the
// positive keywords and then the negative ones in the highlight colour; the four orders
// with Invert; the click from a keyword to its concordance; Search Only with the
// hit-location box; the reference-corpus area; and the Keyword List panel of Tool
// Preferences (statistic, threshold, negative keywords, reference files).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress.h"
#include "app/tool_page.h"
#include "output/table.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/wordlist_tab.h"

namespace zindrel {

class MainWindow;
class PaneGroup;

void register_keywords_tab();

// The panes' view of the drawn keywords.
class KeywordListTable : public TableModel {
 public:
  std::size_t row_count() const override { return rows.size(); }
  std::size_t column_count() const override { return 4; }
  void cell(std::size_t row, std::size_t column, std::string& out) const override;
  void spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const override;

  std::vector<KeywordRow> rows;
  PaneMatches matches;
};

class KeywordListTab : public ToolPage {
 public:
  static constexpr std::size_t kRankColumn = 0, kFreqColumn = 1, kKeynessColumn = 2, kKeywordColumn = 3;

  explicit KeywordListTab(MainWindow& window);
  void build(const PageWidgets& p) override;
  void reset(std::string_view what) override;
  // Start: gen_keywordlist, then Search Only.
  void start() override;
  // keywords_sort.
  void sort() override;

  bool generate();
  void search_only();
  void step(bool down);

  const KeywordListTable& table() const { return table_; }
  PaneGroup* panes();
  ProgressBar* reference_bar() { return reference_bar_ ? &*reference_bar_ : nullptr; }
  std::string search_only_button() const { return options_ + ".row1.search"; }
  std::string hit_box() const { return options_ + ".row1.hit"; }
  std::string sort_menu() const { return options_ + ".row1.order"; }
  std::string invert_box() const { return options_ + ".row1.invert"; }
  std::string lower_box() const { return options_ + ".row2.lower"; }
  std::string loaded_box() const { return options_ + ".row2.loaded"; }
  std::string reference_reset() const { return options_ + ".row2.reset"; }
  std::string summary() const { return summary_; }
  std::string hits_box() const { return summary_ + ".count"; }
  std::string before_label() const { return summary_ + ".before"; }
  std::string after_label() const { return summary_ + ".after"; }

 private:
  std::string command(const std::vector<std::string>& args);
  void configure_colours();
  void build_summary();
  void remove_summary(bool all);
  void show_rows(std::vector<KeywordRow> rows);
  // "Keyness (LL)": the measure of the keywords shown, or of the next run before one.
  void show_heading();
  void edit_rows(const std::vector<std::size_t>& rows, bool keep);

  MainWindow& window_;
  KeywordListTable table_;
  std::optional<ProgressBar> reference_bar_;
  std::string options_, summary_;
};

}  // namespace zindrel
