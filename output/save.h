// Saving results: a tool's listing is a set of line-aligned columns (one per pane, in the
// tool's fixed pane order); the saved file holds one row per line with the shown
// columns separated by tabs, converted into font_encoding.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zindrel {

// One pane of a result group: its lines in order, and whether it is shown.
struct PaneColumn {
  std::vector<std::string> lines;
  bool shown = true;
};

// The rows of a result group: the row count comes from the first pane (shown or not);
// row i joins line i of every shown pane with one tab between neighbours.
std::vector<std::string> save_text_panes(const std::vector<PaneColumn>& panes);

// The lines of a text as a pane holds them: split at line feeds, empty lines at the end dropped.
std::vector<std::string> pane_lines(std::string_view text);

// Writes the rows, each followed by a line feed, encoded as one text in encoding. The file
// is written through write_file_atomically (common/file_io.h), so a failure never leaves a
// half-written file in place of the old one. The error is "Couldn't open the file for writing!\n"
// or names what failed.
Status write_rows(const std::string& path, const std::vector<std::string>& rows, std::string_view encoding);
// The same for rows already joined, each followed by a line feed.
Status write_text(const std::string& path, std::string_view text, std::string_view encoding);

}  // namespace zindrel
