// Memory of a mapping of its own on 2 MB bounds, advised to the system as huge pages: a
// large array faulted in a huge page at a time rather than a small page at a time (a fault
// every 4 KB costs a whole pass over the array, and threads filling one array at once wait
// for each other's faults).
//
// Fresh pages are dear even so: on a virtual machine a huge page that the host has not
// backed yet costs milliseconds at its first touch, more than most arrays' whole work. So
// room given back is kept, up to kKeptHugeRoomMost bytes, with its pages made, and later
// room is taken from it first: a kept room that is large enough is handed out where it is,
// and a larger room is put together from several kept ones by moving their pages into one
// mapping, which copies no byte. Kept room stays in the process's memory until it is used
// again or released, so it never lifts the peak of a run whose arrays take it back.
#pragma once

#include <cstddef>

namespace zindrel {

// At least bytes (0 counts as 1) of zeroed memory, whole huge pages; throws std::bad_alloc
// when the system gives none. Released by unmap_huge_room with the same size.
void* map_huge_room(std::size_t bytes);
// The same for an array that is written whole before it is read: room that is used again
// keeps whatever bytes it held.
void* map_huge_room_for_overwrite(std::size_t bytes);
void unmap_huge_room(void* p, std::size_t bytes) noexcept;

// The most room kept for later, and what is kept now.
inline constexpr std::size_t kKeptHugeRoomMost = std::size_t{32} << 20;
std::size_t kept_huge_room_bytes();
// Gives every kept room back to the system.
void release_kept_huge_rooms() noexcept;

}  // namespace zindrel
