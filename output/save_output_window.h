// "Save Output to Text File..." (the File menu and Control-s): the raised tool's rows, as
// its panes show them, written to a plain-text file in font_encoding. The rows come from
// the table the panes draw (the File View from the text it shows), in the same form
// zindrel-cli writes them.
#pragma once
#include <string>
#include <string_view>

namespace zindrel {

namespace tk {
class Tk;
}
class MainWindow;
class RowSink;
struct FileViewResult;

inline constexpr std::string_view kPlotNotSavedMessage =
    "The plot display cannot be saved in the current version of Zindrel";
inline constexpr std::string_view kResultsFileName = "zindrel_results.txt";

// save: acts on the raised tab. Asks for the file, writes the rows with the window's
// input held (the busy cursor over the main window, which keeps drawing) and shows what
// failed; a failed save leaves an earlier file as it was.
void save(MainWindow& window);

// Holds the main window's input while long work reads what the window shows (a tool's
// table, row by row): the busy cursor covers the whole window, and the keyboard goes to
// the busy window, whose only binding tag is its own, so no key reaches a pane, an entry
// or the window's own bindings (Control-s, F1 to F7). The window goes on drawing, and
// input goes back where it was at the end.
class HeldWindowInput {
 public:
  explicit HeldWindowInput(tk::Tk& tk);
  ~HeldWindowInput();
  HeldWindowInput(const HeldWindowInput&) = delete;
  HeldWindowInput& operator=(const HeldWindowInput&) = delete;

 private:
  tk::Tk& tk_;
  std::string busy_, focus_;
};

// Work done on the window's thread in slices: tick() between steps handles the window's
// events once a slice's time (30 ms) is up, so the window keeps drawing.
class EventSlices {
 public:
  explicit EventSlices(tk::Tk& tk);
  void tick();

 private:
  tk::Tk& tk_;
  long long slice_start_;  // steady clock, nanoseconds
};

// The File View's rows: the lines of its text, empty lines at the end dropped, each
// followed by a line feed.
void write_file_view_rows(const FileViewResult& view, RowSink& out);

}  // namespace zindrel
