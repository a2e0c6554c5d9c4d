/*
 * Puts the plot model on a Tk canvas and turns the canvas's callbacks into zooms, clicks and
 * further drawing. The model holds the positions; per-row records here say what is already on the
 * canvas (marks drawn, pixel columns taken, count items) and are emptied together with the items.
 * Bars and their labels are drawn row by row for the whole plot, but marks only for rows in or
 * near view, so both a run's progress and vertical scrolling lead to draw_visible_marks. A row's
 * draw_row has to precede its marks, because it sizes the columns that keep marks from being drawn
 * twice.
 */
#include "tools/plot/plot_tab.h"

#include <cmath>

#include "app/main_window.h"
#include "app/tk.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/fileview/fileview_tab.h"

namespace zindrel {
namespace {

constexpr const char* kCommand = "zdl::plot";
constexpr const char* kPageColour = "grey85";

const char* anchor_name(TextAnchor a) { return a == TextAnchor::nw ? "nw" : "sw"; }

}  // namespace

PlotTab::PlotTab(MainWindow& window) : window_(window), model_(zoom_factor(window.settings())) {}

void PlotTab::build(const PageWidgets& p) {
  tk::Tk& tk = window_.tk();
  tk.command(kCommand, [this](const std::vector<std::string>& a) { return command(a); });
  canvas_ = p.panes + ".canvas";
  const std::string xbar = p.panes + ".x", ybar = p.panes + ".y";
  tk.call({"scrollbar", xbar, "-orient", "horizontal", "-command", tk::Obj::list({canvas_, "xview"})});
  tk.call({"scrollbar", ybar, "-orient", "vertical", "-command", tk::Obj::list({canvas_, "yview"})});
  // Vertical scrolling reports to this tab's own command, since it can bring rows into view whose
  // marks are not drawn yet; horizontal scrolling reveals no new rows and goes straight to the
  // scrollbar helper.
  tk.call({"canvas", canvas_, "-background", "white", "-highlightthickness", 0, "-borderwidth", 1, "-relief",
           "sunken", "-xscrollcommand", tk::Obj::list({"zdl::autoscroll", xbar, "x"}), "-yscrollcommand",
           tk::Obj::list({kCommand, "yscrolled", ybar})});
  tk.call({"grid", canvas_, "-row", 0, "-column", 0, "-sticky", "nsew"});
  tk.call({"grid", "rowconfigure", p.panes, 0, "-weight", 1});
  tk.call({"grid", "columnconfigure", p.panes, 0, "-weight", 1});
  // The bindings belong to the tag, so marks created later get them without any binding of their
  // own.
  tk.eval(canvas_ + " bind line <ButtonRelease-1> {" + kCommand + " click %x %y}\n" + canvas_ +
          " bind line <Enter> {%W configure -cursor hand2}\n" + canvas_ +
          " bind line <Leave> {%W configure -cursor xterm}\n");

  // Plot Zoom and the shared hit count.
  const std::string row = p.options + ".zoomrow";
  tk.call({"frame", row, "-background", kPageColour});
  tk.call({"pack", row, "-side", "top", "-fill", "x"});
  tk.call({"label", row + ".zl", "-text", "Plot Zoom", "-font", "header_label_font", "-background", kPageColour});
  tk.call({"pack", row + ".zl", "-side", "left", "-padx", 2});
  zoom_box_ = row + ".zoom";
  zoom_var_ = "::zdl_plot_zoom";
  tk.set_var(zoom_var_, zoom_label(model_.zoom()));
  // With -from equal to -to the spinbox steps no value itself: its arrows only call the command
  // with "up" or "down" (%d), and zoom writes the text through the variable.
  tk.call({"spinbox", zoom_box_, "-width", 5, "-state", "readonly", "-readonlybackground", "white", "-font",
           "search_font", "-textvariable", zoom_var_, "-from", 0, "-to", 0, "-command",
           tk::Obj::list({kCommand, "zoom", "%d"})});
  tk.call({"pack", zoom_box_, "-side", "left"});
  tk.call({"label", row + ".hl", "-text", "Concordance Hits", "-font", "header_label_font", "-background",
           kPageColour});
  tk.call({"pack", row + ".hl", "-side", "left", "-padx", 8});
  const std::string hits = p.options + ".hits";
  tk.call({"label", hits, "-text", std::to_string(window_.state().results.concordance.tot_hits), "-width", 9,
           "-background", "white", "-foreground", "black", "-relief", "sunken", "-borderwidth", 1, "-font",
           "entry_label_font"});
  // The label is a child of the options frame, not of the row it is packed into; being made after
  // the row, it is stacked above it and stays visible.
  tk.call({"pack", hits, "-in", row, "-side", "left"});
}

std::string PlotTab::command(const std::vector<std::string>& a) {
  if (a.empty()) return {};
  if (a[0] == "zoom" && a.size() == 2) {
    zoom(a[1] == "up");
  } else if (a[0] == "yscrolled" && a.size() == 4) {
    // Tk appends the two scroll fractions to the configured command, which makes four words with
    // the name and the scrollbar.
    window_.tk().call({"zdl::autoscroll", a[1], "y", a[2], a[3]});
    draw_visible_marks();
  }
  else if (a[0] == "click" && a.size() == 3) {
    tk::Tk& tk = window_.tk();
    // Events carry window coordinates, while the model works in canvas ones: in a view scrolled
    // down by 300, a release at y 50 means 350.
    double x = std::strtod(tk.call({canvas_, "canvasx", a[1]}).c_str(), nullptr);
    double y = std::strtod(tk.call({canvas_, "canvasy", a[2]}).c_str(), nullptr);
    click(x, y);
  }
  return {};
}

void PlotTab::start() {
  if (ConcordanceTab* conc = dynamic_cast<ConcordanceTab*>(window_.tool_page("Conc")))
    conc->run(window_.settings().get("search_term"));
}

void PlotTab::reset(std::string_view what) {
  if (what == "ConcPlot") clear();
  else if (what == "Highlight Color") redraw();
}

void PlotTab::clear() {
  model_.clear();
  row_marks_drawn_.clear();
  columns_.clear();
  count_items_.clear();
  drawn_bounds_.reset();
  tk::Tk& tk = window_.tk();
  // The model and the records are emptied even when there is no canvas yet; only the item calls
  // need the widget.
  if (!canvas_.empty() && tk.exists(canvas_)) {
    for (const char* tag : {"text", "line", "rectangle", "hitcount"}) tk.call({canvas_, "delete", tag});
    tk.call({canvas_, "configure", "-scrollregion", ""});
  }
}

void PlotTab::include(const std::string& item) {
  // Only the canvas knows how large a text is in its font, so each new item is measured once; an
  // answer without four numbers adds nothing.
  std::vector<std::string> box = window_.tk().call_list({canvas_, "bbox", item});
  if (box.size() != 4) return;
  Bounds b{std::atof(box[0].c_str()), std::atof(box[1].c_str()), std::atof(box[2].c_str()), std::atof(box[3].c_str())};
  if (!drawn_bounds_) {
    drawn_bounds_ = b;
    return;
  }
  drawn_bounds_->x0 = std::min(drawn_bounds_->x0, b.x0);
  drawn_bounds_->y0 = std::min(drawn_bounds_->y0, b.y0);
  drawn_bounds_->x1 = std::max(drawn_bounds_->x1, b.x1);
  drawn_bounds_->y1 = std::max(drawn_bounds_->y1, b.y1);
}

void PlotTab::set_scroll_region() {
  // The box of the text, line and rectangle items: the marks stand on the bars, so the
  // labels and bars bound them.
  if (!drawn_bounds_) return;
  window_.tk().call({canvas_, "configure", "-scrollregion",
                     tk::Obj::list({drawn_bounds_->x0, drawn_bounds_->y0, drawn_bounds_->x1, drawn_bounds_->y1})});
}

void PlotTab::draw_row(std::size_t r) {
  tk::Tk& tk = window_.tk();
  if (r >= model_.rows().size() || canvas_.empty() || !tk.exists(canvas_)) return;
  const PlotRowItems& items = model_.rows()[r];
  for (const PlotText* t : {&items.file_label, &items.length_label})
    include(tk.call({canvas_, "create", "text", t->x, t->y, "-text", t->text, "-anchor", anchor_name(t->anchor),
                     "-tags", "text", "-font", "file_font"}));
  const std::string outline = window_.settings().get("highlight_color");
  tk::Args rect = {canvas_, "create", "rectangle", items.bar.x0, items.bar.y0, items.bar.x1, items.bar.y1,
                   "-tags", "rectangle", "-outline", outline};
  // A colour name Tk rejects makes the creation fail, and the bar is then tried in blue. The retry
  // replaces the last argument, so the outline colour must stay last.
  Result<std::string> made = tk.try_call(rect);
  if (!made) {
    rect.back() = "blue";
    made = tk.try_call(rect);
  }
  if (made) include(*made);
  if (columns_.size() <= r) columns_.resize(r + 1);
  if (count_items_.size() <= r) count_items_.resize(r + 1);
  // One flag per pixel from 0 to just past the bar's right edge: at zoom 1 the edge is 410, giving
  // 412 flags, so a hit at the end of the file still has its column.
  columns_[r].assign(static_cast<std::size_t>(std::ceil(items.bar.x1)) + 2, false);
  set_scroll_region();
}

void PlotTab::draw_row_marks(std::size_t r) {
  tk::Tk& tk = window_.tk();
  auto [begin, end] = model_.marks_of_row(r);
  if (row_marks_drawn_.size() <= r) row_marks_drawn_.resize(r + 1, 0);
  std::size_t& done = row_marks_drawn_[r];
  for (std::size_t i = begin + done; i < end; ++i) {
    const PlotMarkLine m = model_.mark_line(i);
    const std::size_t column = static_cast<std::size_t>(std::lround(std::max(0.0, m.x)));
    if (r < columns_.size() && column < columns_[r].size()) {
      // In a 1000-character file at zoom 1, hits ending at 500 and 501 stand at 210 and 210.4;
      // both round to column 210 and the second is skipped.
      if (columns_[r][column]) continue;
      columns_[r][column] = true;
    }
    tk.call({canvas_, "create", "line", m.x, m.y0, m.x, m.y1, "-tags", "line"});
  }
  // Skipped marks count as done too, so the next call starts at the first mark not yet looked at.
  done = end - begin;
}

void PlotTab::draw_visible_marks() {
  tk::Tk& tk = window_.tk();
  if (canvas_.empty() || !tk.exists(canvas_) || model_.rows().empty()) return;
  const double top = std::strtod(tk.call({canvas_, "canvasy", 0}).c_str(), nullptr);
  const double height = std::strtod(tk.call({"winfo", "height", canvas_}).c_str(), nullptr);
  const double pitch = kPlotRowPitch * model_.zoom();
  const std::vector<PlotRowItems>& rows = model_.rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // At zoom 1, with top 600 and height 500, bars ending above 540 or starting below 1160 are
    // passed over. The floor of 400 covers a window not laid out yet, whose height Tk reports as
    // 1.
    if (rows[r].bar.y1 < top - pitch || rows[r].bar.y0 > top + std::max(height, 400.0) + pitch) continue;
    draw_row_marks(r);
  }
}

