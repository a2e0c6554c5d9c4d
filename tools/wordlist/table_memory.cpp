/*
 * Takes table memory from a mapping of its own or from the heap, chosen by byte count alone. No
 * record of the choice is kept, so free_table must get the size that was allocated to reach the
 * matching release.
 */
#include "tools/wordlist/table_memory.h"

#include <cstdlib>
#include <new>

#include "common/huge_room.h"

namespace zindrel {

namespace {

constexpr std::size_t kMapFrom = std::size_t{1} << 20;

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
  if (mapped(bytes)) return map_huge_room(bytes);
  // An empty request asks for one byte, since calloc may return null for zero bytes and that would
  // be taken for a failure.
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocate_table_for_overwrite(std::size_t bytes) {
  if (mapped(bytes)) return map_huge_room_for_overwrite(bytes);
  void* p = std::malloc(bytes ? bytes : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void free_table(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (mapped(bytes)) {
    unmap_huge_room(p, bytes);
    return;
  }
  std::free(p);
}

}  // namespace zindrel
