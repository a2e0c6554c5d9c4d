/*
 * Lays out the hit plot, a labelled bar for each file with a line for each hit, and keeps it for
 * redrawing and clicks. Free functions turn rows and marks into zoomed coordinates, and PlotModel
 * collects them as a run reports them. A row must arrive before its hits, because a row owns the
 * marks added between it and the next row. Rows are stored already zoomed, while marks are stored
 * compactly and worked out at the current zoom on request. Count labels are made late, when first
 * read or before a rescale.
 */
#include "tools/plot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zindrel {
namespace {

// Rows are numbered from 1, so row 1 sits at kPlotTop. Positions here are unzoomed, and callers
// multiply by the zoom last.
double row_top(long row) { return kPlotTop + static_cast<double>(row - 1) * kPlotRowPitch; }
double bar_top(long row) { return row_top(row) + kPlotLabelHeight; }

PlotText count_label(long row, long hits_in_file, double zoom) {
  return {(kPlotLeft + kPlotBarLength + 10) * zoom, bar_top(row) * zoom, TextAnchor::nw,
          "No. of Hits = " + std::to_string(hits_in_file)};
}

void scale(PlotText& t, double f) {
  t.x *= f;
  t.y *= f;
}

}  // namespace

PlotRowItems plot_row_items(const PlotRow& row, double zoom) {
  PlotRowItems items;
  items.row = row.row;
  items.file_number = row.file_number;
  items.display_name = row.display_name;
  items.length = row.length;
  const double y0 = row_top(row.row);
  const double y1 = bar_top(row.row);
  items.file_label = {kPlotLeft * zoom, y0 * zoom, TextAnchor::nw,
                      "HIT FILE: " + std::to_string(row.file_number) + "    FILE: " + row.display_name};
  items.bar = {kPlotLeft * zoom, y1 * zoom, (kPlotLeft + kPlotBarLength) * zoom, (y1 + kPlotBarHeight) * zoom};
  items.length_label = {(kPlotLeft + kPlotBarLength + 10) * zoom, (y1 + kPlotBarHeight) * zoom, TextAnchor::sw,
                        "File Length (in chars) = " + std::to_string(row.length)};
  return items;
}

PlotMarkItems plot_mark_items(const PlotMark& mark, double zoom) {
  PlotMarkItems items;
  items.row = mark.row;
  items.hit_number = mark.hit_number;
  items.count_label = count_label(mark.row, mark.hits_in_file, zoom);
  const PlotMarkLine line = plot_mark_line(mark, zoom);
  items.x = line.x;
  items.y0 = line.y0;
  items.y1 = line.y1;
  return items;
}

// The mark stands where the hit ends: an end of 50 in a text of 200 lies a quarter of the way
// along the bar.
PlotMarkLine plot_mark_line(const PlotMark& mark, double zoom) {
  const double y1 = bar_top(mark.row);
  const double fraction = plot_mark_fraction(mark.end, mark.length);
  return {(kPlotLeft + fraction * kPlotBarLength) * zoom, y1 * zoom, (y1 + kPlotBarHeight) * zoom};
}

double plot_mark_fraction(std::size_t end, std::size_t length) {
  // A hit is never recorded in an empty text; a zero length would only put the mark at the left end.
  return length ? static_cast<double>(end) / static_cast<double>(length) : 0.0;
}

std::string zoom_label(double zoom) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "x%g", zoom);
  return buf;
}

// Halves the zoom, 4 to 2, and gives nothing at 1 or below, so the caller can tell that there is
// no step left.
std::optional<double> zoom_down(double zoom) {
  if (zoom <= 1) return std::nullopt;
  return zoom / 2;
}

// Doubles only if the result stays within the setting's maximum; otherwise the zoom comes back
// unchanged.
double zoom_up(double zoom) {
  const double top = static_cast<double>(setting_range("zoom_scale")->max);
  return zoom * 2 <= top ? zoom * 2 : zoom;
}

double zoom_factor(const Settings& settings) {
  const double z = static_cast<double>(settings.number("zoom_scale"));
  return z >= 1 ? z : 1;
}

// rows_, first_mark_, counts_ and last_hit_ run in parallel and must grow together. first_mark_
// takes the number of marks so far, which is the index the row's first mark will get.
void PlotModel::plot_row(const PlotRow& row) {
  rows_.push_back(plot_row_items(row, zoom_));
  first_mark_.push_back(ends_.size());
  counts_.push_back(PlotText{});
  last_hit_.push_back(LastHit{});
}

