// A tool's result as one table: its panes (heading, show setting, width setting) in the
// tool's fixed order, and its rows as a model that the window's panes draw from, that
// snapshot windows copy, and that Save and the batch command write out. The rows live
// here, not in widgets, so a result of millions of rows costs its data and nothing more.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/save.h"
#include "settings/settings.h"

namespace zindrel {

struct PaneSpec {
  std::string heading;    // e.g. "Hit"
  std::string show_key;   // flag setting that shows the pane, e.g. show_conc_line_nos
  std::string width_key;  // width setting in pixels, e.g. conc_pane_linenos_frame_width
};

// The panes of each tool in their fixed order ("Conc", "Clusters", "Collocates", "Word",
// "Keyword"); empty for a page without a pane group.
const std::vector<PaneSpec>& pane_specs(std::string_view page_name);
// Which panes of a tool the settings show now, in the fixed order.
std::vector<bool> shown_panes(std::string_view page_name, const Settings& settings);
// The headings of a tool's snapshot window, one per pane in the fixed order: the panes' own
// headings, except that the Collocates statistic reads "Prob", the Word List's word pane
// "Lemma" while a loaded lemma list is applied (lemmas_applied) and its forms pane "Lemmas
// Word Form(s)", and the Keyword List's keyness "Keyness (" + keyword_method + ")".
std::vector<std::string> snapshot_headings(std::string_view page_name, const Settings& settings, bool lemmas_applied);

// A coloured stretch of a cell, in code points of the cell's text, under a named text
// style of the pane ("highlight", "arrange", ...). "link" marks the clickable stretch.
struct CellSpan {
  std::string_view tag;  // a name with static storage
  long begin = 0;
  long end = 0;
};

inline constexpr std::string_view kLinkTag = "link";

class TableModel {
 public:
  virtual ~TableModel() = default;
  virtual std::size_t row_count() const = 0;
  virtual std::size_t column_count() const = 0;
  // Appends the text of a cell (row 0-based, column in the tool's pane order) to out.
  virtual void cell(std::size_t row, std::size_t column, std::string& out) const = 0;
  // Appends the cell's coloured stretches to out.
  virtual void spans(std::size_t /*row*/, std::size_t /*column*/, std::vector<CellSpan>& /*out*/) const {}

  std::string cell_text(std::size_t row, std::size_t column) const {
    std::string s;
    cell(row, column, s);
    return s;
  }
};

// The rows as Save writes them: the cells of the shown columns joined by tabs, each row
// followed by a line feed, handed to out in pieces.
void write_table_rows(const TableModel& table, const std::vector<bool>& shown, RowSink& out);
// The same for rows [first, end) only, so that a window can write a long table a slice at a time.
void write_table_rows(const TableModel& table, const std::vector<bool>& shown, RowSink& out, std::size_t first,
                      std::size_t end);
std::string table_text(const TableModel& table, const std::vector<bool>& shown);
// The rows as the clipboard takes them: every shown cell followed by a tab, then a line feed.
std::string copied_rows(const TableModel& table, const std::vector<bool>& shown, const std::vector<std::size_t>& rows);

// A table held as columns of lines with their coloured stretches: the listings of the
// tools, and the copy a snapshot window keeps of a tool's table.
class ColumnsTable : public TableModel {
 public:
  ColumnsTable() = default;
  explicit ColumnsTable(std::vector<PaneColumn> columns);
  // A copy of every cell and stretch of another table.
  static ColumnsTable copy_of(const TableModel& table);

  std::size_t row_count() const override;
  std::size_t column_count() const override { return columns_.size(); }
  void cell(std::size_t row, std::size_t column, std::string& out) const override;
  void spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const override;

  // Stretches are added in row order per column.
  void add_span(std::size_t row, std::size_t column, CellSpan span);
  void clear_spans(std::string_view tag);  // every stretch of one style, in every column
  // Removes the given rows (ascending, no repeats), or every row but them.
  void delete_rows(const std::vector<std::size_t>& rows);
  void keep_rows(const std::vector<std::size_t>& rows);

  const std::vector<PaneColumn>& columns() const { return columns_; }

 private:
  struct StoredSpan {
    std::size_t row;
    CellSpan span;
  };
  void retain(const std::vector<bool>& keep);

  std::vector<PaneColumn> columns_;
  std::vector<std::vector<StoredSpan>> spans_;  // per column, by ascending row
};

}  // namespace zindrel
