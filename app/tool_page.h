// The hooks through which each tool's tab joins the main window. The window builds what
// every page shares (search row, Start/Stop/Sort, Save Window, Exit, progress area and an
// empty pane group) and then hands the page to the tool's ToolPage, registered under the
// page name, which adds its own controls and does its runs. A page with no registered
// tool keeps the shared parts only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zindrel {

class MainWindow;

// The widget paths of a page's shared parts.
struct PageWidgets {
  std::string name;          // page name: "Conc", "Plot", "ViewFile", ...
  std::string page;          // the notebook page frame
  std::string panes;         // frame inside the page that holds the result panes
  std::string control;       // the control bar
  std::string search_row;    // its first row: "Search Term", boxes, entry, buttons
  std::string options;       // frame below the search row for the tool's own controls
  std::string progress;      // the progress area
  std::string words, case_box, regex, entry, advanced, start, stop, sort;  // sort is "" where there is none
  std::string save_window;   // "" on the Concordance Plot page
  std::string exit, reset, progress_bar, progress_label;
};

class ToolPage {
 public:
  virtual ~ToolPage() = default;
  // Called once per window build, after the shared parts of the page exist.
  virtual void build(const PageWidgets&) {}
  // One name of initialize's table (tool resets, colours, pane layouts); ignore others.
  virtual void reset(std::string_view) {}
  virtual void start() {}
  virtual void sort() {}
  virtual void advanced() {}
  // A click on a corpus file while this page is raised.
  virtual void file_list_clicked() {}
  // The tool's own widgets enter or leave the busy state of a run.
  virtual void busy(bool) {}
};

using ToolPageFactory = std::function<std::unique_ptr<ToolPage>(MainWindow&)>;

// Registers the tool of a page; registering a name again replaces the factory.
void register_tool_page(const std::string& page_name, ToolPageFactory factory);
const ToolPageFactory* tool_page_factory(std::string_view page_name);

// Registers every tool tab that the program has. Each tab file provides one
// register_<tool>_tab function, called from here.
void register_builtin_tool_pages();

}  // namespace zindrel
