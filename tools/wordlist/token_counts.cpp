#include "tools/wordlist/token_counts.h"

#include <algorithm>
#include <cstdint>

#include "common/parallel_files.h"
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
    std::size_t i = static_cast<std::size_t>(hash_of(s) >> (shift_ - 1));
    while ((bigger[i].meta & kLenMask) != 0) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots_.swap(bigger);
  --shift_;
}

struct TokenCounts::MergePart {
  // A key that its part's thread could not place: where its slot is in its table.
  std::vector<const Slot*> aside;
  std::size_t used = 0;
  std::size_t types = 0;
  std::uint64_t total = 0;
};

void TokenCounts::merge_part(std::size_t part, int part_bits, const std::vector<TokenCounts>& from, MergePart& out) {
  const std::size_t region = slots_.size() >> part_bits;
  const std::size_t begin = part * region;
  const std::size_t end = begin + region;
  std::size_t used_here = 0;
  for (std::size_t i = begin; i < end; ++i) used_here += (slots_[i].meta & kLenMask) != 0;
  const std::size_t most = region / 4 * 3;
  // Adds the key of s, whose hash is given, in the region, or puts it aside.
  auto add_here = [&](const Slot& s, std::uint64_t hash) {
    const std::uint64_t count = s.meta & kCountMask;
    const bool is_long = ((s.meta & kLenMask) >> kLenShift) == kLongLen;
    const std::uint64_t want = (s.meta & kLenMask) | (is_long ? (tag_of(hash) << kTagShift) : 0);
    const std::uint64_t match_mask = kLenMask | (is_long ? kTagMask : 0);
    for (std::size_t j = home(hash); j < end; ++j) {
      Slot& d = slots_[j];
      if ((d.meta & kLenMask) == 0) {
        if (used_here >= most) break;
        // A long key keeps its text where t stored it, whose room this table takes over.
        d.key = s.key;
        d.meta = want | kKeptBit | count;
        ++used_here;
        ++out.used;
        ++out.types;
        out.total += count;
        return;
      }
      if ((d.meta & match_mask) == want && (is_long ? long_key_is(d, long_key(s)) : d.key == s.key)) {
        out.types += (d.meta & kCountMask) == 0;
        d.meta = (d.meta | kKeptBit) + count;
        out.total += count;
        return;
      }
    }
    out.aside.push_back(&s);
  };
  // The keys are taken a batch at a time, in three steps over each batch so that their
  // loads overlap: a long key's text is fetched as it is listed, then the hashes are made
  // and the slots they lead to here fetched, then a long key's text there, and then the
  // keys are added.
  constexpr std::size_t kBatch = 32;
  const Slot* batch[kBatch];
  std::uint64_t hashes[kBatch];
  std::size_t listed = 0;
  auto add_batch = [&] {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < listed; ++k) {
      const std::uint64_t hash = hash_of(*batch[k]);
      if ((hash >> (64 - part_bits)) != part) continue;
      batch[kept] = batch[k];
      hashes[kept++] = hash;
      __builtin_prefetch(&slots_[home(hash)]);
    }
    for (std::size_t k = 0; k < kept; ++k) {
      const Slot& d = slots_[home(hashes[k])];
      if (((d.meta & kLenMask) >> kLenShift) == kLongLen)
        __builtin_prefetch(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(d.key)));
    }
    for (std::size_t k = 0; k < kept; ++k) add_here(*batch[k], hashes[k]);
    listed = 0;
  };
  for (const TokenCounts& t : from) {
    // The keys whose probe begins in the part's region of t lie from the region's start up
    // to the first empty slot at or after its end.
    const std::size_t t_region = t.slots_.size() >> part_bits;
    const std::size_t t_mask = t.slots_.size() - 1;
    for (std::size_t i = part * t_region, k = 0;; i = (i + 1) & t_mask, ++k) {
      const Slot& s = t.slots_[i];
      if ((s.meta & kLenMask) == 0) {
        if (k >= t_region) break;
        continue;
      }
      if ((s.meta & kCountMask) == 0) continue;
      if (((s.meta & kLenMask) >> kLenShift) == kLongLen)
        __builtin_prefetch(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(s.key)));
      batch[listed++] = &s;
      if (listed == kBatch) add_batch();
    }
    add_batch();
  }
}

bool TokenCounts::merge(std::vector<TokenCounts>& from, unsigned jobs, RunControl& control) {
  if (from.empty()) return true;
  // A table that grew while counting says how many types the whole will have at least.
  std::size_t largest = slots_.size();
  for (const TokenCounts& t : from) largest = std::max(largest, t.slots_.size());
  while (slots_.size() < largest) grow();
  // Parts of 2048 slots or more, enough of them for every thread to have several.
  constexpr int kPartBits = 6;
  static_assert(kInitialBits - kPartBits >= 11);
  constexpr std::size_t kParts = std::size_t{1} << kPartBits;
  std::vector<MergePart> parts(kParts);
  std::atomic<bool> left_out{false};
  parallel_for_asking(kParts, jobs, control, [&](std::size_t p, RunControl& part_control) {
    if (part_control.stop_requested()) {
      left_out.store(true);
      return;
    }
    merge_part(p, kPartBits, from, parts[p]);
  });
  for (const MergePart& part : parts) {
    used_ += part.used;
    types_ += part.types;
    total_ += part.total;
  }
  for (const MergePart& part : parts) {
    for (const Slot* s : part.aside) {
      const std::uint64_t hash = hash_of(*s);
      const std::string_view text = text_of(*s);
      add(Key{text, text.size() <= 8 ? s->key : 0, hash}, s->meta & kCountMask);
    }
  }
  while (used_ * 2 > slots_.size()) grow();
  for (TokenCounts& t : from) {
    for (auto& b : t.blocks_) big_.push_back(std::move(b));
    for (auto& b : t.big_) big_.push_back(std::move(b));
    t.blocks_.clear();
    t.big_.clear();
  }
  return !left_out.load();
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
