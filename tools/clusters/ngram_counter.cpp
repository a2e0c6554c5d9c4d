#include "tools/clusters/ngram_counter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zindrel {

namespace {

constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};  // a key's low half, a word id, is below 2^31
constexpr std::uint32_t kWordCode = 0x80000000u;        // parent code of a one-word prefix
// Node numbers and 32-bit counts must never wrap: past this many the counter flushes itself.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

bool ngram_counter_fits(const TokenClass& cls) { return !cls.contains(U' '); }

NgramCounter::NgramCounter(long min_size, long max_size, TextMap<ClusterEntry>& clusters)
    : min_size_(min_size), max_size_(max_size), clusters_(clusters) {}

char* NgramCounter::store(std::size_t size) {
  if (size > kBlockSize / 4) {  // a long text gets a block of its own
    blocks_.push_back(std::make_unique<char[]>(size));
    return blocks_.back().get();
  }
  if (size > block_left_ || !block_next_) {
    blocks_.push_back(std::make_unique<char[]>(kBlockSize));
    block_next_ = blocks_.back().get();
    block_left_ = kBlockSize;
  }
  char* at = block_next_;
  block_next_ += size;
  block_left_ -= size;
  return at;
}

std::uint32_t NgramCounter::word_id(std::string_view word, std::uint64_t h) {
  if (const std::uint32_t* id = word_ids_.find(word, h)) return *id;
  char* text = store(word.size());
  std::memcpy(text, word.data(), word.size());
  const std::string_view kept(text, word.size());
  const auto id = static_cast<std::uint32_t>(words_.size());
  word_ids_.insert_stored(kept, h).first = id;
  words_.push_back(kept);
  word_counts_.push_back(0);
  return id;
}

void NgramCounter::grow_table() {
  BigArray<Slot> old;
  old.swap(table_);
  const std::size_t size = old.empty() ? 1024 : old.size() * 2;
  table_.assign(size, Slot{kEmptyKey, 0, 0});
  shift_ = 64 - std::countr_zero(size);
  const std::size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (slot.key == kEmptyKey) continue;
    std::size_t s = slot_of(slot.key);
    while (table_[s].key != kEmptyKey) s = (s + 1) & mask;
    table_[s] = slot;
  }
}

// The slot of key, whose node is made when new from the line's words first..first+words-1.
NgramCounter::Slot& NgramCounter::slot_for(std::uint64_t key, std::size_t first, std::size_t words) {
  std::size_t mask = table_.size() - 1;
  std::size_t s = slot_of(key);
  for (;; s = (s + 1) & mask) {
    if (table_[s].key == key) return table_[s];
    if (table_[s].key == kEmptyKey) break;
  }
  if ((nodes_.size() + 1) * 10 > table_.size() * 7) {
    grow_table();
    mask = table_.size() - 1;
    s = slot_of(key);
    while (table_[s].key != kEmptyKey) s = (s + 1) & mask;
  }
  Node node{nullptr, 0, 0};
  if (static_cast<long>(words) >= min_size_) {
    // The text of a counted n-gram is written once, here.
    std::size_t size = words - 1;
    for (std::size_t j = first; j < first + words; ++j) size += line_words_[j].size();
    char* text = store(size);
    char* p = text;
    for (std::size_t j = first; j < first + words; ++j) {
      if (j != first) *p++ = ' ';
      std::memcpy(p, line_words_[j].data(), line_words_[j].size());
      p += line_words_[j].size();
    }
    node = {text, static_cast<std::uint32_t>(size), 0};
  }
  table_[s] = {key, static_cast<std::uint32_t>(nodes_.size()), 0};
  nodes_.push_back(node);
  return table_[s];
}

