#include "common/huge_room.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace zindrel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::size_t mapped_bytes(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// A fresh mapping of size bytes (whole huge pages) on 2 MB bounds, advised as huge pages.
char* map_fresh(std::size_t size) {
  // One huge page longer than needed, trimmed to the 2 MB bounds inside it.
  void* m = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(m);
  const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(m, aligned - start);
  if (const std::size_t tail = start + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  char* p = reinterpret_cast<char*>(aligned);
  ::madvise(p, size, MADV_HUGEPAGE);
  return p;
}

struct Room {
  char* at;
  std::size_t size;
};

// The rooms given back and kept. Never destroyed: threads may give rooms back while the
// process ends.
// Each kept room holds a huge page or more, so there are never more than this many.
constexpr std::size_t kMostRooms = kKeptHugeRoomMost / kHugePage;
struct Kept {
  Kept() { rooms.reserve(kMostRooms); }
  std::mutex mutex;
  std::vector<Room> rooms;
  std::size_t bytes = 0;
};
Kept& kept() {
  static Kept* const k = new Kept;
  return *k;
}

void* take(std::size_t bytes, bool zeroed) {
  const std::size_t want = bytes ? bytes : 1;
  const std::size_t size = mapped_bytes(want);
  Kept& k = kept();
  Room whole{nullptr, 0};
  std::array<Room, kMostRooms> parts;
  std::size_t part_count = 0;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    // The smallest kept room that is large enough is used where it is, the rest of it
    // kept; otherwise kept rooms are taken until they cover the size, the last one cut.
    std::size_t best = k.rooms.size();
    for (std::size_t i = 0; i < k.rooms.size(); ++i)
      if (k.rooms[i].size >= size && (best == k.rooms.size() || k.rooms[i].size < k.rooms[best].size)) best = i;
    if (best < k.rooms.size()) {
      Room& r = k.rooms[best];
      whole = {r.at, size};
      if (r.size > size) {
        r = {r.at + size, r.size - size};
      } else {
        r = k.rooms.back();
        k.rooms.pop_back();
      }
      k.bytes -= size;
    } else {
      std::size_t taken = 0;
      while (!k.rooms.empty() && taken < size) {
        Room& r = k.rooms.back();
        const std::size_t use = std::min(r.size, size - taken);
        parts[part_count++] = {r.at, use};
        taken += use;
        if (use < r.size) {
          r = {r.at + use, r.size - use};
        } else {
          k.rooms.pop_back();
        }
      }
      k.bytes -= taken;
    }
  }
  if (whole.at != nullptr) {
    if (zeroed) std::memset(whole.at, 0, want);
    return whole.at;
  }
  char* p;
  try {
    p = map_fresh(size);
  } catch (...) {
    std::lock_guard<std::mutex> lock(k.mutex);
    for (std::size_t i = 0; i < part_count; ++i) {
      k.rooms.push_back(parts[i]);
      k.bytes += parts[i].size;
    }
    throw;
  }
  // The kept rooms' pages (no more than size bytes) are moved to the front of the fresh
  // mapping, in place of pages not yet made; a room that does not move is given back.
  std::size_t moved = 0;
  for (std::size_t i = 0; i < part_count; ++i) {
    const Room& r = parts[i];
    if (::mremap(r.at, r.size, r.size, MREMAP_MAYMOVE | MREMAP_FIXED, p + moved) != MAP_FAILED) {
      moved += r.size;
    } else {
      ::munmap(r.at, r.size);
    }
  }
  if (zeroed && moved != 0) std::memset(p, 0, std::min(moved, want));
  return p;
}

}  // namespace

void* map_huge_room(std::size_t bytes) { return take(bytes, true); }

void* map_huge_room_for_overwrite(std::size_t bytes) { return take(bytes, false); }

void unmap_huge_room(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  const std::size_t size = mapped_bytes(bytes ? bytes : 1);
  Kept& k = kept();
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    // Room for kMostRooms rooms is reserved, so this never allocates.
    if (k.bytes + size <= kKeptHugeRoomMost && k.rooms.size() < kMostRooms) {
      k.rooms.push_back({static_cast<char*>(p), size});
      k.bytes += size;
      return;
    }
  }
  ::munmap(p, size);
}

std::size_t kept_huge_room_bytes() {
  Kept& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  return k.bytes;
}

void release_kept_huge_rooms() noexcept {
  Kept& k = kept();
  std::vector<Room> rooms;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    rooms.swap(k.rooms);
    k.bytes = 0;
  }
  for (const Room& r : rooms) ::munmap(r.at, r.size);
}

}  // namespace zindrel
