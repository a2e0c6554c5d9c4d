// The Corpus Files panel: its widgets, the redraw, the commands that add and close files
// and the marking gestures that select files.
#include <algorithm>
#include <set>

#include "app/main_window.h"
#include "app/tk.h"
#include "corpus/corpus.h"

namespace zindrel {

// Creates the heading, the list with its two scrollbars and the file count. The frame's height and
// the count's position are fractions of the window, so they follow its size, while the widths are
// fixed. The bindings and the first redraw come last because both need the list widget to exist.
void MainWindow::build_file_panel() {
  tk_.call({"label", kFilesHeading, "-text", "Corpus Files", "-font", "header_label_font", "-background", "grey85"});
  tk_.call({"place", kFilesHeading, "-x", 15, "-y", 32});
  std::string frame = ".main.files";
  tk_.call({"frame", frame, "-background", "white", "-borderwidth", 1, "-relief", "sunken"});
  // The text is disabled so that typing cannot alter it. The size of 1 by 1 characters is only a
  // minimum, since the grid stretches the widget to fill the frame.
  tk_.call({"text", kFileList, "-background", "white", "-wrap", "none", "-font", "file_font", "-borderwidth", 0,
            "-highlightthickness", 0, "-state", "disabled", "-cursor", "xterm", "-width", 1, "-height", 1,
            "-exportselection", 0, "-yscrollcommand", tk::Obj::list({"zdl::autoscroll", frame + ".ys", "y"}),
            "-xscrollcommand", tk::Obj::list({"zdl::autoscroll", frame + ".xs", "x"})});
  // Marked lines carry this tag and not the widget's own "sel", which dragging also changes. The
  // tag is what text_t_selection reads back.
  tk_.call({kFileList, "tag", "configure", "mark_line", "-background", "blue", "-foreground", "white"});
  tk_.call({"scrollbar", frame + ".ys", "-orient", "vertical", "-command", tk::Obj::list({kFileList, "yview"}),
            "-width", 10});
  tk_.call({"scrollbar", frame + ".xs", "-orient", "horizontal", "-command", tk::Obj::list({kFileList, "xview"}),
            "-width", 10});
  tk_.call({"grid", kFileList, "-row", 0, "-column", 0, "-sticky", "nsew"});
  tk_.call({"grid", "rowconfigure", frame, 0, "-weight", 1});
  tk_.call({"grid", "columnconfigure", frame, 0, "-weight", 1});
  tk_.call({"place", frame, "-x", 15, "-y", 55, "-width", 120, "-relheight", 0.725});

  tk_.call({"label", ".main.files_total", "-text", "Total No.", "-font", "header_label_font", "-background",
            "grey85"});
  tk_.call({"place", ".main.files_total", "-x", 15, "-rely", 0.84});
  tk_.call({"label", kFileCount, "-text", "0", "-background", "white", "-font", "file_font", "-anchor", "e",
            "-borderwidth", 1, "-relief", "sunken"});
  tk_.call({"place", kFileCount, "-x", 95, "-rely", 0.84, "-width", 40});

  create_list_t_selection_bindings();
  show_files_list();
}

// Rewrites the whole panel from the settings and drops the selection. Line n of the widget shows
// files[n - 1], a pairing that marking and closing depend on, so a change to the file list should
// be followed by this call.
void MainWindow::show_files_list() {
  // Does nothing while the panel is not built; build_file_panel draws the list itself later.
  if (!tk_.exists(kFileList)) return;
  const Settings& s = state_.settings;
  tk_.call({kFileCount, "configure", "-text", static_cast<long>(s.files.size())});
  std::string text;
  bool full = s.flag("show_full_path");
  std::string encoding = s.get("font_encoding");
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    // The separator goes before each name but the first, so no extra line follows the last name.
    if (i) text += '\n';
    text += display_file_name(s.files[i], full, encoding);
  }
  // One insert for the whole list: per-line inserts are far slower for long lists.
  tk_.call({kFileList, "configure", "-state", "normal"});
  // A disabled text widget ignores insert and delete even from a script, hence the switch to
  // normal around these two calls.
  tk_.call({kFileList, "delete", "1.0", "end"});
  tk_.call({kFileList, "insert", "end", text});
  tk_.call({kFileList, "configure", "-state", "disabled"});
  tk_.call({kFileList, "yview", "moveto", 0});
  tk_.call({kFileList, "tag", "remove", "mark_line", "1.0", "end"});
  tk_.call({kFileList, "tag", "remove", "sel", "1.0", "end"});
  // Both hold line numbers of the old list, which may name other files now.
  selected_files_.clear();
  anchor_line_.reset();
}

