// One invocation of zindrel-cli: arguments to settings, corpus and tool run, rows out.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace zindrel::cli {

inline constexpr int kExitRun = 0;      // the tool ran (also when it found nothing)
inline constexpr int kExitRefused = 1;  // the run was refused or ended on an error
inline constexpr int kExitUsage = 2;    // the command line is wrong

// args excludes the program name. Rows go to out (or the --output file), messages and
// the progress bar (when err_is_terminal) to err.
int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool err_is_terminal);

}  // namespace zindrel::cli
