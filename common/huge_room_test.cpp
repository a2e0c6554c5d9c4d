#include "common/huge_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace zindrel {
namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

struct Given {
  std::size_t bytes;
  char* p;
};

// Rooms of these sizes, all held at once, each filled with a byte other than zero, and
// given back.
void give_back_filled(const std::vector<std::size_t>& sizes) {
  std::vector<Given> held;
  for (std::size_t bytes : sizes) {
    held.push_back({bytes, static_cast<char*>(map_huge_room(bytes))});
    std::memset(held.back().p, 0x5a, bytes);
  }
  for (const Given& g : held) unmap_huge_room(g.p, g.bytes);
}

bool all_zero(const char* p, std::size_t n) {
  return std::all_of(p, p + n, [](char c) { return c == 0; });
}

TEST(HugeRoom, RoomTakenAgainIsZeroedWhereverItComesFrom) {
  // Sizes given back, then a size asked for: met by one kept room where it lies, by a kept
  // room cut, by several kept rooms put together (the last one cut), by kept and fresh
  // pages together; and what stays kept.
  struct Case {
    std::vector<std::size_t> given;
    std::size_t asked;
    std::size_t kept_after;
  };
  const std::vector<Case> cases = {
      {{2 * kMB}, 1, 0},
      {{2 * kMB}, 2 * kMB, 0},
      {{8 * kMB}, 3 * kMB, 4 * kMB},
      {{2 * kMB, 2 * kMB, 2 * kMB}, 5 * kMB + 17, 0},
      {{2 * kMB, 4 * kMB}, 6 * kMB, 0},
      {{4 * kMB, 4 * kMB}, 6 * kMB, 2 * kMB},
      {{2 * kMB, 2 * kMB}, 9 * kMB, 0},
      {{1, 3 * kMB - 1}, 4 * kMB + 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "asked " << c.asked << " after " << c.given.size() << " rooms");
    release_kept_huge_rooms();
    give_back_filled(c.given);
    EXPECT_GT(kept_huge_room_bytes(), 0u);
    char* p = static_cast<char*>(map_huge_room(c.asked));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMB), 0u);
    EXPECT_TRUE(all_zero(p, c.asked));
    EXPECT_EQ(kept_huge_room_bytes(), c.kept_after);
    std::memset(p, 1, c.asked);  // every byte is the caller's to write
    unmap_huge_room(p, c.asked);
  }
  release_kept_huge_rooms();
}

TEST(HugeRoom, RoomForOverwriteIsWholeAndWritable) {
  for (const std::size_t asked : {std::size_t{1}, 2 * kMB, 7 * kMB}) {
    release_kept_huge_rooms();
    give_back_filled({2 * kMB, 2 * kMB});
    char* p = static_cast<char*>(map_huge_room_for_overwrite(asked));
    for (std::size_t i = 0; i < asked; ++i) p[i] = static_cast<char>(i * 7);
    bool same = true;
    for (std::size_t i = 0; i < asked; ++i) same = same && p[i] == static_cast<char>(i * 7);
    EXPECT_TRUE(same) << asked;
    unmap_huge_room(p, asked);
  }
  release_kept_huge_rooms();
}

TEST(HugeRoom, KeepsNoMoreThanItsBoundAndGivesAllBackWhenAsked) {
  release_kept_huge_rooms();
  EXPECT_EQ(kept_huge_room_bytes(), 0u);
  std::vector<Given> given;
  for (int i = 0; i < 24; ++i) given.push_back({2 * kMB, static_cast<char*>(map_huge_room(2 * kMB))});
  for (const Given& g : given) unmap_huge_room(g.p, g.bytes);
  EXPECT_EQ(kept_huge_room_bytes(), kKeptHugeRoomMost);
  // A room as large as all that is kept takes it all.
  char* p = static_cast<char*>(map_huge_room(kKeptHugeRoomMost));
  EXPECT_EQ(kept_huge_room_bytes(), 0u);
  unmap_huge_room(p, kKeptHugeRoomMost);
  EXPECT_EQ(kept_huge_room_bytes(), kKeptHugeRoomMost);
  release_kept_huge_rooms();
  EXPECT_EQ(kept_huge_room_bytes(), 0u);
}

TEST(HugeRoom, ThreadsTakingAndGivingBackAtOnceNeverShareAPage) {
  release_kept_huge_rooms();
  constexpr int kThreads = 6;
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
      std::uniform_int_distribution<std::size_t> size(1, 7 * kMB);
      for (int round = 0; round < 30; ++round) {
        const std::size_t bytes = size(random);
        const bool zeroed = round % 2 == 0;
        char* p = static_cast<char*>(zeroed ? map_huge_room(bytes) : map_huge_room_for_overwrite(bytes));
        if (zeroed && !all_zero(p, bytes)) ++faults[t];
        const char mark = static_cast<char>(t + 1);
        // One byte a page is enough to catch a page handed out twice.
        for (std::size_t i = 0; i < bytes; i += 4096) p[i] = mark;
        p[bytes - 1] = mark;
        std::this_thread::yield();
        for (std::size_t i = 0; i < bytes; i += 4096) faults[t] += p[i] != mark;
        faults[t] += p[bytes - 1] != mark;
        unmap_huge_room(p, bytes);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
  EXPECT_LE(kept_huge_room_bytes(), kKeptHugeRoomMost);
  release_kept_huge_rooms();
}

}  // namespace
}  // namespace zindrel
