// The rows marked in a result table (the "mark_line" rows of its panes), kept as sorted,
// disjoint ranges so that marking every row of a million-row table costs one range, and
// the anchor row that Shift-click extends from.
#pragma once
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace zindrel {

class RowMarks {
 public:
  // Plain click: no marks, no anchor.
  void clear() {
    ranges_.clear();
    anchor_.reset();
  }
  // Control-click: the row joins the marks and becomes the anchor.
  void toggle_on(std::size_t row);
  // Shift-click: without an anchor as Control-click; otherwise exactly the rows from the
  // anchor to row, and row becomes the anchor.
  void extend_to(std::size_t row);
  // Alt+a: every row of a table of count rows (the anchor stays).
  void mark_all(std::size_t count);

  bool empty() const { return ranges_.empty(); }
  bool contains(std::size_t row) const;
  // The marked rows, ascending.
  std::vector<std::size_t> rows() const;
  // Half-open ranges [first, second), ascending and disjoint.
  const std::vector<std::pair<std::size_t, std::size_t>>& ranges() const { return ranges_; }
  std::optional<std::size_t> anchor() const { return anchor_; }
  // Drops marks at or beyond count rows (after rows went away).
  void limit(std::size_t count);

 private:
  void add(std::size_t begin, std::size_t end);

  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
  std::optional<std::size_t> anchor_;
};

}  // namespace zindrel
