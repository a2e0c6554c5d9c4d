// Counting tokens fast on one thread: a compact open-addressing table from token text to
// count, and the single pass that cuts a text into tokens and counts them into it. The word
// list and the keyword list's reference corpus are both counted here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_control.h"
#include "corpus/tokenizer.h"
#include "tools/wordlist/table_memory.h"

namespace zindrel {

// Which tokens a count keeps.
enum class RangeType { all, specific, stoplist, none };

namespace token_counts_detail {

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The n bytes at p (1 to 8) as a zero-padded integer, reading no byte beyond them: two
// overlapping loads, whose shared bytes are the same, or three single bytes.
inline std::uint64_t load_short(const char* p, std::size_t n) {
  if (n >= 4) return load32(p) | (load32(p + n - 4) << (8 * (n - 4)));
  if (n == 0) return 0;
  const auto byte = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
  return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

// Equality of two byte strings of the same length n of at least 8, eight bytes at a time,
// the last block overlapping.
inline bool equal_long(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 < n; i += 8)
    if (load64(a + i) != load64(b + i)) return false;
  return load64(a + n - 8) == load64(b + n - 8);
}

// A 64-bit finalizer: every input bit reaches every output bit, so the low bits that pick
// a slot depend on every byte of the key. Plain 64-bit products, which stay in registers.
inline std::uint64_t fmix(std::uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  return x;
}

// Keys of up to 8 bytes are packed into one integer, zero-padded; their hash is one
// product of that integer and their length, whose high bits (the ones that pick a slot)
// depend on every byte.
inline std::uint64_t hash_packed(std::uint64_t packed, std::size_t n) {
  return (packed + static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull) * 0xd6e8feb86659fd93ull;
}

// The table's hash of a key of up to 8 bytes, packed: one product, whose high bits (the
// ones that pick a slot) depend on every byte. Keys that pack alike (a key and the same
// key with zero bytes after it) lead to the same slot and are told apart by their length.
inline std::uint64_t hash_short(std::uint64_t packed) { return packed * 0x9E3779B97F4A7C15ull; }

// Keys longer than 8 bytes: 8-byte blocks, the last one overlapping.
inline std::uint64_t hash_long(const char* p, std::size_t n) {
  std::uint64_t h = 0xe7037ed1a0b428dbull ^ n;
  std::size_t i = 0;
  for (; i + 8 < n; i += 8) h = (h ^ load64(p + i)) * 0x9E3779B97F4A7C15ull;
  return fmix(h ^ load64(p + n - 8));
}

}  // namespace token_counts_detail

// Token text to count. Open addressing with linear probing over 16-byte slots: a key of up
// to 8 bytes (most words) lives inside its slot, a longer one is copied into an arena the
// first time it is seen. So counting a known token allocates nothing and usually touches one
// cache line, the table stays small enough for the caches, and no key points into a text
// that is freed after its file. A type can be present with count 0: it was seen but the
// range filter does not keep it; such types are invisible to find and for_each.
class TokenCounts {
 public:
  // A token with its hash and, when short, its packed form.
  struct Key {
    std::string_view text;
    std::uint64_t packed = 0;
    std::uint64_t hash = 0;
  };

  // end is the end of the buffer the token lies in: a short token is loaded as one 8-byte
  // word when those 8 bytes lie inside the buffer.
  static Key make_key(const char* p, std::size_t n, const char* end) {
    using namespace token_counts_detail;
    Key k{{p, n}, 0, 0};
    if (n <= 8) {
      if (end != nullptr && end - p >= 8) {
        k.packed = load64(p) & (n == 8 ? ~0ull : ((1ull << (8 * n)) - 1));
      } else {
        k.packed = load_short(p, n);
      }
      k.hash = hash_short(k.packed);
    } else {
      k.hash = hash_long(p, n);
    }
    return k;
  }
  static Key make_key(std::string_view token) { return make_key(token.data(), token.size(), nullptr); }
  // The same for a token of at least 1 byte with 8 readable bytes at p.
  static Key make_key_with_room(const char* p, std::size_t n) {
    using namespace token_counts_detail;
    Key k{{p, n}, 0, 0};
    if (n <= 8) {
      k.packed = load64(p) & (~0ull >> (64 - 8 * n));
      k.hash = hash_short(k.packed);
    } else {
      k.hash = hash_long(p, n);
    }
    return k;
  }

