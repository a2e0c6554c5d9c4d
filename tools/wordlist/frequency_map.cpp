#include "tools/wordlist/frequency_map.h"

#include <algorithm>

#include "tools/wordlist/table_memory.h"

namespace zindrel {

std::uint64_t FrequencyMap::hash(std::string_view s) {
  // A multiply-mix over 8-byte words; every input bit reaches the high half, which picks
  // the slot and is kept as the tag.
  constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull;
  auto mix = [](std::uint64_t a, std::uint64_t b) {
    __extension__ using u128 = unsigned __int128;
    const u128 r = static_cast<u128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t h = k0 ^ (n * k1);
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w, k1);
  }
  // The last 1 to 7 bytes zero-padded, as a copy of them into a zeroed word would give them,
  // from two overlapping loads (or three bytes) rather than a call to copy them.
  std::uint64_t w = 0;
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    w = a | (static_cast<std::uint64_t>(b) << (8 * (n - 4)));
  } else if (n != 0) {
    const auto byte = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
    w = byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
  }
  return mix(h ^ w ^ (static_cast<std::uint64_t>(n) << 56), k0);
}

FrequencyMap::Found FrequencyMap::lookup(std::string_view key, std::uint64_t h) const {
  if (index_ == nullptr) return {0, kNone};
  const std::uint64_t t = tag(h);
  for (std::size_t i = home(h);; i = (i + 1) & mask_) {
    const std::uint64_t s = index_[i];
    if (s == 0) return {i, kNone};
    if (tag(s) == t) {
      const auto e = static_cast<std::uint32_t>(s) - 1;
      if (entries_[e].first == key) return {i, e};
    }
  }
}

void FrequencyMap::counts_of(const std::string_view* keys, std::size_t n, std::uint64_t* counts) const {
  if (index_ == nullptr) {
    std::fill(counts, counts + n, std::uint64_t{0});
    return;
  }
  // The hashes of keys i to i + kSlotAhead - 1, by i modulo kSlotAhead.
  constexpr std::size_t kSlotAhead = 16;
  constexpr std::size_t kEntryAhead = 8;
  std::uint64_t ahead[kSlotAhead];
  for (std::size_t i = 0; i < n && i < kSlotAhead; ++i) {
    ahead[i] = hash(keys[i]);
    __builtin_prefetch(index_ + home(ahead[i]));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kEntryAhead < n) {
      // The slot of the key kEntryAhead on has had time to come: its entry is fetched.
      const std::uint64_t s = index_[home(ahead[(i + kEntryAhead) % kSlotAhead])];
      if (s != 0) __builtin_prefetch(entries_ + (static_cast<std::uint32_t>(s) - 1));
    }
    const std::uint64_t h = ahead[i % kSlotAhead];
    if (i + kSlotAhead < n) {
      ahead[i % kSlotAhead] = hash(keys[i + kSlotAhead]);
      __builtin_prefetch(index_ + home(ahead[i % kSlotAhead]));
    }
    const std::uint32_t at = lookup(keys[i], h).entry;
    counts[i] = at == kNone ? 0 : entries_[at].second;
  }
}

void FrequencyMap::start_index() {
  std::size_t slots = 16;
  while (slots < 2 * capacity_) slots *= 2;
  auto* index = static_cast<std::uint64_t*>(allocate_table(slots * sizeof(std::uint64_t)));
  free_table(index_, index_bytes());
  index_ = index;
  mask_ = slots - 1;
}

void FrequencyMap::rebuild_index(std::size_t slots) {
  std::size_t want = 16;
  while (want < 2 * capacity_) want *= 2;
  slots = std::max(slots, want);
  auto* index = static_cast<std::uint64_t*>(allocate_table(slots * sizeof(std::uint64_t)));
  free_table(index_, index_bytes());
  index_ = index;
  mask_ = slots - 1;
  // The entries are hashed in order, each slot fetched some entries before it is filled,
  // since a large index is mostly out of the caches.
  constexpr std::size_t kAhead = 16;
  std::uint64_t ahead[kAhead];
  for (std::size_t e = 0; e < size_ && e < kAhead; ++e) {
    ahead[e] = hash(entries_[e].first);
    __builtin_prefetch(index_ + home(ahead[e]), 1);
  }
  for (std::size_t e = 0; e < size_; ++e) {
    const std::uint64_t h = ahead[e % kAhead];
    if (e + kAhead < size_) {
      ahead[e % kAhead] = hash(entries_[e + kAhead].first);
      __builtin_prefetch(index_ + home(ahead[e % kAhead]), 1);
    }
    std::size_t i = home(h);
    while (index_[i] != 0) i = (i + 1) & mask_;
    index_[i] = tag(h) | (e + 1);
  }
}

