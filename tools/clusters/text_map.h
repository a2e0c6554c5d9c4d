// A hash map from text to a small value, built for counting word sequences over large
// corpora: lookups take a string_view (no key is copied unless it is new), keys live in
// large shared blocks instead of one allocation each, and the table is open-addressed so
// a lookup touches one slot and one key. The cluster and collocate maps are TextMaps.
#pragma once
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
  std::memcpy(&w, p, n);
  return mix(h ^ w ^ (static_cast<std::uint64_t>(n) << 56), k0);
}

template <class V>
class TextMap {
 public:
  TextMap() = default;
  TextMap(TextMap&&) noexcept = default;
  TextMap& operator=(TextMap&&) noexcept = default;
  TextMap(const TextMap& other) { *this = other; }
  TextMap& operator=(const TextMap& other) {
    if (this != &other) {
      clear();
      other.for_each([&](std::string_view k, const V& v) { insert(k).first = v; });
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void clear() {
    slots_.clear();
    blocks_.clear();
    block_left_ = 0;
    size_ = used_ = 0;
  }

  // The value of key, inserted value-initialised when new; second is true when inserted.
  std::pair<V&, bool> insert(std::string_view key) {
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    std::uint64_t h = hash_text(key);
    std::uint32_t tag = tag_of(h);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    Slot* reuse = nullptr;
    for (;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.state == kEmpty) break;
      if (s.state == kErased) {
        if (!reuse) reuse = &s;
      } else if (s.tag == tag && s.len == key.size() && std::memcmp(s.ptr, key.data(), key.size()) == 0) {
        return {s.value, false};
      }
    }
    Slot& s = reuse ? *reuse : slots_[i];
    if (!reuse) ++used_;
    s.ptr = store(key);
    s.len = static_cast<std::uint32_t>(key.size());
    s.tag = tag;
    s.state = kFull;
    s.value = V{};
    ++size_;
    return {s.value, true};
  }

  V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
  const V* find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    std::uint64_t h = hash_text(key);
    std::uint32_t tag = tag_of(h);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.state == kEmpty) return nullptr;
      if (s.state == kFull && s.tag == tag && s.len == key.size() &&
          std::memcmp(s.ptr, key.data(), key.size()) == 0)
        return &s.value;
    }
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  bool erase(std::string_view key) {
    if (slots_.empty()) return false;
    std::uint64_t h = hash_text(key);
    std::uint32_t tag = tag_of(h);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.state == kEmpty) return false;
      if (s.state == kFull && s.tag == tag && s.len == key.size() &&
          std::memcmp(s.ptr, key.data(), key.size()) == 0) {
        s.state = kErased;
        s.value = V{};
        --size_;
        return true;
      }
    }
  }

  // Calls f(key, value) for every entry, in no particular order. Keys stay valid until
  // the map is cleared or destroyed (erasing an entry does not free its text).
  template <class F>
  void for_each(F&& f) const {
    for (const Slot& s : slots_)
      if (s.state == kFull) f(std::string_view(s.ptr, s.len), s.value);
  }
  template <class F>
  void for_each_mutable(F&& f) {
    for (Slot& s : slots_)
      if (s.state == kFull) f(std::string_view(s.ptr, s.len), s.value);
  }

  // Removes every entry for which pred(key, value) holds.
  template <class P>
  void erase_if(P&& pred) {
    for (Slot& s : slots_)
      if (s.state == kFull && pred(std::string_view(s.ptr, s.len), std::as_const(s.value))) {
        s.state = kErased;
        s.value = V{};
        --size_;
      }
  }

 private:
  enum : std::uint8_t { kEmpty = 0, kFull = 1, kErased = 2 };
  struct Slot {
    const char* ptr = nullptr;
    std::uint32_t len = 0;
    std::uint32_t tag = 0;
    std::uint8_t state = kEmpty;
    V value{};
  };

  static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  const char* store(std::string_view key) {
    if (key.size() > kBlockSize / 4) {  // a long key gets a block of its own
      blocks_.push_back(std::make_unique<char[]>(key.size()));
      std::memcpy(blocks_.back().get(), key.data(), key.size());
      return blocks_.back().get();
    }
    if (key.size() > block_left_) {
      blocks_.push_back(std::make_unique<char[]>(kBlockSize));
      block_next_ = blocks_.back().get();
      block_left_ = kBlockSize;
    }
    char* at = block_next_;
    if (!key.empty()) std::memcpy(at, key.data(), key.size());
    block_next_ += key.size();
    block_left_ -= key.size();
    return at;
  }

  void grow() {
    std::size_t n = slots_.empty() ? 64 : slots_.size();
    while (size_ * 2 >= n) n *= 2;  // stays at the same size when erased slots filled it
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(n, Slot{});
    std::size_t mask = n - 1;
    for (Slot& s : old) {
      if (s.state != kFull) continue;
      std::size_t i = hash_text(std::string_view(s.ptr, s.len)) & mask;
      while (slots_[i].state != kEmpty) i = (i + 1) & mask;
      slots_[i] = std::move(s);
    }
    used_ = size_;
  }

  static constexpr std::size_t kBlockSize = 1 << 20;
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_next_ = nullptr;
  std::size_t block_left_ = 0;
  std::size_t size_ = 0;  // live entries
  std::size_t used_ = 0;  // live and erased slots
};

}  // namespace zindrel
