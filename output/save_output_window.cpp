/*
 * Writes the raised tab's rows to a path the user picks. save takes the table and its shown
 * columns from the pane group, asks for the path and opens an encoding sink, and only then holds
 * the window's input and feeds the sink. A table goes out slice by slice with events handled in
 * between, while the File View has no table and its text goes out in one piece. The sink's finish,
 * run in the background, gives the status that decides whether a warning is shown.
 */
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

// Set while rows are written, since events handled between slices could otherwise start a nested
// save.
bool saving = false;

// Rows of a long table are made on the window's thread (the table is the one the panes
// draw from), a slice at a time.
void write_table_in_slices(tk::Tk& tk, const TableModel& table, const std::vector<bool>& shown, RowSink& out) {
  constexpr std::size_t kRowsPerTick = 4096;
  EventSlices slices(tk);
  const std::size_t rows = table.row_count();
  for (std::size_t first = 0; first < rows; first += kRowsPerTick) {
    // The end passed may lie past the last row: 5000 rows give 0 to 4096, then 4096 to 8192.
    write_table_rows(table, shown, out, first, first + kRowsPerTick);
    slices.tick();
  }
}

}  // namespace

HeldWindowInput::HeldWindowInput(tk::Tk& tk) : tk_(tk), busy_(std::string(kMainWindow) + "._Busy") {
  // Read before the focus moves to the busy window, or the destructor could not restore it.
  focus_ = tk_.call({"focus"});
  if (!tk_.exists(kMainWindow)) return;
  tk_.call({"tk", "busy", "hold", kMainWindow, "-cursor", "watch"});
  if (tk_.exists(busy_)) {
    tk_.call({"bindtags", busy_, tk::Obj::list({busy_})});
    tk_.call({"focus", busy_});
  }
  tk_.call({"update", "idletasks"});
}

HeldWindowInput::~HeldWindowInput() {
  if (tk_.exists(kMainWindow) && tk_.call({"tk", "busy", "status", kMainWindow}) == "1")
    tk_.call({"tk", "busy", "forget", kMainWindow});
  if (!focus_.empty() && tk_.exists(focus_)) tk_.call({"focus", focus_});
}

namespace {
long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
constexpr long long kSliceNs = 30'000'000;
}  // namespace

EventSlices::EventSlices(tk::Tk& tk) : tk_(tk), slice_start_(now_ns()) {}

void EventSlices::tick() {
  if (now_ns() - slice_start_ < kSliceNs) return;
  tk_.process_pending_events();
  // Read again after the events, so a slow handler does not use up the next slice.
  slice_start_ = now_ns();
}

void write_file_view_rows(const FileViewResult& view, RowSink& out) {
  std::string_view text = view.text;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return;
  // "a\n\nb\n\n\n" comes out as "a\n\nb\n"; the inner empty line stays.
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
    // Destroyed before in_progress, so input is back before the flag clears.
    HeldWindowInput held(tk);
    if (page == "ViewFile") write_file_view_rows(window.state().results.fileview, *sink);
    else if (table) write_table_in_slices(tk, *table, shown, *sink);
    // The last conversion, the flush to the disk and the rename can take seconds for a
    // large file: they run beside the window.
    BackgroundRun background(tk, window.state().stop_requested, window.messages());
    background.run([&](RunControl&, Messages&) { written = sink->finish(); });
  }
  // Shown after the block, once input is given back.
  if (!written) window.warning(written.error());
}

}  // namespace zindrel
