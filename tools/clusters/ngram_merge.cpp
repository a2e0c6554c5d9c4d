/*
 * Joins several n-gram results in passes that must run in this order. One map first gives every
 * distinct word a joined number, then each part's word lists are rewritten to those numbers, so
 * that equal n-grams hash alike and land in the same share. Each share can then sum its entries
 * without locks, and the shares are appended to the output in share order. The order of the result
 * therefore does not depend on the number of threads.
 */
#include "tools/clusters/ngram_merge.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/parallel_files.h"
#include "tools/clusters/text_map.h"

namespace zindrel {

namespace {

// Shares of the n-grams: enough that the threads stay busy to the end although the shares
// differ in size.
constexpr int kShareBits = 6;

// Seeded with the count in w[0], then mixes in each word number. The last multiplication carries
// the mix up into the top bits, which choose the share.
std::uint64_t hash_words(const std::uint32_t* w) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull * (w[0] + 1);
  for (std::uint32_t j = 1; j <= w[0]; ++j) {
    h ^= w[j];
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
  }
  return h * 0x9E3779B97F4A7C15ull;
}

bool same_words(const std::uint32_t* a, const std::uint32_t* b) {
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0] * sizeof *a) == 0;
}

// One share of the joined n-grams: their words (count, then word numbers) and entries.
struct Share {
  BigArray<std::uint32_t> numbers;
  BigArray<PendingNgram> pending;
};

}  // namespace

void merge_ngram_words(std::vector<NgramWords>& parts, NgramWords& out, unsigned jobs) {
  out.clear();
  // The joined vocabulary, each part's word numbers mapped into it.
  std::vector<std::vector<std::uint32_t>> renumber(parts.size());
  {
    TextMap<std::uint32_t> ids;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const NgramWords& part = parts[p];
      renumber[p].resize(part.size());
      for (std::uint32_t i = 0; i < part.size(); ++i) {
        const std::string_view w = part.word(i);
        auto [id, made] = ids.insert(w);
        if (made) {
          // The size before add is the number the word gets. Parts holding a, b and b, c are
          // mapped to 0, 1 and 1, 2.
          id = static_cast<std::uint32_t>(out.size());
          out.add(w);
        }
        renumber[p][i] = id;
      }
    }
  }

  // Each part's n-grams renumbered, and sorted into shares by their words' hash.
  constexpr std::size_t kShares = std::size_t{1} << kShareBits;
  std::vector<std::vector<std::vector<std::uint32_t>>> in_share(parts.size(), std::vector<std::vector<std::uint32_t>>(kShares));
  parallel_for(parts.size(), jobs, [&](std::size_t p) {
    NgramWords& part = parts[p];
    const std::vector<std::uint32_t>& to = renumber[p];
    for (std::size_t k = 0; k < part.pending.size(); ++k) {
      std::uint32_t* w = part.numbers.data() + part.pending[k].words;
      // Rewritten in place and before hashing, so no two entries of a part may point at the same
      // word list.
      for (std::uint32_t j = 1; j <= w[0]; ++j) w[j] = to[w[j]];
      in_share[p][hash_words(w) >> (64 - kShareBits)].push_back(static_cast<std::uint32_t>(k));
    }
  });

  // Each share added up on its own: equal words, one entry.
  std::vector<Share> shares(kShares);
  parallel_for(kShares, jobs, [&](std::size_t q) {
    std::size_t most = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) most += in_share[p][q].size();
    if (most == 0) return;
    Share& share = shares[q];
    // At most half the slots fill, so a probe always meets an empty one: 5 entries give 16 slots
    // and mask 15.
    const std::size_t size = std::bit_ceil(most * 2);
    const std::size_t mask = size - 1;
    constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    std::vector<std::uint32_t> slots(size, kEmpty);  // entry numbers in share.pending
    share.pending.reserve(most);
    share.numbers.reserve(most * 4);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const NgramWords& part = parts[p];
      for (std::uint32_t k : in_share[p][q]) {
        const PendingNgram& n = part.pending[k];
        const std::uint32_t* w = part.numbers.data() + n.words;
        // Skips the hash's low kShareBits bits, then probes linearly, wrapping at the table's end.
        for (std::size_t s = (hash_words(w) >> kShareBits) & mask;; s = (s + 1) & mask) {
          if (slots[s] == kEmpty) {
            slots[s] = static_cast<std::uint32_t>(share.pending.size());
            const std::size_t at = share.numbers.size();
            // The reserve above only guesses four numbers per n-gram; beyond it the capacity at
            // least doubles.
            if (at + w[0] + 1 > share.numbers.capacity())
              share.numbers.reserve(std::max(2 * share.numbers.capacity(), at + w[0] + 1));
            share.numbers.resize(at + w[0] + 1);
            std::memcpy(share.numbers.data() + at, w, (w[0] + 1) * sizeof *w);
            share.pending.push_back({n.freq, -1, static_cast<std::uint32_t>(at)});
            break;
          }
          PendingNgram& e = share.pending[slots[s]];
          if (same_words(share.numbers.data() + e.words, w)) {
            e.freq += n.freq;
            break;
          }
        }
      }
    }
    for (std::size_t p = 0; p < parts.size(); ++p) std::vector<std::uint32_t>().swap(in_share[p][q]);
  });
  // Only now, as every share reads word lists from all the parts.
  for (NgramWords& part : parts) part.clear();

  std::size_t numbers = 0, pending = 0;
  for (const Share& s : shares) {
    numbers += s.numbers.size();
    pending += s.pending.size();
  }
  out.numbers.reserve(numbers);
  out.pending.reserve(pending);
  for (Share& s : shares) {
    // Entry offsets count from their own share's start: after 12 numbers already copied, offset 3
    // becomes 15.
    const auto base = static_cast<std::uint32_t>(out.numbers.size());
    const std::size_t at = out.numbers.size();
    out.numbers.resize(at + s.numbers.size());
    if (!s.numbers.empty()) std::memcpy(out.numbers.data() + at, s.numbers.data(), s.numbers.size() * sizeof(std::uint32_t));
    for (const PendingNgram& n : s.pending) out.pending.push_back({n.freq, n.prob_milli, n.words + base});
    s = Share{};
  }
}

}  // namespace zindrel