// The default filter names the file type that the dialog shows first ("" for the first).
std::vector<std::string> MainWindow::chosen_os_file_s(bool multiple, std::string_view, std::string_view default_extension,
                                                      std::string_view default_filter) {
  return dialogs_.open_files(multiple, default_extension, open_file_types(), exists() ? kMainWindow : "",
                             default_filter);
}

std::optional<std::string> MainWindow::name_of_chosen_directory() {
  std::string title = "Open a Directory of \"" + state_.settings.get("file_menu_show_dir_type") + " Files\"";
  return dialogs_.choose_directory(title, exists() ? kMainWindow : "");
}

void MainWindow::show_chosen_files() {
  std::vector<std::string> chosen = chosen_os_file_s(true, "", ".txt", "");
  // Returning here on cancel also keeps the current selection, which a redraw would clear.
  if (chosen.empty()) return;
  // New paths go to the end and are not compared with those present, so a file chosen twice is
  // listed twice.
  for (std::string& path : chosen) state_.settings.files.push_back(std::move(path));
  show_files_list();
}

void MainWindow::show_files_from_chosen_dir() {
  std::optional<std::string> dir = name_of_chosen_directory();
  if (!dir) return;
  Result<std::vector<std::string>> found =
      list_of_files_from_chosen_directory(*dir, state_.settings.get("file_menu_show_dir_type"));
  // On failure the user sees the error text, and both the list and the selection stay as they
  // were.
  if (!found) {
    warning(found.error());
    return;
  }
  for (std::string& path : *found) state_.settings.files.push_back(std::move(path));
  show_files_list();
}

// Takes the selected entries out of the list; nothing on disk is touched. It counts on
// selected_files_ being ascending and free of duplicates, as text_t_selection leaves it. With 2
// and 4 selected, 4 is erased first and 2 still names the same file.
void MainWindow::close_file() {
  if (selected_files_.empty()) {
    warning("No file has been selected.\n");
    return;
  }
  std::vector<std::string>& files = state_.settings.files;
  // Highest file number first, so the numbers still to remove stay valid.
  for (auto it = selected_files_.rbegin(); it != selected_files_.rend(); ++it)
    if (*it >= 1 && static_cast<std::size_t>(*it) <= files.size()) files.erase(files.begin() + (*it - 1));
  show_files_list();
}

// ---- Marking

void MainWindow::create_list_t_selection_bindings() {
  // Tk runs only the most specific binding of a widget, so a release with Control or Shift held
  // does not also count as plain. The break after Control-a keeps the text widget's built-in
  // action for that key from running as well.
  tk_.eval(
      "bind .main.files.list <ButtonRelease-1> {zdl::files_click plain %x %y}\n"
      "bind .main.files.list <Control-ButtonRelease-1> {zdl::files_click control %x %y}\n"
      "bind .main.files.list <Shift-ButtonRelease-1> {zdl::files_click shift %x %y}\n"
      "bind .main.files.list <Control-a> {zdl::files_click all 0 0; break}\n"
      "bind .main.files.list <Enter> {zdl::files_click enter 0 0}\n"
      "bind .main.files.list <Leave> {zdl::files_click leave 0 0}\n");
}

long MainWindow::line_at(const std::string& x, const std::string& y) {
  std::string index = tk_.call({kFileList, "index", "@" + x + "," + y});
  return std::atol(index.c_str());
}

