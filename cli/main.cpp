// zindrel-cli: runs one Zindrel tool in batch and prints its rows.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "cli/run.h"
#include "common/memory_tuning.h"

namespace {

// A run's tables and rows come from the heap in many blocks below the size that gets a
// mapping of its own, and every 4 KB page of it is faulted in when first touched: a few
// microseconds each on a virtual machine, a tenth of a run of a few tens of milliseconds.
// The heap is grown once by a room of 32 MB, which the system is asked to back with huge
// pages, so that one fault clears 2 MB; the room's part before its first 2 MB bound is
// held by blocks that are never freed, so that the run's blocks start on that bound. What
// the room does not hold grows as before.
constexpr std::size_t kHeapRoom = std::size_t{32} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

void heap_in_huge_pages() {
  mallopt(M_TOP_PAD, static_cast<int>(kHeapRoom));
  // A block larger than the heap's free top makes it grow by the block and the room; freed,
  // it leaves the top of the heap where it began (and the heap a block shorter). The bound
  // lies beyond the block, whose end the heap wrote to before the advice, so that no small
  // page is in its way.
  constexpr std::size_t kBlock = std::size_t{512} << 10;
  void* block = std::malloc(kBlock);
  if (block == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  std::free(block);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t bound = (at + kBlock + 64 + kHugePage - 1) & ~(kHugePage - 1);
  if (bound >= end) return;
  // Blocks well below the size that is mapped apart, each taking its size and a header.
  constexpr std::size_t kPiece = std::size_t{256} << 10;
  for (std::uintptr_t left = bound - at; left > 64;) {
    const std::size_t n = left > kPiece + 64 ? kPiece : left - 32;
    if (std::malloc(n) == nullptr) return;
    left -= std::min<std::uintptr_t>(left, n + 16);
  }
  madvise(reinterpret_cast<void*>(bound), end - bound, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv) {
  zindrel::cli::install_interrupt_handler();
  zindrel::tune_memory_for_large_runs();
  heap_in_huge_pages();
  std::vector<std::string> args(argv + 1, argv + argc);
  return zindrel::cli::run_cli(args, stdout, stderr, isatty(fileno(stderr)) != 0, isatty(fileno(stdout)) != 0);
}
