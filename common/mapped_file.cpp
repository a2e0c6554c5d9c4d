#include "common/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace zindrel {

namespace {

// The mappings the guard looks after: begin and end addresses, 0 for a free slot. A file
// that finds every slot taken is read the ordinary way instead.
constexpr int kSlots = 256;
std::atomic<std::uintptr_t> slot_begin[kSlots];
std::atomic<std::uintptr_t> slot_end[kSlots];
std::uintptr_t page_size = 4096;
struct sigaction previous_action;
std::once_flag guard_installed;

// An access past the end of a mapped file that was shortened: the rest of its mapping is
// replaced by zero pages and the access is made again. Any other fault goes to what was
// there before (by default the end of the process).
void on_bus_error(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (int i = 0; i < kSlots; ++i) {
    const std::uintptr_t begin = slot_begin[i].load(std::memory_order_acquire);
    const std::uintptr_t end = slot_end[i].load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= end) continue;
    const std::uintptr_t page = at & ~(page_size - 1);
    void* p = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (p != MAP_FAILED) return;
  }
  if ((previous_action.sa_flags & SA_SIGINFO) && previous_action.sa_sigaction) {
    previous_action.sa_sigaction(sig, info, context);
    return;
  }
  if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(sig);
    return;
  }
  // Back to the default action; the access faults again and ends the process as it would have.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

void install_guard() {
  page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous_action);
}

int take_slot(const char* data, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  for (int i = 0; i < kSlots; ++i) {
    std::uintptr_t free = 0;
    if (slot_begin[i].load(std::memory_order_relaxed) != 0) continue;
    slot_end[i].store(begin + size, std::memory_order_relaxed);
    if (slot_begin[i].compare_exchange_strong(free, begin, std::memory_order_acq_rel)) return i;
  }
  return -1;
}

}  // namespace

namespace {

// size bytes of the file from offset (a multiple of the page size), registered with the
// guard; nothing when they cannot be.
std::optional<std::pair<const char*, int>> map_pages(int fd, std::size_t size, std::uint64_t offset) {
  std::call_once(guard_installed, install_guard);
  // The pages are mapped as they are first read (the system maps the cached pages around
  // each one at the same time), not all at once: a mapping filled in whole holds the
  // process's lock on its address space while it is filled, so that with threads every
  // other thread's mapping, unmapping and many of its faults waited for it.
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) return std::nullopt;
  const int slot = take_slot(static_cast<const char*>(p), size);
  if (slot < 0) {
    ::munmap(p, size);
    return std::nullopt;
  }
  return std::pair<const char*, int>{static_cast<const char*>(p), slot};
}

}  // namespace

std::optional<MappedFile> MappedFile::map(const InputFile& file, std::size_t min_bytes) {
  const std::size_t size = file.size();
  if (size == 0 || size < min_bytes) return std::nullopt;
  const auto mapped = map_pages(file.fd(), size, 0);
  if (!mapped) return std::nullopt;
  return MappedFile(mapped->first, size, 0, mapped->second);
}

std::optional<MappedFile> MappedFile::map_range(const InputFile& file, std::uint64_t begin, std::uint64_t end) {
  if (begin >= end || end > file.size()) return std::nullopt;
  std::call_once(guard_installed, install_guard);
  const std::uint64_t from = begin & ~static_cast<std::uint64_t>(page_size - 1);
  const auto size = static_cast<std::size_t>(end - from);
  const auto mapped = map_pages(file.fd(), size, from);
  if (!mapped) return std::nullopt;
  return MappedFile(mapped->first, size, static_cast<std::size_t>(begin - from), mapped->second);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_), size_(other.size_), skip_(other.skip_), slot_(other.slot_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.skip_ = 0;
  other.slot_ = -1;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    skip_ = other.skip_;
    slot_ = other.slot_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.skip_ = 0;
    other.slot_ = -1;
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() {
  if (!data_) return;
  // The guard lets go of the range first, so that it never maps over memory given back.
  slot_begin[slot_].store(0, std::memory_order_release);
  ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  skip_ = 0;
  slot_ = -1;
}

}  // namespace zindrel
