// "Save Output to Text File..." (the File menu and Control-s): the raised tool's rows, as
// its panes show them, written to a plain-text file in font_encoding. The rows come from
// the table the panes draw (the File View from the text it shows), in the same form
// zindrel-cli writes them.
#pragma once
#include <string>
#include <string_view>

namespace zindrel {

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

// The File View's rows: the lines of its text, empty lines at the end dropped, each
// followed by a line feed.
void write_file_view_rows(const FileViewResult& view, RowSink& out);

}  // namespace zindrel