void NgramCounter::count_line(std::string_view line, const TokenClass& cls) {
  if (max_size_ < 1 || min_size_ > max_size_) return;
  line_words_.clear();
  for_each_token(line, cls, [&](std::string_view w) { line_words_.push_back(w); });
  const std::size_t n = line_words_.size();
  if (n == 0) return;
  const std::size_t longest = std::min(n, static_cast<std::size_t>(max_size_));
  // Every n-gram of the line may be new: keep within the counters' range.
  if (counted_ + n * longest >= kLimit || nodes_.size() + n * longest >= kLimit) flush();
  if (table_.empty()) grow_table();

  hashes_.resize(n);
  ids_.resize(n);
  codes_.resize(n);
  line_keys_.resize(n);
  // The line's lookups are issued together, so that their memory accesses overlap.
  for (std::size_t i = 0; i < n; ++i) {
    hashes_[i] = hash_text(line_words_[i]);
    word_ids_.prefetch(hashes_[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    ids_[i] = word_id(line_words_[i], hashes_[i]);
    codes_[i] = ids_[i] | kWordCode;
  }
  if (min_size_ <= 1)
    for (std::size_t i = 0; i < n; ++i) ++word_counts_[ids_[i]];
  // Level by level: the node of the words i..i+len-1 comes from that of i..i+len-2.
  for (std::size_t len = 2; len <= longest; ++len) {
    const std::size_t starts = n - len + 1;
    for (std::size_t i = 0; i < starts; ++i) {
      line_keys_[i] = (codes_[i] << 32) | ids_[i + len - 1];
      __builtin_prefetch(table_.data() + slot_of(line_keys_[i]));
    }
    const bool counted = static_cast<long>(len) >= min_size_;
    for (std::size_t i = 0; i < starts; ++i) {
      Slot& slot = slot_for(line_keys_[i], i, len);
      codes_[i] = slot.node;
      slot.count += counted;
    }
    if (counted) counted_ += starts;
  }
}

void NgramCounter::flush() {
  clusters_.adopt_blocks(std::move(blocks_));
  std::size_t adding = 0;
  for (std::uint64_t c : word_counts_) adding += c != 0;
  {
    // The counts go to their nodes through an array of 4 bytes a node, small enough to stay
    // in the cache while it is written at random, and from there to the nodes in order.
    BigArray<std::uint32_t> counts;
    counts.assign(nodes_.size(), 0);
    for (const Slot& slot : table_)
      if (slot.key != kEmptyKey && slot.count) {
        counts[slot.node] = slot.count;
        ++adding;
      }
    table_.clear();
    for (std::size_t k = 0; k < nodes_.size(); ++k) nodes_[k].count = counts[k];
  }
  clusters_.reserve(clusters_.size() + adding);
  for (std::size_t id = 0; id < words_.size(); ++id)
    if (word_counts_[id]) clusters_.insert_stored(words_[id], hash_text(words_[id])).first.freq += word_counts_[id];
  // Hashes run a few nodes ahead of the insertions, so that the index slots are fetched
  // before they are needed.
  constexpr std::size_t kAhead = 64;
  std::uint64_t ahead[kAhead];
  const std::size_t count = nodes_.size();
  auto hash_of = [&](std::size_t k) {
    const Node& node = nodes_[k];
    if (!node.count) return std::uint64_t{0};
    const std::uint64_t h = hash_text(std::string_view(node.text, node.size));
    clusters_.prefetch(h);
    return h;
  };
  for (std::size_t k = 0; k < std::min(count, kAhead); ++k) ahead[k] = hash_of(k);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t h = ahead[k % kAhead];
    if (k + kAhead < count) ahead[k % kAhead] = hash_of(k + kAhead);
    const Node& node = nodes_[k];
    if (node.count) clusters_.insert_stored(std::string_view(node.text, node.size), h).first.freq += node.count;
  }

  word_ids_.clear();
  words_.clear();
  word_counts_.clear();
  nodes_.clear();
  shift_ = 64;
  counted_ = 0;
  block_next_ = nullptr;
  block_left_ = 0;
}

}  // namespace zindrel
