#include "tools/wordlist/token_counts.h"

#include <algorithm>
#include <cstdint>

#include "corpus/text.h"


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


}  // namespace

void TokenCounts::clear() {
  std::memset(static_cast<void*>(&slots_[0]), 0, slots_.size() * sizeof(Slot));
  used_ = 0;
  types_ = 0;
  total_ = 0;
  zero_kept_ = false;
  blocks_.clear();
  big_.clear();
  block_used_ = 0;
}

std::size_t TokenCounts::count_types() const {
  std::size_t n = 0;
  for (const auto& s : slots_) n += (s.meta & kLenMask) != 0 && (s.meta & kCountMask) != 0;
  return n;
}

std::uint64_t TokenCounts::store(std::string_view token) {
  const std::size_t need = token.size() + 4;
  char* p;
  if (need > kBlock / 4) {
    // A very long token gets a block of its own, so the shared block is not wasted.
    big_.push_back(std::make_unique_for_overwrite<char[]>(need));
    p = big_.back().get();
  } else {
    if (blocks_.empty() || block_used_ + need > kBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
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
      hash = hash_short(s.key);
    }
    std::size_t i = static_cast<std::size_t>(hash >> (shift_ - 1));
    while ((bigger[i].meta & kLenMask) != 0) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots_.swap(bigger);
  --shift_;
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