void FrequencyMap::grow_entries(std::size_t n, bool index) {
  auto* room = static_cast<value_type*>(allocate_table(n * sizeof(value_type)));
  std::size_t made = 0;
  try {
    for (; made < size_; ++made) new (room + made) value_type(std::move(entries_[made]));
  } catch (...) {
    for (std::size_t k = 0; k < made; ++k) room[k].~value_type();
    free_table(room, n * sizeof(value_type));
    throw;
  }
  for (std::size_t k = 0; k < size_; ++k) entries_[k].~value_type();
  free_table(entries_, capacity_ * sizeof(value_type));
  entries_ = room;
  capacity_ = n;
  // The index keeps at least half its slots empty, so that a lookup seldom looks past one.
  if (!index) return;
  std::size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  if (slots > mask_ + 1 || index_ == nullptr) rebuild_index(slots);
}

std::uint64_t FrequencyMap::at(std::string_view key) const {
  const auto it = find(key);
  if (it == end()) throw std::out_of_range("FrequencyMap::at");
  return it->second;
}

void FrequencyMap::reserve(std::size_t n) {
  if (n > capacity_) grow_entries(n);
}

std::pair<FrequencyMap::iterator, bool> FrequencyMap::try_emplace(std::string_view key, std::uint64_t count) {
  const std::uint64_t h = hash(key);
  Found f = lookup(key, h);
  if (f.entry != kNone) return {entries_ + f.entry, false};
  if (size_ == capacity_) {
    grow_entries(std::max<std::size_t>(16, 2 * capacity_));
    f = lookup(key, h);
  }
  new (entries_ + size_) value_type(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(count));
  index_[f.slot] = tag(h) | (size_ + 1);
  return {entries_ + size_++, true};
}

std::size_t FrequencyMap::erase(std::string_view key) {
  const Found f = lookup(key, hash(key));
  if (f.entry == kNone) return 0;
  // The slots after the emptied one move back where their words may stand, so that every
  // lookup still meets its word before an empty slot.
  std::size_t hole = f.slot;
  index_[hole] = 0;
  for (std::size_t j = (hole + 1) & mask_; index_[j] != 0; j = (j + 1) & mask_) {
    if (((j - home(index_[j])) & mask_) >= ((j - hole) & mask_)) {
      index_[hole] = index_[j];
      index_[j] = 0;
      hole = j;
    }
  }
  // The last entry fills the gap.
  const std::size_t last = size_ - 1;
  if (f.entry != last) {
    const Found moved = lookup(entries_[last].first, hash(entries_[last].first));
    entries_[f.entry].~value_type();
    new (entries_ + f.entry) value_type(std::move(entries_[last]));
    index_[moved.slot] = tag(index_[moved.slot]) | (f.entry + 1);
  }
  entries_[last].~value_type();
  --size_;
  return 1;
}

FrequencyMap& FrequencyMap::operator=(const FrequencyMap& other) {
  if (this == &other) return *this;
  FrequencyMap copy;
  copy.reserve(other.size_);
  for (const value_type& e : other) copy.try_emplace(e.first, e.second);
  swap(copy);
  return *this;
}

void FrequencyMap::destroy() {
  for (std::size_t k = 0; k < size_; ++k) entries_[k].~value_type();
  free_table(entries_, capacity_ * sizeof(value_type));
  free_table(index_, index_bytes());
  entries_ = nullptr;
  index_ = nullptr;
  size_ = capacity_ = mask_ = 0;
}

bool operator==(const FrequencyMap& a, const FrequencyMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [word, count] : a) {
    const auto it = b.find(word);
    if (it == b.end() || it->second != count) return false;
  }
  return true;
}

}  // namespace zindrel
