#include "tools/wordlist/wordlist.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZINDREL_TOKEN_SCAN_SSSE3 1
#endif
#include <unordered_set>
#include <utility>

#include "corpus/corpus.h"
#include "corpus/text.h"
#include "tools/wordlist/ordering.h"

namespace zindrel {

namespace {

// Stop is asked this often inside a file: often enough to answer within a fraction of a
// second, rarely enough to cost nothing against the counting.
constexpr std::uint64_t kStopCheckMask = (1u << 16) - 1;

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  __extension__ typedef unsigned __int128 U128;
  const U128 r = static_cast<U128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642full;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbull;

// Keys of up to 8 bytes are packed into one integer, zero-padded; their hash is taken
// from that integer and their length.
inline std::uint64_t hash_packed(std::uint64_t packed, std::size_t n) {
  return mix(packed ^ kSeed0, (n * 0x9E3779B97F4A7C15ull) ^ kSeed1);
}

// Keys longer than 8 bytes: 8-byte blocks, the last one overlapping.
std::uint64_t hash_long(const char* p, std::size_t n) {
  std::uint64_t h = kSeed1 ^ n;
  std::size_t i = 0;
  for (; i + 8 < n; i += 8) h = mix(h ^ load64(p + i), kSeed0);
  return mix(h ^ load64(p + n - 8), kSeed0 ^ n);
}

// Counts tokens by their text. Open addressing with linear probing over 16-byte slots:
// a key of up to 8 bytes (most words) lives inside its slot, a longer one is copied into
// an arena the first time it is seen. So counting a known token allocates nothing and
// usually touches one cache line, the table stays small enough for the caches, and no key
// points into a text that is freed after its file.
class TokenCounter {
 public:
  // A token with its hash and, when short, its packed form.
  struct Key {
    std::string_view text;
    std::uint64_t packed = 0;
    std::uint64_t hash = 0;
  };

  // end is the end of the buffer the token lies in: a short token is loaded as one 8-byte
  // word when those 8 bytes lie inside the buffer.
  static Key make_key(std::string_view token, const char* end) {
    Key k{token, 0, 0};
    const std::size_t n = token.size();
    if (n <= 8) {
      if (token.data() + 8 <= end) {
        k.packed = load64(token.data()) & (n == 8 ? ~0ull : ((1ull << (8 * n)) - 1));
      } else {
        std::memcpy(&k.packed, token.data(), n);
      }
      k.hash = hash_packed(k.packed, n);
    } else {
      k.hash = hash_long(token.data(), n);
    }
    return k;
  }

  TokenCounter() : slots_(1u << 14) {}

  // Starts loading the slot a key leads to, so that a batch of lookups overlaps its cache
  // misses instead of waiting for each in turn.
  void prefetch(const Key& k) const { __builtin_prefetch(&slots_[k.hash & (slots_.size() - 1)]); }

  // The slot of the key; created reports whether it was just made. Returns the slot index.
  std::size_t find_or_insert(const Key& k, bool& created) {
    const std::size_t n = k.text.size();
    const std::uint64_t want = n <= 8 ? (static_cast<std::uint64_t>(n) << kLenShift)
                                      : (kLongLen << kLenShift) | (tag_of(k.hash) << kTagShift);
    const std::uint64_t match_mask = kLenMask | (n <= 8 ? 0 : kTagMask);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = k.hash & mask;
    while (true) {
      const Slot& s = slots_[i];
      if ((s.meta & kLenMask) == 0) break;
      if ((s.meta & match_mask) == want) {
        if (n <= 8 ? s.key == k.packed : long_key(s) == k.text) {
          created = false;
          return i;
        }
      }
      i = (i + 1) & mask;
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) {
      grow();
      mask = slots_.size() - 1;
      i = k.hash & mask;
      while ((slots_[i].meta & kLenMask) != 0) i = (i + 1) & mask;
    }
    Slot& s = slots_[i];
    s.meta = want;
    s.key = n <= 8 ? k.packed : store(k.text);
    ++used_;
    created = true;
    return i;
  }

