// A hash map from text to a small value, built for counting word sequences over large
// corpora: lookups take a string_view (no key is copied unless it is new), keys live in
// large shared blocks instead of one allocation each, entries lie side by side in one
// array, and the open-addressed index holds 8 bytes per slot, so a lookup touches one
// index slot and, on a likely match, one entry. The cluster and collocate maps are TextMaps.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zindrel {

// 64-bit hash of a text (wyhash-style multiply-mix over 8-byte words).
inline std::uint64_t hash_text(std::string_view s) {
  constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull;
  auto mix = [](std::uint64_t a, std::uint64_t b) {
    __extension__ using u128 = unsigned __int128;
    u128 r = static_cast<u128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t h = k0 ^ (n * k1);
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w, k1);
    p += 8;
    n -= 8;
  }
  std::uint64_t w = 0;
  if (n) std::memcpy(&w, p, n);
  return mix(h ^ w ^ (static_cast<std::uint64_t>(n) << 56), k0);
}

template <class V>
class TextMap {
 public:
  TextMap() = default;
  TextMap(TextMap&& other) noexcept { *this = std::move(other); }
  TextMap& operator=(TextMap&& other) noexcept {
    if (this != &other) {
      index_ = std::move(other.index_);
      entries_ = std::move(other.entries_);
      blocks_ = std::move(other.blocks_);
      large_ = std::move(other.large_);
      spare_ = std::move(other.spare_);
      block_next_ = other.block_next_;
      block_left_ = other.block_left_;
      live_ = other.live_;
      used_ = other.used_;
      index_stale_ = other.index_stale_;
      prefetch_base_ = index_.empty() ? &kPrefetchDummy : index_.data();
      prefetch_mask_ = index_.empty() ? 0 : index_.size() - 1;
      other.clear();
    }
    return *this;
  }
  TextMap(const TextMap& other) { *this = other; }
  TextMap& operator=(const TextMap& other) {
    if (this != &other) {
      clear();
      other.for_each([&](std::string_view k, const V& v) { insert(k).first = v; });
    }
    return *this;
  }

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  void clear() {
    index_.clear();
    prefetch_base_ = &kPrefetchDummy;
    prefetch_mask_ = 0;
    entries_.clear();
    blocks_.clear();
    large_.clear();
    spare_.clear();
    block_next_ = nullptr;
    block_left_ = 0;
    live_ = used_ = 0;
    index_stale_ = false;
  }

  // Empties the map but keeps its room (the entries', the index's and the texts' but for
  // very long ones) for the entries to come: for a map that is filled and emptied again and
  // again.
  void reset() {
    entries_.clear();
    if (!index_.empty()) std::fill(index_.begin(), index_.end(), kEmptySlot);
    for (auto& b : blocks_) spare_.push_back(std::move(b));
    blocks_.clear();
    large_.clear();
    block_next_ = nullptr;
    block_left_ = 0;
    live_ = used_ = 0;
    index_stale_ = false;
  }

  // Hints that key's slot will be looked up soon (h = hash_text(key)); lets a caller that
  // has a batch of keys overlap their memory accesses.
  void prefetch(std::uint64_t h) const {
    // Unconditional on purpose: GCC drops a prefetch that sits under a branch. An empty
    // map has a mask of 0 and a base pointing at a harmless word.
    __builtin_prefetch(prefetch_base_ + (static_cast<std::uint32_t>(h) & prefetch_mask_));
  }

