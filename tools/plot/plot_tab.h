// The Concordance Plot tab: one bar per file with hits of the concordance on show and a
// mark where each hit falls, drawn by the concordance run as it goes; the zoom box; a
// click on a mark opens that hit in File View.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_page.h"
#include "tools/plot/plot.h"

namespace zindrel {

class MainWindow;

void register_plot_tab();

class PlotTab : public ToolPage {
 public:
  explicit PlotTab(MainWindow& window);
  void build(const PageWidgets& p) override;
  void reset(std::string_view what) override;
  void start() override;

  // The run draws through these: a cleared plot, a row per file with hits, its marks.
  PlotModel& model() { return model_; }
  void clear();
  void draw_row(std::size_t row_index);
  // Draws the marks found since the last call and brings the count labels up to date.
  void draw_new_marks();
  // Draws the whole plot again from its model (after the model was put back).
  void redraw();
  // The zoom arrows.
  void zoom(bool up);
  // A release of mouse button 1 on a mark, at canvas coordinates.
  void click(double x, double y);

  const std::string& canvas() const { return canvas_; }
  std::string zoom_box() const { return zoom_box_; }

 private:
  // Marks are drawn only for the rows in view (and a row either side): a run of many
  // thousand hits then costs a few hundred items, whatever the number of files.
  void draw_visible_marks();
  void draw_row_marks(std::size_t r);
  void set_scroll_region();
  std::string command(const std::vector<std::string>& args);

  MainWindow& window_;
  PlotModel model_;
  std::string canvas_, zoom_box_, zoom_var_;
  std::vector<std::size_t> row_marks_drawn_;  // per row, the marks drawn so far
  // Per row, the pixel columns that already hold a mark: marks that fall on the same
  // column are drawn once (a click there opens the latest of them).
  std::vector<std::vector<bool>> columns_;
  std::vector<std::string> count_items_;  // per row, its "No. of Hits" item (or "")
  // The bounding box of the items drawn, kept as they are made: asking the canvas for the
  // box of a tag walks every item, marks included.
  std::optional<Bounds> drawn_bounds_;
  void include(const std::string& item);
};

}  // namespace zindrel
