// Memory for the large arrays of a run's tables (the token counts' slots, the word list's
// entries and index, the keyword scores). Fresh memory is costly to take from the system:
// every 4 KB page is faulted in on its first touch (a few microseconds each on a virtual
// machine), so a table of a few MB pays milliseconds before it holds anything. An array of
// 1 MB or more gets a mapping of its own, on 2 MB bounds and a multiple of 2 MB long, that
// the system may back with huge pages: one fault clears 2 MB at once, and such room given
// back is kept for the arrays that follow (common/huge_room.h). Smaller ones come from the
// heap, whose freed room later arrays reuse.
#pragma once
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace zindrel {

// Zeroed memory for bytes, freed by free_table with the same size. Throws std::bad_alloc.
void* allocate_table(std::size_t bytes);
// The same for an array that is written whole before it is read: its bytes are whatever the
// memory held (room used again is not cleared first).
void* allocate_table_for_overwrite(std::size_t bytes);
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

// A fixed number of elements of a trivial type in that memory, all zero bytes at first
// (for a table, its empty slots), which is never written before it is used.
template <class T>
class ZeroedArray {
  static_assert(std::is_trivial_v<T>);

 public:
  ZeroedArray() = default;
  explicit ZeroedArray(std::size_t n) : p_(static_cast<T*>(allocate_table(bytes(n)))), n_(n) {}
  ZeroedArray(ZeroedArray&& other) noexcept : p_(std::exchange(other.p_, nullptr)), n_(std::exchange(other.n_, 0)) {}
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    ZeroedArray gone(std::move(other));
    swap(gone);
    return *this;
  }
  ~ZeroedArray() { free_table(p_, n_ * sizeof(T)); }

  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }
  T* data() { return p_; }
  const T* data() const { return p_; }
  std::size_t size() const { return n_; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }
  void swap(ZeroedArray& other) noexcept {
    std::swap(p_, other.p_);
    std::swap(n_, other.n_);
  }

 private:
  static std::size_t bytes(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return n * sizeof(T);
  }
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

// n elements that are written whole before they are read, left as the memory holds them:
// in table memory when several threads fill them (huge pages for a large array, which the
// threads would otherwise fault in a small page at a time, each waiting for the others'
// faults), and otherwise on the heap, as little as they need.
template <class T>
class FillArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  FillArray(std::size_t n, bool threads)
      : bytes_(threads ? bytes(n ? n : 1) : 0),
        p_(threads ? static_cast<T*>(allocate_table_for_overwrite(bytes_)) : new T[n ? n : 1]) {}
  FillArray(FillArray&& other) noexcept
      : bytes_(std::exchange(other.bytes_, 0)), p_(std::exchange(other.p_, nullptr)) {}
  FillArray& operator=(FillArray&&) = delete;
  ~FillArray() {
    if (bytes_ != 0) {
      free_table(p_, bytes_);
    } else {
      delete[] p_;
    }
  }

  T* data() { return p_; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }

 private:
  static std::size_t bytes(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return n * sizeof(T);
  }
  std::size_t bytes_;  // 0: on the heap
  T* p_;
};

}  // namespace zindrel