// Searches from the newest row backwards, so a row number drawn twice resolves to the later one.
// Only the latest count is noted here, which avoids building a label text for each hit.
void PlotModel::hit_found(const HitRecord&, const PlotMark& mark) {
  // The count label belongs to the row last drawn for this file.
  for (std::size_t i = rows_.size(); i-- > 0;) {
    if (rows_[i].row == mark.row) {
      LastHit& last = last_hit_[i];
      // The due flag keeps a row from being queued twice before its label is made.
      if (!last.due) counts_due_.push_back(i);
      last = LastHit{mark.row, mark.hits_in_file, true};
      break;
    }
  }
  const std::size_t i = ends_.size();
  // A mark joins the last stretch if row and length agree and both counters have risen in step
  // with the index. Then only its end needs storing: in a stretch starting at hit 5, the third
  // mark has k = 2 and is hit 7.
  auto follows = [&](const Stretch& s) {
    const long k = static_cast<long>(i - s.first);
    return s.row == mark.row && s.length == mark.length && s.hit_number + k == mark.hit_number &&
           s.hits_in_file + k == mark.hits_in_file;
  };
  if (stretches_.empty() || !follows(stretches_.back()))
    stretches_.push_back(Stretch{i, mark.row, mark.length, mark.hit_number, mark.hits_in_file});
  ends_.push_back(mark.end);
}

void PlotModel::run_finished(bool) { ends_.release_spare(); }

// upper_bound finds the first stretch that starts after i, and the one before it holds i. With
// starts 0, 4 and 9, mark 6 belongs to the stretch at 4. The index must be that of a stored mark.
const PlotModel::Stretch& PlotModel::stretch_of(std::size_t i) const {
  auto it = std::upper_bound(stretches_.begin(), stretches_.end(), i,
                             [](std::size_t n, const Stretch& s) { return n < s.first; });
  return *(it - 1);
}

PlotMark PlotModel::stored_mark(std::size_t i) const {
  const Stretch& s = stretch_of(i);
  const long k = static_cast<long>(i - s.first);
  return PlotMark{s.row, ends_[i], s.length, s.hits_in_file + k, s.hit_number + k};
}

// Runs from const readers too, so reading the counts can change the cached labels and empty the
// queue.
void PlotModel::make_counts() const {
  for (std::size_t i : counts_due_) {
    counts_[i] = count_label(last_hit_[i].row, last_hit_[i].hits_in_file, zoom_);
    last_hit_[i].due = false;
  }
  counts_due_.clear();
}

const std::vector<PlotText>& PlotModel::counts() const {
  make_counts();
  return counts_;
}

PlotMarkItems PlotModel::mark(std::size_t i) const { return plot_mark_items(stored_mark(i), zoom_); }

PlotMarkLine PlotModel::mark_line(std::size_t i) const { return plot_mark_line(stored_mark(i), zoom_); }

// The range is half open. A row without hits gives an empty one, and the last row runs to the end
// of the marks.
std::pair<std::size_t, std::size_t> PlotModel::marks_of_row(std::size_t r) const {
  if (r >= rows_.size()) return {0, 0};
  return {first_mark_[r], r + 1 < first_mark_.size() ? first_mark_[r + 1] : ends_.size()};
}

std::optional<long> PlotModel::hit_at(std::size_t r, double x, double tolerance) const {
  auto [first, last] = marks_of_row(r);
  std::optional<long> best;
  double best_distance = tolerance;
  for (std::size_t i = first; i < last; ++i) {
    const double d = std::abs(mark_line(i).x - x);
    // The comparison includes equality, so a mark exactly at the tolerance counts and the later of
    // two equally near marks wins.
    if (d <= best_distance) {
      best_distance = d;
      best = stored_mark(i).hit_number;
    }
  }
  return best;
}

// Leaves zoom_ as it is, so the next run is laid out at the same zoom.
void PlotModel::clear() {
  rows_.clear();
  first_mark_.clear();
  ends_.clear();
  stretches_.clear();
  counts_.clear();
  last_hit_.clear();
  counts_due_.clear();
}

void PlotModel::rescale(double new_zoom) {
  // Pending labels must be made while zoom_ still has its old value, since the loop below scales
  // them all; made after the change, they would be scaled twice. Going from 2 to 4 gives f = 2.
  make_counts();
  const double f = new_zoom / zoom_;
  zoom_ = new_zoom;
  for (PlotRowItems& r : rows_) {
    scale(r.file_label, f);
    scale(r.length_label, f);
    r.bar = {r.bar.x0 * f, r.bar.y0 * f, r.bar.x1 * f, r.bar.y1 * f};
  }
  for (PlotText& t : counts_) scale(t, f);
}

// Labels count by their anchor points, not by the extent of their text. Count labels need no step
// of their own: they share x with the length label and y with the top of the bar.
std::optional<Bounds> PlotModel::bounds() const {
  if (rows_.empty()) return std::nullopt;
  Bounds b{rows_[0].bar.x0, rows_[0].bar.y0, rows_[0].bar.x1, rows_[0].bar.y1};
  auto add = [&](double x, double y) {
    b.x0 = std::min(b.x0, x);
    b.y0 = std::min(b.y0, y);
    b.x1 = std::max(b.x1, x);
    b.y1 = std::max(b.y1, y);
  };
  // Marks stand on their bars, so the bars and labels bound them too.
  for (const PlotRowItems& r : rows_) {
    add(r.file_label.x, r.file_label.y);
    add(r.length_label.x, r.length_label.y);
    add(r.bar.x0, r.bar.y0);
    add(r.bar.x1, r.bar.y1);
  }
  return b;
}

}  // namespace zindrel
