#include "tools/wordlist/token_counts.h"

#include <algorithm>

#include "corpus/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ZINDREL_TOKEN_SCAN_SSSE3 1
#endif

namespace zindrel {

namespace {

constexpr std::size_t kBlock = 1u << 18;

__attribute__((noinline)) bool range_keeps(RangeType range, const std::set<std::string>& words,
                                           std::string_view token) {
  switch (range) {
    case RangeType::all:
      return true;
    case RangeType::specific:
      return words.find(std::string(token)) != words.end();
    case RangeType::stoplist:
      return words.find(std::string(token)) == words.end();
    case RangeType::none:
      return false;
  }
  return false;
}

#if ZINDREL_TOKEN_SCAN_SSSE3
__attribute__((target("ssse3"))) std::uint64_t classify_ssse3(const std::uint8_t* lo_table, const unsigned char* p,
                                                              std::uint64_t& high) {
  const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(lo_table));
  // Bit h for a high nibble h below 8; bytes at or above 0x80 get no bit.
  const __m128i hi = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0f);
  std::uint64_t tok = 0;
  std::uint64_t hi_bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i row = _mm_shuffle_epi8(lo, _mm_and_si128(v, nibble));
    const __m128i col = _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(row, col), _mm_setzero_si128());
    tok |= static_cast<std::uint64_t>(~_mm_movemask_epi8(none) & 0xffff) << (16 * k);
    hi_bits |= static_cast<std::uint64_t>(_mm_movemask_epi8(v) & 0xffff) << (16 * k);
  }
  high = hi_bits;
  return tok;
}
#endif

}  // namespace

void TokenCounts::clear() {
  std::memset(static_cast<void*>(&slots_[0]), 0, slots_.size() * sizeof(Slot));
  used_ = 0;
  blocks_.clear();
  big_.clear();
  block_used_ = 0;
}

std::size_t TokenCounts::size() const {
  std::size_t n = 0;
  for (const auto& s : slots_) n += (s.meta & kLenMask) != 0 && (s.meta & kCountMask) != 0;
  return n;
}

std::uint64_t TokenCounts::total() const {
  std::uint64_t sum = 0;
  for (const auto& s : slots_)
    if ((s.meta & kLenMask) != 0) sum += s.meta & kCountMask;
  return sum;
}

