#include "tools/clusters/ngram_counter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zindrel {

namespace {

// A key's low half, a word id, is below 2^31: no key is all ones, no slot's flipped key zero.
constexpr std::uint64_t kEmpty = 0;  // the flipped key of an empty slot
constexpr std::uint32_t kWordCode = 0x80000000u;        // parent code of a one-word prefix
// Node numbers and 32-bit counts must never wrap: past this many the counter flushes itself.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;

}  // namespace

bool ngram_counter_fits(const TokenClass& cls) { return !cls.contains(U' '); }

bool ngram_words_fit(const TokenClass& cls) {
  for (char32_t c = 0; c <= U' '; ++c)
    if (cls.contains(c)) return false;
  return true;
}

NgramCounter::NgramCounter(long min_size, long max_size, TextMap<ClusterEntry>& clusters, NgramWords* words)
    : min_size_(min_size), max_size_(max_size), clusters_(clusters), words_out_(words) {
  if (words_out_) words_out_->clear();
}

// Keeps count word numbers after their count; returns where they start.
std::uint32_t NgramCounter::keep_words(const std::uint32_t* ids, std::size_t count) {
  const std::size_t at = numbers_.size();
  if (at + count + 1 > numbers_.capacity()) numbers_.reserve(std::max(2 * numbers_.capacity(), at + count + 1024));
  numbers_.resize(at + count + 1);
  std::uint32_t* p = numbers_.data() + at;
  p[0] = static_cast<std::uint32_t>(count);
  std::memcpy(p + 1, ids, count * sizeof *ids);
  return static_cast<std::uint32_t>(at);
}

std::uint32_t NgramCounter::word_id(std::string_view word, std::uint64_t h) {
  if (const std::uint32_t* id = word_ids_.find(word, h)) return *id;
  char* text = word_ids_.key_room(word.size());
  std::memcpy(text, word.data(), word.size());
  const std::string_view kept(text, word.size());
  const auto id = static_cast<std::uint32_t>(words_.size());
  word_ids_.insert_stored(kept, h).first = id;
  words_.push_back(kept);
  word_counts_.push_back(0);
  return id;
}

void NgramCounter::expect_text_bytes(std::uint64_t bytes, unsigned shares) {
  // About five bytes a word in most texts; a node per word and size at most, of which about
  // half are new in texts of a few megabytes and fewer in larger ones. The first table is
  // sized for that, up to 4M slots (split over the shares), so that a run of millions of
  // n-grams does not build and fill every smaller table on the way, and a run over a corpus
  // such as Brown (6.9 MB, 1.2 million 2- and 3-grams) fills a table of 2M slots to 0.56.
  const std::uint64_t sizes = max_size_ >= 2 ? static_cast<std::uint64_t>(max_size_ - 1) : 0;
  const std::uint64_t nodes = bytes / 10 * std::min<std::uint64_t>(sizes, 8) / std::max(shares, 1u);
  const std::size_t most = std::max<std::size_t>(1024, (std::size_t{1} << 22) / std::bit_ceil(std::max(shares, 1u)));
  std::size_t size = 1024;
  while (size < most && size * 7 < nodes * 10) size *= 2;
  first_table_size_ = size;
}

void NgramCounter::grow_table() {
  BigArray<Slot> old;
  old.swap(table_);
  const std::size_t size = old.empty() ? first_table_size_ : old.size() * 2;
  table_.assign_zeros(size);
  shift_ = 64 - std::countr_zero(size);
  const std::size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (slot.flipped_key == kEmpty) continue;
    std::size_t s = slot_of(~slot.flipped_key);
    while (table_[s].flipped_key != kEmpty) s = (s + 1) & mask;
    table_[s] = slot;
  }
}

// The slot of key, whose node is made when new from the line's words first..first+words-1.
NgramCounter::Slot& NgramCounter::slot_for(std::uint64_t key, const std::uint32_t* words, std::size_t count) {
  std::size_t mask = table_.size() - 1;
  std::size_t s = slot_of(key);
  const std::uint64_t flipped = ~key;
  for (;; s = (s + 1) & mask) {
    if (table_[s].flipped_key == flipped) return table_[s];
    if (table_[s].flipped_key == kEmpty) break;
  }
  if ((nodes_.size() + 1) * 10 > table_.size() * 7) {
    grow_table();
    mask = table_.size() - 1;
    s = slot_of(key);
    while (table_[s].flipped_key != kEmpty) s = (s + 1) & mask;
  }
  // A counted n-gram keeps its word numbers; its text is written when it is handed over.
  const std::uint32_t at = static_cast<long>(count) >= min_size_ ? keep_words(words, count) : kNoWords;
  table_[s] = {flipped, static_cast<std::uint32_t>(nodes_.size()), 0};
  nodes_.push_back(at);
  return table_[s];
}