  TokenCounts() : slots_(kInitialSlots) {}
  TokenCounts(TokenCounts&&) noexcept = default;
  TokenCounts& operator=(TokenCounts&&) noexcept = default;

  // Starts loading the slot a key leads to, so that a batch of lookups overlaps its cache
  // misses instead of waiting for each in turn.
  void prefetch(const Key& k) const { __builtin_prefetch(&slots_[home(k.hash)]); }

  // The slot of the key, made (with count 0, not kept) when absent; created says which.
  std::size_t find_or_insert(const Key& k, bool& created) {
    std::size_t i = probe(k);
    if ((slots_[i].meta & kLenMask) != 0) {
      created = false;
      return i;
    }
    // At most half full: each token whose type lies past its first slot costs a mispredicted
    // branch and often another line, and a fuller table has many more of them (in English
    // text filled to three quarters, one short token in 18; at a third, one in 35).
    if ((used_ + 1) * 2 > slots_.size()) {
      grow();
      i = probe(k);
    }
    Slot& s = slots_[i];
    const std::size_t n = k.text.size();
    s.meta = n <= 8 ? (static_cast<std::uint64_t>(n) << kLenShift)
                    : (kLongLen << kLenShift) | (tag_of(k.hash) << kTagShift);
    s.key = n <= 8 ? k.packed : store(k.text);
    ++used_;
    created = true;
    return i;
  }

  // Counts a token whose type is already there and kept, the common case, with nothing
  // but the probe; false leaves everything else to find_or_insert. Inside count_all, which
  // adds what it counted to the total.
  bool add_known(const Key& k) {
    const std::size_t n = k.text.size();
    const std::size_t mask = slots_.size() - 1;
    if (n <= 8) {
      const std::uint64_t want = (static_cast<std::uint64_t>(n) << kLenShift) | kKeptBit;
      for (std::size_t i = home(k.hash);; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.key == k.packed && (s.meta & (kLenMask | kKeptBit)) == want) {
          ++s.meta;
          return true;
        }
        if ((s.meta & kLenMask) == 0) return false;
      }
    }
    const std::uint64_t want = (kLongLen << kLenShift) | (tag_of(k.hash) << kTagShift) | kKeptBit;
    for (std::size_t i = home(k.hash);; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if ((s.meta & (kLenMask | kTagMask | kKeptBit)) == want && long_key_is(s, k.text)) {
        ++s.meta;
        return true;
      }
      if ((s.meta & kLenMask) == 0) return false;
    }
  }

  // Counts n tokens (begin and length, in text order) whose text lies before end. The key
  // of the token 16 places on is made and its slot fetched while the current one is
  // counted, so that lookups overlap their cache misses instead of each waiting for its own.
  // A token whose type is not yet there, or is there but not kept, goes to slow(key), which
  // returns 1 when it counted it and may grow the table. Returns the tokens counted.
  template <class Slow>
  std::uint64_t count_all(const char* const* begin, const std::size_t* length, std::size_t n, const char* end,
                          Slow&& slow) {
    if (n == 0) return 0;
    // When the last token starts 8 bytes or more before the end, every short token can be
    // loaded as one 8-byte word.
    const std::uint64_t counted = end - begin[n - 1] >= 8 ? count_all_loaded<true>(begin, length, n, end, slow)
                                                          : count_all_loaded<false>(begin, length, n, end, slow);
    total_ += counted;
    return counted;
  }

  // Counts one token at slot i when its type is kept; returns whether it was. For the slow
  // path of count_all, which adds it to the total.
  bool add(std::size_t i) {
    Slot& s = slots_[i];
    if ((s.meta & kKeptBit) == 0) return false;
    types_ += (s.meta & kCountMask) == 0;
    ++s.meta;
    return true;
  }
  void set_kept(std::size_t i) { slots_[i].meta |= kKeptBit; }