std::uint64_t TokenCounts::store(std::string_view token) {
  const std::size_t need = token.size() + 4;
  char* p;
  if (need > kBlock / 4) {
    // A very long token gets a block of its own, so the shared block is not wasted.
    big_.push_back(std::make_unique<char[]>(need));
    p = big_.back().get();
  } else {
    if (blocks_.empty() || block_used_ + need > kBlock) {
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      block_used_ = 0;
    }
    p = blocks_.back().get() + block_used_;
    block_used_ += need;
  }
  const auto n = static_cast<std::uint32_t>(token.size());
  std::memcpy(p, &n, 4);
  std::memcpy(p + 4, token.data(), token.size());
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

void TokenCounts::grow() {
  using namespace token_counts_detail;
  Slots bigger(slots_.size() * 2);
  const std::size_t mask = bigger.size() - 1;
  for (const auto& s : slots_) {
    if ((s.meta & kLenMask) == 0) continue;
    const std::uint64_t len = (s.meta & kLenMask) >> kLenShift;
    std::uint64_t hash;
    if (len == kLongLen) {
      const std::string_view t = long_key(s);
      hash = hash_long(t.data(), t.size());
    } else {
      hash = hash_packed(s.key, len);
    }
    std::size_t i = static_cast<std::size_t>(hash >> (shift_ - 1));
    while ((bigger[i].meta & kLenMask) != 0) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots_.swap(bigger);
  --shift_;
}

TokenScanner::TokenScanner(const TokenClass& cls) : cls_(cls) {
  for (unsigned c = 0; c < 128; ++c) {
    if (!cls.contains(static_cast<char32_t>(c))) continue;
    ascii_[c] = 1;
    lo_[c & 15] |= static_cast<std::uint8_t>(1u << (c >> 4));
  }
#if ZINDREL_TOKEN_SCAN_SSSE3
  vector_ = __builtin_cpu_supports("ssse3");
#endif
}

std::uint64_t TokenScanner::classify(const unsigned char* p, std::uint64_t& high) const {
#if ZINDREL_TOKEN_SCAN_SSSE3
  if (vector_) return classify_ssse3(lo_, p, high);
#endif
  std::uint64_t tok = 0;
  std::uint64_t hi = 0;
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned char b = p[k];
    if (b >= 0x80) {
      hi |= 1ull << k;
    } else {
      tok |= static_cast<std::uint64_t>(ascii_[b]) << k;
    }
  }
  high = hi;
  return tok;
}

std::uint64_t TokenScanner::classify_high(std::string_view text, std::size_t base, std::uint64_t high,
                                          std::uint64_t& spill, std::size_t& next_char) const {
  std::uint64_t tok = spill;
  spill = 0;
  while (high != 0) {
    const auto k = static_cast<unsigned>(__builtin_ctzll(high));
    high &= high - 1;
    const std::size_t at = base + k;
    if (at < next_char) continue;  // a continuation byte of a character already read
    std::size_t len;
    const auto* start = reinterpret_cast<const unsigned char*>(text.data());
    const char32_t c = decode_code_point_lenient(start + at, start + text.size(), len);
    next_char = at + len;
    if (!cls_.contains(c)) continue;
    const std::uint64_t bits = (1ull << len) - 1;
    tok |= bits << k;
    if (k + len > 64) spill = bits >> (64 - k);
  }
  return tok;
}

namespace {

// A new type, or one that the range filter does not keep.
__attribute__((noinline)) std::uint64_t count_slow(const TokenCounts::Key& key, TokenCounts& counts, RangeType range,
                                                   const std::set<std::string>& range_words) {
  bool created = false;
  const std::size_t slot = counts.find_or_insert(key, created);
  if (created && range_keeps(range, range_words, key.text)) counts.set_kept(slot);
  return counts.add(slot) ? 1 : 0;
}

}  // namespace

std::size_t TokenScanner::next_tokens(std::string_view text, Cursor& cursor, const char** begin,
                                      std::size_t* length, std::size_t cap) const {
  const char* data = text.data();
  const std::size_t n = text.size();
  // The cursor is worked on in locals: the stores of the lengths could otherwise alias it.
  Cursor c = cursor;
  std::size_t got = 0;
  // Edges alternate: with no token under way the next one starts a token, else ends it.
  while (got < cap) {
    if (c.edges == 0) {
      if (c.base >= n) {
        if (c.in_token) {
          begin[got] = data + c.start;
          length[got++] = n - c.start;
          c.in_token = false;
        }
        break;
      }
      const auto* p = reinterpret_cast<const unsigned char*>(data) + c.base;
      std::uint64_t valid = ~0ull;
      alignas(16) unsigned char tail[64];
      if (n - c.base < 64) {
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, p, n - c.base);
        p = tail;
        valid = (1ull << (n - c.base)) - 1;
      }
      std::uint64_t high = 0;
      std::uint64_t tok = classify(p, high) & valid;
      high &= valid;
      if ((high | c.spill) != 0) tok |= classify_high(text, c.base, high, c.spill, c.next_char);
      c.edges = tok ^ ((tok << 1) | c.carry);
      c.carry = tok >> 63;
      c.block = c.base;
      c.base += 64;
      continue;
    }
    std::uint64_t edges = c.edges;
    const std::size_t block = c.block;
    if (c.in_token) {
      begin[got] = data + c.start;
      length[got++] = block + static_cast<std::size_t>(__builtin_ctzll(edges)) - c.start;
      edges &= edges - 1;
      c.in_token = false;
    }
    // Pairs of edges within the block give whole tokens without changing state.
    while (edges != 0 && got < cap) {
      const std::size_t start = block + static_cast<std::size_t>(__builtin_ctzll(edges));
      edges &= edges - 1;
      if (edges == 0) {
        c.start = start;
        c.in_token = true;
        break;
      }
      begin[got] = data + start;
      length[got++] = block + static_cast<std::size_t>(__builtin_ctzll(edges)) - start;
      edges &= edges - 1;
    }
    c.edges = edges;
  }
  cursor = c;
  return got;
}

CountOutcome count_tokens(std::string_view text, const TokenScanner& scanner, TokenCounts& counts, RangeType range,
                          const std::set<std::string>& range_words, RunControl& control, std::uint64_t& seen) {
  CountOutcome out;
  // Tokens come from the scanner a batch at a time.
  constexpr std::size_t kBatch = 256;
  const char* begin[kBatch];
  std::size_t length[kBatch];
  const char* end = text.data() + text.size();
  TokenScanner::Cursor cursor;
  while (true) {
    const std::size_t got = scanner.next_tokens(text, cursor, begin, length, kBatch);
    if (got == 0) break;
    // Stop is asked once every 65536 tokens: often enough to answer within a fraction of a
    // second, rarely enough to cost nothing. A stop leaves the batch uncounted, as if it
    // had come before it.
    if (((seen + got) >> 16) != (seen >> 16) && control.stop_requested()) {
      seen += got;
      out.stopped = true;
      break;
    }
    seen += got;
    out.kept += counts.count_all(begin, length, got, end, [&](const TokenCounts::Key& key) {
      return count_slow(key, counts, range, range_words);
    });
    if (got < kBatch) break;
  }
  return out;
}

}  // namespace zindrel