void NgramCounter::count_line(std::string_view line, const TokenClass& cls) {
  if (max_size_ < 1 || min_size_ > max_size_) return;
  line_words_.clear();
  rooms_.clear();
  add_line(line, cls);
  count_batch();
}

void NgramCounter::count_text(std::string_view text, const TokenClass& cls) {
  if (max_size_ < 1 || min_size_ > max_size_) return;
  // Lines are gathered into batches of some thousands of words, so that the lookups of a
  // level run long enough for their memory accesses to overlap.
  line_words_.clear();
  rooms_.clear();
  for (;;) {
    const std::size_t nl = text.find('\n');
    add_line(text.substr(0, nl), cls);
    if (line_words_.size() >= kBatchWords) {
      count_batch();
      line_words_.clear();
      rooms_.clear();
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  count_batch();
}

void NgramCounter::add_line(std::string_view line, const TokenClass& cls) {
  std::size_t first = line_words_.size();
  // A line of more words than a batch holds is counted a piece at a time, so that one
  // very long line costs a batch's scratch, not some fifty bytes for every word in it.
  // The words that close a piece's last n-grams stay for the next piece, which counts
  // the n-grams starting at them; within a piece they start none (their room is 0).
  const std::size_t overlap = static_cast<std::size_t>(max_size_ - 1);
  for_each_token(line, cls, [&](std::string_view w) {
    line_words_.push_back(w);
    const std::size_t end = line_words_.size();
    if (end - first < kBatchWords + overlap) return;
    for (std::size_t i = first; i < end; ++i)
      rooms_.push_back(i + overlap < end ? static_cast<std::uint32_t>(std::min<std::size_t>(end - i, 0xffffffffu)) : 0);
    count_batch();
    line_words_.erase(line_words_.begin(), line_words_.end() - static_cast<std::ptrdiff_t>(overlap));
    rooms_.clear();
    first = 0;
  });
  const std::size_t n = line_words_.size() - first;
  for (std::size_t i = 0; i < n; ++i) rooms_.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(n - i, 0xffffffffu)));
}

bool NgramCounter::near_limit(std::size_t n) const {
  const std::size_t longest = std::min(n, static_cast<std::size_t>(max_size_));
  // Every n-gram of the batch may be new: keep within the counters' and offsets' range.
  return counted_ + n * longest >= kLimit || nodes_.size() + n * longest >= kLimit ||
         numbers_.size() + n * longest * (longest + 1) >= kLimit;
}

void NgramCounter::count_batch() {
  const std::size_t n = line_words_.size();
  if (n == 0) return;
  if (near_limit(n)) flush();
  if (table_.empty()) grow_table();

  constexpr std::size_t kAhead = 16;  // lookups in flight
  hashes_.resize(n);
  ids_.resize(n);
  for (std::size_t i = 0; i < n; ++i) hashes_[i] = hash_text(line_words_[i]);
  for (std::size_t i = 0; i < std::min(n, kAhead); ++i) word_ids_.prefetch(hashes_[i]);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) word_ids_.prefetch(hashes_[i + kAhead]);
    ids_[i] = word_id(line_words_[i], hashes_[i]);
  }
  count_levels(n);
}

void NgramCounter::use_vocabulary(std::vector<std::string_view> words) {
  words_ = std::move(words);
  word_counts_.assign(words_.size(), 0);
  shared_vocabulary_ = true;
}

void NgramCounter::count_starts(const std::uint32_t* text, std::size_t size, const std::uint32_t* starts,
                                std::size_t n) {
  if (max_size_ < 1 || min_size_ > max_size_) return;
  constexpr std::size_t kAhead = 16;  // lookups in flight
  const auto longest = static_cast<std::size_t>(max_size_);
  for (std::size_t from = 0; from < n; from += kBatchWords) {
    const std::size_t m = std::min(kBatchWords, n - from);
    if (near_limit(m)) flush();
    if (table_.empty()) grow_table();
    const std::uint32_t* at = starts + from;
    codes_.resize(m);
    line_keys_.resize(m);
    starts_.resize(m);
    rooms_.resize(m);
    // The words from each start to its line's end, as many as the longest n-gram needs.
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t p = at[k];
      std::size_t r = 1;
      while (r < longest && p + r < size && text[p + r] != kLineEnd) ++r;
      rooms_[k] = static_cast<std::uint32_t>(r);
      codes_[k] = text[p] | kWordCode;
    }
    if (min_size_ <= 1)
      for (std::size_t k = 0; k < m; ++k) ++word_counts_[text[at[k]]];
    // Level by level, as count_levels goes.
    for (std::size_t len = 2; len <= longest; ++len) {
      std::size_t count = 0;
      for (std::size_t k = 0; k < m; ++k)
        if (rooms_[k] >= len) {
          starts_[count] = static_cast<std::uint32_t>(k);
          line_keys_[count++] = (codes_[k] << 32) | text[at[k] + len - 1];
        }
      if (count == 0) break;
      for (std::size_t j = 0; j < std::min(count, kAhead); ++j)
        __builtin_prefetch(table_.data() + slot_of(line_keys_[j]));
      const bool counted = static_cast<long>(len) >= min_size_;
      for (std::size_t j = 0; j < count; ++j) {
        if (j + kAhead < count) __builtin_prefetch(table_.data() + slot_of(line_keys_[j + kAhead]));
        const std::uint32_t k = starts_[j];
        Slot& slot = slot_for(line_keys_[j], text + at[k], len);
        codes_[k] = slot.node;
        slot.count += counted;
      }
      if (counted) counted_ += count;
    }
  }
}

