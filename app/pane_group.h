// A tool's result columns on screen: side-by-side read-only text panes in a resizable
// paned area, each under a heading with a horizontal scroll bar of its own, scrolled
// together by one vertical scroll bar. Line n of every pane is row n of the table.
//
// The rows live in a TableModel: each pane holds only the rows in view, and the shared
// scroll bar is a position in the model, so a result of millions of rows scrolls, marks
// and redraws as fast as one of a hundred. The group also marks whole rows with the
// mouse (plain, Control- and Shift-click, Alt+a), copies them (Control+c) and hands
// Delete and Insert to its owner, which edits the data and refreshes.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "output/row_marks.h"
#include "output/table.h"
#include "settings/settings.h"

namespace zindrel {

namespace tk {
class Tk;
}

class PaneGroup {
 public:
  PaneGroup() = default;
  ~PaneGroup();
  PaneGroup(const PaneGroup&) = delete;
  PaneGroup& operator=(const PaneGroup&) = delete;

  // Creates the paned area and its panes inside parent. Panes are created but not yet
  // added: call layout().
  void create(tk::Tk& tk, const std::string& parent, const std::vector<PaneSpec>& specs);
  // A fresh, empty view: no rows (until the model has some), no marks, top at row 0.
  void recreate(tk::Tk& tk);
  // Removes every pane from the paned area, then adds those whose show flag is 1 (or that
  // have no show setting), in order, each at its configured width (dragged widths are lost).
  void layout(tk::Tk& tk, const Settings& settings);

  // The table drawn (not owned; may be null for none). refresh() after its rows change.
  void set_model(const TableModel* model);
  const TableModel* model() const { return model_; }
  // Redraws the rows in view after the model changed (rows added, removed, reordered).
  void refresh();
  // During a run: rows were appended. Cheap while the view is full: only the scroll bar moves.
  void rows_added();

  // A text style of one pane (e.g. "highlight" with -foreground blue), kept across resets.
  void configure_tag(std::size_t column, const std::string& tag, const std::vector<std::string>& options);
  // Scrolling.
  std::size_t top() const { return top_; }
  std::size_t visible_rows() const { return full_rows_; }
  void scroll_to(std::size_t row);
  // Brings the row into view (as the first row if it is not in view).
  void see_row(std::size_t row);
  // Scrolls a pane horizontally so that the middle of its first row is in the middle.
  void centre_horizontally(std::size_t column);
  // Scrolls a pane horizontally so that code point cp of the row is visible.
  void see_column(std::size_t row, std::size_t column, long cp);

  // Marks.
  RowMarks& marks() { return marks_; }
  const RowMarks& marks() const { return marks_; }
  void redraw_marks();
  // The columns now laid out (the panes shown), in the fixed order.
  std::vector<bool> shown_columns(tk::Tk& tk) const;

  // What the owner does with a click on a "link" stretch, and with Delete and Insert on
  // the marked rows (ascending). The owner edits its data, then calls refresh(). Without
  // them the keys do nothing.
  std::function<void(std::size_t row, std::size_t column)> on_link;
  std::function<void(const std::vector<std::size_t>& rows)> on_delete;
  std::function<void(const std::vector<std::size_t>& rows)> on_keep;

  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<std::string>& headings() const { return headings_; }
  const std::vector<std::string>& frames() const { return frames_; }
  const std::string& paned() const { return paned_; }
  const std::string& scrollbar() const { return scrollbar_; }
  // The panes currently added to the paned area, in order.
  std::vector<std::string> shown_frames(tk::Tk& tk) const;
  // The row drawn on a pane's line (1-based), for tests and bindings.
  std::size_t row_of_line(long line) const { return top_ + static_cast<std::size_t>(line - 1); }
  // Times the visible rows were drawn (benchmarks and tests of the refresh budget).
  long renders() const { return renders_; }

 private:
  void build_panes();
  void apply_tags(std::size_t column);
  void render();
  void schedule_render();
  void update_scrollbar();
  void measure();
  void clamp_top();
  std::string command(const std::vector<std::string>& args);
  long line_at(const std::string& widget, const std::string& x, const std::string& y);
  std::size_t column_of(const std::string& widget) const;
  void copy(const std::string& widget);
  void scroll_by(long rows);

  tk::Tk* tk_ = nullptr;
  std::string parent_, paned_, scrollbar_, id_, cmd_;
  std::vector<PaneSpec> specs_;
  std::vector<std::string> frames_, headings_, texts_, xbars_;
  // Per column, the styles in the order they were first configured: where two cover the
  // same characters, the later one's colour shows.
  std::vector<std::vector<std::pair<std::string, std::vector<std::string>>>> tags_;
  const TableModel* model_ = nullptr;
  std::size_t top_ = 0;
  std::size_t full_rows_ = 12;  // rows that fit whole
  std::size_t drawn_rows_ = 0;  // rows now in the panes
  RowMarks marks_;
  bool render_pending_ = false;
  bool rendering_ = false;
  bool all_selected_ = false;  // Control+a selected the whole text of every pane
  long renders_ = 0;
};

}  // namespace zindrel