  // Counts one token at slot i when the type is kept; returns whether it was.
  bool add(std::size_t i) {
    Slot& s = slots_[i];
    if ((s.meta & kKeptBit) == 0) return false;
    ++s.meta;
    return true;
  }
  void set_kept(std::size_t i) { slots_[i].meta |= kKeptBit; }

  template <class F>
  void for_each(F&& f) const {
    for (const auto& s : slots_) {
      if ((s.meta & kLenMask) == 0) continue;
      const std::uint64_t count = s.meta & kCountMask;
      if (count == 0) continue;
      f(text_of(s), count);
    }
  }
  std::size_t size() const { return used_; }

 private:
  // meta: count in bits 0-39, key length in 40-47 (0: empty slot, 255: long key), kept
  // in bit 48, and for long keys 15 bits of the hash in 49-63.
  struct Slot {
    std::uint64_t meta = 0;
    std::uint64_t key = 0;  // the packed key, or the arena address of a long key
  };
  static_assert(sizeof(Slot) == 16);
  static constexpr std::uint64_t kCountMask = (1ull << 40) - 1;
  static constexpr int kLenShift = 40;
  static constexpr std::uint64_t kLenMask = 0xffull << kLenShift;
  static constexpr std::uint64_t kLongLen = 0xff;
  static constexpr std::uint64_t kKeptBit = 1ull << 48;
  static constexpr int kTagShift = 49;
  static constexpr std::uint64_t kTagMask = 0x7fffull << kTagShift;

  static std::uint64_t tag_of(std::uint64_t hash) { return hash >> 49; }

  // A long key in the arena: its 4-byte length, then its bytes.
  static std::string_view long_key(const Slot& s) {
    const char* p = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(s.key));
    std::uint32_t n;
    std::memcpy(&n, p, 4);
    return {p + 4, n};
  }
  static std::string_view text_of(const Slot& s) {
    const std::uint64_t len = (s.meta & kLenMask) >> kLenShift;
    if (len == kLongLen) return long_key(s);
    return {reinterpret_cast<const char*>(&s.key), static_cast<std::size_t>(len)};
  }
  static std::uint64_t hash_of(const Slot& s) {
    const std::uint64_t len = (s.meta & kLenMask) >> kLenShift;
    if (len == kLongLen) {
      const std::string_view t = long_key(s);
      return hash_long(t.data(), t.size());
    }
    return hash_packed(s.key, len);
  }

  std::uint64_t store(std::string_view token) {
    const std::size_t need = token.size() + 4;
    char* p;
    if (need > kBlock / 4) {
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

  void grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    const std::size_t mask = bigger.size() - 1;
    for (const auto& s : slots_) {
      if ((s.meta & kLenMask) == 0) continue;
      std::size_t i = hash_of(s) & mask;
      while ((bigger[i].meta & kLenMask) != 0) i = (i + 1) & mask;
      bigger[i] = s;
    }
    slots_.swap(bigger);
  }

  static constexpr std::size_t kBlock = 1u << 18;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> big_;
  std::size_t block_used_ = 0;
};

// Cutting text into tokens sixteen bytes at a time. ASCII bytes are classed by a table
// lookup in vector registers; at the first byte of a multi-byte character the scan hands
// over to the token class itself, which continues from there, so the tokens are exactly
// those of for_each_token.
class TokenScanner {
 public:
  explicit TokenScanner(const TokenClass& cls) : cls_(cls) {
    // lo_[l] has bit h set when the character 16 * h + l is a token character.
    for (unsigned c = 0; c < 128; ++c)
      if (cls.contains(static_cast<char32_t>(c))) lo_[c & 15] |= static_cast<std::uint8_t>(1u << (c >> 4));
#if ZINDREL_TOKEN_SCAN_SSSE3
    vector_ = __builtin_cpu_supports("ssse3");
#endif
  }

  template <class F>
  void for_each(std::string_view text, F&& f) const {
#if ZINDREL_TOKEN_SCAN_SSSE3
    if (vector_) {
      scan_vector(text, f);
      return;
    }
#endif
    for_each_token(text, cls_, f);
  }