  // Adds n to the count of token (kept), making its entry when absent.
  void add(std::string_view token, std::uint64_t n) { add(make_key(token), n); }
  void add(const Key& k, std::uint64_t n) {
    bool created = false;
    const std::size_t i = find_or_insert(k, created);
    if ((slots_[i].meta & kCountMask) == 0) {
      // A kept type with no count yet is counted by the fast paths without their telling
      // the number of types.
      if (n == 0) zero_kept_ = true;
      types_ += n != 0;
    }
    slots_[i].meta = (slots_[i].meta | kKeptBit) + n;
    total_ += n;
  }

  // The count of a token; 0 when absent.
  std::uint64_t find(const Key& k) const {
    const Slot& s = slots_[probe(k)];
    return s.meta & kCountMask;
  }
  std::uint64_t find(std::string_view token) const { return find(make_key(token)); }

  // f(text, count) for every type with a count above 0, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for_each_in(0, slots_.size(), f);
  }
  // The same for the types in slots begin to end - 1 of the slot_count(), so that the
  // table can be walked in parts side by side.
  template <class F>
  void for_each_in(std::size_t begin, std::size_t end, F&& f) const {
    for (std::size_t i = begin; i < end; ++i) {
      const Slot& s = slots_[i];
      if ((s.meta & kLenMask) == 0) continue;
      const std::uint64_t count = s.meta & kCountMask;
      if (count == 0) continue;
      f(text_of(s), count);
    }
  }
  std::size_t slot_count() const { return slots_.size(); }
  // Adds the counts of the tables `from` (counted through the same range filter, so that a
  // type kept in one is kept in all) to this table's, on up to jobs threads, and takes over
  // their long keys' room; `from` must stay until this returns. The keys are dealt into
  // parts by the top bits of their hash, which also pick the region of this table's slots
  // where a key's probe begins, so each part's thread writes only in its own region. A key
  // whose probe would leave its region, or that would fill the region beyond three
  // quarters, is added afterwards on the calling thread. The threads heed a stop (the run's
  // control is asked on the calling thread alone, see parallel_for_asking): a part not yet
  // begun is then left out. Returns false when a stop left a part out.
  bool merge(std::vector<TokenCounts>& from, unsigned jobs, RunControl& control);

  // Empties the table but keeps its memory, so that a count that follows (the keyword
  // list's reference corpus after the word list) clears memory that is already mapped
  // instead of faulting in fresh pages.
  void clear();

  // Types with a count above 0, and the sum of all counts, kept as the table is filled.
  std::size_t size() const { return zero_kept_ ? count_types() : types_; }
  std::uint64_t total() const { return total_; }

 private:
  // meta: count in bits 0-39, key length in 40-47 (0: empty slot, 255: long key), kept in
  // bit 48, and for long keys 15 bits of the hash in 49-63.
  struct Slot {
    std::uint64_t meta;
    std::uint64_t key;  // the packed key, or the arena address of a long key
  };
  static_assert(sizeof(Slot) == 16);
  // Room for 65536 types before the first growth, which would move every key to a new
  // place in memory that no cache holds yet. The 2 MB of slots are one huge page where the
  // system gives them (table_memory.h), made and cleared at once on the first touch instead
  // of 512 small pages each faulted in when a key first reaches it (twice, when it is read
  // before it is written), and one address-cache entry covers them all.
  static constexpr int kInitialBits = 17;
  static constexpr std::size_t kInitialSlots = std::size_t{1} << kInitialBits;
  using Slots = ZeroedArray<Slot>;
  static constexpr std::uint64_t kCountMask = (1ull << 40) - 1;
  static constexpr int kLenShift = 40;
  static constexpr std::uint64_t kLenMask = 0xffull << kLenShift;
  static constexpr std::uint64_t kLongLen = 0xff;
  static constexpr std::uint64_t kKeptBit = 1ull << 48;
  static constexpr int kTagShift = 49;
  static constexpr std::uint64_t kTagMask = 0x7fffull << kTagShift;

  // The slot a hash leads to first: its high bits, the best mixed ones.
  std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  // Part of a long key's hash kept in its slot, so that most other keys are told apart
  // without comparing bytes; long keys have a fully mixed hash, whose low bits will do.
  static std::uint64_t tag_of(std::uint64_t hash) { return hash & 0x7fff; }

  // Byte masks of the short keys by length.
  static constexpr std::uint64_t kByteMask[9] = {0,          0xff,          0xffff,          0xffffff,
                                                 0xffffffff, 0xffffffffff,  0xffffffffffff,  0xffffffffffffff,
                                                 ~0ull};

  // A short token that is not a kept type at its first slot: the probe goes on from there,
  // and a new type or one not kept goes to slow. Returns 1 when the token was not counted.
  template <class Slow>
  __attribute__((noinline)) std::uint64_t count_short_rare(const char* p, std::size_t len, std::uint64_t packed,
                                                           std::size_t at, Slow& slow) {
    using namespace token_counts_detail;
    const std::uint64_t want = (static_cast<std::uint64_t>(len) << kLenShift) | kKeptBit;
    const std::size_t mask = slots_.size() - 1;
    while ((slots_[at].meta & kLenMask) != 0) {
      at = (at + 1) & mask;
      Slot& s = slots_[at];
      if (s.key == packed && (s.meta & (kLenMask | kKeptBit)) == want) {
        ++s.meta;
        return 0;
      }
    }
    return 1 - slow(Key{{p, len}, packed, hash_short(packed)});
  }

  // Counts the long tokens of a chunk (listed by place), in three steps over them so that
  // each step's loads overlap: their hashes are made and their first slots fetched, the
  // text of a long key whose slot bits match is fetched, and then they are looked up.
  // Returns the tokens not counted.
  template <class Slow>
  __attribute__((noinline)) std::uint64_t count_long(const char* const* begin, const std::size_t* length,
                                                     const std::uint32_t* place, std::size_t n, Slow& slow) {
    using namespace token_counts_detail;
    constexpr std::size_t kMost = 256;
    std::uint64_t hash[kMost];
    std::uint64_t missed = 0;
    for (std::size_t from = 0; from < n; from += kMost) {
      const std::size_t m = n - from < kMost ? n - from : kMost;
      const std::uint32_t* w = place + from;
      for (std::size_t k = 0; k < m; ++k) {
        hash[k] = hash_long(begin[w[k]], length[w[k]]);
        __builtin_prefetch(&slots_[home(hash[k])]);
      }
      for (std::size_t k = 0; k < m; ++k) {
        const Slot& s = slots_[home(hash[k])];
        if ((s.meta & kLenMask) == (kLongLen << kLenShift))
          __builtin_prefetch(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(s.key)));
      }
      for (std::size_t k = 0; k < m; ++k) {
        const Key key{{begin[w[k]], length[w[k]]}, 0, hash[k]};
        if (!add_known(key)) missed += 1 - slow(key);
      }
    }
    return missed;
  }

  template <bool kRoom, class Slow>
  std::uint64_t count_all_loaded(const char* const* begin, const std::size_t* length, std::size_t n,
                                 const char* end, Slow& slow) {
    using namespace token_counts_detail;
    constexpr std::size_t kChunk = 256;
    // The short tokens of a chunk, in order: their place in it, packed form, the slot each
    // leads to first (fetched while the rest are made) and the meta bits wanted there. The
    // long ones are listed apart and counted after them.
    std::uint32_t place[kChunk];
    std::uint64_t packed[kChunk];
    std::size_t at_slot[kChunk];
    std::uint64_t want[kChunk];
    std::uint32_t long_place[kChunk];
    std::uint64_t missed = 0;
    for (std::size_t from = 0; from < n; from += kChunk) {
      const std::size_t m = n - from < kChunk ? n - from : kChunk;
      const char* const* b = begin + from;
      const std::size_t* l = length + from;
      Slot* slots = &slots_[0];
      std::size_t shorts = 0;
      std::size_t longs = 0;
      for (std::size_t i = 0; i < m; ++i) {
        const std::size_t len = l[i];
        const char* p = b[i];
        const bool is_short = len <= 8;
        const std::size_t short_len = is_short ? len : 8;
        const std::uint64_t v = kRoom ? load64(p) & kByteMask[short_len] : make_key(p, short_len, end).packed;
        const std::size_t at = static_cast<std::size_t>(hash_short(v) >> shift_);
        // Written in both lists, kept in the one the token belongs to.
        place[shorts] = static_cast<std::uint32_t>(i);
        packed[shorts] = v;
        at_slot[shorts] = at;
        want[shorts] = (static_cast<std::uint64_t>(len) << kLenShift) | kKeptBit;
        long_place[longs] = static_cast<std::uint32_t>(i);
        shorts += is_short;
        longs += !is_short;
        __builtin_prefetch(&slots[at]);
      }
      for (std::size_t j = 0; j < shorts; ++j) {
        Slot& s = slots[at_slot[j]];
        if (s.key == packed[j] && (s.meta & (kLenMask | kKeptBit)) == want[j]) {
          ++s.meta;
          continue;
        }
        const std::size_t i = place[j];
        missed += count_short_rare(b[i], l[i], packed[j], at_slot[j], slow);
        // The table may have grown: the rest of the chunk is looked up again.
        if (slots != &slots_[0]) {
          slots = &slots_[0];
          for (std::size_t k = j + 1; k < shorts; ++k)
            at_slot[k] = static_cast<std::size_t>(hash_short(packed[k]) >> shift_);
        }
      }
      if (longs != 0) missed += count_long(b, l, long_place, longs, slow);
    }
    return n - missed;
  }

  // The slot holding the key, or the empty slot where it would go.
  std::size_t probe(const Key& k) const {
    const std::size_t n = k.text.size();
    const std::uint64_t want = n <= 8 ? (static_cast<std::uint64_t>(n) << kLenShift)
                                      : (kLongLen << kLenShift) | (tag_of(k.hash) << kTagShift);
    const std::uint64_t match_mask = kLenMask | (n <= 8 ? 0 : kTagMask);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(k.hash);
    while (true) {
      const Slot& s = slots_[i];
      if ((s.meta & kLenMask) == 0) return i;
      if ((s.meta & match_mask) == want && (n <= 8 ? s.key == k.packed : long_key_is(s, k.text))) return i;
      i = (i + 1) & mask;
    }
  }

  // A long key in the arena: its 4-byte length, then its bytes.
  static std::string_view long_key(const Slot& s) {
    const char* p = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(s.key));
    std::uint32_t n;
    std::memcpy(&n, p, 4);
    return {p + 4, n};
  }
  static bool long_key_is(const Slot& s, std::string_view text) {
    const std::string_view key = long_key(s);
    return key.size() == text.size() && token_counts_detail::equal_long(key.data(), text.data(), text.size());
  }
  static std::string_view text_of(const Slot& s) {
    const std::uint64_t len = (s.meta & kLenMask) >> kLenShift;
    if (len == kLongLen) return long_key(s);
    return {reinterpret_cast<const char*>(&s.key), static_cast<std::size_t>(len)};
  }

  // What a part of a merge left to the calling thread, and what it added.
  struct MergePart;
  void merge_part(std::size_t part, int part_bits, const std::vector<TokenCounts>& from, MergePart& out);
  // The hash of the key in a slot that holds one.
  static std::uint64_t hash_of(const Slot& s) {
    using namespace token_counts_detail;
    if (((s.meta & kLenMask) >> kLenShift) != kLongLen) return hash_short(s.key);
    const std::string_view t = long_key(s);
    return hash_long(t.data(), t.size());
  }

  std::uint64_t store(std::string_view token);
  void grow();
  std::size_t count_types() const;

  Slots slots_;
  int shift_ = 64 - kInitialBits;  // 64 - log2 of the slot count
  std::size_t used_ = 0;
  std::size_t types_ = 0;
  std::uint64_t total_ = 0;
  bool zero_kept_ = false;  // add gave a type a count of 0
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> big_;
  std::size_t block_used_ = 0;
};

struct CountOutcome {
  std::uint64_t kept = 0;  // tokens counted
  bool stopped = false;
};

// Counts the tokens of text into counts through the range filter (range_words is consulted
// once per new type, and only for the specific and stop-list ranges). seen counts the
// tokens met over a whole run; every 65536th token asks control whether to stop, and a stop
// leaves the rest of the text uncounted.
CountOutcome count_tokens(std::string_view text, const TokenScanner& scanner, TokenCounts& counts, RangeType range,
                          const std::set<std::string>& range_words, RunControl& control, std::uint64_t& seen);

}  // namespace zindrel