void MainWindow::mark_lines(long from, long to) {
  if (from > to) std::swap(from, to);
  long count = static_cast<long>(state_.settings.files.size());
  from = std::max(from, 1L);
  to = std::min(to, count);
  if (from > to) return;
  // One call with every range: a call per line is slow for long lists.
  tk::Args args = {kFileList, "tag", "add", "mark_line"};
  for (long line = from; line <= to; ++line) {
    args.emplace_back(std::to_string(line) + ".0");
    args.emplace_back(std::to_string(line) + ".end");
  }
  tk_.call(args);
}

void MainWindow::file_list_click(const std::string& kind, const std::string& x, const std::string& y) {
  if (kind == "enter" || kind == "leave") {
    // The hand appears only while the ViewFile page is raised, since only then does a plain click
    // also notify that page.
    bool hand = kind == "enter" && raised_page() == "ViewFile";
    tk_.call({kFileList, "configure", "-cursor", hand ? "hand2" : "xterm"});
    return;
  }
  // Takes the keyboard focus so that a following Control-a reaches this widget.
  tk_.call({"focus", kFileList});
  if (state_.settings.files.empty()) return;
  if (kind == "all") {
    mark_lines(1, static_cast<long>(state_.settings.files.size()));
    text_t_selection();
    return;
  }
  long line = line_at(x, y);
  if (kind == "plain") {
    anchor_line_.reset();
    tk_.call({kFileList, "tag", "remove", "mark_line", "1.0", "end"});
    tk_.call({kFileList, "tag", "remove", "sel", "1.0", "end"});
    mark_lines(line, line);
    // The clicked line becomes the fixed end of a later shift range.
    anchor_line_ = line;
    // Runs before the page is told, so that file_list_clicked finds the new selection in place.
    text_t_selection();
    if (raised_page() == "ViewFile")
      if (ToolPage* view = tool_page("ViewFile")) view->file_list_clicked();
    return;
  }
  tk_.call({kFileList, "tag", "remove", "sel", "1.0", "end"});
  // Shift replaces the marks with the range from the anchor to the clicked line. Shift without an
  // anchor falls to the other branch and, like Control, adds one line; neither unmarks a line that
  // is already marked.
  if (kind == "shift" && anchor_line_) {
    tk_.call({kFileList, "tag", "remove", "mark_line", "1.0", "end"});
    mark_lines(*anchor_line_, line);
  } else {
    mark_lines(line, line);
  }
  // The anchor moves on shift clicks too: after a plain click on 2, shift on 5 marks 2 to 5, and
  // shift on 8 then marks 5 to 8.
  anchor_line_ = line;
  text_t_selection();
}

// Selects one file from code, without notifying the ViewFile page. The anchor is left unset, so a
// shift click that follows adds a single line and not a range. A number outside the list leaves
// nothing selected.
void MainWindow::select_file_line(long file_number) {
  anchor_line_.reset();
  tk_.call({kFileList, "tag", "remove", "mark_line", "1.0", "end"});
  tk_.call({kFileList, "tag", "remove", "sel", "1.0", "end"});
  mark_lines(file_number, file_number);
  text_t_selection();
}

// Derives selected_files_ from the marks in the widget, so it has to run after each change of
// them. The set gives ascending numbers without repeats, the order close_file needs.
void MainWindow::text_t_selection() {
  std::set<long> lines;
  std::vector<std::string> ranges = tk_.call_list({kFileList, "tag", "ranges", "mark_line"});
  for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
    long s = std::atol(ranges[i].c_str());
    long e = std::atol(ranges[i + 1].c_str());
    // A range that ends at the start of a line does not touch that line.
    if (e > s && ranges[i + 1].substr(ranges[i + 1].find('.') + 1) == "0") --e;
    for (long l = s; l <= e; ++l) lines.insert(l);
  }
  selected_files_.assign(lines.begin(), lines.end());
}

}  // namespace zindrel
