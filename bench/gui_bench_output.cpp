// Results output in the window: Save of the 40-file bench corpus's concordance, a
// snapshot of Brown's, and deleting, keeping and copying 10,000 marked rows of it in the
// tool and in the snapshot.
#include <unistd.h>

#include "bench/gui_bench.h"
#include "output/snapshot_window.h"
#include "tools/concordance/concordance_tab.h"

using namespace zindrel;
using namespace zindrel::gui_bench;

namespace {

// Every seventh row from the top, 10,000 of them, marked as Control-clicks would.
void mark_scattered(PaneGroup& g) {
  // Old marks go first, so that a second call on the same group does not add to them. The rows
  // marked are 0, 7, 14 and so on up to 9,999 * 7 = 69,993, and the panes are redrawn once at the
  // end, not once for each mark.
  g.marks().clear();
  for (std::size_t i = 0; i < 10000; ++i) g.marks().toggle_on(i * 7);
  g.redraw_marks();
}

// A key pressed in a pane, as a person would; modifiers such as "Control-".
void press(Bench& b, const std::string& pane, const std::string& key, const std::string& modifiers = "") {
  // The modifiers go in front of the event type: "c" with "Control-" becomes <Control-KeyPress-c>,
  // and "Delete" without any becomes <KeyPress-Delete>. The pane must have the focus, see focus().
  b.h.tk().call({"event", "generate", pane, "<" + modifiers + "KeyPress-" + key + ">"});
  b.h.tk().call({"event", "generate", pane, "<" + modifiers + "KeyRelease-" + key + ">"});
}

void focus(Bench& b, const std::string& pane) {
  b.h.tk().call({"focus", "-force", pane});
  b.h.update();
}

}  // namespace

ZINDREL_GUI_BENCH(output_save_big) {
  (void)shots;
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.corpus(files_of(data + "/en40"));
  b.h.state.settings.set("no_of_chars", "50");
  // Replaces the utf8 that Bench sets; the run and the first Save both happen under it.
  b.h.state.settings.set("font_encoding", "iso-8859-1");
  b.search("Conc", "the");
  b.h.invoke(b.h.page("Conc").start);
  const std::string out = b.h.dir + "/saved.txt";
  // The answer is given before the menu entry is chosen, since the dialog comes up inside the
  // timed call.
  b.h.dialogs.answer_save(out);
  double gap = 0;
  double save = b.timed([&] { b.h.menu("Save Output to Text File..."); }, &gap);
  std::printf("Save Output to Text File... of the concordance of 'the' in the 40-file bench corpus, W 50\n");
  row("lines written", std::to_string(b.h.state.results.concordance.rows.size()));
  // Whole millions of bytes, rounded down: 12,900,000 bytes print as 12 MB. Read here because the
  // second Save goes to the same path.
  row("file size", std::to_string(std::filesystem::file_size(out) / 1000000) + " MB (iso-8859-1)");
  row("Save, from the dialog's answer to the file in place", secs(save));
  row("longest time without handling events during the save", ms(gap));
  b.h.dialogs.answer_save(out);
  // The concordance is not run again, so the two Save times differ by the encoding alone.
  b.h.state.settings.set("font_encoding", "UTF-16LE");
  double utf16 = b.timed([&] { b.h.menu("Save Output to Text File..."); });
  row("the same in UTF-16LE", secs(utf16));
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(output_brown) {
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
  b.h.state.settings.set("no_of_chars", "50");
  b.search("Conc", "the");
  b.h.invoke(b.h.page("Conc").start);
  auto& tab = *dynamic_cast<ConcordanceTab*>(b.h.window.tool_page("Conc"));
  b.h.tk().call({tab.level_box(1), "invoke", "buttonup"});
  b.h.invoke(b.h.page("Conc").sort);
  std::printf("Concordance of 'the' in Brown (%zu lines, sorted at 1R) in the window\n",
              b.h.state.results.concordance.rows.size());

  std::string top;
  double gap = 0;
  double snap = b.timed([&] { b.h.invoke(b.h.page("Conc").save_window); }, &gap);
  // The snapshot exists only after the press, so its window name is read here, from the end of the
  // list.
  top = b.h.window.snapshots().windows().back();
  row("Save Window: the snapshot open with every row", secs(snap));
  row("longest time without handling events", ms(gap));
  // b.shot() takes the main window, so the snapshot's picture is made directly, with the same
  // check for an empty directory name.
  if (!shots.empty()) {
    std::filesystem::create_directories(shots);
    b.h.screenshot(top, shots + "/snapshot.png");
  }

  PaneGroup& tool = *b.h.window.pane_group("Conc");
  PaneGroup& copy = *b.h.window.snapshots().panes(top);
  struct Where {
    const char* name;
    PaneGroup& g;
  };
  // The tool goes first. The snapshot was opened before any row was deleted, and it gets the same
  // keys in its own panes.
  for (Where w : {Where{"tool", tool}, Where{"snapshot", copy}}) {
    const std::string pane = w.g.texts()[0];
    focus(b, pane);
    mark_scattered(w.g);
    // Emptied so that the size read below comes from this press; in the second pass the tool's
    // copy would still be there.
    b.h.tk().call({"clipboard", "clear"});
    double c = b.timed([&] { press(b, pane, "c", "Control-"); });
    const std::size_t copied = b.h.tk().call({"clipboard", "get"}).size();
    row(std::string("copy 10,000 marked rows (every 7th), ") + w.name, secs(c) + ", " +
        std::to_string(copied / 1000) + " kB");
    double d = b.timed([&] { press(b, pane, "Delete"); });
    row(std::string("delete 10,000 marked rows, ") + w.name, secs(d));
    // The deleted rows took their marks with them, so new ones are set by position in the shorter
    // table: row 7 is now the line that was row 9.
    mark_scattered(w.g);
    double k = b.timed([&] { press(b, pane, "Insert"); });
    row(std::string("keep 10,000 marked rows, ") + w.name, secs(k));
  }
  row("rows left in the tool and in the snapshot",
      std::to_string(b.h.state.results.concordance.rows.size()) + ", " +
          std::to_string(b.h.window.snapshots().table(top)->row_count()));
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}
