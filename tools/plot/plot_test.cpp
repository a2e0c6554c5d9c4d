#include "tools/plot/plot.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace zindrel {
namespace {

TEST(PlotGeometry, RowItemsAtZoomOneAndTwo) {
  const PlotRow row{2, 3, "c.txt", 1000};
  const PlotRowItems a = plot_row_items(row, 1);
  EXPECT_EQ(a.file_label.text, "HIT FILE: 3    FILE: c.txt");
  EXPECT_EQ(a.file_label.anchor, TextAnchor::nw);
  EXPECT_DOUBLE_EQ(a.file_label.x, 10);
  EXPECT_DOUBLE_EQ(a.file_label.y, 70);
  EXPECT_DOUBLE_EQ(a.bar.x0, 10);
  EXPECT_DOUBLE_EQ(a.bar.y0, 85);
  EXPECT_DOUBLE_EQ(a.bar.x1, 410);
  EXPECT_DOUBLE_EQ(a.bar.y1, 110);
  EXPECT_EQ(a.length_label.text, "File Length (in chars) = 1000");
  EXPECT_EQ(a.length_label.anchor, TextAnchor::sw);
  EXPECT_DOUBLE_EQ(a.length_label.x, 420);
  EXPECT_DOUBLE_EQ(a.length_label.y, 110);

  const PlotRowItems b = plot_row_items(row, 2);
  EXPECT_DOUBLE_EQ(b.file_label.y, 140);
  EXPECT_DOUBLE_EQ(b.bar.x1, 820);
  EXPECT_DOUBLE_EQ(b.length_label.y, 220);
}

TEST(PlotGeometry, MarkPositions) {
  struct Case {
    std::size_t end, length;
    double zoom;
    double x;
  };
  const Case cases[] = {
      {500, 1000, 1, 210},   // the middle of the bar
      {1000, 1000, 1, 410},  // a hit at the end sits on the right edge
      {0, 1000, 1, 10},      // an empty hit at the start
      {1, 3, 1, 10 + 400.0 / 3},
      {500, 1000, 4, 840},
  };
  for (const auto& c : cases) {
    const PlotMarkItems m = plot_mark_items(PlotMark{1, c.end, c.length, 7, 42}, c.zoom);
    EXPECT_DOUBLE_EQ(m.x, c.x) << c.end << "/" << c.length;
    EXPECT_DOUBLE_EQ(m.y0, 25 * c.zoom);
    EXPECT_DOUBLE_EQ(m.y1, 50 * c.zoom);
    EXPECT_EQ(m.count_label.text, "No. of Hits = 7");
    EXPECT_DOUBLE_EQ(m.count_label.x, 420 * c.zoom);
    EXPECT_DOUBLE_EQ(m.count_label.y, 25 * c.zoom);
    EXPECT_EQ(m.hit_number, 42);
  }
}

TEST(PlotZoom, ArrowsAndLabels) {
  EXPECT_EQ(zoom_label(1), "x1");
  EXPECT_EQ(zoom_label(8), "x8");
  EXPECT_FALSE(zoom_down(1));
  EXPECT_FALSE(zoom_down(0.5));
  EXPECT_EQ(zoom_down(4), 2);
  EXPECT_EQ(zoom_up(2), 4);
  // Doubling stops where the zoom_scale setting's range ends.
  EXPECT_EQ(zoom_up(1024), 1024);
  Settings s = default_settings();
  EXPECT_EQ(zoom_factor(s), 1);
  s.set("zoom_scale", "4");
  EXPECT_EQ(zoom_factor(s), 4);
  s.set("zoom_scale", "0");
  EXPECT_EQ(zoom_factor(s), 1);
}

TEST(PlotModelTest, ZoomRoundTripReturnsItemsToTheirPlaces) {
  PlotModel plot(1);
  plot.plot_row(PlotRow{1, 1, "a", 1000});
  plot.hit_found(HitRecord{}, PlotMark{1, 500, 1000, 1, 1});
  const auto before_rows = plot.rows();
  const PlotMarkItems before_mark = plot.mark(0);
  plot.rescale(2);
  plot.rescale(4);
  EXPECT_DOUBLE_EQ(plot.mark(0).x, 840);
  EXPECT_DOUBLE_EQ(plot.rows()[0].bar.y1, 200);
  plot.rescale(2);
  plot.rescale(1);
  EXPECT_DOUBLE_EQ(plot.mark(0).x, before_mark.x);
  EXPECT_DOUBLE_EQ(plot.rows()[0].length_label.y, before_rows[0].length_label.y);
  EXPECT_DOUBLE_EQ(plot.counts()[0].y, 25);
  // Rows drawn after a zoom are created at the new factor.
  plot.rescale(2);
  plot.plot_row(PlotRow{2, 5, "b", 10});
  EXPECT_DOUBLE_EQ(plot.rows()[1].file_label.y, 140);
  const auto b = plot.bounds();
  ASSERT_TRUE(b);
  EXPECT_DOUBLE_EQ(b->x0, 20);
  EXPECT_DOUBLE_EQ(b->y0, 20);
  EXPECT_DOUBLE_EQ(b->x1, 840);
  EXPECT_DOUBLE_EQ(b->y1, 220);
}

// Every mark comes back as it was given, whether it follows the one before it (the next
// hit of the same file) or not: hit numbers with gaps (deleted hits), another length, a
// count that starts again, a row that comes back.
TEST(PlotModelTest, MarksComeBackAsGiven) {
  PlotModel plot(2);
  plot.plot_row(PlotRow{1, 1, "a", 100});
  plot.plot_row(PlotRow{2, 4, "b", 50});
  const PlotMark marks[] = {
      {1, 10, 100, 1, 1}, {1, 20, 100, 2, 2}, {1, 30, 100, 3, 3},  // one stretch
      {1, 35, 100, 4, 7},                                          // a gap in the hit numbers
      {1, 40, 90, 5, 8},                                           // another length
      {2, 5, 50, 1, 9},   {2, 6, 50, 2, 10},                       // the next file
      {1, 99, 100, 6, 11},                                         // the first row again
      {2, 7, 50, 2, 12},                                           // the same count twice
  };
  for (const PlotMark& m : marks) plot.hit_found(HitRecord{}, m);
  ASSERT_EQ(plot.mark_count(), std::size(marks));
  for (std::size_t i = 0; i < std::size(marks); ++i) {
    const PlotMarkItems expected = plot_mark_items(marks[i], 2);
    const PlotMarkItems got = plot.mark(i);
    EXPECT_EQ(got.row, expected.row) << i;
    EXPECT_EQ(got.hit_number, expected.hit_number) << i;
    EXPECT_EQ(got.count_label.text, expected.count_label.text) << i;
    EXPECT_EQ(got.x, expected.x) << i;
    EXPECT_EQ(got.y0, expected.y0) << i;
    EXPECT_EQ(plot.mark_line(i).x, expected.x) << i;
    EXPECT_EQ(plot.mark_fraction(i), plot_mark_fraction(marks[i].end, marks[i].length)) << i;
  }
  plot.clear();
  EXPECT_EQ(plot.mark_count(), 0u);
}

// A row's count label shows its latest hit's count whenever it is asked for, before and
// after more hits and a zoom, at the zoom in force.
TEST(PlotModelTest, CountLabelsFollowTheHitsBetweenLooks) {
  PlotModel plot(1);
  plot.plot_row(PlotRow{1, 1, "a", 100});
  plot.plot_row(PlotRow{2, 2, "b", 100});
  plot.hit_found(HitRecord{}, PlotMark{1, 10, 100, 1, 1});
  EXPECT_EQ(plot.counts()[0].text, "No. of Hits = 1");
  EXPECT_TRUE(plot.counts()[1].text.empty());
  plot.hit_found(HitRecord{}, PlotMark{1, 20, 100, 2, 2});
  plot.hit_found(HitRecord{}, PlotMark{2, 5, 100, 1, 3});
  plot.rescale(2);
  plot.hit_found(HitRecord{}, PlotMark{2, 6, 100, 2, 4});
  const std::vector<PlotText>& counts = plot.counts();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].text, "No. of Hits = 2");
  EXPECT_DOUBLE_EQ(counts[0].x, 840);
  EXPECT_DOUBLE_EQ(counts[0].y, 50);
  EXPECT_EQ(counts[1].text, "No. of Hits = 2");
  EXPECT_DOUBLE_EQ(counts[1].y, 170);
  plot.clear();
  EXPECT_TRUE(plot.counts().empty());
}

