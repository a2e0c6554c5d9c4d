// A growable array of plain values for the tables of millions of entries that counting
// and sorting build. Past a few megabytes its memory is mapped on its own and, on Linux,
// asked for in huge pages: these tables are touched at random, and with small pages every
// first touch is a page fault and most lookups a page-table walk, which cost more than
// the counting itself. Small arrays live on the ordinary heap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zindrel {

template <class T>
class BigArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  BigArray() = default;
  BigArray(const BigArray& other) { *this = other; }
  BigArray& operator=(const BigArray& other) {
    if (this != &other) {
      clear();
      reserve(other.size_);
      if (other.size_) std::memcpy(data_, other.data_, other.size_ * sizeof(T));
      size_ = other.size_;
    }
    return *this;
  }
  BigArray(BigArray&& other) noexcept { swap(other); }
  BigArray& operator=(BigArray&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }
  ~BigArray() { release(); }

  void swap(BigArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapping_, other.mapping_);
    std::swap(mapped_bytes_, other.mapped_bytes_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  // Frees the memory.
  void clear() {
    release();
    data_ = nullptr;
    size_ = capacity_ = mapped_bytes_ = 0;
    mapping_ = nullptr;
  }

  void reserve(std::size_t n) {
    if (n > capacity_) reallocate(n);
  }
  void push_back(const T& v) {
    if (size_ == capacity_) reallocate(capacity_ < 16 ? 16 : capacity_ * 2);
    data_[size_++] = v;
  }
  // Resizes to n; new elements are left as they come (zero in new mappings, otherwise unset).
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  // n elements of zero bytes, the old contents dropped: a large array is fresh memory,
  // which the system hands over cleared, and is not written here.
  void assign_zeros(std::size_t n) {
    clear();
    reserve(n);
    if (!mapping_ && n) std::memset(static_cast<void*>(data_), 0, n * sizeof(T));
    size_ = n;
  }
  // n copies of v, the old contents dropped.
  void assign(std::size_t n, const T& v) {
    clear();
    reserve(n);
    for (std::size_t i = 0; i < n; ++i) data_[i] = v;
    size_ = n;
  }

 private:
  static constexpr std::size_t kHuge = std::size_t{2} << 20;
  static constexpr std::size_t kMapFrom = std::size_t{4} << 20;

  void reallocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
#ifdef __linux__
    if (mapping_ && bytes >= kMapFrom) {
      // A mapped array grows by remapping: its pages move as they are, with no copy and
      // no second first-touch of the same data.
      const std::size_t offset = reinterpret_cast<char*>(data_) - static_cast<char*>(mapping_);
      const std::size_t mapped = (offset + bytes + kHuge - 1) / kHuge * kHuge;
      if (mapped <= mapped_bytes_) {
        capacity_ = n;
        return;
      }
      void* m = mremap(mapping_, mapped_bytes_, mapped, MREMAP_MAYMOVE);
      if (m != MAP_FAILED) {
        madvise(m, mapped, MADV_HUGEPAGE);
        mapping_ = m;
        mapped_bytes_ = mapped;
        data_ = reinterpret_cast<T*>(static_cast<char*>(m) + offset);
        capacity_ = n;
        return;
      }
    }
#endif
    T* fresh = nullptr;
    void* mapping = nullptr;
    std::size_t mapped = 0;
#ifdef __linux__
    if (bytes >= kMapFrom) {
      // One extra huge page lets the start be aligned to a huge-page boundary.
      mapped = (bytes + kHuge - 1) / kHuge * kHuge + kHuge;
      void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m != MAP_FAILED) {
        mapping = m;
        const auto at = (reinterpret_cast<std::uintptr_t>(m) + kHuge - 1) & ~(kHuge - 1);
        fresh = reinterpret_cast<T*>(at);
        madvise(fresh, mapped - (at - reinterpret_cast<std::uintptr_t>(m)), MADV_HUGEPAGE);
      } else {
        mapped = 0;
      }
    }
#endif
    if (!fresh) {
      fresh = static_cast<T*>(std::malloc(bytes ? bytes : 1));
      if (!fresh) throw std::bad_alloc();
    }
    if (size_) std::memcpy(fresh, data_, size_ * sizeof(T));
    release();
    data_ = fresh;
    capacity_ = n;
    mapping_ = mapping;
    mapped_bytes_ = mapped;
  }

  void release() {
#ifdef __linux__
    if (mapping_) {
      munmap(mapping_, mapped_bytes_);
      return;
    }
#endif
    std::free(data_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  void* mapping_ = nullptr;  // the mapping when the memory is mapped, else null
  std::size_t mapped_bytes_ = 0;
};

}  // namespace zindrel
