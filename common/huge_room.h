// Memory of a mapping of its own on 2 MB bounds, advised to the system as huge pages: a
// large array faulted in a huge page at a time rather than a small page at a time (a fault
// every 4 KB costs a whole pass over the array, and threads filling one array at once wait
// for each other's faults).
#pragma once

#include <cstddef>

namespace zindrel {

// At least bytes (0 counts as 1) of zeroed memory, whole huge pages; throws std::bad_alloc
// when the system gives none. Released by unmap_huge_room with the same size.
void* map_huge_room(std::size_t bytes);
void unmap_huge_room(void* p, std::size_t bytes) noexcept;

}  // namespace zindrel