  // Makes room for n entries in all, so that filling a map of known size never rebuilds it.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (!index_stale_ && n * 4 > index_.size() * 3) rebuild(n);
  }

  // The value of key, inserted value-initialised when new; second is true when inserted.
  // The reference stays valid until the next insertion.
  std::pair<V&, bool> insert(std::string_view key) { return insert(key, hash_text(key)); }
  std::pair<V&, bool> insert(std::string_view key, std::uint64_t h) { return insert_impl(key, h, true); }
  // As insert, but a new key's text is kept where it is: it must lie in room the map gave
  // (key_room) and stay unchanged.
  std::pair<V&, bool> insert_stored(std::string_view key, std::uint64_t h) { return insert_impl(key, h, false); }
  // Adds an entry whose key the map does not hold (the caller knows it: keys of one bulk
  // load, all different), kept where it is as with insert_stored. The index is built only
  // when a lookup needs it, so a map that is filled and then only listed never builds one.
  void append_unique(std::string_view key, std::uint64_t h, const V& value) {
    entries_.push_back(Entry{key.data(), static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(h), value});
    ++live_;
    index_stale_ = true;
  }

 private:
  std::pair<V&, bool> insert_impl(std::string_view key, std::uint64_t h, bool copy) {
    ensure_index();
    if ((used_ + 1) * 4 > index_.size() * 3) rebuild(live_ + 1);
    const std::uint32_t h32 = static_cast<std::uint32_t>(h);
    const std::size_t mask = index_.size() - 1;
    std::size_t i = h32 & mask;
    std::size_t reuse = kNone;
    for (;; i = (i + 1) & mask) {
      const std::uint64_t slot = index_[i];
      if (slot == kEmptySlot) break;
      if (slot == kErasedSlot) {
        if (reuse == kNone) reuse = i;
      } else if (static_cast<std::uint32_t>(slot >> 32) == h32) {
        Entry& e = entries_[static_cast<std::uint32_t>(slot) - 1];
        if (e.len == key.size() && std::memcmp(e.ptr, key.data(), key.size()) == 0) return {e.value, false};
      }
    }
    if (reuse != kNone)
      i = reuse;
    else
      ++used_;
    entries_.push_back(Entry{copy ? store(key) : key.data(), static_cast<std::uint32_t>(key.size()), h32, V{}});
    index_[i] = (static_cast<std::uint64_t>(h32) << 32) | static_cast<std::uint32_t>(entries_.size());
    ++live_;
    return {entries_.back().value, true};
  }

 public:
  V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
  const V* find(std::string_view key) const { return find(key, hash_text(key)); }
  // find with the key's hash_text already computed.
  const V* find(std::string_view key, std::uint64_t h) const {
    const std::size_t at = slot_of(key, h);
    return at == kNone ? nullptr : &entries_[static_cast<std::uint32_t>(index_[at]) - 1].value;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  bool erase(std::string_view key) {
    const std::size_t at = slot_of(key, hash_text(key));
    if (at == kNone) return false;
    kill(at);
    return true;
  }

  // Calls f(key, value) for every entry in insertion order. Keys stay valid until the map
  // is cleared or destroyed (erasing an entry does not free its text).
  template <class F>
  void for_each(F&& f) const {
    for (const Entry& e : entries_)
      if (e.len != kDead) f(std::string_view(e.ptr, e.len), e.value);
  }
  template <class F>
  void for_each_mutable(F&& f) {
    for (Entry& e : entries_)
      if (e.len != kDead) f(std::string_view(e.ptr, e.len), e.value);
  }

  // for_each over a share of the entries, for threads that each take one: the places from
  // to to - 1 of the places() in insertion order (erased entries take places too).
  std::size_t places() const { return entries_.size(); }
  template <class F>
  void for_each_in(std::size_t from, std::size_t to, F&& f) const {
    for (std::size_t i = from; i < to; ++i)
      if (entries_[i].len != kDead) f(std::string_view(entries_[i].ptr, entries_[i].len), entries_[i].value);
  }

  // for_each with the low 32 bits of each key's hash_text, which insert, find and prefetch
  // take in place of the whole hash: f(key, hash, value).
  template <class F>
  void for_each_hashed(F&& f) const {
    for (const Entry& e : entries_)
      if (e.len != kDead) f(std::string_view(e.ptr, e.len), e.h32, e.value);
  }

  // Takes over the entries of the maps, texts and all, after this map's own; no key may be
  // in two of them or in one of them and this map (the maps of texts dealt out by hash).
  // They are left empty; the index is built when a lookup needs it. run(n, f) calls f(i)
  // for each i below n, side by side if it likes: each map's entries are copied by one call.
  template <class Run>
  void absorb(std::vector<TextMap>& maps, Run&& run) {
    std::vector<std::size_t> at(maps.size() + 1, entries_.size());
    for (std::size_t i = 0; i < maps.size(); ++i) at[i + 1] = at[i] + (&maps[i] == this ? 0 : maps[i].live_);
    entries_.resize(at.back());
    run(maps.size(), [&](std::size_t i) {
      TextMap& m = maps[i];
      if (&m == this) return;
      Entry* out = entries_.data() + at[i];
      for (Entry& e : m.entries_)
        if (e.len != kDead) *out++ = std::move(e);
      m.entries_ = std::vector<Entry>();
      m.index_ = std::vector<std::uint64_t>();
    });
    for (TextMap& m : maps) {
      if (&m == this) continue;
      for (auto& b : m.blocks_) blocks_.push_back(std::move(b));
      for (auto& b : m.large_) large_.push_back(std::move(b));
      live_ += m.live_;
      m.clear();
    }
    index_stale_ = true;
  }
  void absorb(std::vector<TextMap>& maps) {
    absorb(maps, [](std::size_t n, auto&& f) {
      for (std::size_t i = 0; i < n; ++i) f(i);
    });
  }

  // Removes every entry for which pred(key, value) holds.
  template <class P>
  void erase_if(P&& pred) {
    std::size_t removed = 0;
    for (Entry& e : entries_)
      if (e.len != kDead && pred(std::string_view(e.ptr, e.len), std::as_const(e.value))) {
        e.len = kDead;
        e.value = V{};
        ++removed;
      }
    if (removed) {
      live_ -= removed;
      rebuild(live_);
    }
  }

 private:
  static constexpr std::uint64_t kEmptySlot = 0;
  static constexpr std::uint64_t kErasedSlot = ~std::uint64_t{0};
  static constexpr std::uint32_t kDead = ~std::uint32_t{0};
  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  struct Entry {
    const char* ptr;
    std::uint32_t len;  // kDead once erased
    std::uint32_t h32;
    V value;
  };

 public:
  // Room for a bulk load of n entries whose keys the map does not hold, all different, that
  // threads fill side by side: the entries are made at once, and key_bytes of room for
  // their keys in one block (keys()). set(i, key, h, value) then makes the i-th of them,
  // once each, every one before the map is next used, with its key in that room. As after
  // append_unique, the index is built when a lookup needs it.
  class Bulk {
   public:
    char* keys() const { return keys_; }
    void set(std::size_t i, std::string_view key, std::uint64_t h, V&& value) const {
      entries_[i] = Entry{key.data(), static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(h),
                          std::move(value)};
    }

   private:
    friend class TextMap;
    Bulk(Entry* entries, char* keys) : entries_(entries), keys_(keys) {}
    Entry* entries_;
    char* keys_;
  };
  // The entries' fresh room is first touched in parts side by side: run(parts, f) calls
  // f(k) for each k below parts, on threads if it likes. A fresh page is faulted
  // in when it is first written, which for the room of many entries on one thread costs
  // more than making them; the room holds no entry until it is made, so only its bytes are
  // written.
  template <class Run>
  Bulk append_unique_bulk(std::size_t n, std::size_t key_bytes, std::size_t parts, Run&& run) {
    large_.push_back(std::make_unique_for_overwrite<char[]>(key_bytes ? key_bytes : 1));
    const std::size_t first = entries_.size();
    entries_.reserve(first + n);
    if (parts > 1) {
      char* const room = reinterpret_cast<char*>(entries_.data() + first);
      const std::size_t bytes = n * sizeof(Entry);
      constexpr std::size_t kPage = 4096;
      run(parts, [&](std::size_t k) {
        const std::size_t to = k + 1 == parts ? bytes : bytes / parts * (k + 1);
        for (std::size_t at = bytes / parts * k; at < to; at += kPage) static_cast<volatile char*>(room)[at] = 0;
      });
    }
    entries_.resize(first + n);
    live_ += n;
    index_stale_ = true;
    return Bulk(entries_.data() + first, large_.back().get());
  }

 private:
  std::size_t slot_of(std::string_view key, std::uint64_t h) const {
    ensure_index();
    if (index_.empty()) return kNone;
    const std::uint32_t h32 = static_cast<std::uint32_t>(h);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = h32 & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = index_[i];
      if (slot == kEmptySlot) return kNone;
      if (slot != kErasedSlot && static_cast<std::uint32_t>(slot >> 32) == h32) {
        const Entry& e = entries_[static_cast<std::uint32_t>(slot) - 1];
        if (e.len == key.size() && std::memcmp(e.ptr, key.data(), key.size()) == 0) return i;
      }
    }
  }

  void kill(std::size_t at) {
    Entry& e = entries_[static_cast<std::uint32_t>(index_[at]) - 1];
    e.len = kDead;
    e.value = V{};
    index_[at] = kErasedSlot;
    --live_;
  }

  const char* store(std::string_view key) {
    char* at = key_room(key.size());
    if (!key.empty()) std::memcpy(at, key.data(), key.size());
    return at;
  }

 public:
  // Room for a key of size bytes in the map's own storage, for a caller that writes the
  // key there and then adds it with insert_stored or append_unique.
  char* key_room(std::size_t size) {
    if (size > kBlockSize / 4) {  // a long key gets a block of its own
      large_.push_back(std::make_unique_for_overwrite<char[]>(size));
      return large_.back().get();
    }
    if (size > block_left_ || !block_next_) {
      if (!spare_.empty()) {
        blocks_.push_back(std::move(spare_.back()));
        spare_.pop_back();
      } else {
        // Left as it comes: the pages of a block that keys never reach are never touched.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
      }
      block_next_ = blocks_.back().get();
      block_left_ = kBlockSize;
    }
    char* at = block_next_;
    block_next_ += size;
    block_left_ -= size;
    return at;
  }

 private:

  // Drops erased entries and builds the index anew, at least twice as large as needed;
  // it is rebuilt when three quarters full.
  void rebuild(std::size_t need) {
    if (live_ != entries_.size()) {
      std::size_t out = 0;
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].len != kDead) entries_[out++] = std::move(entries_[i]);
      entries_.resize(out);
    }
    build_index(need);
  }

  void ensure_index() const {
    if (index_stale_) build_index(live_ + 1);
  }

  // The index of the live entries (erased ones are skipped, not removed).
  void build_index(std::size_t need) const {
    std::size_t n = 64;
    while (n < need * 2) n *= 2;
    index_.assign(n, kEmptySlot);
    const std::size_t mask = n - 1;
    prefetch_base_ = index_.data();
    prefetch_mask_ = mask;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (entries_[k].len == kDead) continue;
      std::size_t i = entries_[k].h32 & mask;
      while (index_[i] != kEmptySlot) i = (i + 1) & mask;
      index_[i] = (static_cast<std::uint64_t>(entries_[k].h32) << 32) | static_cast<std::uint32_t>(k + 1);
    }
    used_ = live_;
    index_stale_ = false;
  }

  static constexpr std::uint64_t kPrefetchDummy = 0;
  // Built on demand after append_unique, hence mutable.
  mutable std::vector<std::uint64_t> index_;  // hash low 32 bits << 32 | entry number + 1
  mutable const std::uint64_t* prefetch_base_ = &kPrefetchDummy;
  mutable std::size_t prefetch_mask_ = 0;
  mutable bool index_stale_ = false;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;  // of kBlockSize bytes
  std::vector<std::unique_ptr<char[]>> large_;   // a long key's each
  std::vector<std::unique_ptr<char[]>> spare_;   // blocks kept by reset for keys to come
  char* block_next_ = nullptr;
  std::size_t block_left_ = 0;
  std::size_t live_ = 0;  // entries not erased
  mutable std::size_t used_ = 0;  // index slots not empty
};

}  // namespace zindrel
