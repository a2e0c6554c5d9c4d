// The glue between zindrel-cli and the tool engines: one run of a tool with the live
// settings, handing over the rows that "Save Output to Text File..." writes after the
// same run in the window (for plot and fileview, the rows of their pictures).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "cli/formats.h"
#include "cli/options.h"
#include "common/messages.h"
#include "common/run_control.h"
#include "settings/settings.h"

namespace zindrel::cli {

struct ToolRun {
  Tool tool = Tool::concordance;
  bool sort = false;                           // concordance: the KWIC sort first
  WordListOrder order = WordListOrder::freq;   // wordlist
  std::string file;                            // fileview: the file to show
  ExtraColumns extra;                          // --measures, --dispersion
};

// Runs the tool and hands its rows to out; false when the tool refused to run (its
// message has then been shown). The cluster and n-gram listings and the unsorted
// concordance hand their rows over in pieces as they are made (a concordance can still
// end on a matching error after its first rows); the others after the run. A run that
// found nothing hands over no rows.
bool run_tool(const ToolRun& run, const Settings& settings, Messages& messages, RunControl& control,
              TableWriter& out);

// The messages after which a tool's panes do not hold its result (the run was refused
// or broken off), so nothing is written.
const std::vector<std::string_view>& refusal_messages();

}  // namespace zindrel::cli