 private:
#if ZINDREL_TOKEN_SCAN_SSSE3
  // Bit k of token: byte k is an ASCII token character; bit k of high: byte k is >= 0x80.
  __attribute__((target("ssse3"))) void classify(const char* p, std::uint32_t& token, std::uint32_t& high) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo_));
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i row = _mm_shuffle_epi8(table, _mm_and_si128(bytes, nibble));
    const __m128i bit = _mm_shuffle_epi8(bits, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i hit = _mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128());
    token = ~static_cast<std::uint32_t>(_mm_movemask_epi8(hit)) & 0xffffu;
    high = static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
  }

  __attribute__((target("ssse3"))) std::size_t skip_separators(std::string_view text, std::size_t i) const {
    while (i + 16 <= text.size()) {
      std::uint32_t token, high;
      classify(text.data() + i, token, high);
      if (const std::uint32_t stop = token | high) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(stop));
        return (high >> k) & 1 ? cls_.skip_separators(text, i + k) : i + k;
      }
      i += 16;
    }
    return cls_.skip_separators(text, i);
  }

  __attribute__((target("ssse3"))) std::size_t skip_token(std::string_view text, std::size_t i) const {
    while (i + 16 <= text.size()) {
      std::uint32_t token, high;
      classify(text.data() + i, token, high);
      if (const std::uint32_t stop = (~token & 0xffffu) | high) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(stop));
        return (high >> k) & 1 ? cls_.skip_token(text, i + k) : i + k;
      }
      i += 16;
    }
    return cls_.skip_token(text, i);
  }

  template <class F>
  __attribute__((target("ssse3"))) void scan_vector(std::string_view text, F& f) const {
    std::size_t i = skip_separators(text, 0);
    while (i < text.size()) {
      const std::size_t end = skip_token(text, i);
      f(text.substr(i, end - i));
      i = skip_separators(text, end);
    }
  }
  bool vector_ = false;
#endif

  const TokenClass& cls_;
  alignas(16) std::uint8_t lo_[16] = {};
};

