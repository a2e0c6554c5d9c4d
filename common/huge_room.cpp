#include "common/huge_room.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace zindrel {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::size_t mapped_bytes(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* map_huge_room(std::size_t bytes) {
  const std::size_t size = mapped_bytes(bytes ? bytes : 1);
  // One huge page longer than needed, trimmed to the 2 MB bounds inside it.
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

void unmap_huge_room(void* p, std::size_t bytes) noexcept {
  if (p != nullptr) ::munmap(p, mapped_bytes(bytes ? bytes : 1));
}

}  // namespace zindrel
