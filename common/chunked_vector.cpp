/*
 * Shrinks a memory range to the whole pages inside it and has a separate thread ask the kernel to
 * populate them, where MADV_POPULATE_WRITE is defined.
 */
#include "common/chunked_vector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace zindrel {

MemoryWarmer::MemoryWarmer(void* p, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, p = 5000 and bytes = 10000 give begin 8192 and end 12288, one page.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
  if (end <= begin) return;
  try {
    thread_ = std::thread([begin, end] {
      (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the pages come in as they are filled.
  }
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace zindrel
