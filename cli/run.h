// One invocation of zindrel-cli: arguments to settings, corpus and tool run, rows out.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace zindrel::cli {

// The exit status, as grep gives it.
inline constexpr int kExitRows = 0;     // rows were written (or the help)
inline constexpr int kExitNothing = 1;  // nothing found, nothing readable, or the run or the writing failed
inline constexpr int kExitUsage = 2;    // a usage or settings error

// args excludes the program name. Rows go to out (or the --output file), messages to err,
// and the progress bar to err when it is a terminal and the rows do not go to the same
// terminal (out_is_terminal without --output).
int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool err_is_terminal,
            bool out_is_terminal = false);

}  // namespace zindrel::cli
