// Snapshot windows ("Save Window"): a separate top-level copy of a tool's result panes as
// they stand, with their headings and colours, that keeps its rows while the tool goes on
// to other runs. Its rows are marked, copied, deleted and kept like the tool's, but
// deleting and keeping change only the snapshot. A snapshot lives until it is closed;
// rebuilding the main window leaves it open.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output/table.h"

namespace zindrel {

class MainWindow;
class PaneGroup;

// The title of a tool's snapshot number n ("Concordance Results 2: the").
std::string snapshot_title(std::string_view page_name, int number, std::string_view search_term);

class SnapshotWindows {
 public:
  explicit SnapshotWindows(MainWindow& window);
  ~SnapshotWindows();
  SnapshotWindows(const SnapshotWindows&) = delete;
  SnapshotWindows& operator=(const SnapshotWindows&) = delete;

  // The snapshot of a page (one of the six with Save Window): raises that page's counter
  // and opens the window. Returns its path ("" for a page without snapshots).
  std::string open(const std::string& page_name);
  // Each build of the main window starts the six counters again at 0.
  void reset_counters();
  int counter(const std::string& page_name) const;

  // The snapshots now open, oldest first.
  std::vector<std::string> windows() const;
  // A snapshot's panes and rows (nullptr for the File View snapshot or a closed window).
  PaneGroup* panes(const std::string& window);
  const ColumnsTable* table(const std::string& window) const;
  // The text pane of a File View snapshot ("" for the others).
  std::string text_pane(const std::string& window) const;

 private:
  struct Snapshot;
  void make_window(const Snapshot& s, const std::string& title);
  void fill_panes(Snapshot& s, const std::string& page, const std::string& title);
  void fill_file_view(Snapshot& s, const std::string& title);
  std::string command(const std::vector<std::string>& args);

  MainWindow& window_;
  std::string cmd_;
  std::map<std::string, int, std::less<>> counters_;
  std::map<std::string, std::unique_ptr<Snapshot>, std::less<>> open_;
  std::vector<std::string> order_;
};

}  // namespace zindrel
