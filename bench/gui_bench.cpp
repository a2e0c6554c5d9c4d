// The window's benchmarks: see gui_bench.h.
#include "bench/gui_bench.h"
#include "common/memory_tuning.h"

int main(int argc, char** argv) {
  // The memory settings of the program itself, so that big runs cost what they cost there.
  zindrel::tune_memory_for_large_runs();
  using zindrel::gui_bench::sections;
  if (argc < 3) {
    std::fprintf(stderr, "usage: zindrel_gui_bench DATA_DIR SECTION [--shots DIR]\nsections:");
    for (const auto& [name, fn] : sections()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::string data = argv[1], section = argv[2], shots;
  for (int i = 3; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--shots") shots = argv[i + 1];
  auto it = sections().find(section);
  if (it == sections().end()) {
    std::fprintf(stderr, "unknown section %s\n", section.c_str());
    return 2;
  }
  it->second(data, shots);
  std::fflush(stdout);
  std::_Exit(0);
}
