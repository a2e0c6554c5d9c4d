// Word type to frequency: the word list, and the word lists the keyword and collocation
// statistics read. It has the interface of an unordered map of strings to counts, built for
// a list of tens of thousands of words that is made once and then read: the entries lie
// side by side in one array (no entry is allocated on its own, and a word of up to 15
// bytes lives inside its entry), so walking them reads memory in order; an open-addressed
// index of 8 bytes a slot finds a word with one slot and, on a likely match, one entry.
//
// The order of the entries is unspecified, as in an unordered map; inserting may move every
// entry and erasing moves the last one into the gap, so pointers and iterators to entries
// hold only while the map is not changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zindrel {

class FrequencyMap {
 public:
  using key_type = std::string;
  using mapped_type = std::uint64_t;
  using value_type = std::pair<const std::string, std::uint64_t>;
  using size_type = std::size_t;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  FrequencyMap() = default;
  FrequencyMap(std::initializer_list<value_type> entries) {
    reserve(entries.size());
    for (const value_type& e : entries) insert(e);
  }
  template <class It>
  FrequencyMap(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  FrequencyMap(const FrequencyMap& other) : FrequencyMap() { *this = other; }
  FrequencyMap& operator=(const FrequencyMap& other);
  FrequencyMap(FrequencyMap&& other) noexcept { swap(other); }
  FrequencyMap& operator=(FrequencyMap&& other) noexcept {
    if (this != &other) {
      FrequencyMap gone;
      swap(gone);
      swap(other);
    }
    return *this;
  }
  ~FrequencyMap() { destroy(); }

  void swap(FrequencyMap& other) noexcept {
    std::swap(entries_, other.entries_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(index_, other.index_);
    std::swap(mask_, other.mask_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    FrequencyMap gone;
    swap(gone);
  }
  // Room for n entries without moving them or growing the index.
  void reserve(std::size_t n);

  iterator begin() { return entries_; }
  iterator end() { return entries_ + size_; }
  const_iterator begin() const { return entries_; }
  const_iterator end() const { return entries_ + size_; }

  iterator find(std::string_view key) {
    const std::uint32_t at = lookup(key, hash(key)).entry;
    return at == kNone ? end() : entries_ + at;
  }
  const_iterator find(std::string_view key) const { return const_cast<FrequencyMap*>(this)->find(key); }
  std::size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
  bool contains(std::string_view key) const { return find(key) != end(); }

  // The count of key, which must be present (std::out_of_range otherwise).
  std::uint64_t at(std::string_view key) const;

  // The entry of key, made with count 0 when absent.
  std::uint64_t& operator[](std::string_view key) { return try_emplace(key, 0).first->second; }

  std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }
  template <class K>
  std::pair<iterator, bool> emplace(K&& key, std::uint64_t count) {
    return try_emplace(std::string_view(key), count);
  }
  std::pair<iterator, bool> try_emplace(std::string_view key, std::uint64_t count);

  // Replaces the entries with those that for_each(add) gives by add(key, count), every key
  // different from the others (as the keys of a counting table are), of which there are
  // about n. The index is built once they are all there, looking up slots ahead of need.
  // Each key is hashed as it comes, while its text is at hand, and put in the index a few
  // keys later, its slot fetched meanwhile; only more keys than announced make the index be
  // built again at the end.
  template <class ForEach>
  void assign_unique(std::size_t n, ForEach&& for_each) {
    clear();
    grow_entries(std::max<std::size_t>(16, n), false);
    start_index();
    const std::size_t indexed_up_to = (mask_ + 1) / 2;  // entries the index takes at most half full
    constexpr std::size_t kAhead = 16;
    std::uint64_t ahead[kAhead] = {};
    for_each([&](std::string_view key, std::uint64_t count) {
      if (size_ == capacity_) grow_entries(2 * capacity_, false);
      const std::size_t e = size_++;
      new (entries_ + e) value_type(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(count));
      if (e >= indexed_up_to) return;
      if (e >= kAhead) index_entry(e - kAhead, ahead[e % kAhead]);
      ahead[e % kAhead] = hash(key);
      __builtin_prefetch(index_ + home(ahead[e % kAhead]), 1);
    });
    if (size_ > indexed_up_to) {
      rebuild_index(16);
      return;
    }
    for (std::size_t e = size_ > kAhead ? size_ - kAhead : 0; e < size_; ++e) index_entry(e, ahead[e % kAhead]);
  }

  // Starts loading the index slot of a key, so that lookups of keys known ahead of need
  // overlap their cache misses.
  void prefetch(std::string_view key) const {
    if (index_ != nullptr) __builtin_prefetch(index_ + home(hash(key)));
  }

  // The counts of n keys (0 for an absent one) into counts. The keys' index slots and then
  // their entries are fetched some keys ahead, so that the lookups of a map that is mostly
  // out of the caches overlap their misses instead of waiting for two each.
  void counts_of(const std::string_view* keys, std::size_t n, std::uint64_t* counts) const;

  // Removes the entry of key; returns how many were removed (0 or 1).
  std::size_t erase(std::string_view key);

  friend bool operator==(const FrequencyMap& a, const FrequencyMap& b);

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // An index slot: the entry's position + 1 (0: an empty slot) in the low half, the high
  // half of the word's hash, which also picks the slot the word belongs in, in the high half.
  struct Found {
    std::size_t slot;
    std::uint32_t entry;  // kNone when the word is absent; slot is then where it would go
  };

  static std::uint64_t hash(std::string_view s);
  static std::uint64_t tag(std::uint64_t h) { return h & 0xffffffff00000000ull; }
  std::size_t home(std::uint64_t slot_or_hash) const { return static_cast<std::size_t>(slot_or_hash >> 32) & mask_; }
  Found lookup(std::string_view key, std::uint64_t h) const;
  // Room for n entries; the index is made for them too unless index is false.
  void grow_entries(std::size_t n, bool index = true);
  void rebuild_index(std::size_t slots);
  // An empty index for the entries' capacity, and entry e put in it by its hash.
  void start_index();
  void index_entry(std::size_t e, std::uint64_t h) {
    std::size_t i = home(h);
    while (index_[i] != 0) i = (i + 1) & mask_;
    index_[i] = tag(h) | (e + 1);
  }
  std::size_t index_bytes() const { return index_ == nullptr ? 0 : (mask_ + 1) * sizeof(std::uint64_t); }
  void destroy();

  value_type* entries_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t* index_ = nullptr;
  std::size_t mask_ = 0;  // slots - 1, or 0 without an index
};

}  // namespace zindrel
