// The glue between zindrel-cli and the tool engines: one run of a tool with the live
// settings, giving the tool's panes exactly as the window's listing holds them, so that
// save_text_panes over them is what "Save Output to Text File..." writes.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "common/messages.h"
#include "common/run_control.h"
#include "output/save.h"
#include "settings/settings.h"

namespace zindrel::cli {

// The rows to write after the run (each followed by a line feed, not yet encoded), or
// nothing when the tool refused to run (its message has then been shown). sort applies
// the KWIC sort to a concordance before it is listed. A run that found nothing gives no
// rows, as the window's emptied panes.
std::optional<std::string> run_tool(Tool tool, const Settings& settings, bool sort, Messages& messages,
                                    RunControl& control);
// The same rows handed to out; false when the tool refused to run. The cluster and n-gram
// listings and the unsorted concordance hand their rows over in pieces as they are made
// (a concordance can still end on a matching error after its first rows); every other
// tool hands over its whole text after the run.
bool run_tool(Tool tool, const Settings& settings, bool sort, Messages& messages, RunControl& control,
              RowSink& out);

// The messages after which a tool's panes do not hold its result (the run was refused
// or broken off), so nothing is written.
const std::vector<std::string_view>& refusal_messages();

}  // namespace zindrel::cli