bool range_keeps(RangeType range, const std::set<std::string>& words, std::string_view token) {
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

std::uint64_t WordlistResult::frequency_sum() const {
  std::uint64_t sum = 0;
  for (const auto& [word, freq] : wordlist) sum += freq;
  return sum;
}

RangeType range_type_from(std::string_view type) {
  if (type == "All") return RangeType::all;
  if (type == "Specific") return RangeType::specific;
  if (type == "Stoplist") return RangeType::stoplist;
  return RangeType::none;
}

namespace {

// Texts are counted in batches of about this size (a large file alone) by several threads
// at once: each scans the whole batch but counts only the tokens whose hash falls into its
// own share of the types, so every type lives in exactly one table and the tables
// together are no larger than one. A small remainder is not worth the threads; its tokens
// go to the same tables from one pass.
constexpr std::size_t kThreadedTextSize = 1u << 21;

unsigned partition_count() {
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp(hw, 1u, 4u);
}

inline unsigned partition_of(std::uint64_t hash, unsigned parts) {
  return static_cast<unsigned>(((hash >> 32) * parts) >> 32);
}

struct PartCounts {
  std::uint64_t kept = 0;
  bool stopped = false;
};

// Counts the tokens of text that belong to partition `part` (all of them when part is
// negative, each into its own partition's table). should_stop is asked every few
// thousand tokens.
template <class ShouldStop>
PartCounts count_text(std::string_view text, const TokenScanner& scanner, std::vector<TokenCounter>& counters,
                      int part, RangeType range, const std::set<std::string>& range_words, ShouldStop&& should_stop) {
  PartCounts out;
  const auto parts = static_cast<unsigned>(counters.size());
  std::uint64_t seen = 0;
  auto count = [&](const TokenCounter::Key& key) {
    TokenCounter& counter = counters[part >= 0 ? static_cast<unsigned>(part) : partition_of(key.hash, parts)];
    bool created = false;
    const std::size_t slot = counter.find_or_insert(key, created);
    if (created && range_keeps(range, range_words, key.text)) counter.set_kept(slot);
    if (counter.add(slot)) ++out.kept;
  };
  // Tokens wait in a small ring while their slots are fetched, then are counted in text
  // order.
  constexpr std::size_t kAhead = 16;
  TokenCounter::Key ring[kAhead];
  std::size_t filled = 0, next = 0;
  const char* end = text.data() + text.size();
  scanner.for_each(text, [&](std::string_view token) {
    if (out.stopped) return;
    if ((seen++ & kStopCheckMask) == 0 && seen > 1 && should_stop()) {
      out.stopped = true;
      return;
    }
    const TokenCounter::Key key = TokenCounter::make_key(token, end);
    if (part >= 0) {
      if (partition_of(key.hash, parts) != static_cast<unsigned>(part)) return;
      counters[static_cast<unsigned>(part)].prefetch(key);
    } else {
      counters[partition_of(key.hash, parts)].prefetch(key);
    }
    if (filled < kAhead) {
      ring[filled++] = key;
      return;
    }
    count(ring[next]);
    ring[next] = key;
    next = (next + 1) % kAhead;
  });
  // A stop leaves the waiting tokens uncounted, as if the stop had come before them.
  if (!out.stopped)
    for (std::size_t k = 0; k < filled; ++k) count(ring[(next + k) % filled]);
  return out;
}

// Runs one counting thread per partition over the texts while this thread, the one that
// owns the run control, keeps asking it about stop.
PartCounts count_text_threaded(const std::vector<std::string>& texts, const TokenScanner& scanner,
                               std::vector<TokenCounter>& counters, RangeType range,
                               const std::set<std::string>& range_words, RunControl& control) {
  const auto parts = static_cast<unsigned>(counters.size());
  std::atomic<bool> halt{false};
  std::vector<PartCounts> results(parts);
  std::mutex m;
  std::condition_variable cv;
  unsigned running = parts;
  std::vector<std::thread> threads;
  threads.reserve(parts);
  for (unsigned p = 0; p < parts; ++p) {
    threads.emplace_back([&, p] {
      for (const auto& text : texts) {
        const PartCounts r = count_text(text, scanner, counters, static_cast<int>(p), range, range_words,
                                        [&] { return halt.load(std::memory_order_relaxed); });
        results[p].kept += r.kept;
        if (r.stopped) {
          results[p].stopped = true;
          break;
        }
      }
      std::lock_guard lock(m);
      --running;
      cv.notify_one();
    });
  }
  {
    std::unique_lock lock(m);
    while (running > 0) {
      lock.unlock();
      if (!halt.load(std::memory_order_relaxed) && control.stop_requested()) halt.store(true);
      lock.lock();
      cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; });
    }
  }
  for (auto& t : threads) t.join();
  PartCounts total;
  for (const auto& r : results) {
    total.kept += r.kept;
    total.stopped = total.stopped || r.stopped;
  }
  total.stopped = total.stopped || halt.load();
  return total;
}

}  // namespace