void NgramCounter::count_levels(std::size_t n) {
  const std::size_t longest = std::min(n, static_cast<std::size_t>(max_size_));
  constexpr std::size_t kAhead = 16;  // lookups in flight
  codes_.resize(n);
  line_keys_.resize(n);
  starts_.resize(n);
  for (std::size_t i = 0; i < n; ++i) codes_[i] = ids_[i] | kWordCode;
  if (min_size_ <= 1)
    for (std::size_t i = 0; i < n; ++i) word_counts_[ids_[i]] += rooms_[i] != 0;
  // Level by level: the node of the words i..i+len-1 comes from that of i..i+len-2.
  for (std::size_t len = 2; len <= longest; ++len) {
    std::size_t starts = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (rooms_[i] >= len) {
        starts_[starts] = static_cast<std::uint32_t>(i);
        line_keys_[starts++] = (codes_[i] << 32) | ids_[i + len - 1];
      }
    if (starts == 0) break;
    for (std::size_t k = 0; k < std::min(starts, kAhead); ++k) __builtin_prefetch(table_.data() + slot_of(line_keys_[k]));
    const bool counted = static_cast<long>(len) >= min_size_;
    for (std::size_t k = 0; k < starts; ++k) {
      if (k + kAhead < starts) __builtin_prefetch(table_.data() + slot_of(line_keys_[k + kAhead]));
      const std::uint32_t i = starts_[k];
      Slot& slot = slot_for(line_keys_[k], ids_.data() + i, len);
      codes_[i] = slot.node;
      slot.count += counted;
    }
    if (counted) counted_ += starts;
  }
}

void NgramCounter::flush() {
  std::size_t adding = 0;
  for (std::uint64_t c : word_counts_) adding += c != 0;
  // The counts go to their nodes through an array of 4 bytes a node, small enough to stay
  // in the cache while it is written at random, and are then read in node order.
  BigArray<std::uint32_t> counts;
  counts.assign(nodes_.size(), 0);
  for (const Slot& slot : table_)
    if (slot.flipped_key != kEmpty && slot.count) {
      counts[slot.node] = slot.count;
      ++adding;
    }
  table_.clear();

  // The word numbers restart after a flush, so only the first one can leave its n-grams
  // pending; a later one gives the pending ones their texts first and adds texts.
  const bool pend = words_out_ && first_flush_ && clusters_.empty();
  if (words_out_ && !pend && !words_out_->pending.empty()) materialize_ngrams(*words_out_, clusters_);
  // The n-grams with their counts, as pending n-grams: left so in the result, or given
  // their texts at once (with no word numbers kept, as these restart).
  NgramWords own;
  NgramWords& out = pend ? *words_out_ : own;
  out.vocabulary.clear();
  out.spans.clear();
  for (std::string_view w : words_) out.add(w);
  out.pending.reserve(adding);
  for (std::size_t id = 0; id < words_.size(); ++id)
    if (word_counts_[id]) {
      const auto number = static_cast<std::uint32_t>(id);
      out.pending.push_back({word_counts_[id], -1, keep_words(&number, 1)});
    }
  for (std::size_t k = 0; k < nodes_.size(); ++k)
    if (counts[k]) out.pending.push_back({counts[k], -1, nodes_[k]});
  out.numbers = std::move(numbers_);
  if (!pend) materialize_ngrams(own, clusters_, false);
  first_flush_ = false;
  numbers_.clear();

  if (shared_vocabulary_) {
    std::fill(word_counts_.begin(), word_counts_.end(), 0);
  } else {
    word_ids_.clear();
    words_.clear();
    word_counts_.clear();
  }
  nodes_.clear();
  shift_ = 64;
  counted_ = 0;
}

}  // namespace zindrel