// Three files, only the first and third with hits: two rows, labelled with the corpus
// numbers 1 and 3, one above the other; the count labels keep each file's final count.
TEST(PlotModelTest, FollowsAConcordanceRun) {
  const test_support::TempDir dir;
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  const char* texts[] = {"cat and cat", "dog", "a cat"};
  for (int i = 0; i < 3; ++i) {
    settings.files.push_back(dir.write("f" + std::to_string(i + 1) + ".txt", texts[i]));
  }
  ConcordanceResult result;
  PlotModel plot(1);
  plot.plot_row(PlotRow{1, 9, "old", 5});  // the previous run's plot goes at the first hit
  RecordingMessages messages;
  NullRunControl control;
  ASSERT_TRUE(concordance::main("cat", settings, result, plot, messages, control));
  ASSERT_EQ(plot.rows().size(), 2u);
  EXPECT_EQ(plot.rows()[0].file_label.text, "HIT FILE: 1    FILE: f1.txt");
  EXPECT_DOUBLE_EQ(plot.rows()[0].file_label.y, 10);
  EXPECT_EQ(plot.rows()[1].file_label.text, "HIT FILE: 3    FILE: f3.txt");
  EXPECT_DOUBLE_EQ(plot.rows()[1].file_label.y, 70);
  EXPECT_EQ(plot.rows()[1].length_label.text, "File Length (in chars) = 5");
  ASSERT_EQ(plot.mark_count(), 3u);
  EXPECT_DOUBLE_EQ(plot.mark(0).x, 10 + 3 * 400.0 / 11);
  EXPECT_DOUBLE_EQ(plot.mark(1).x, 410);
  EXPECT_DOUBLE_EQ(plot.mark(2).x, 410);
  EXPECT_EQ(plot.marks_of_row(0), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(plot.marks_of_row(1), (std::pair<std::size_t, std::size_t>{2, 3}));
  // A click between the two marks of the first row finds the nearer; far off, none.
  EXPECT_EQ(plot.hit_at(0, 120, 3), 1);
  EXPECT_EQ(plot.hit_at(0, 409, 3), 2);
  EXPECT_FALSE(plot.hit_at(0, 300, 3));
  EXPECT_EQ(plot.counts()[0].text, "No. of Hits = 2");
  EXPECT_EQ(plot.counts()[1].text, "No. of Hits = 1");
}

}  // namespace
}  // namespace zindrel
