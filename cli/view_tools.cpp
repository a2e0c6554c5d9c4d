/*
 * Runs the concordance plot and the file view and turns what they leave behind into text rows for
 * a table writer. For the plot, a sink passes the run's events on to a model, and the rows are
 * read from that model once the run has ended. For the file view, the text is cut into lines and
 * the hits, given as offsets into the whole text, are converted to positions within each line.
 */
#include "cli/view_tools.h"

#include <cstdio>
#include <vector>

#include "output/save.h"
#include "tools/fileview/fileview.h"
#include "tools/plot/plot.h"

namespace zindrel::cli {
namespace {

// The plot model follows the run, but no hit record is kept: the model's marks are all
// that the rows need.
class PlotFollower : public ConcordanceSink {
 public:
  explicit PlotFollower(PlotModel& model) : model_(model) {}
  bool keeps_records() const override { return false; }
  void results_cleared() override { model_.results_cleared(); }
  void plot_row(const PlotRow& row) override { model_.plot_row(row); }
  void hit_found(const HitRecord& hit, const PlotMark& mark) override { model_.hit_found(hit, mark); }

 private:
  PlotModel& model_;
};

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" adds 1.
std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string plot_position_text(double fraction) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", fraction);
  return buf;
}

bool write_plot(const Settings& settings, Messages& messages, RunControl& control, TableWriter& out) {
  PlotModel model;
  PlotFollower follower(model);
  ConcordanceResult result;
  // Rows are written only after this succeeds, so a failed run leaves out untouched.
  if (!concordance::main(settings.get("search_term"), settings, result, follower, messages, control)) return false;
  std::vector<std::string> texts;
  std::vector<std::string_view> cells;
  for (std::size_t r = 0; r < model.rows().size(); ++r) {
    const PlotRowItems& row = model.rows()[r];
    const auto [first, last] = model.marks_of_row(r);
    texts.clear();
    texts.push_back(std::to_string(row.file_number));
    texts.push_back(row.display_name);
    texts.push_back(std::to_string(row.length));
    texts.push_back(std::to_string(last - first));
    for (std::size_t i = first; i < last; ++i) texts.push_back(plot_position_text(model.mark_fraction(i)));
    // The cells are views into texts, so they are taken only once texts has stopped growing.
    cells.assign(texts.begin(), texts.end());
    out.row(cells);
  }
  return true;
}

void write_fileview(std::string_view term, const std::string& path, const Settings& settings, Messages& messages,
                    RunControl& control, TableWriter& out) {
  FileViewResult view;
  FileViewSink sink;
  view_file3(term, path, settings, view, sink, messages, control);
  const std::vector<std::string> lines = pane_lines(view.text);
  const std::vector<TextSpan>& hits = view.hits;
  // Hits are in text order and never overlap; a hit is marked on every line it touches,
  // with the part on that line. A hit of no characters belongs to the line it stands on.
  std::size_t first = 0;
  std::size_t line_start = 0;
  std::string number, marks;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::size_t length = code_points(lines[l]);
    const std::size_t line_end = line_start + length;  // the line feed's place
    auto before = [&](const TextSpan& h) {
      return h.begin == h.end ? h.begin < line_start : h.end <= line_start;
    };
    while (first < hits.size() && before(hits[first])) ++first;
    marks.clear();
    // first stays put here, so a hit that runs on is met again on the next line.
    for (std::size_t k = first; k < hits.size() && hits[k].begin <= line_end; ++k) {
      const std::size_t b = std::max(hits[k].begin, line_start) - line_start;
      // With "abc" at 0 to 3 and the next line starting at 4, a first hit 2-6 gives "1:2-3", then
      // "1:0-2".
      const std::size_t e = std::min(std::max(hits[k].end, line_start), line_end) - line_start;
      if (!marks.empty()) marks += ' ';
      marks += std::to_string(k + 1) + ":" + std::to_string(b) + "-" + std::to_string(std::max(b, e));
    }
    number = std::to_string(l + 1);
    out.row({number, marks, lines[l]});
    // The extra 1 steps over the line feed, which the hit offsets count too.
    line_start = line_end + 1;
  }
}

}  // namespace zindrel::cli
