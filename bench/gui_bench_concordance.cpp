// The concordance tabs in the window: Brown and the 40-file bench corpus.
#include "bench/gui_bench.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/fileview/fileview_tab.h"

using namespace zindrel;
using namespace zindrel::gui_bench;

ZINDREL_GUI_BENCH(concordance_brown) {
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
  // Written before Start, because the run and the heading below both count on a width of 50.
  b.h.state.settings.set("no_of_chars", "50");
  b.search("Conc", "the");
  double gap = 0;
  double run = b.timed([&] { b.h.invoke(b.h.page("Conc").start); }, &gap);
  std::printf("Concordance of 'the' in Brown (%zu files), W 50, in the window\n", b.h.state.settings.files.size());
  row("lines", std::to_string(b.h.state.results.concordance.rows.size()));
  row("Start to every line on screen and FINISHED (plot drawn too)", secs(run));
  row("longest time without handling events during the run", ms(gap));
  b.shot("concordance");
  ConcordanceTab& tab = *dynamic_cast<ConcordanceTab*>(b.h.window.tool_page("Conc"));
  // Presses the up arrow of the level 1 box once, which moves it one step from its starting value
  // to the 1R named in the row below. Sort is pressed separately, so the step is not in its time.
  b.h.tk().call({tab.level_box(1), "invoke", "buttonup"});
  double sort = b.timed([&] { b.h.invoke(b.h.page("Conc").sort); }, &gap);
  row("Sort, level 1 at 1R", secs(sort));
  row("longest time without handling events during the sort", ms(gap));
  b.shot("concordance_sorted");
  const std::string kwic = b.h.window.pane_group("Conc")->texts()[1];
  // Tk delivers key events to the window that has the focus, so the pane must hold it before a key
  // is generated. The update lets the focus change be handled before the clock starts.
  b.h.tk().call({"focus", "-force", kwic});
  b.h.update();
  double hide = b.timed([&] {
    b.h.tk().call({"event", "generate", kwic, "<KeyPress-x>"});
  });
  row("hide toggle (x)", secs(hide));
  // The key is a toggle, so a second press, not timed, undoes the first before the plot and File
  // View steps.
  b.h.tk().call({"event", "generate", kwic, "<KeyPress-x>"});
  b.h.window.raise_page("Plot");
  b.shot("plot");
  b.h.window.raise_page("Conc");
  // The third hit of the sorted lines, followed into File View.
  double view = b.timed([&] { tab.open_hit(2); });
  // The time includes raising File View and every event that followed, since timed() returns when
  // the window is idle.
  row("a hit followed into File View", secs(view));
  b.shot("fileview");
  b.h.window.raise_page("Conc");
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(concordance_big) {
  (void)shots;
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.corpus(files_of(data + "/en40"));
  b.h.state.settings.set("no_of_chars", "50");
  b.search("Conc", "the");
  double gap = 0;
  double run = b.timed([&] { b.h.invoke(b.h.page("Conc").start); }, &gap);
  std::printf("Concordance of 'the' in the 40-file bench corpus, W 50, in the window\n");
  row("lines", std::to_string(b.h.state.results.concordance.rows.size()));
  row("Start to every line available and FINISHED", secs(run));
  // The peak can only grow, so it is printed after each stage and the differences show what a
  // stage added. Readings of 900, 1100 and 1100 MB would mean that the sort needed 200 MB more and
  // the stopped run fitted within that.
  row("peak memory of the process after the run", std::to_string(peak_rss_mb()) + " MB");
  row("longest time without handling events during the run", ms(gap));
  // Scroll to the last row and back: the panes draw only the rows in view.
  PaneGroup& g = *b.h.window.pane_group("Conc");
  // One figure for both jumps: events are handled after the second call, not between the two.
  double scroll = b.timed([&] {
    g.scroll_to(b.h.state.results.concordance.rows.size());
    g.scroll_to(b.h.state.results.concordance.rows.size() / 2);
  });
  row("scroll to the last row and to the middle", secs(scroll));
  ConcordanceTab& tab = *dynamic_cast<ConcordanceTab*>(b.h.window.tool_page("Conc"));
  b.h.tk().call({tab.level_box(1), "invoke", "buttonup"});
  double sort = b.timed([&] { b.h.invoke(b.h.page("Conc").sort); }, &gap);
  row("Sort, level 1 at 1R", secs(sort));
  row("longest time without handling events during the sort", ms(gap));
  row("peak memory of the process after the sort", std::to_string(peak_rss_mb()) + " MB");
  // Stop pressed 300 ms into a run: how long until the window is free again.
  const StopTimes stopped = stop_during(b, "Conc", after_ms(300));
  // The line count is read after the stopped run, so it is what that run left and not the full
  // count printed at the top. A run shorter than 300 ms gets a dash in place of a time.
  stop_row("Stop pressed 300 ms into a run (" + std::to_string(b.h.state.results.concordance.rows.size()) + " lines)",
           stopped);
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

