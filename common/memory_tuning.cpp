#include "common/memory_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace zindrel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a block holds at most one whole huge page and advising is not worth a call.
constexpr std::size_t kAdviseFrom = std::size_t{4} << 20;

void advise_huge_pages(void* p, std::size_t n) {
#if !defined(__SANITIZE_ADDRESS__)
  if (n < kAdviseFrom) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

void* allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  advise_huge_pages(p, n);
  return p;
}

void* allocate_aligned(std::size_t n, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  void* p = std::aligned_alloc(a, (n + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  advise_huge_pages(p, n);
  return p;
}

}  // namespace

void tune_memory_for_large_runs() {
  // Whole files are read one after the other. A fixed threshold keeps each large buffer
  // in its own mapping, given back when the file is done; glibc's sliding threshold would
  // move them onto the heap after the first one, where the freed room stays resident.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Fixing that threshold also fixes the one at which free room at the heap's top goes back
  // to the system, at 128 KiB: the tables of a run that grow and are freed one after the
  // other would then give back and fault in the same pages again and again. A few MB more
  // stay with the process instead, which no run's peak notices.
  mallopt(M_TRIM_THRESHOLD, 2 << 20);
}

}  // namespace zindrel

// The replaceable allocation functions; the deallocation functions must match them.
void* operator new(std::size_t n) { return zindrel::allocate(n); }
void* operator new[](std::size_t n) { return zindrel::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return zindrel::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return zindrel::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return zindrel::allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return zindrel::allocate_aligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