void PlotTab::draw_new_marks() {
  tk::Tk& tk = window_.tk();
  if (canvas_.empty() || !tk.exists(canvas_)) return;
  draw_visible_marks();
  // The count labels of every row follow the run.
  for (std::size_t r = 0; r < model_.rows().size() && r < model_.counts().size(); ++r) {
    const PlotText& t = model_.counts()[r];
    if (t.text.empty()) continue;
    if (count_items_.size() <= r) count_items_.resize(r + 1);
    // The item is made at a row's first hit and later only has its text changed, and only when the
    // count differs.
    if (count_items_[r].empty())
      count_items_[r] = tk.call({canvas_, "create", "text", t.x, t.y, "-text", t.text, "-anchor", anchor_name(t.anchor),
                                 "-tags", "hitcount", "-font", "file_font"});
    else if (tk.call({canvas_, "itemcget", count_items_[r], "-text"}) != t.text)
      tk.call({canvas_, "itemconfigure", count_items_[r], "-text", t.text});
  }
}

void PlotTab::redraw() {
  tk::Tk& tk = window_.tk();
  if (canvas_.empty() || !tk.exists(canvas_)) return;
  for (const char* tag : {"text", "line", "rectangle", "hitcount"}) tk.call({canvas_, "delete", tag});
  columns_.clear();
  count_items_.clear();
  drawn_bounds_.reset();
  row_marks_drawn_.clear();
  // All rows come before any marks, as draw_row creates the column flags and the bounds anew.
  for (std::size_t r = 0; r < model_.rows().size(); ++r) draw_row(r);
  draw_new_marks();
  // Without rows there are no bounds and set_scroll_region would leave the former region in place,
  // so it is emptied here.
  if (model_.rows().empty()) tk.call({canvas_, "configure", "-scrollregion", ""});
  else set_scroll_region();
}

