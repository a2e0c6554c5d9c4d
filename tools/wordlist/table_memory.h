// Memory for the large arrays of a run's tables (the token counts' slots, the word list's
// entries and index, the keyword scores). Fresh memory is costly to take from the system:
// every 4 KB page is faulted in on its first touch (a few microseconds each on a virtual
// machine), so a table of a few MB pays milliseconds before it holds anything. An array of
// 1 MB or more gets a mapping of its own, on 2 MB bounds and a multiple of 2 MB long, that
// the system may back with huge pages: one fault clears 2 MB at once. Smaller ones come
// from the heap, whose freed room later arrays reuse.
#pragma once
#include <cstddef>
#include <limits>
#include <new>

namespace zindrel {

// Zeroed memory for bytes, freed by free_table with the same size. Throws std::bad_alloc.
void* allocate_table(std::size_t bytes);
void free_table(void* p, std::size_t bytes) noexcept;

// An allocator from that memory, for vectors that can grow to a table's size.
template <class T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_table(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { free_table(p, n * sizeof(T)); }
  friend bool operator==(const TableAllocator&, const TableAllocator&) { return true; }
};

}  // namespace zindrel
