// The Clusters and Collocates tabs in the window: clusters of 'the' and every 2- to
// 4-gram of Brown, collocates of 'the' with MI and with T-score.
#include "bench/gui_bench.h"
#include "tools/clusters/clusters_tab.h"
#include "tools/collocates/collocates_tab.h"
#include "tools/concordance/concordance_tab.h"

using namespace zindrel;
using namespace zindrel::gui_bench;

namespace {

// Finds the entry by its label in the menu below the button (the child named .m) and invokes it,
// so the entry's own command runs as after a click. Tk matches the label as a pattern against the
// whole text, so "Sort by Freq" does not pick "Sort by Freq(L)".
void choose(Bench& b, const std::string& menu_button, const std::string& value) {
  const std::string menu = menu_button + ".m";
  b.h.tk().call({menu, "invoke", b.h.tk().call({menu, "index", value})});
}

std::string rows_of(const TableModel& t) { return std::to_string(t.row_count()); }

// Re-sorts in every order (each also inverted), and prints the slowest.
void sorts(Bench& b, const std::string& page, const std::string& menu_button, const std::string& invert_key,
           const std::vector<std::string>& orders) {
  double slowest = 0, worst_gap = 0;
  std::string which;
  for (const std::string& order : orders) {
    choose(b, menu_button, order);
    for (const char* invert : {"0", "1"}) {
      b.h.window.set_setting(invert_key, invert);
      double gap = 0;
      // The clock covers the press of Sort and the events it causes; choosing the order and
      // writing the invert setting come before it.
      const double s = b.timed([&] { b.h.invoke(b.h.page(page).sort); }, &gap);
      worst_gap = std::max(worst_gap, gap);
      // The comma puts both assignments under the if, so the time and its name change together. On
      // a tie the earlier sort stays.
      if (s > slowest) slowest = s, which = order + (invert[0] == '1' ? ", inverted" : "");
      if (std::getenv("ZINDREL_BENCH_EVERY_SORT")) row("  " + order + (invert[0] == '1' ? ", inverted" : ""), secs(s));
    }
  }
  // Each order was sorted twice, so four orders give 8 sorts and six give 12.
  row("slowest of the " + std::to_string(2 * orders.size()) + " sorts (" + which + ")", secs(slowest));
  row("longest time without handling events during the sorts", ms(worst_gap));
  // The loop's last pass left the invert setting at "1". This goes back to the first order, not
  // inverted, with one more sort outside the figures, because the callers go on to act on row 1 or
  // to choose an order themselves. front() needs at least one order in the list.
  choose(b, menu_button, orders.front());
  b.h.window.set_setting(invert_key, "0");
  b.h.invoke(b.h.page(page).sort);
}

// A click on the first row's link: its concordance, then back.
void follow_first(Bench& b, const std::string& page, const std::string& pane) {
  // The hit count in the row below is read after timed() has returned, so it belongs to the
  // concordance that this click made.
  const double s = b.timed([&] { b.h.click_text_line(pane, 1); });
  row("click on row 1 to its concordance (" + std::to_string(b.h.state.results.concordance.tot_hits) + " lines)",
      secs(s));
  b.h.window.raise_page(page);
}

}  // namespace

