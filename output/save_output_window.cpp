#include "output/save_output_window.h"

#include <chrono>
#include <optional>

#include "app/background.h"
#include "app/main_window.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "output/save.h"
#include "output/table.h"
#include "tools/fileview/fileview.h"

namespace zindrel {
namespace {

bool saving = false;

// Holds the main window's input while the rows are written: the busy cursor covers the
// whole window (menu bar, entries, panes), and the keyboard goes to the busy window, whose
// only binding tag is its own, so no key reaches a pane, an entry or the window's own
// bindings (Control-s, F1 to F7). The window goes on drawing.
class HeldInput {
 public:
  explicit HeldInput(tk::Tk& tk) : tk_(tk), busy_(std::string(kMainWindow) + "._Busy") {
    focus_ = tk_.call({"focus"});
    tk_.call({"tk", "busy", "hold", kMainWindow, "-cursor", "watch"});
    if (tk_.exists(busy_)) {
      tk_.call({"bindtags", busy_, tk::Obj::list({busy_})});
      tk_.call({"focus", busy_});
    }
    tk_.call({"update", "idletasks"});
  }
  ~HeldInput() {
    if (tk_.exists(kMainWindow) && tk_.call({"tk", "busy", "status", kMainWindow}) == "1")
      tk_.call({"tk", "busy", "forget", kMainWindow});
    if (!focus_.empty() && tk_.exists(focus_)) tk_.call({"focus", focus_});
  }
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

 private:
  tk::Tk& tk_;
  std::string busy_, focus_;
};

// Rows of a long table are made on the window's thread (the table is the one the panes
// draw from) in slices of this long, with the window's events handled in between.
constexpr auto kSlice = std::chrono::milliseconds(30);
constexpr std::size_t kRowsPerCheck = 4096;

void write_table_in_slices(tk::Tk& tk, const TableModel& table, const std::vector<bool>& shown, RowSink& out) {
  using Clock = std::chrono::steady_clock;
  const std::size_t rows = table.row_count();
  Clock::time_point slice = Clock::now();
  for (std::size_t first = 0; first < rows; first += kRowsPerCheck) {
    write_table_rows(table, shown, out, first, first + kRowsPerCheck);
    if (Clock::now() - slice >= kSlice) {
      tk.process_pending_events();
      slice = Clock::now();
    }
  }
}

}  // namespace

void write_file_view_rows(const FileViewResult& view, RowSink& out) {
  std::string_view text = view.text;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return;
  out.write(text);
  out.write("\n");
}

void save(MainWindow& window) {
  if (saving || window.busy() || !window.exists()) return;
  tk::Tk& tk = window.tk();
  const std::string page = window.raised_page();
  if (page == "Plot") {
    window.show_messageBox(MessageIcon::info, MessageButtons::ok, kPlotNotSavedMessage);
    return;
  }
  const TableModel* table = nullptr;
  std::vector<bool> shown;
  if (page != "ViewFile") {
    PaneGroup* group = window.pane_group(page);
    if (group) {
      table = group->model();
      shown = group->shown_columns(tk);
    }
  }
  std::optional<std::string> path = window.chosen_os_save_file(kResultsFileName, ".txt");
  if (!path || path->empty()) return;

  auto sink = EncodedFileSink::open(*path, window.settings().get("font_encoding"));
  if (!sink) {
    window.warning(sink.error());
    return;
  }
  Status written;
  {
    struct Saving {
      Saving() { saving = true; }
      ~Saving() { saving = false; }
    } in_progress;
    HeldInput held(tk);
    if (page == "ViewFile") write_file_view_rows(window.state().results.fileview, *sink);
    else if (table) write_table_in_slices(tk, *table, shown, *sink);
    // The last conversion, the flush to the disk and the rename can take seconds for a
    // large file: they run beside the window.
    BackgroundRun background(tk, window.state().stop_requested, window.messages());
    background.run([&](RunControl&, Messages&) { written = sink->finish(); });
  }
  if (!written) window.warning(written.error());
}

}  // namespace zindrel
