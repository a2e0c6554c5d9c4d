#include "tools/wordlist/table_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace zindrel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

std::size_t mapped_bytes(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

bool mapped(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  (void)bytes;
  return false;  // the sanitizer watches the heap's blocks
#else
  return bytes >= kMapFrom;
#endif
}

}  // namespace

void* allocate_table(std::size_t bytes) {
  if (mapped(bytes)) {
    // A mapping one huge page longer than needed, trimmed to the 2 MB bounds inside it.
    const std::size_t size = mapped_bytes(bytes);
    void* m = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(m);
    const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(m, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, size, MADV_HUGEPAGE);
    return p;
  }
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void free_table(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (mapped(bytes)) {
    ::munmap(p, mapped_bytes(bytes));
    return;
  }
  std::free(p);
}

}  // namespace zindrel