ZINDREL_GUI_BENCH(clusters_brown) {
  Bench b;
  // Set on the class before the first run, so it holds until the process ends.
  ConcordanceTab::flash_ms = 1;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
  // Sets the upper size alone; the lower size, printed as 2 in the heading, is not set here.
  b.h.window.set_setting("max_clusters_size", "4");
  b.search("Clusters", "the");
  // Each timed() call that gets this pointer overwrites the value, so its row has to be printed
  // before the next such call.
  double gap = 0;
  const double run = b.timed([&] { b.h.invoke(b.h.page("Clusters").start); }, &gap);
  // The cast's result is dereferenced at once, so the page of this name must be a ClustersTab.
  ClustersTab& tab = *dynamic_cast<ClustersTab*>(b.h.window.tool_page("Clusters"));
  std::printf("Clusters of 'the' in Brown (%zu files), sizes 2 to 4, in the window\n", b.h.state.settings.files.size());
  row("clusters", rows_of(tab.table()));
  row("Start to every cluster on screen", secs(run));
  row("longest time without handling events during the run", ms(gap));
  // The setting is written first and the panes are initialized after it, both before the clock
  // starts. The term is still in the entry from the first run, so the second time differs from the
  // first by the probabilities.
  b.h.window.set_setting("show_clusters_probs", "1");
  b.h.window.initialize({"Clusters Panes"});
  const double probs = b.timed([&] { b.h.invoke(b.h.page("Clusters").start); }, &gap);
  row("the same with transitional probabilities", secs(probs));
  row("longest time without handling events during that run", ms(gap));
  b.shot("clusters");
  // "Sort by Prob" is in this list because the probabilities were turned on above; the n-gram
  // section leaves them off and has three orders, not four.
  sorts(b, "Clusters", tab.order_menu(), "clusters_display_invert",
        {"Sort by Freq", "Sort by Prob", "Sort by Word", "Sort by Word End"});
  // Panes count from 0, so this is the fourth one. The group is asked for here, after the panes
  // were initialized again.
  follow_first(b, "Clusters", b.h.window.pane_group("Clusters")->texts()[3]);
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(ngrams_brown) {
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
  b.h.window.raise_page("Clusters");
  ClustersTab& tab = *dynamic_cast<ClustersTab*>(b.h.window.tool_page("Clusters"));
  // Pressed in place of typing a term: this section raises the tab itself and does not call
  // b.search.
  b.h.invoke(tab.ngrams_box());
  b.h.window.set_setting("max_clusters_size", "4");
  double gap = 0;
  const double run = b.timed([&] { b.h.invoke(b.h.page("Clusters").start); }, &gap);
  std::printf("2- to 4-grams of Brown (%zu files) in the window\n", b.h.state.settings.files.size());
  row("n-grams", rows_of(tab.table()));
  row("Start to every n-gram on screen", secs(run));
  row("longest time without handling events during the run", ms(gap));
  b.shot("ngrams");
  PaneGroup& g = *b.h.window.pane_group("Clusters");
  // Both scrolls run before timed() handles events, so the figure is one sum for the two. With
  // 2,000,000 rows the targets are 2,000,000 and 1,000,000.
  const double scroll = b.timed([&] {
    g.scroll_to(tab.table().row_count());
    g.scroll_to(tab.table().row_count() / 2);
  });
  row("scroll to the last row and to the middle", secs(scroll));
  sorts(b, "Clusters", tab.order_menu(), "clusters_display_invert", {"Sort by Freq", "Sort by Word", "Sort by Word End"});
  // Delete one marked row of the two million: the cluster map loses its entry too.
  const std::string ngram_pane = g.texts()[3];
  // Marks the row before the clock starts, so the next figure is the Delete key alone. sorts()
  // ended on "Sort by Freq", not inverted, so row 1 comes from that order.
  b.h.click_text_line(ngram_pane, 1, "Control");
  const double deleted = b.timed([&] { b.h.key(ngram_pane, "Delete"); }, &gap);
  row("Delete of one marked row (" + rows_of(tab.table()) + " left)", secs(deleted));
  row("longest time without handling events during it", ms(gap));
  // Stop pressed while the files are read (the bar shows a tenth of them), and 100 ms into
  // a run, when they may all have been read already: how long until the window is free
  // again, with what was counted until then listed. Once the files are read, their n-grams
  // are counted and listed whatever Stop says.
  StopTimes stopped = stop_during(b, "Clusters", first_block(b, "Clusters"));
  // The row count is read after the stopped run has ended, so it tells what that run listed. The
  // press time is kept in seconds, hence the factor: 0.25 s prints as 250 ms. If the run ended
  // before the bar showed a block, the time stays 0 and the row gets a dash.
  stop_row("Stop pressed at a tenth of the files read (" + ms(1000 * stopped.into) + " in, " + rows_of(tab.table()) +
               " listed)",
           stopped);
  stopped = stop_during(b, "Clusters", after_ms(100));
  stop_row("Stop 100 ms into a run (" + rows_of(tab.table()) + " listed)", stopped);
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(collocates_brown) {
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
  // Each limit is a number and a label that have to agree: negative numbers lie left of the term,
  // so -5 goes with 5L and 5 with 5R.
  b.h.window.set_setting("min_collocates_size", "-5");
  b.h.window.set_setting("min_collocates_size_label", "5L");
  b.h.window.set_setting("max_collocates_size", "5");
  b.h.window.set_setting("max_collocates_size_label", "5R");
  b.h.window.set_setting("show_collocates_dist", "1");
  b.h.window.initialize({"Collocates Panes"});
  b.search("Collocates", "the");
  CollocatesTab& tab = *dynamic_cast<CollocatesTab*>(b.h.window.tool_page("Collocates"));
  std::printf("Collocates of 'the' in Brown (%zu files), 5L to 5R, in the window\n", b.h.state.settings.files.size());
  double gap = 0;
  // The first run makes the word list on the way (the Word List tab raised for it).
  const double first = b.timed([&] { b.h.invoke(b.h.page("Collocates").start); }, &gap);
  row("collocates", rows_of(tab.table()));
  row("MI, Start to every collocate on screen, word list made on the way", secs(first));
  row("longest time without handling events during that run", ms(gap));
  // The same run again with nothing changed, so the difference from the first time is what making
  // the word list cost.
  const double again = b.timed([&] { b.h.invoke(b.h.page("Collocates").start); }, &gap);
  row("MI, Start to every collocate on screen, the word list there", secs(again));
  row("longest time without handling events during that run", ms(gap));
  // Sorted by the statistic outside the figures, so that the picture shows the rows in that order.
  choose(b, tab.order_menu(), "Sort by Stat");
  b.h.invoke(b.h.page("Collocates").sort);
  b.shot("collocates_mi");
  sorts(b, "Collocates", tab.order_menu(), "collocates_display_invert",
        {"Sort by Freq", "Sort by Freq(L)", "Sort by Freq(R)", "Sort by Stat", "Sort by Word", "Sort by Word End"});
  // sorts() put the menu back on its first order, "Sort by Freq", so the statistic is chosen again
  // before Start. The word list already exists, so this time compares with the second MI run, not
  // the first.
  b.h.window.set_setting("show_collocates_dist_stat_type", "T-Score");
  choose(b, tab.order_menu(), "Sort by Stat");
  const double tscore = b.timed([&] { b.h.invoke(b.h.page("Collocates").start); }, &gap);
  row("T-score, Start to every collocate on screen", secs(tscore));
  b.shot("collocates_tscore");
  follow_first(b, "Collocates", b.h.window.pane_group("Collocates")->texts()[CollocatesTab::kCollocateColumn]);
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(clusters_big) {
  (void)shots;
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.corpus(files_of(data + "/en40"));
  b.h.window.set_setting("max_clusters_size", "4");
  b.search("Clusters", "the");
  ClustersTab& tab = *dynamic_cast<ClustersTab*>(b.h.window.tool_page("Clusters"));
  std::printf("Clusters of 'the' in the 40-file bench corpus, sizes 2 to 4, in the window\n");
  double gap = 0;
  const double run = b.timed([&] { b.h.invoke(b.h.page("Clusters").start); }, &gap);
  row("clusters", rows_of(tab.table()));
  row("Start to every cluster on screen", secs(run));
  row("longest time without handling events during the run", ms(gap));
  // Stop pressed 300 ms into a run: how long until the window is free again, with what was
  // counted until then listed.
  const StopTimes stopped = stop_during(b, "Clusters", after_ms(300));
  // The watcher runs when the window handles events, so the press can come later than asked: if
  // the window is busy from 290 to 340 ms, the press comes at 340 ms and the printed time counts
  // from there.
  stop_row("Stop 300 ms into a run (" + rows_of(tab.table()) + " listed)", stopped);
  // The system keeps the highest value reached, so this covers the full run and the stopped one.
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}