FileCounts count_file_tokens(const std::vector<std::string>& files, const Settings& settings, const TokenClass& cls,
                             bool lower, RangeType range, const std::set<std::string>& range_words,
                             Messages& messages, RunControl& control) {
  FileCounts out;
  std::vector<TokenCounter> counters(partition_count());
  const TokenScanner scanner(cls);
  std::vector<std::string> batch;  // texts read but not yet counted
  std::size_t batch_bytes = 0;
  std::size_t batch_files = 0;  // unreadable files included
  // Counts the batch; with_stop false counts it whole (the files read before a stop are
  // counted, as if the stop had come after them). Returns whether a stop cut it short.
  auto flush = [&](bool with_stop) {
    PartCounts counted;
    if (counters.size() > 1 && batch_bytes >= kThreadedTextSize) {
      NullRunControl never;
      counted = count_text_threaded(batch, scanner, counters, range, range_words,
                                    with_stop ? control : static_cast<RunControl&>(never));
    } else {
      for (const auto& text : batch) {
        const PartCounts r = count_text(text, scanner, counters, -1, range, range_words,
                                        [&] { return with_stop && control.stop_requested(); });
        counted.kept += r.kept;
        if (r.stopped) {
          counted.stopped = true;
          break;
        }
      }
    }
    out.total_tokens += counted.kept;
    if (!counted.stopped) {
      for (std::size_t k = 0; k < batch_files; ++k) {
        ++out.files_done;
        control.progress(100.0 * static_cast<double>(out.files_done) / static_cast<double>(files.size()));
      }
    }
    batch.clear();
    batch_bytes = 0;
    batch_files = 0;
    return counted.stopped;
  };
  for (const auto& path : files) {
    if (control.stop_requested()) {
      out.stopped = true;
      flush(false);
      break;
    }
    std::optional<std::string> text = fileread(path, settings, messages);
    if (text && lower) *text = lower_case(*text);
    ++batch_files;
    if (text) {
      batch_bytes += text->size();
      batch.push_back(std::move(*text));
    }
    if (batch_bytes >= kThreadedTextSize && flush(true)) {
      out.stopped = true;
      break;
    }
  }
  if (!out.stopped && flush(true)) out.stopped = true;
  std::size_t types = 0;
  for (const auto& c : counters) types += c.size();
  out.counts.reserve(types);
  // Each table is freed as soon as its entries are in the map, so the two forms of the
  // list never both exist whole.
  for (auto& c : counters) {
    c.for_each([&](std::string_view key, std::uint64_t count) { out.counts.emplace(key, count); });
    c = TokenCounter();
  }
  return out;
}

bool gen_wordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& result, Messages& messages,
                  RunControl& control) {
  if (settings.files.empty()) {
    messages.warning(kNoFilesMessage);
    return false;
  }
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return false;
  }
  result.clear();
  FileCounts counts = count_file_tokens(settings.files, settings, *cls, settings.flag("show_words_convert_case"),
                                        range_type_from(settings.get("wordlist_range_type")), settings.range_words,
                                        messages, control);
  result.total_tokens = counts.total_tokens;
  result.generated = true;
  if (settings.flag("wordlist_use_lemma_list") && !lemmas.headword_of.empty()) {
    FrequencyMap merged;
    merged.reserve(counts.counts.size());
    for (auto& [word, freq] : counts.counts) {
      auto it = lemmas.headword_of.find(word);
      if (it == lemmas.headword_of.end()) {
        merged[word] += freq;
      } else {
        result.wordlist_lemmas[it->second][word] = freq;
        merged[it->second] += freq;
      }
    }
    result.wordlist = std::move(merged);
  } else {
    result.wordlist = std::move(counts.counts);
  }
  return true;
}

std::string word_types_label(const WordlistResult& result) {
  return "Total No. of Word Types: " + std::to_string(result.total_types());
}

std::string word_tokens_label(const WordlistResult& result) {
  return "Total No. of Word Tokens: " + std::to_string(result.total_tokens);
}

WordOrder word_order_from(std::string_view type) {
  if (type == "Sort by Word") return WordOrder::word;
  if (type == "Sort by Word End") return WordOrder::word_end;
  return WordOrder::freq;
}

std::string lemma_forms_cell(const WordlistResult& result, const std::string& word) {
  auto it = result.wordlist_lemmas.find(word);
  if (it == result.wordlist_lemmas.end() || it->second.empty()) return " ";
  // std::map orders by bytes, which for UTF-8 is code-point order.
  std::string cell;
  for (const auto& [form, freq] : it->second) {
    cell += form;
    cell += '\t';
    cell += std::to_string(freq);
    cell += '\t';
  }
  return cell;
}

