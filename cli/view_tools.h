// The two tools of zindrel-cli for what the window shows as pictures: the concordance plot
// (one row per file with hits: its number, name, length, hits and each hit's place along
// the bar) and File View (one file's text line by line with its hits marked by position).
// Their rows come from the plot model and the view that the window's tabs draw.
#pragma once
#include <string>
#include <string_view>

#include "cli/formats.h"
#include "common/messages.h"
#include "common/run_control.h"
#include "settings/settings.h"

namespace zindrel::cli {

// The plot of a concordance of the search_term setting over settings.files. False when
// the concordance did not run (its message has been shown).
bool write_plot(const Settings& settings, Messages& messages, RunControl& control, TableWriter& out);

// The view of the file at path with the hits of term.
void write_fileview(std::string_view term, const std::string& path, const Settings& settings, Messages& messages,
                    RunControl& control, TableWriter& out);

// A place along a bar as written: six decimals.
std::string plot_position_text(double fraction);

}  // namespace zindrel::cli
