// The concordance plot as data: one bar per file with hits and a mark per hit, in canvas
// coordinates (already multiplied by the zoom factor). The canvas only draws these items.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/chunked_vector.h"
#include "tools/concordance/concordance.h"

namespace zindrel {

// Geometry in plot units before zoom.
inline constexpr double kPlotLeft = 10;
inline constexpr double kPlotTop = 10;
inline constexpr double kPlotLabelHeight = 15;
inline constexpr double kPlotBarHeight = 25;
inline constexpr double kPlotRowPitch = 60;
inline constexpr double kPlotBarLength = 400;

// Canvas item tags.
inline constexpr std::string_view kPlotTextTag = "text";
inline constexpr std::string_view kPlotRectangleTag = "rectangle";
inline constexpr std::string_view kPlotLineTag = "line";
inline constexpr std::string_view kPlotHitCountTag = "hitcount";

enum class TextAnchor { nw, sw };

struct PlotText {
  double x = 0, y = 0;
  TextAnchor anchor = TextAnchor::nw;  // which corner of the text stands at (x, y)
  std::string text;
};

struct PlotBar {  // unfilled rectangle outlined in highlight_color
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PlotRowItems {
  long row = 0;
  long file_number = 0;
  std::string display_name;
  std::size_t length = 0;  // L: code points of the file's text
  PlotText file_label;    // "HIT FILE: <n>    FILE: <name>", tag "text"
  PlotBar bar;            // tag "rectangle"
  PlotText length_label;  // "File Length (in chars) = <L>", tag "text"
};

struct PlotMarkItems {
  long row = 0;
  long hit_number = 0;   // clicking the mark opens this hit in File View
  PlotText count_label;  // "No. of Hits = <h>", tag "hitcount"; replaces the file's previous count
  double x = 0, y0 = 0, y1 = 0;  // the vertical mark, tag "line"
};

// The vertical mark of a hit alone, as in PlotMarkItems.
struct PlotMarkLine {
  double x = 0, y0 = 0, y1 = 0;
};

PlotRowItems plot_row_items(const PlotRow& row, double zoom);
// Where a mark stands along its bar, from 0 (the file's start) to 1 (its end): the end of
// the hit over the length of the text.
double plot_mark_fraction(std::size_t end, std::size_t length);
PlotMarkItems plot_mark_items(const PlotMark& mark, double zoom);
// Its line without the count label (drawing millions of marks makes no label for each).
PlotMarkLine plot_mark_line(const PlotMark& mark, double zoom);

// The zoom field: "x" and the factor ("x1", "x2").
std::string zoom_label(double zoom);
// Down arrow: the halved factor, or nothing when the factor is 1 or less.
std::optional<double> zoom_down(double zoom);
// Up arrow: the doubled factor, up to the top of zoom_scale's range.
double zoom_up(double zoom);
// The factor of the zoom_scale setting (1 when unusable).
double zoom_factor(const Settings& settings);

struct Bounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The plot on show, kept as data so that it can be redrawn and tested. As a sink it follows
// a concordance run: cleared with the results, a row per file with hits, a mark per hit.
// Marks are kept as positions (a few words each), not as drawn items, so a run of millions
// of hits costs little; their items are made at the current zoom when asked for.
class PlotModel : public ConcordanceSink {
 public:
  explicit PlotModel(double zoom = 1) : zoom_(zoom) {}

  void results_cleared() override { clear(); }
  void plot_row(const PlotRow& row) override;
  void hit_found(const HitRecord& hit, const PlotMark& mark) override;
  // Gives back the room made ahead for more marks.
  void run_finished(bool found_hits) override;

  void clear();
  // Scales every item about the origin (the zoom arrows); later rows use the new factor.
  void rescale(double new_zoom);
  double zoom() const { return zoom_; }

  const std::vector<PlotRowItems>& rows() const { return rows_; }
  std::size_t mark_count() const { return ends_.size(); }
  // Mark i (in the order found) at the current zoom.
  PlotMarkItems mark(std::size_t i) const;
  // Its line alone.
  PlotMarkLine mark_line(std::size_t i) const;
  // Mark i's place along its bar (plot_mark_fraction).
  double mark_fraction(std::size_t i) const { return plot_mark_fraction(ends_[i], stretch_of(i).length); }
  // Per row, the count label now on show (the last hit's).
  const std::vector<PlotText>& counts() const;
  // The marks of row index r (into rows()), in the order found: [first, last).
  std::pair<std::size_t, std::size_t> marks_of_row(std::size_t r) const;
  // The hit of the mark on row index r nearest to x within tolerance (the latest drawn
  // among equally near ones, as the topmost item of a canvas), or nothing.
  std::optional<long> hit_at(std::size_t r, double x, double tolerance) const;
  // The scroll region: the bounding box of the bars, marks and the labels' anchor points
  // (the canvas measures the text itself); nothing when the plot is empty.
  std::optional<Bounds> bounds() const;

 private:
  // Marks are kept as their ends alone (a run may find millions), in stretches of marks
  // that follow one another: on one row, of one length, their hit numbers and counts going
  // up by one. A run makes one stretch per row.
  struct Stretch {
    std::size_t first = 0;  // its first mark
    long row = 0;
    std::size_t length = 0;
    long hit_number = 0;  // of its first mark
    long hits_in_file = 0;
  };
  const Stretch& stretch_of(std::size_t i) const;
  PlotMark stored_mark(std::size_t i) const;
  double zoom_;
  std::vector<PlotRowItems> rows_;
  std::vector<std::size_t> first_mark_;  // per row, its first mark
  ChunkedVector<std::size_t> ends_;  // never moved as it grows
  std::vector<Stretch> stretches_;
  // A count label is made when it is asked for, not at every hit: per row, the last hit's
  // count, and the rows whose label is yet to be made from it (at the zoom of that hit:
  // a rescale makes them first).
  struct LastHit {
    long row = 0;
    long hits_in_file = 0;
    bool due = false;
  };
  void make_counts() const;
  mutable std::vector<PlotText> counts_;
  mutable std::vector<LastHit> last_hit_;
  mutable std::vector<std::size_t> counts_due_;
};

}  // namespace zindrel
