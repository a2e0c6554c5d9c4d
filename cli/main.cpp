// zindrel-cli: runs one Zindrel tool in batch and prints its rows.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "cli/run.h"
#include "common/memory_tuning.h"

int main(int argc, char** argv) {
  zindrel::cli::install_interrupt_handler();
  zindrel::tune_memory_for_large_runs();
  std::vector<std::string> args(argv + 1, argv + argc);
  return zindrel::cli::run_cli(args, stdout, stderr, isatty(fileno(stderr)) != 0, isatty(fileno(stdout)) != 0);
}