void PlotTab::zoom(bool up) {
  tk::Tk& tk = window_.tk();
  double factor = model_.zoom();
  if (up) {
    factor = zoom_up(factor);
  } else {
    std::optional<double> down = zoom_down(factor);
    if (!down) {
      tk.set_var(zoom_var_, zoom_label(factor));
      return;
    }
    factor = *down;
  }
  // The model is rescaled before the redraw, which takes every coordinate from it.
  model_.rescale(factor);
  window_.set_setting("zoom_scale", std::to_string(static_cast<long>(factor)));
  tk.set_var(zoom_var_, zoom_label(factor));
  redraw();
}

void PlotTab::click(double x, double y) {
  const std::vector<PlotRowItems>& rows = model_.rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The bar is widened by one unit at top and bottom: the first row at zoom 1 spans 25 to 50 and
    // accepts 24 to 51. Rows lie 60 apart before zoom, so at most one matches and the search ends
    // there, hit or not.
    if (y < rows[r].bar.y0 - 1 || y > rows[r].bar.y1 + 1) continue;
    // Marks share a pixel column when they lie closer than a pixel: the nearest within
    // one and a half pixels is the one drawn there.
    if (std::optional<long> hit = model_.hit_at(r, x, 1.5)) {
      if (FileViewTab* view = dynamic_cast<FileViewTab*>(window_.tool_page("ViewFile")))
        view->show_concordance_hit(*hit);
    }
    return;
  }
}

void register_plot_tab() {
  register_tool_page("Plot", [](MainWindow& w) { return std::make_unique<PlotTab>(w); });
}

}  // namespace zindrel
