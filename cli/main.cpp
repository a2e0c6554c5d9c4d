// zindrel-cli: runs one Zindrel tool in batch and prints its saved rows.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  // Whole files are read one after the other. A fixed threshold keeps each large buffer
  // in its own mapping, given back when the file is done; glibc's sliding threshold would
  // move them onto the heap after the first one, where the freed room stays resident.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  return zindrel::cli::run_cli(args, stdout, stderr, isatty(fileno(stderr)) != 0);
}