std::vector<WordRow> words_sort(const WordlistResult& result, WordOrder order, bool invert, bool case_sensitive) {
  std::vector<WordRow> rows;
  if (result.wordlist.empty()) return rows;
  std::vector<const std::pair<const std::string, std::uint64_t>*> entries;
  entries.reserve(result.wordlist.size());
  std::vector<KeyValue> items;
  items.reserve(result.wordlist.size());
  for (const auto& entry : result.wordlist) {
    entries.push_back(&entry);
    items.push_back({entry.first, static_cast<double>(entry.second)});
  }
  std::vector<std::size_t> idx;
  switch (order) {
    case WordOrder::freq:
      idx = invert ? sort_lh_by_freq_and_key_abc(items, case_sensitive)
                   : sort_hl_by_freq_and_key_abc(items, case_sensitive);
      break;
    case WordOrder::word:
      idx = sort_by_key(items, case_sensitive, false, invert);
      break;
    case WordOrder::word_end:
      idx = sort_by_key(items, case_sensitive, true, invert);
      break;
  }
  rows.reserve(idx.size());
  std::size_t rank = 0;
  for (std::size_t i : idx) {
    const auto& [word, freq] = *entries[i];
    rows.push_back({++rank, freq, word, lemma_forms_cell(result, word)});
  }
  return rows;
}

std::vector<WordRow> words_sort(const WordlistResult& result, const Settings& settings,
                                std::string_view word_ord_type) {
  return words_sort(result, word_order_from(word_ord_type), settings.flag("show_words_invert"),
                    settings.flag("show_words_case"));
}

std::string word_pane_heading(const Settings& settings, const LemmaList& lemmas) {
  return settings.flag("wordlist_use_lemma_list") && lemmas.loaded ? "Lemma" : "Word";
}

namespace {

std::vector<PaneColumn> wordlist_panes(std::size_t rows, const Settings& settings) {
  std::vector<PaneColumn> panes(4);
  panes[0].shown = settings.flag("show_words_rank");
  panes[1].shown = settings.flag("show_words_freq");
  panes[2].shown = settings.flag("show_words_word");
  panes[3].shown = settings.flag("show_words_lemmas");
  for (auto& p : panes) p.lines.reserve(rows);
  return panes;
}

}  // namespace

std::vector<PaneColumn> wordlist_listing(const std::vector<WordRow>& rows, const Settings& settings) {
  auto panes = wordlist_panes(rows.size(), settings);
  for (const auto& row : rows) {
    panes[0].lines.push_back(std::to_string(row.rank));
    panes[1].lines.push_back(std::to_string(row.freq));
    panes[2].lines.push_back(row.word);
    panes[3].lines.push_back(row.lemma_forms);
  }
  return panes;
}

std::vector<PaneColumn> wordlist_listing(std::vector<WordRow>&& rows, const Settings& settings) {
  auto panes = wordlist_panes(rows.size(), settings);
  for (auto& row : rows) {
    panes[0].lines.push_back(std::to_string(row.rank));
    panes[1].lines.push_back(std::to_string(row.freq));
    panes[2].lines.push_back(std::move(row.word));
    panes[3].lines.push_back(std::move(row.lemma_forms));
  }
  rows.clear();
  return panes;
}

void delete_words(WordlistResult& result, const std::vector<std::string>& words) {
  for (const auto& w : words) {
    result.wordlist.erase(w);
    result.wordlist_lemmas.erase(w);
  }
}

void keep_words(WordlistResult& result, const std::vector<std::string>& words) {
  WordlistResult kept;
  kept.total_tokens = result.total_tokens;
  kept.generated = result.generated;
  for (const auto& w : words) {
    auto it = result.wordlist.find(w);
    if (it == result.wordlist.end()) continue;
    kept.wordlist.insert(*it);
    auto lem = result.wordlist_lemmas.find(w);
    if (lem != result.wordlist_lemmas.end()) kept.wordlist_lemmas.insert(*lem);
  }
  result = std::move(kept);
}

void delete_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words) {
  std::unordered_set<std::string_view> gone(words.begin(), words.end());
  std::erase_if(rows, [&](const WordRow& r) { return gone.count(r.word) > 0; });
}

void keep_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words) {
  std::unordered_set<std::string_view> kept(words.begin(), words.end());
  std::erase_if(rows, [&](const WordRow& r) { return kept.count(r.word) == 0; });
}

}  // namespace zindrel
