#include "tools/collocates/collocates.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/parallel_files.h"
#include "common/run_scope.h"
#include "common/mapped_file.h"
#include "corpus/corpus.h"
#include "corpus/encoding.h"
#include "corpus/file_pieces.h"
#include "corpus/file_text.h"
#include "corpus/text.h"
#include "corpus/tokenizer.h"
#include "search/advanced.h"
#include "search/pattern.h"
#include "search/search_term.h"
#include "tools/clusters/row_order.h"
#include "tools/wordlist/table_memory.h"

namespace zindrel {

namespace {

constexpr std::string_view kNoFiles = "No files are available for processing.\n";


struct FileOutcome {
  std::optional<std::string> last_hit_word;  // the word of the file's last counted hit
  std::optional<std::string> error;          // matching stopped (runaway pattern)
};

// Collects the collocates of one file's (possibly lower-cased) text.
FileOutcome collect_file(std::string_view whole, const Pattern& pattern, MatchBudget& budget, const TokenClass& cls,
                         const Settings& settings, TextMap<CollocateRecord>& collocates) {
  FileOutcome out;
  std::string_view text = remove_leading_separators(whole, cls);
  if (text.empty()) return out;
  Matcher matcher(pattern, text, budget);
  std::optional<Match> hit = matcher.next();
  if (!hit) {
    out.error = matcher.error();
    return out;
  }
  const long from = settings.number("min_collocates_size");
  const long to = settings.number("max_collocates_size");
  const bool use_context = settings.flag("use_context_search");
  const long horizon_from = settings.number("context_search_min_horizon");
  const long horizon_to = settings.number("context_search_max_horizon");
  // The text is split only around the hits: what no later hit's span or horizon reaches
  // is let go, so a long file costs its neighbourhoods of hits, not its whole split.
  SplitWindow elements(text, cls);
  const long keep = 2 * std::max({std::labs(from), std::labs(to), std::labs(horizon_from), std::labs(horizon_to)}) + 2;
  std::vector<std::uint64_t> hashes(from <= to ? static_cast<std::size_t>(to - from + 1) : 0);
  std::string_view last_word;  // a view into the text, which outlives the window
  bool counted = false;
  do {
    const long h = static_cast<long>(elements.index_at(hit->begin));
    elements.release_before(static_cast<std::size_t>(h > keep ? h - keep : 0));
    if (use_context &&
        !context_holds_in(elements, static_cast<std::size_t>(h), horizon_from, horizon_to, settings.context_words))
      continue;
    // An empty match after the last word has no word.
    if (!elements.has(static_cast<std::size_t>(h)) || elements[static_cast<std::size_t>(h)].empty()) continue;
    counted = true;
    last_word = elements[static_cast<std::size_t>(h)];
    // Nothing is taken beyond either end of the file's words.
    const long size = static_cast<long>(elements.last_upto(static_cast<std::size_t>(h + 2 * std::max(to, 0L)))) + 1;
    const long first_p = std::max(from, -h / 2);
    const long last_p = std::min(to, (size - 1 - h) / 2);
    // The span's words are hashed and their slots fetched together, so that the lookups
    // overlap instead of waiting on memory one after another.
    for (long p = first_p; p <= last_p; ++p) {
      hashes[static_cast<std::size_t>(p - first_p)] = hash_text(elements[static_cast<std::size_t>(h + 2 * p)]);
      collocates.prefetch(hashes[static_cast<std::size_t>(p - first_p)]);
    }
    for (long p = first_p; p <= last_p; ++p) {
      CollocateRecord& r = collocates
                               .insert(elements[static_cast<std::size_t>(h + 2 * p)],
                                       hashes[static_cast<std::size_t>(p - first_p)])
                               .first;
      ++r.freq;
      if (p < 0)
        ++r.freql;
      else if (p > 0)
        ++r.freqr;
      else
        ++r.freq_node;
    }
  } while ((hit = matcher.next()));
  out.error = matcher.error();
  if (counted) out.last_hit_word = std::string(last_word);
  return out;
}

// The word types of a run, each with a small id given when it is first met, and per id what
// the run counted for it: its occurrences in the text (when the word list is counted in the
// same pass) and its places in the spans. A file's words are looked up once each, and the
// spans then count into the id's record by index; the collocate map is built from these
// records at the end of the run.
class RunWords {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  struct Span {
    std::uint64_t freql = 0;
    std::uint64_t freqr = 0;
    std::uint64_t freq_node = 0;
  };

  // Room for as many words as the first table takes before it grows, in table memory
  // (tools/wordlist/table_memory.h): a huge page or room on the heap rather than a fault
  // for every small page as the words come.
  RunWords() : slots_(kInitialSlots) {
    offsets_.reserve(kGrowAt);
    lengths_.reserve(kGrowAt);
    occurrences_.reserve(kGrowAt);
    spans_.reserve(kGrowAt);
    arena_.reserve(kGrowAt * 8);
  }

  // The id of the n bytes at p (n >= 1), which lie in a buffer ending at end; made when new.
  std::uint32_t id_of(const char* p, std::size_t n, const char* end) {
    std::uint64_t key;
    const std::uint64_t h = key_of(p, n, end, key);
    return find_or_make(h >> shift_, p, n, key);
  }

  // The ids of n words (begin and length, in text order, inside a buffer ending at end) into
  // ids, each word's occurrences counted too. The lookups overlap their cache misses: the
  // slot of the word 16 places on is fetched while this one is counted, and a word found in
  // its first slot (most words) is counted there and then, without a call.
  void count_ids_of(const char* const* begin, const std::size_t* length, std::size_t n, const char* end,
                    std::uint32_t* ids) {
    if (n == 0) return;
    // When the last word starts 8 bytes or more before the end, every short word can be
    // loaded as one 8-byte word.
    const bool room = end - begin[n - 1] >= 8;
    if (per_file_) {
      if (room) return count_ids_loaded<true, true>(begin, length, n, end, ids);
      return count_ids_loaded<false, true>(begin, length, n, end, ids);
    }
    if (room) return count_ids_loaded<true, false>(begin, length, n, end, ids);
    count_ids_loaded<false, false>(begin, length, n, end, ids);
  }

  // Counting file by file, for a worker of a run on several threads: the words keep their
  // ids from file to file, while each file's counts are taken out at its end.
  void count_per_file() { per_file_ = true; }

  // What one file counted: the words it made (their ids follow on from first_new), and
  // every word it met, in the order it first met them, with the file's counts.
  struct FileTally {
    std::uint32_t first_new = 0;
    std::string texts;  // the new words' texts, end to end
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint64_t> occurrences;
    std::vector<Span> spans;
  };

  // The counts of the file just counted into t, whose room (from an earlier file) is used
  // again; the counts start again from nothing.
  void take_file(FileTally& t) {
    t.first_new = published_;
    t.texts.clear();
    t.lengths.clear();
    t.occurrences.clear();
    t.spans.clear();
    for (std::uint32_t id = published_; id < size(); ++id) {
      t.texts += text(id);
      t.lengths.push_back(lengths_[id]);
    }
    published_ = size();
    t.ids.swap(touched_);
    touched_.clear();
    t.occurrences.reserve(t.ids.size());
    t.spans.reserve(t.ids.size());
    for (std::uint32_t id : t.ids) {
      t.occurrences.push_back(std::exchange(occurrences_[id], 0));
      t.spans.push_back(std::exchange(spans_[id], Span{}));
    }
    ++file_;
  }

  // Adds a file's counts from another table; to_here maps that table's ids to these, and
  // grows by the words the file made. Words new here get their ids in the order the file
  // met them, as if the file had been counted here.
  void add_file(const FileTally& t, std::vector<std::uint32_t>& to_here) {
    std::size_t at = 0;
    for (std::uint32_t n : t.lengths) {
      const char* p = t.texts.data() + at;
      to_here.push_back(id_of(p, n, p + n));
      at += n;
    }
    for (std::size_t k = 0; k < t.ids.size(); ++k) {
      const std::uint32_t id = to_here[t.ids[k]];
      occurrences_[id] += t.occurrences[k];
      spans_[id].freql += t.spans[k].freql;
      spans_[id].freqr += t.spans[k].freqr;
      spans_[id].freq_node += t.spans[k].freq_node;
    }
  }

  // Takes back one count of a word counted by count_ids_of.
  void uncount(std::uint32_t id) { --occurrences_[id]; }

  std::string_view text(std::uint32_t id) const { return {arena_.data() + offsets_[id], lengths_[id]}; }
  std::uint64_t& occurrences(std::uint32_t id) { return occurrences_[id]; }
  std::uint64_t occurrences(std::uint32_t id) const { return occurrences_[id]; }
  Span& span(std::uint32_t id) { return spans_[id]; }
  const Span& span(std::uint32_t id) const { return spans_[id]; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(lengths_.size()); }

 private:
  struct Slot {
    std::uint64_t key;  // the packed bytes of a key of up to 8 bytes, else its hash
    std::uint32_t ref;  // the id of a key of up to 8 bytes, else where its text lies in the arena
    std::uint32_t len;  // 0: empty slot
  };
  static constexpr int kInitialBits = 16;
  static constexpr std::size_t kInitialSlots = std::size_t{1} << kInitialBits;
  static constexpr std::size_t kGrowAt = kInitialSlots / 4 * 3;
  template <class T>
  using Array = std::vector<T, TableAllocator<T>>;

  // The hash of a word, and in key its packed bytes (up to 8 bytes) or its hash.
  static std::uint64_t key_of(const char* p, std::size_t n, const char* end, std::uint64_t& key) {
    using namespace token_counts_detail;
    if (n <= 8) {
      key = end - p >= 8 ? load64(p) & (~0ull >> (64 - 8 * n)) : load_short(p, n);
      return hash_packed(key, n);
    }
    key = hash_long(p, n);
    return key;
  }

  // kPerFile: counting file by file, where a word whose count leaves 0 is one the file
  // meets for the first time (each file's counts start from 0), and so is noted as touched
  // by the count it needs anyway rather than by a look at its stamp for every word.
  template <bool kRoom, bool kPerFile>
  void count_ids_loaded(const char* const* begin, const std::size_t* length, std::size_t n, const char* end,
                        std::uint32_t* ids) {
    using namespace token_counts_detail;
    constexpr std::size_t kAhead = 16;
    constexpr std::size_t kLater = 8;
    // Byte masks of the short words by length.
    static constexpr std::uint64_t kByteMask[9] = {0,           0xff,           0xffff,           0xffffff,
                                                   0xffffffff,  0xffffffffff,   0xffffffffffff,   0xffffffffffffff,
                                                   ~0ull};
    std::uint64_t keys[kAhead];
    std::size_t homes[kAhead];
    const Slot* slots = slots_.data();
    int shift = shift_;
    std::size_t mask = slots_.size() - 1;
    auto load = [&](std::size_t i) __attribute__((always_inline)) {
      const std::size_t len = length[i];
      const char* p = begin[i];
      std::uint64_t key, h;
      if (len <= 8) {
        key = kRoom ? load64(p) & kByteMask[len] : (end - p >= 8 ? load64(p) & kByteMask[len] : load_short(p, len));
        h = hash_packed(key, len);
      } else {
        h = key = hash_long(p, len);
      }
      keys[i % kAhead] = key;
      homes[i % kAhead] = static_cast<std::size_t>(h >> shift);
      __builtin_prefetch(slots + (h >> shift));
    };
    for (std::size_t i = 0; i < n && i < kAhead; ++i) load(i);
    std::uint64_t* occurrences = occurrences_.data();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t key = keys[i % kAhead];
      const std::size_t home = homes[i % kAhead];
      const std::size_t len = length[i];
      if (i + kAhead < n) load(i + kAhead);
      std::uint32_t id = kNone;
      for (std::size_t at = home;; at = (at + 1) & mask) {
        const Slot& s = slots[at];
        if (s.len == len && s.key == key) {
          if (len <= 8) {
            id = s.ref;
            break;
          }
          // A long word's id lies just before its text, in the cache line that the comparison reads.
          const char* stored = arena_.data() + s.ref;
          if (equal_long(stored, begin[i], len)) {
            std::memcpy(&id, stored - 4, 4);
            break;
          }
        }
        if (s.len == 0) break;
      }
      if (id == kNone) {
        // A new word: it is made, and the table may grow.
        const std::size_t before = slots_.size();
        id = find_or_make_slow(home, begin[i], len, key, !kPerFile);
        occurrences = occurrences_.data();
        // The table grew: the words waiting in the ring are placed again.
        if (slots_.size() != before) {
          slots = slots_.data();
          shift = shift_;
          mask = slots_.size() - 1;
          for (std::size_t j = i + 1; j < n && j <= i + kAhead; ++j) load(j);
        }
      }
      ids[i] = id;
      // The word's count is fetched now and added to a few words later, when it has come in.
      __builtin_prefetch(occurrences + id);
      if (i >= kLater) count<kPerFile>(occurrences, ids[i - kLater]);
    }
    for (std::size_t i = n > kLater ? n - kLater : 0; i < n; ++i) count<kPerFile>(occurrences, ids[i]);
  }

  template <bool kPerFile>
  void count(std::uint64_t* occurrences, std::uint32_t id) {
    if (occurrences[id]++ == 0 && kPerFile) touched_.push_back(id);
  }

  __attribute__((noinline)) std::uint32_t find_or_make_slow(std::size_t i, const char* p, std::size_t n,
                                                             std::uint64_t key, bool note) {
    return note ? find_or_make(i, p, n, key) : find_or_make_id(i, p, n, key);
  }

  std::uint32_t find_or_make(std::size_t i, const char* p, std::size_t n, std::uint64_t key) {
    const std::uint32_t id = find_or_make_id(i, p, n, key);
    if (per_file_) note_touched(id);
    return id;
  }

  void note_touched(std::uint32_t id) {
    if (stamp_[id] == file_) return;
    stamp_[id] = file_;
    touched_.push_back(id);
  }

  std::uint32_t find_or_make_id(std::size_t i, const char* p, std::size_t n, std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.len == 0) return make(i, p, n, key);
      if (s.len != n || s.key != key) continue;
      if (n <= 8) return s.ref;
      // A long key's id lies just before its text, in the cache line that the comparison reads.
      const char* stored = arena_.data() + s.ref;
      if (token_counts_detail::equal_long(stored, p, n)) {
        std::uint32_t id;
        std::memcpy(&id, stored - 4, 4);
        return id;
      }
    }
  }

  std::uint32_t make(std::size_t i, const char* p, std::size_t n, std::uint64_t key) {
    const auto id = static_cast<std::uint32_t>(lengths_.size());
    if (n > 8) arena_.append(reinterpret_cast<const char*>(&id), 4);
    offsets_.push_back(arena_.size());
    lengths_.push_back(static_cast<std::uint32_t>(n));
    arena_.append(p, n);
    occurrences_.push_back(0);
    spans_.emplace_back();
    if (per_file_) stamp_.push_back(~std::uint32_t{0});
    slots_[i] = Slot{key, n <= 8 ? id : static_cast<std::uint32_t>(offsets_.back()), static_cast<std::uint32_t>(n)};
    if (lengths_.size() * 4 > slots_.size() * 3) grow();
    return id;
  }

  void grow() {
    ZeroedArray<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.len == 0) continue;
      const std::uint64_t h = s.len <= 8 ? token_counts_detail::hash_packed(s.key, s.len) : s.key;
      std::size_t i = static_cast<std::size_t>(h >> shift_);
      while (slots_[i].len != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  ZeroedArray<Slot> slots_;
  int shift_ = 64 - kInitialBits;
  std::basic_string<char, std::char_traits<char>, TableAllocator<char>> arena_;
  Array<std::size_t> offsets_;
  Array<std::uint32_t> lengths_;
  Array<std::uint64_t> occurrences_;
  Array<Span> spans_;
  // Counting file by file: the file each word was last met in, and the words the current
  // file met, in order.
  bool per_file_ = false;
  std::uint32_t file_ = 0;
  std::uint32_t published_ = 0;  // words made before the current file
  std::vector<std::uint32_t> stamp_;
  std::vector<std::uint32_t> touched_;
};

// The statistic's inputs when the word list was counted in the run's own pass and has no
// lemma merging: a word's word-list frequency is then its counted occurrences when the range
// filter keeps it, so that no word needs looking up in the word list.
struct PassScoring {
  std::optional<CollocateMeasure> measure;  // none for a value that names no measure (no statistic)
  std::uint64_t n = 0;      // the word-list sum
  std::vector<bool> kept;   // by id: the range filter keeps the word
  std::uint32_t node = RunWords::kNone;
};

// Lower-cases text as lower_case_in_place does, and tells whether it is all ASCII. ASCII
// text is done 16 bytes at a time; at the first block that is not, lower_case_in_place
// takes the whole text, whose part done already it leaves as it is.
bool lower_case_telling_ascii(std::string& text) {
  char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i upper_from = _mm_set1_epi8(static_cast<char>('A' - 128));
  const __m128i upper_to = _mm_set1_epi8(static_cast<char>('Z' - 128));
  const __m128i bit = _mm_set1_epi8(0x20);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(v) != 0) break;
    // Signed comparisons of the bytes shifted by 128 pick out 'A' to 'Z'.
    const __m128i s = _mm_xor_si128(v, flip);
    const __m128i upper = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi8(s, upper_from), _mm_cmpgt_epi8(s, upper_to)),
                                           _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(v, _mm_and_si128(upper, bit)));
  }
#endif
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80) break;
    if (c >= 'A' && c <= 'Z') p[i] = static_cast<char>(c + ('a' - 'A'));
  }
  if (i == n) return true;
  lower_case_in_place(text);
  return false;
}

// A search term that is one plain word, matched as words rather than by its pattern: with
// Regex off and Words on, a term of ASCII letters, digits and underscores, none of them a
// wildcard mark, each (and under Case off its other case) a token character, where every
// ASCII token character is a letter, digit or underscore. Over an ASCII text the pattern,
// a word between two word boundaries, then matches at the words equal to the term (ASCII
// case folded under Case off) with no word character just before or after them, and each
// such word is its hit's word: a token character is a word character, so no token runs on
// past a boundary, and only ASCII case partners can meet the term's letters.
struct WordTerm {
  std::string text;  // lower-cased under Case off
  std::string fold;  // per byte: 0x20 for a letter under Case off (or-ed into the text's byte), else 0
  bool case_sensitive = false;
};

// An ASCII word character of the pattern's word boundaries: a letter, digit or underscore.
bool ascii_word_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<WordTerm> word_term_of(std::string_view term, const Settings& settings, const TokenClass& cls) {
  const SearchFlags flags = SearchFlags::from(settings);
  if (flags.regex || !flags.words || term.empty()) return std::nullopt;
  for (char32_t c = 0; c < 0x80; ++c)
    if (cls.contains(c) && !ascii_word_char(c)) return std::nullopt;
  const Wildcards marks = Wildcards::from(settings);
  for (const std::string* mark : {&marks.zero_or_more_chars, &marks.zero_or_one_char, &marks.one_char,
                                  &marks.zero_or_one_word, &marks.one_word, &marks.or_mark})
    if (!mark->empty() && term.find(*mark) != std::string_view::npos) return std::nullopt;
  WordTerm word;
  word.case_sensitive = flags.case_sensitive;
  for (char ch : term) {
    const auto c = static_cast<unsigned char>(ch);
    if (!ascii_word_char(c) || !cls.contains(c)) return std::nullopt;
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (letter && !flags.case_sensitive && !cls.contains(c ^ 0x20)) return std::nullopt;
    const bool folded = letter && !flags.case_sensitive;
    word.text += folded ? static_cast<char>(c | 0x20) : ch;
    word.fold += folded ? '\x20' : '\0';
  }
  return word;
}

// Whether text holds at least `need` words.
bool holds_words(std::string_view text, std::size_t need, const TokenScanner& scanner) {
  std::vector<const char*> begin(need);
  std::vector<std::size_t> length(need);
  TokenScanner::Cursor cursor;
  return scanner.next_tokens(text, cursor, begin.data(), length.data(), need) >= need;
}

// The stretch of bytes around [a, b), each a piece cut (corpus/file_pieces.h), that also
// holds enough words before a and after b, or reaches the bytes' end on that side:
// holds_need(from, to) tells whether bytes [from, to) do. Its own ends are cuts too, so
// that its words are the words of the whole there.
template <class HoldsNeed>
std::string_view stretch_around(std::string_view text, std::size_t a, std::size_t b, HoldsNeed&& holds_need) {
  auto is_cut = [&](std::size_t p) { return is_piece_cut(text, p); };
  std::size_t from = a;
  for (std::size_t room = 4096; from > 0; room *= 4) {
    from = a > room ? a - room : 0;
    while (!is_cut(from)) --from;
    if (holds_need(from, a)) break;
  }
  std::size_t to = b;
  for (std::size_t room = 4096; to < text.size(); room *= 4) {
    to = std::min(text.size(), b + room);
    while (!is_cut(to)) ++to;
    if (holds_need(b, to)) break;
  }
  return text.substr(from, to - from);
}

// What the word-at-a-time collection keeps from file to file: the run's word types and the
// buffers of one file's words, reused so that each file does not map fresh memory.
struct FastCollector {
  FastCollector(const TokenClass& cls, long from, long to) : cls(cls), scanner(cls), from(from), to(to) {}

  const TokenClass& cls;
  const TokenScanner scanner;
  const long from;
  const long to;
  static constexpr std::size_t kHitBatch = 1024;
  RunWords words;
  // A window of the words of the file being collected: words first..first+count-1 (in
  // text order) at begin, length and ids 0..count-1. The words are cut as hits need them
  // and let go once no later hit can reach them, so a file of any size costs a window of
  // words, not twenty bytes for every word in it.
  std::vector<const char*> begin;
  std::vector<std::size_t> length;
  std::vector<std::uint32_t> ids;
  std::vector<long> hit_words;  // the word index of each hit of a batch
  std::vector<std::uint8_t> term_ids;  // by word id: 1 for a word that is the plain-word term's
  std::vector<std::uint32_t> term_id_list;  // those ids
  std::size_t first = 0;
  std::size_t count = 0;
  TokenScanner::Cursor cursor;
  bool cut_all = false;  // the file has no more words to cut
  bool counting = false;  // each word cut is counted for the word list
  std::string_view text;
  // Collecting a stretch of a file: the words that begin in [own_from, own_to) are the
  // stretch's own, counted and taken as hits; the words around them only fill the spans.
  const char* own_from = nullptr;
  const char* own_to = nullptr;

  bool own(const char* p) const { return own_from == nullptr || (p >= own_from && p < own_to); }

  void start(std::string_view t, bool counting_words) {
    text = t;
    first = count = 0;
    cursor = TokenScanner::Cursor{};
    cut_all = false;
    counting = counting_words;
  }

  // Cuts words until word k is in the window or the file has none left; true when word k
  // exists. A counted word gets its id as it is cut; other words when a span needs them.
  bool reach(std::size_t k) {
    constexpr std::size_t kBatch = 4096;
    while (first + count <= k && !cut_all) {
      if (begin.size() < count + kBatch) {
        begin.resize(2 * begin.size() + kBatch);
        length.resize(begin.size());
        ids.resize(begin.size());
      }
      const std::size_t got =
          scanner.next_tokens(text, cursor, begin.data() + count, length.data() + count, kBatch);
      if (counting) {
        words.count_ids_of(begin.data() + count, length.data() + count, got, text.data() + text.size(),
                           ids.data() + count);
        // The words around a stretch are counted where they are its own.
        if (own_from != nullptr)
          for (std::size_t j = count; j < count + got; ++j)
            if (!own(begin[j])) words.uncount(ids[j]);
      } else {
        std::fill(ids.begin() + static_cast<std::ptrdiff_t>(count), ids.begin() + static_cast<std::ptrdiff_t>(count + got),
                  RunWords::kNone);
      }
      count += got;
      if (got < kBatch) cut_all = true;
    }
    return k < first + count;
  }

  // Moves k on (from a word that ends before at, or from at's own word) to the first word
  // that ends at or after byte at of the text; false when no word does. The words between
  // two hits are passed over by doubling steps, then halving ones, not one by one.
  bool seek(std::size_t& k, std::size_t at) {
    const char* const base = text.data();
    auto ends_before = [&](std::size_t j) {
      return static_cast<std::size_t>(begin[j - first] - base) + length[j - first] < at;
    };
    while (true) {
      if (!reach(k)) return false;
      if (!ends_before(k)) return true;
      const std::size_t last = first + count - 1;  // the window's last word
      if (ends_before(last)) {
        k = last + 1;  // every word of the window: cut more
        continue;
      }
      // ends_before(k) and not ends_before(last): the word lies in (k, last].
      std::size_t step = 1;
      std::size_t lo = k;  // ends before
      std::size_t hi = last;  // does not
      while (lo + step < hi && ends_before(lo + step)) {
        lo += step;
        step *= 2;
      }
      if (lo + step < hi) hi = lo + step;
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (ends_before(mid) ? lo : hi) = mid;
      }
      k = hi;
      return true;
    }
  }

  // Words before k are not needed any more; they leave the window once they are the
  // larger part of it.
  void release_before(std::size_t k) {
    const std::size_t drop = k > first ? std::min(k - first, count) : 0;
    if (drop == 0 || drop * 2 < count) return;
    auto shift = [&](auto& v) { std::copy(v.begin() + drop, v.begin() + count, v.begin()); };
    shift(begin);
    shift(length);
    shift(ids);
    first += drop;
    count -= drop;
  }

  // Collects the collocates of one file's (possibly lower-cased) text, as collect_file does,
  // and counts its words for the word list when counting_words is set. last_hit gets the
  // id of the last hit's word (kNone without a hit). With word (a term that is one plain
  // word) and an ASCII text, the hits are the words equal to it, found among the words as
  // they are cut rather than by the pattern; they are the pattern's hits (see WordTerm).
  // With own, whole is a stretch of a file: its own part (see own_from) lies at own.
  std::optional<std::string> collect(std::string_view whole, const Pattern& pattern, MatchBudget& budget,
                                     bool counting_words, std::uint32_t& last_hit, const WordTerm* word = nullptr,
                                     bool ascii = false, std::optional<std::string_view> own_part = std::nullopt) {
    last_hit = RunWords::kNone;
    own_from = own_part ? own_part->data() : nullptr;
    own_to = own_part ? own_part->data() + own_part->size() : nullptr;
    const std::string_view t = remove_leading_separators(whole, cls);
    if (t.empty()) return std::nullopt;
    start(t, counting_words);
    if (word != nullptr && ascii) {
      collect_word(*word, budget, last_hit);
      finish_counting();
      return std::nullopt;
    }
    Matcher matcher(pattern, text, budget);
    std::optional<Match> hit = matcher.next();
    // Hits are taken a batch at a time: the span records of the next hit are fetched while
    // the current hit's are counted.
    std::size_t k = 0;  // the hit word of the last hit: hits ascend, so the search goes on from there
    while (hit) {
      hit_words.clear();
      while (hit && hit_words.size() < kHitBatch) {
        // The hit word is the first word that ends at or after the hit's start.
        if (!seek(k, hit->begin)) {  // past the last word, and so is every later hit
          hit.reset();
          break;
        }
        if (own(begin[k - first])) hit_words.push_back(static_cast<long>(k));
        hit = matcher.next();
      }
      if (hit_words.empty()) break;
      count_spans(last_hit);
    }
    finish_counting();
    return matcher.error();
  }

  // True when the n bytes at p are the term's word (case folded without Case).
  static bool equals_term(const WordTerm& word, const char* p, std::size_t n) {
    if (n != word.text.size()) return false;
    if (word.case_sensitive) return std::memcmp(p, word.text.data(), n) == 0;
    for (std::size_t j = 0; j < n; ++j)
      if ((p[j] | word.fold[j]) != word.text[j]) return false;
    return true;
  }

  // The hits of a plain word: the words equal to it (ASCII case folded without Case) that
  // have no word character (letter, digit, underscore) just before or after them. The
  // budget is asked about a stop as the matching would ask it, once for every batch of
  // words looked through.
  void collect_word(const WordTerm& word, MatchBudget& budget, std::uint32_t& last_hit) {
    const char* const base = text.data();
    const char* const end = base + text.size();
    const std::size_t n = word.text.size();
    const char* const w = word.text.data();
    const char* const fold = word.fold.data();
    auto bounded = [&](const char* p) {
      return (p == base || !ascii_word_char(static_cast<unsigned char>(p[-1]))) &&
             (p + n == end || !ascii_word_char(static_cast<unsigned char>(p[n])));
    };
    auto is_hit = [&](std::size_t i) { return equals_term(word, begin[i], length[i]) && bounded(begin[i]); };
    // The first 8 bytes of a word of the term's length, case folded, sift out most others
    // without a branch; the few left are then compared in full.
    const std::size_t head = std::min<std::size_t>(n, 8);
    const std::uint64_t head_mask = ~0ull >> (64 - 8 * head);
    const std::uint64_t want = token_counts_detail::load_short(w, head);
    const std::uint64_t fold_head = token_counts_detail::load_short(fold, head);
    std::size_t k = 0;  // the next word to look at
    bool more = true;
    while (more) {
      hit_words.clear();
      while (hit_words.size() < kHitBatch) {
        if (!reach(k)) {
          more = false;
          break;
        }
        // The window's arrays are read through local pointers, which no store in the loop
        // can change.
        const char* const* const bp = begin.data();
        const std::size_t* const lp = length.data();
        const char* const last_load = end - 8;
        std::size_t i = k - first;
        if (counting) {
          // Every word of the window has its id: the ids of the term's words are marked.
          for (std::uint32_t id = static_cast<std::uint32_t>(term_ids.size()); id < words.size(); ++id) {
            const std::string_view t = words.text(id);
            const bool is_term = equals_term(word, t.data(), t.size());
            term_ids.push_back(is_term);
            if (is_term) term_id_list.push_back(id);
          }
          const std::uint32_t* const ip = ids.data();
          const std::uint8_t* const marked = term_ids.data();
          const std::size_t words_here = count;
          bool full = false;
          // Takes word i when it is a hit; full once the batch has its hits.
          auto take = [&](std::size_t at) {
            if (!bounded(bp[at]) || !own(bp[at])) return;
            hit_words.push_back(static_cast<long>(first + at));
            full = hit_words.size() == kHitBatch;
          };
          if (term_id_list.empty()) i = words_here;  // the term has not been met: no word here is it
#if defined(__SSE2__)
          if (!term_id_list.empty() && term_id_list.size() <= 4) {
            // Four ids at a time against each of the term's ids (a few: its spellings in case).
            __m128i want[4];
            for (std::size_t t = 0; t < 4; ++t)
              want[t] = _mm_set1_epi32(static_cast<int>(term_id_list[std::min(t, term_id_list.size() - 1)]));
            for (; i + 4 <= words_here && !full; i += 4) {
              const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ip + i));
              const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, want[0]), _mm_cmpeq_epi32(v, want[1])),
                                              _mm_or_si128(_mm_cmpeq_epi32(v, want[2]), _mm_cmpeq_epi32(v, want[3])));
              int lanes = _mm_movemask_ps(_mm_castsi128_ps(eq));
              if (lanes == 0) [[likely]] continue;
              for (; lanes != 0 && !full; lanes &= lanes - 1) take(i + static_cast<std::size_t>(__builtin_ctz(lanes)));
              if (full) {
                // The words after the batch's last hit are looked at again with the next batch.
                i = static_cast<std::size_t>(hit_words.back() - static_cast<long>(first)) + 1;
                break;
              }
            }
          }
#endif
          for (; i < words_here && !full; ++i)
            if (marked[ip[i]]) [[unlikely]] take(i);
        } else {
          for (; i < count; ++i) {
            const char* p = bp[i];
            const bool near_end = p > last_load;
            const std::uint64_t v = near_end ? 0 : token_counts_detail::load64(p);
            if (((lp[i] == n) & (((v | fold_head) & head_mask) == want)) | near_end) [[unlikely]] {
              if (is_hit(i) && own(begin[i])) {
                hit_words.push_back(static_cast<long>(first + i));
                if (hit_words.size() == kHitBatch) {
                  ++i;
                  break;
                }
              }
            }
          }
        }
        k = first + i;
        budget.charge(0);
        if (budget.ends_matching()) {
          more = false;
          break;
        }
        // Words that no hit of this batch or later can reach leave the window.
        const long keep_from = (hit_words.empty() ? static_cast<long>(k) : hit_words.front()) + std::min(from, 0L);
        release_before(static_cast<std::size_t>(std::max(keep_from, 0L)));
      }
      if (hit_words.empty()) break;
      count_spans(last_hit);
    }
  }

  // Counts the spans of the hits in hit_words (word indices, ascending); last_hit gets the
  // id of the last one's word.
  void count_spans(std::uint32_t& last_hit) {
    const char* const end = text.data() + text.size();
    // Every word of the batch's spans in the window, and how many words the file has
    // where a span reaches past its end.
    const long span_end = hit_words.back() + std::max(to, 0L);
    reach(static_cast<std::size_t>(span_end));
    const long n = cut_all ? static_cast<long>(first + count) : span_end + 1;
    auto fetch = [&](long h) {
      const long first_p = std::max(from, -h);
      const long last_p = std::min(to, n - 1 - h);
      for (long p = first_p; p <= last_p; ++p) __builtin_prefetch(&words.span(word_id(h + p, end)));
    };
    // The records of the hit a few hits on are fetched while this one's are counted.
    constexpr std::size_t kFetchAhead = 4;
    for (std::size_t i = 0; i < hit_words.size() && i < kFetchAhead; ++i) fetch(hit_words[i]);
    for (std::size_t i = 0; i < hit_words.size(); ++i) {
      const long h = hit_words[i];
      if (i + kFetchAhead < hit_words.size()) fetch(hit_words[i + kFetchAhead]);
      // Nothing is taken beyond either end of the file's words.
      const long first_p = std::max(from, -h);
      const long last_p = std::min(to, n - 1 - h);
      for (long p = first_p; p <= last_p; ++p) {
        RunWords::Span& c = words.span(ids[static_cast<std::size_t>(h + p) - first]);
        if (p < 0)
          ++c.freql;
        else if (p > 0)
          ++c.freqr;
        else
          ++c.freq_node;
      }
    }
    last_hit = word_id(hit_words.back(), end);
    const long keep_from = hit_words.back() + std::min(from, 0L);
    release_before(static_cast<std::size_t>(std::max(keep_from, 0L)));
  }

  // Every word counts for the word list, also those after the last hit.
  void finish_counting() {
    if (!counting) return;
    while (!cut_all) {
      reach(first + count);
      release_before(first + count);
    }
  }

  // Cuts text into words, gives each its id and counts it for the word list (a file
  // without a hit).
  void count_words(std::string_view t) {
    start(t, true);
    while (!cut_all) {
      reach(first + count);
      release_before(first + count);
    }
  }

  std::uint32_t word_id(long k, const char* end) {
    const auto i = static_cast<std::size_t>(k) - first;
    if (ids[i] == RunWords::kNone) ids[i] = words.id_of(begin[i], length[i], end);
    return ids[i];
  }

  // Every word counted in a span at least min_freq times becomes an entry of the collocate
  // map, which is empty before. With scoring each gets its statistic, and missing says whether one of them is not
  // in the word list. Returns whether any word was counted at all.
  // span_tokens gets the words counted beside the node, over every word counted.
  bool fill(TextMap<CollocateRecord>& collocates, const PassScoring* scoring, long min_freq, bool& missing,
            std::uint64_t& span_tokens) const {
    bool counted = false;
    auto kept = [&](const RunWords::Span& c) {
      const std::uint64_t freq = c.freql + c.freqr + c.freq_node;
      return freq != 0 && static_cast<long>(freq) >= min_freq;
    };
    constexpr std::size_t kStretch = 4096;
    const std::size_t stretches = (words.size() + kStretch - 1) / kStretch;
    // By stretch of ids, its first entry and where its first key goes.
    std::vector<std::size_t> first_entry(stretches + 1, 0);
    std::vector<std::size_t> first_key(stretches + 1, 0);
    span_tokens = 0;
    for (std::uint32_t id = 0; id < words.size(); ++id) {
      const RunWords::Span& c = words.span(id);
      span_tokens += c.freql + c.freqr;
      counted = counted || c.freql + c.freqr + c.freq_node != 0;
      if (!kept(c)) continue;
      ++first_entry[id / kStretch + 1];
      first_key[id / kStretch + 1] += words.text(id).size();
    }
    for (std::size_t k = 0; k < stretches; ++k) {
      first_entry[k + 1] += first_entry[k];
      first_key[k + 1] += first_key[k];
    }
    // Words first met after the word list was finished (a stop) are not in it.
    auto listed = [&](std::uint32_t w) {
      return w < scoring->kept.size() && scoring->kept[w] && words.occurrences(w) != 0;
    };
    const bool node_listed = scoring && listed(scoring->node);
    const bool stat_of_each = scoring && scoring->measure && node_listed;
    // The entries, with their statistics and their keys, are made on the run's threads,
    // each for a stretch of the ids, in the map's room for them, in id order. Their keys
    // are all different (the run's words), so that the map takes them without looking each up.
    const typename TextMap<CollocateRecord>::Bulk bulk =
        collocates.append_unique_bulk(first_entry[stretches], first_key[stretches], default_jobs(),
                                      [](std::size_t parts, auto&& f) { parallel_for(parts, default_jobs(), f); });
    std::vector<char> missing_in(stretches, 0);
    parallel_for(stretches, default_jobs(), [&](std::size_t k) {
      std::size_t e = first_entry[k];
      char* key = bulk.keys() + first_key[k];
      const auto to = static_cast<std::uint32_t>(std::min<std::size_t>(words.size(), (k + 1) * kStretch));
      for (auto id = static_cast<std::uint32_t>(k * kStretch); id < to; ++id) {
        const RunWords::Span& c = words.span(id);
        if (!kept(c)) continue;
        CollocateRecord r;
        r.freq = c.freql + c.freqr + c.freq_node;
        r.freql = c.freql;
        r.freqr = c.freqr;
        r.freq_node = c.freq_node;
        if (scoring) {
          if (!node_listed || !listed(id)) {
            r.stat = "-2";
            missing_in[k] = 1;
          } else if (stat_of_each) {
            r.stat = collocate_measure_text(*scoring->measure, {c.freql + c.freqr, scoring->n,
                                                                words.occurrences(scoring->node),
                                                                words.occurrences(id), span_tokens});
          }
        }
        const std::string_view text = words.text(id);
        std::memcpy(key, text.data(), text.size());
        bulk.set(e++, {key, text.size()}, hash_text(text), std::move(r));
        key += text.size();
      }
    });
    missing = missing || std::find(missing_in.begin(), missing_in.end(), 1) != missing_in.end();
    return counted;
  }

  // The word list of the words counted for it, through the range filter (made only when
  // make_list is set); kept gets, by id, whether the filter keeps the word, and total the
  // tokens it keeps.
  void finish_wordlist_of(const Settings& settings, const LemmaList& lemmas, WordlistResult& wordlist,
                          std::vector<bool>& kept, bool make_list, std::uint64_t& total) const {
    const RangeType range = range_type_from(settings.get("wordlist_range_type"));
    kept.assign(words.size(), false);
    total = 0;
    std::uint32_t types = 0;
    for (std::uint32_t id = 0; id < words.size(); ++id) {
      const std::uint64_t n = words.occurrences(id);
      if (n == 0 || !range_keeps_token(range, settings.range_words, words.text(id))) continue;
      kept[id] = true;
      total += n;
      ++types;
    }
    if (!make_list) return;
    finish_wordlist(settings, lemmas, types, total, wordlist, [&](auto&& add) {
      for (std::uint32_t id = 0; id < words.size(); ++id)
        if (kept[id]) add(words.text(id), words.occurrences(id));
    });
  }
};

}  // namespace

std::string CollocatesResult::types_label() const {
  return has_totals ? "Total No. of Collocate Types: " + std::to_string(types) : std::string();
}
std::string CollocatesResult::tokens_label() const {
  return has_totals ? "Total No. of Collocate Tokens: " + std::to_string(tokens) : std::string();
}

namespace {
CollocatesRun collect_run(const Settings& settings, CollocatesResult& result, WordlistResult& wordlist,
                          const LemmaList& lemmas, Messages& messages, RunControl& control,
                          const WordlistStepHooks& hooks, const std::function<void()>& before_counting,
                          std::optional<CollocatesResult>& earlier);
}  // namespace

CollocatesRun gen_collocates(const Settings& settings, CollocatesResult& result, WordlistResult& wordlist,
                             const LemmaList& lemmas, Messages& messages, RunControl& control,
                             const WordlistStepHooks& hooks, const std::function<void()>& before_counting) {
  RunScope scope;
  // The previous collocates are moved aside where the run would clear them, and come back
  // when the run runs out of memory; a word list finished on the way stays, a half-counted
  // one goes.
  std::optional<CollocatesResult> earlier;
  try {
    return collect_run(settings, result, wordlist, lemmas, messages, control, hooks, before_counting, earlier);
  } catch (const std::bad_alloc&) {
    if (earlier) result = std::move(*earlier);
    if (!wordlist.generated) wordlist.clear();
    if (!scope.outermost()) throw;
    messages.warning(kOutOfMemoryMessage);
    return CollocatesRun::refused;
  }
}

namespace {
CollocatesRun collect_run(const Settings& settings, CollocatesResult& result, WordlistResult& wordlist,
                          const LemmaList& lemmas, Messages& messages, RunControl& control,
                          const WordlistStepHooks& hooks, const std::function<void()>& before_counting,
                          std::optional<CollocatesResult>& earlier) {
  if (settings.files.empty()) {
    messages.warning(kNoFiles);
    return CollocatesRun::refused;
  }
  // With the search-term list in use the list is the term, whatever the (then disabled)
  // search entry holds, as in the concordance.
  const std::string term = list_term(settings, settings.get("search_term"));
  if (term.empty()) return CollocatesRun::nothing;
  Result<TokenClass> cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return CollocatesRun::refused;
  }
  std::optional<std::string> source = convert_to_regex3(term, settings, messages);
  if (!source) return CollocatesRun::refused;
  Result<Pattern> pattern = Pattern::compile(*source);
  if (!pattern) {
    messages.warning(pattern.error());
    return CollocatesRun::refused;
  }

  if (before_counting) before_counting();
  earlier.emplace(std::move(result));
  result.clear();
  const bool scoring = settings.flag("show_collocates_dist");
  const bool lower = settings.flag("show_collocates_convert_case");
  const bool use_context = settings.flag("use_context_search");
  const bool make_wordlist = scoring && wordlist.empty();
  // Without a context condition the files are collected a word at a time; then, when the
  // word list is to be made and its case setting is the collocates' own, the same pass over
  // the files counts it too, so that every file is read and cut into words once.
  std::optional<FastCollector> fast;
  std::optional<WordTerm> word;
  if (!use_context) {
    fast.emplace(*cls, settings.number("min_collocates_size"), settings.number("max_collocates_size"));
    word = word_term_of(term, settings, *cls);
  }
  bool counting_words = fast && make_wordlist && settings.flag("show_words_convert_case") == lower;
  if (make_wordlist) {
    messages.warning(kWordlistJumpMessage);
    if (hooks.before) hooks.before();
    if (counting_words) {
      wordlist.clear();
    } else {
      gen_wordlist(settings, lemmas, wordlist, messages, control);
      if (hooks.after) hooks.after();
    }
  }
  // The word list counted in the pass is finished when the pass ends or is stopped; as
  // after a word list of its own, the collocates then go on unless the stop still stands.
  std::vector<bool> kept;
  bool made_in_pass = false;
  std::uint64_t pass_total = 0;
  // Merged under lemma headwords, the collocates are scored against the word list itself.
  const bool lemma_merging = settings.flag("wordlist_use_lemma_list") && !lemmas.headword_of.empty();
  auto end_wordlist = [&] {
    if (!counting_words) return;
    counting_words = false;
    made_in_pass = true;
    fast->finish_wordlist_of(settings, lemmas, wordlist, kept, hooks.keep_wordlist || lemma_merging, pass_total);
    if (hooks.after) hooks.after();
  };
  std::uint32_t node_id = RunWords::kNone;
  bool node_chosen = false;
  bool aborted = false;
  const std::size_t file_count = settings.files.size();

  // The files are collected on several threads, each file into its worker's collector or
  // map, and what a file collected is added to the run's in file order, where one thread
  // would have counted it: so the word ids, the node word and the errors come as on one
  // thread. With one job the run's own collector and map are collected into directly, and
  // every stop comes where it always came.
  enum class Pass { collect, count_words };
  struct FileResult {
    unsigned worker = 0;
    bool read = false;
    bool stopped = false;  // matching heard a stop inside the file
    std::optional<std::string> error;
    std::optional<std::string> last_hit_word;
    RunWords::FileTally words;
    std::optional<TextMap<CollocateRecord>> map;
  };
  struct Worker {
    std::optional<FastCollector> fast;
    std::optional<MatchBudget> budget;
    std::string buffer;
    std::vector<std::uint32_t> to_run;  // the worker's word ids to the run's
  };
  // What one task collects: a whole file, or a stretch of one, its share [begin, end) of the
  // file's bytes, whose own ends the stretch finds (see collect_stretch).
  struct Item {
    std::size_t file = 0;
    std::optional<FilePiece> piece;
    bool last = true;  // the file's last item
  };
  struct PassEnd {
    ParallelFilesOutcome outcome;
    std::size_t ended_at = 0;         // the file a runaway pattern (or a stop, on one thread) ended
    std::vector<Item> not_collected;  // what the pass did not collect, in order
  };
  MatchBudget budget(&control);
  const unsigned jobs = default_jobs();
  // The tallies of files added to the run, kept for later files: a tally is as large as the
  // words a file meets, and memory taken fresh for every file costs a fault for each page.
  class SpareTallies {
   public:
    RunWords::FileTally take() {
      const std::lock_guard lock(mutex_);
      if (spare_.empty()) return {};
      RunWords::FileTally t = std::move(spare_.back());
      spare_.pop_back();
      return t;
    }
    void give(RunWords::FileTally&& t) {
      const std::lock_guard lock(mutex_);
      spare_.push_back(std::move(t));
    }

   private:
    std::mutex mutex_;
    std::vector<RunWords::FileTally> spare_;
  } spare_tallies;
  std::size_t files_done = 0;
  // Collects a stretch of a file: the words of the stretch's own bytes, with the words
  // around them that its spans reach. The bytes are read where the file lies, mapped, and
  // where they are not their own text they are decoded, the stretch's own and those on
  // either side of it each on their own (each is cut after a blank, tab or line feed, and
  // so decodes to the very stretch of the file's text that it covers).
  auto collect_stretch = [&](const Item& item, FastCollector& collector, MatchBudget& b, Messages& file_messages,
                             std::string& buffer, FileResult& out) {
    const std::string& path = settings.files[item.file];
    const Result<InputFile> opened = InputFile::open(path);
    std::optional<MappedFile> mapped;
    std::string read;  // the file's bytes where it cannot be mapped
    if (opened) mapped = MappedFile::map(*opened, 1);
    if (!mapped && opened && opened->size() != 0 && !opened->read_whole_into(read)) read.clear();
    if (!mapped && read.empty()) {
      // The file has gone, or been emptied, since the run began.
      if (item.piece->begin == 0 && (!opened || opened->size() != 0))
        file_messages.warning(cannot_open_message(path, settings.get("font_encoding")));
      return;
    }
    out.read = true;
    const std::string_view raw = mapped ? mapped->bytes() : std::string_view(read);
    // The stretch's own bytes begin where its share of the file does, or just after the
    // first blank, tab or line feed from there; they end where the next stretch's begin,
    // the last at the file's end.
    auto cut_from = [&](std::uint64_t at) {
      auto p = static_cast<std::size_t>(std::min<std::uint64_t>(at, raw.size()));
      while (!is_piece_cut(raw, p)) ++p;
      return p;
    };
    const std::size_t a = cut_from(item.piece->begin);
    const std::size_t e = item.last ? raw.size() : std::max(a, cut_from(item.piece->end));
    // The spans of the stretch's first and last hits reach this many words beyond it.
    const auto reach = static_cast<std::size_t>(std::max(std::labs(collector.from), std::labs(collector.to))) + 1;
    std::string_view around = stretch_around(raw, a, e, [&](std::size_t from, std::size_t to) {
      return holds_words(raw.substr(from, to - from), reach, collector.scanner);
    });
    const std::string& encoding = settings.get("font_encoding");
    const std::size_t run = ascii_is_its_own_text(encoding) ? ascii_run_end(around, 0) : 0;
    const bool ascii = run == around.size();
    std::string_view text = around;
    std::string_view own = raw.substr(a, e - a);
    if (!ascii && !(ascii_is_its_own_text(encoding) && encodes_as_itself(around.substr(run), encoding))) {
      // Decoding can join words that the bytes alone keep apart (letters beyond ASCII), so
      // the words around the stretch are counted in its decoded text.
      around = stretch_around(raw, a, e, [&](std::size_t from, std::size_t to) {
        return holds_words(piece_text(std::string(raw.substr(from, to - from)), settings), reach, collector.scanner);
      });
      const std::size_t from = static_cast<std::size_t>(around.data() - raw.data());
      buffer = piece_text(std::string(raw.substr(from, a - from)), settings);
      const std::size_t own_at = buffer.size();
      buffer += piece_text(std::string(own), settings);
      const std::size_t own_size = buffer.size() - own_at;
      buffer += piece_text(std::string(raw.substr(e, from + around.size() - e)), settings);
      text = buffer;
      own = text.substr(own_at, own_size);
    }
    std::uint32_t last_hit = RunWords::kNone;
    out.error = collector.collect(text, *pattern, b, counting_words, last_hit, &*word, ascii, own);
    if (last_hit != RunWords::kNone) out.last_hit_word = std::string(collector.words.text(last_hit));
    out.stopped = b.stopped();
  };
  // So that the threads end together, the last `jobs` files of a run on several threads
  // that finds a plain word's hits a word at a time are collected in eight stretches each,
  // which threads done with their files take over; so is a single file, which then takes
  // eight threads rather than one. The stretches are shares of the size a file has as the
  // run begins; each finds its own ends in the file's bytes, cut as the word list's pieces
  // are (corpus/file_pieces.h).
  auto stretched = [&](std::vector<Item> items) {
    constexpr std::uint64_t kStretchFrom = std::uint64_t{1} << 20;
    constexpr std::uint64_t kStretches = 8;
    if (jobs <= 1 || items.empty() || !fast || !word || lower || !reads_in_pieces(settings, *cls)) return items;
    const std::size_t tail_from = items.size() - std::min<std::size_t>(items.size(), jobs);
    std::vector<Item> out(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(tail_from));
    for (std::size_t i = tail_from; i < items.size(); ++i) {
      const Result<InputFile> opened = InputFile::open(settings.files[items[i].file]);
      const std::uint64_t size = opened ? opened->size() : 0;
      if (size < kStretchFrom) {
        out.push_back(items[i]);
        continue;
      }
      for (std::uint64_t k = 0; k < kStretches; ++k)
        out.push_back({items[i].file, FilePiece{size * k / kStretches, size * (k + 1) / kStretches},
                       k + 1 == kStretches});
    }
    return out;
  };
  // Collects the given files (or only counts their words).
  auto collect_files = [&](const std::vector<Item>& items, Pass pass) {
    PassEnd end;
    end.ended_at = file_count;
    const bool inline_run = std::min<std::size_t>(jobs, items.size()) <= 1;
    std::optional<std::string> file_hit;  // the last hit word of the file being delivered
    std::vector<char> again(items.size(), 0);  // by item: left to be collected again later
    std::vector<Worker> workers(inline_run ? 1 : jobs);
    auto task = [&](FileJob<FileResult>& job) {
      FileResult out;
      out.worker = job.worker();
      Worker& w = workers[job.worker()];
      auto worker_collector = [&]() -> FastCollector& {
        if (!w.fast) {
          w.fast.emplace(*cls, settings.number("min_collocates_size"), settings.number("max_collocates_size"));
          w.fast->words.count_per_file();
        }
        return *w.fast;
      };
      auto worker_budget = [&]() -> MatchBudget& { return w.budget ? *w.budget : w.budget.emplace(&job.control()); };
      // What the file counted, taken from the worker's collector.
      auto take_counts = [&](FastCollector& collector) {
        out.words = spare_tallies.take();
        collector.words.take_file(out.words);
      };
      const Item& item = items[job.file()];
      if (item.piece) {
        FastCollector& collector = worker_collector();
        collect_stretch(item, collector, worker_budget(), job.messages(), w.buffer, out);
        if (out.read) take_counts(collector);
        job.emit(std::move(out));
        return;
      }
      // Whether the text is all ASCII is known as it is read or mapped, when it can be.
      bool known_ascii = false;
      const std::string& path = settings.files[item.file];
      const Result<InputFile> opened = InputFile::open(path);
      // On several threads a large file whose bytes are its text is collected where it
      // lies, mapped: a buffer of each thread's own would cost its fresh pages, which are
      // dearer than the reading. One thread reads every file into the same buffer.
      std::optional<MappedFile> mapped;
      if (!inline_run && !lower && opened) mapped = map_file_text(*opened, settings, known_ascii);
      std::optional<std::string> text;
      if (!mapped) text = fileread(path, opened, settings, job.messages(), std::move(w.buffer), known_ascii);
      if (mapped || text) {
        out.read = true;
        bool ascii = false;
        if (lower) ascii = lower_case_telling_ascii(*text);
        const std::string_view view = mapped ? mapped->bytes() : std::string_view(*text);
        if (!lower && word) ascii = known_ascii || ascii_run_end(view, 0) == view.size();
        FastCollector* collector = nullptr;
        if (fast) collector = inline_run ? &*fast : &worker_collector();
        MatchBudget& b = inline_run ? budget : worker_budget();
        if (pass == Pass::count_words) {
          collector->count_words(view);
        } else if (collector) {
          std::uint32_t last_hit = RunWords::kNone;
          out.error = collector->collect(view, *pattern, b, counting_words, last_hit, word ? &*word : nullptr, ascii);
          if (last_hit != RunWords::kNone) out.last_hit_word = std::string(collector->words.text(last_hit));
        } else {
          TextMap<CollocateRecord>* map = &result.collocates;
          if (!inline_run) map = &out.map.emplace();
          FileOutcome got = collect_file(view, *pattern, b, *cls, settings, *map);
          out.last_hit_word = std::move(got.last_hit_word);
          out.error = std::move(got.error);
        }
        out.stopped = b.stopped();
        if (collector && !inline_run) take_counts(*collector);
        if (text) w.buffer = std::move(*text);
      }
      job.emit(std::move(out));
    };
    auto piece = [&](std::size_t k, FileResult&& got) {
      if (!got.read) return true;
      // Once added, the file's tally is room for a later file's.
      struct GiveBack {
        SpareTallies& spare;
        RunWords::FileTally& tally;
        ~GiveBack() { spare.give(std::move(tally)); }
      };
      std::optional<GiveBack> give_back;
      if (!inline_run) give_back.emplace(spare_tallies, got.words);
      if (!inline_run && got.stopped && !got.error && counting_words) {
        // On several threads a stop reaches the files under way wherever they are. While
        // the word list is counted, such a file is left as if the stop had come before it
        // and collected again after the word list (its words are still taken: a worker's
        // ids must reach the run in the order they were made).
        got.words.ids.clear();
        got.words.occurrences.clear();
        got.words.spans.clear();
        if (fast) fast->words.add_file(got.words, workers[got.worker].to_run);
        end.not_collected.push_back(items[k]);
        again[k] = 1;
        return true;
      }
      if (fast && !inline_run) fast->words.add_file(got.words, workers[got.worker].to_run);
      if (got.map)
        got.map->for_each([&](std::string_view key, const CollocateRecord& r) {
          CollocateRecord& into = result.collocates.insert(key).first;
          into.freq += r.freq;
          into.freql += r.freql;
          into.freqr += r.freqr;
          into.freq_node += r.freq_node;
        });
      if (pass == Pass::count_words) return true;
      // The node word is the last hit of the first file with hits, whose stretches come in
      // order.
      if (got.last_hit_word) file_hit = std::move(got.last_hit_word);
      const bool ends = got.error || (got.stopped && inline_run);
      if (!node_chosen && file_hit && (items[k].last || ends)) {
        result.hit_token = std::move(*file_hit);
        node_chosen = true;
        if (fast) {
          const std::string_view w = result.hit_token;
          node_id = fast->words.id_of(w.data(), w.size(), w.data() + w.size());
        }
      }
      if (items[k].last) file_hit.reset();
      if (got.error) {
        messages.warning(*got.error);
        aborted = true;
      }
      // A runaway pattern ends the run. So does a stop inside a file on one thread (what
      // was collected stays, as after a stop between files); on several, the files under
      // way keep what they collected.
      if (ends) {
        end.ended_at = items[k].file;
        return false;
      }
      return true;
    };
    // A file counts as done once, when its last item is collected (not when it is left to
    // be collected again).
    auto done = [&](std::size_t k) {
      if (pass == Pass::collect && items[k].last && again[k] == 0)
        control.progress(static_cast<double>(++files_done) * 100.0 / static_cast<double>(file_count));
      return true;
    };
    // The files are collected on the threads that parallel_for keeps: all of them start
    // before any file does (threads started for the run came up to 18 ms apart while the
    // first ones faulted in their memory), and the steps after the run find them started.
    ParallelFilesOptions options{inline_run ? 1 : jobs};
    options.kept_threads = true;
    end.outcome = run_parallel_files<FileResult>(items.size(), options, control, messages, task, piece, done);
    if (!end.outcome.halted)
      end.not_collected.insert(end.not_collected.end(),
                               items.begin() + static_cast<std::ptrdiff_t>(end.outcome.started), items.end());
    // The workers' tables and texts are let go beside the rest of the run, which needs none
    // of them (on 8 threads they take a few milliseconds to free).
    if (!inline_run) parallel_detail::free_beside(std::move(workers));
    return end;
  };
  auto from_file = [&](std::size_t first) {
    std::vector<Item> items;
    for (std::size_t f = first; f < file_count; ++f) items.push_back({f});
    return items;
  };

  PassEnd pass = collect_files(stretched(from_file(0)), Pass::collect);
  if (counting_words && !pass.outcome.halted && !pass.not_collected.empty()) {
    // A stop between files ends the word list there; the collocates go on when the stop was
    // cleared with it.
    end_wordlist();
    if (!control.stop_requested()) pass = collect_files(pass.not_collected, Pass::collect);
  }
  // A run ended by a runaway pattern still leaves the whole word list.
  if (counting_words) {
    if (aborted) collect_files(from_file(pass.ended_at + 1), Pass::count_words);
    end_wordlist();
  }
  const long min_freq = settings.number("collocates_min_freq");
  // A word list counted in this pass without lemma merging gives every word's frequency by
  // its id, and the statistic is worked out as the map is filled.
  std::optional<PassScoring> pass_scoring;
  if (fast && scoring && made_in_pass && node_chosen && !lemma_merging) {
    pass_scoring.emplace();
    pass_scoring->measure = collocate_measure_of_setting(settings.get("show_collocates_dist_stat_type"));
    pass_scoring->n = pass_total;
    pass_scoring->kept = std::move(kept);
    pass_scoring->node = node_id;
  }
  auto totals = [&] {
    result.types = result.collocates.size();
    result.collocates.for_each([&](std::string_view, const CollocateRecord& r) { result.tokens += r.freq; });
    result.has_totals = true;
  };
  if (fast) {
    // The map is filled with the words of at least the minimum frequency alone.
    bool missing = false;
    if (fast->fill(result.collocates, pass_scoring ? &*pass_scoring : nullptr, min_freq, missing,
                   result.span_tokens)) {
      totals();
      if (missing) messages.warning(kMissingFromWordlistMessage);
      if (scoring && !pass_scoring) score_collocates(result, wordlist, settings, messages);
    }
  } else if (!result.collocates.empty()) {
    result.collocates.for_each(
        [&](std::string_view, const CollocateRecord& r) { result.span_tokens += r.freql + r.freqr; });
    result.collocates.erase_if(
        [&](std::string_view, const CollocateRecord& r) { return static_cast<long>(r.freq) < min_freq; });
    totals();
    if (scoring) score_collocates(result, wordlist, settings, messages);
  }
  return aborted ? CollocatesRun::aborted : CollocatesRun::finished;
}
}  // namespace

std::string collocate_stat(std::string_view measure, std::uint64_t o, std::uint64_t n, std::uint64_t fn,
                           std::uint64_t fc, std::uint64_t span_tokens) {
  const std::optional<CollocateMeasure> m = collocate_measure_of_setting(measure);
  if (!m) return {};
  return collocate_measure_text(*m, {o, n, fn, fc, span_tokens});
}

std::vector<std::string> collocate_measure_column(const CollocatesResult& result, const WordlistResult& wordlist,
                                                  const std::vector<std::string_view>& keys,
                                                  CollocateMeasure measure) {
  std::vector<std::string> column;
  column.reserve(keys.size());
  const std::uint64_t n = wordlist.frequency_sum();
  auto node = wordlist.wordlist.find(result.hit_token);
  std::string key;
  for (std::string_view k : keys) {
    const CollocateRecord* r = result.collocates.find(k);
    key.assign(k);
    auto c = wordlist.wordlist.find(key);
    if (r == nullptr) {
      column.emplace_back();
    } else if (node == wordlist.wordlist.end() || c == wordlist.wordlist.end()) {
      column.emplace_back("-2");
    } else {
      column.push_back(
          collocate_measure_text(measure, {r->freql + r->freqr, n, node->second, c->second, result.span_tokens}));
    }
  }
  return column;
}

void score_collocates(CollocatesResult& result, const WordlistResult& wordlist, const Settings& settings,
                      Messages& messages) {
  const std::string& measure = settings.get("show_collocates_dist_stat_type");
  const std::uint64_t n = wordlist.frequency_sum();
  auto node = wordlist.wordlist.find(result.hit_token);
  bool missing = false;
  std::string key;
  result.collocates.for_each_mutable([&](std::string_view text, CollocateRecord& r) {
    key.assign(text);
    auto c = wordlist.wordlist.find(key);
    if (node == wordlist.wordlist.end() || c == wordlist.wordlist.end()) {
      r.stat = "-2";
      missing = true;
      return;
    }
    r.stat = collocate_stat(measure, r.freql + r.freqr, n, node->second, c->second, result.span_tokens);
  });
  if (missing) messages.warning(kMissingFromWordlistMessage);
}

namespace {

struct ListedCollocate {
  std::string_view key;
  const CollocateRecord* record;
};

// The collocates in listing order, and the bytes that each pane's text will take.
struct Listing {
  std::vector<ListedCollocate> rows;
  std::size_t bytes[6] = {};
};

std::size_t digits_of(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

// The bytes of the number panes and the Collocate pane for one collocate, added to bytes
// (the Rank pane's are added by count_rank_bytes).
void count_row_bytes(std::string_view key, const CollocateRecord& r, bool stat, std::size_t* bytes) {
  bytes[1] += digits_of(r.freq) + 1;
  bytes[2] += digits_of(r.freql) + 1;
  bytes[3] += digits_of(r.freqr) + 1;
  if (stat) bytes[4] += r.stat.size() + 1;
  bytes[5] += key.size() + 1;
}

std::size_t rank_bytes(std::size_t rows) {
  std::size_t bytes = 0;
  for (std::size_t from = 1, digits = 1; from <= rows; from *= 10, ++digits)
    bytes += (std::min(rows, from * 10 - 1) - from + 1) * (digits + 1);
  return bytes;
}

// The collocates in the order of the settings, each with its record.
Listing sorted_collocates(const CollocatesResult& result, const Settings& settings) {
  const std::string& order = settings.get("collocates_ord_type");
  const bool invert = settings.flag("collocates_display_invert");
  const bool case_sensitive = settings.flag("show_collocates_case");
  const bool stat = settings.flag("show_collocates_dist");
  const bool by_word = order == "Sort by Word";
  const bool by_word_end = order == "Sort by Word End";
  auto value_of = [&](const CollocateRecord& r) -> double {
    if (order == "Sort by Freq(L)") return static_cast<double>(r.freql);
    if (order == "Sort by Freq(R)") return static_cast<double>(r.freqr);
    if (order == "Sort by Stat") return r.stat.empty() ? 0.0 : std::strtod(r.stat.c_str(), nullptr);
    return static_cast<double>(r.freq);
  };
  Listing listing;
  // The shared orderings' rule (value low to high, then text, then the key's bytes), with
  // comparison texts made without the Unicode library when the key is ASCII. The pane sizes
  // are counted on the way, while the records are read in the order they lie in memory.
  // With no entry erased the map's places are its entries, which the run's threads then
  // read a share each.
  const TextMap<CollocateRecord>& map = result.collocates;
  const std::size_t n = map.size();
  const unsigned jobs = map.places() == n ? default_jobs() : 1;
  const std::size_t parts = std::min<std::size_t>(jobs, (n + 4095) / 4096 + 1);
  auto start = [&](std::size_t k) { return part_start(n, parts, k); };
  BigArray<TextRow> rows;
  rows.resize(n);
  std::vector<const CollocateRecord*> records(n);
  std::vector<std::array<std::size_t, 6>> part_bytes(parts);
  auto add_row = [&](std::size_t i, std::string_view key, const CollocateRecord& r, std::size_t* bytes) {
    rows[i] = {by_word || by_word_end ? 0 : ordered_bits(value_of(r)), key};
    records[i] = &r;
    count_row_bytes(key, r, stat, bytes);
  };
  if (jobs == 1) {
    std::size_t i = 0;
    map.for_each([&](std::string_view key, const CollocateRecord& r) { add_row(i++, key, r, listing.bytes); });
  } else {
    parallel_for(parts, jobs, [&](std::size_t k) {
      std::size_t i = start(k);
      map.for_each_in(start(k), start(k + 1), [&](std::string_view key, const CollocateRecord& r) {
        add_row(i++, key, r, part_bytes[k].data());
      });
    });
    for (const auto& b : part_bytes)
      for (int c = 0; c < 6; ++c) listing.bytes[c] += b[c];
  }
  listing.bytes[0] = rank_bytes(n);
  BigArray<std::uint32_t> idx = order_text_rows(rows, case_sensitive, by_word_end, default_jobs());
  // The word orders descend when inverted; the value orders descend unless inverted, ties
  // then by descending text, which makes each the exact reverse of the other.
  const bool descending = (by_word || by_word_end) ? invert : !invert;
  listing.rows.resize(n);
  parallel_for(parts, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) {
      const std::uint32_t at = idx[descending ? n - 1 - i : i];
      listing.rows[i] = {rows[at].key, records[at]};
    }
  });
  return listing;
}

std::vector<PaneColumn> panes_of(const Listing& listing, const Settings& settings) {
  const bool stat = settings.flag("show_collocates_dist");
  std::vector<PaneColumn> panes(6);
  panes[0].shown = settings.flag("show_collocates_rank");
  panes[1].shown = settings.flag("show_collocates_freq");
  panes[2].shown = settings.flag("show_collocates_freql");
  panes[3].shown = settings.flag("show_collocates_freqr");
  panes[4].shown = stat;
  panes[5].shown = settings.flag("show_collocates_collocate");
  const std::vector<ListedCollocate>& rows = listing.rows;
  // Each pane's text is made at its final size at once, so that it is never copied as it grows.
  for (int i = 0; i < 6; ++i) panes[i].lines.reserve(i == 4 && !stat ? 0 : rows.size(), listing.bytes[i]);
  constexpr std::size_t kAhead = 8;
  std::size_t rank = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The records lie in the map's order, not the listing's: the one a few rows on is
    // fetched while this one is written.
    if (i + kAhead < rows.size()) __builtin_prefetch(rows[i + kAhead].record);
    const CollocateRecord& r = *rows[i].record;
    panes[0].lines.push_number(++rank);
    panes[1].lines.push_number(r.freq);
    panes[2].lines.push_number(r.freql);
    panes[3].lines.push_number(r.freqr);
    if (stat) panes[4].lines.push_back(r.stat);
    panes[5].lines.push_back(rows[i].key);
  }
  return panes;
}

}  // namespace

std::vector<std::string_view> sorted_collocate_keys(const CollocatesResult& result, const Settings& settings) {
  std::vector<std::string_view> keys;
  for (const ListedCollocate& c : sorted_collocates(result, settings).rows) keys.push_back(c.key);
  return keys;
}

std::vector<PaneColumn> collocates_panes(const CollocatesResult& result, const std::vector<std::string_view>& keys,
                                         const Settings& settings) {
  const bool stat = settings.flag("show_collocates_dist");
  Listing listing;
  listing.rows.reserve(keys.size());
  for (std::string_view key : keys)
    if (const CollocateRecord* r = result.collocates.find(key)) {
      listing.rows.push_back({key, r});
      count_row_bytes(key, *r, stat, listing.bytes);
    }
  listing.bytes[0] = rank_bytes(listing.rows.size());
  return panes_of(listing, settings);
}

std::optional<std::vector<PaneColumn>> sort_and_list_collocates(const CollocatesResult& result,
                                                                const Settings& settings, Messages& messages) {
  if (result.collocates.empty()) return std::nullopt;
  if (settings.get("collocates_ord_type") == "Sort by Stat" && !settings.flag("show_collocates_dist")) {
    messages.warning(kSortByStatRefusal);
    return std::nullopt;
  }
  return panes_of(sorted_collocates(result, settings), settings);
}

bool for_each_listed_collocate(
    const CollocatesResult& result, const Settings& settings, Messages& messages,
    const std::function<void(std::size_t rank, std::string_view key, const CollocateRecord& record)>& f) {
  if (result.collocates.empty()) return false;
  if (settings.get("collocates_ord_type") == "Sort by Stat" && !settings.flag("show_collocates_dist")) {
    messages.warning(kSortByStatRefusal);
    return false;
  }
  const Listing listing = sorted_collocates(result, settings);
  constexpr std::size_t kAhead = 8;
  const std::vector<ListedCollocate>& rows = listing.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The records lie in the map's order, not the listing's, as for the panes.
    if (i + kAhead < rows.size()) __builtin_prefetch(rows[i + kAhead].record);
    f(i + 1, rows[i].key, *rows[i].record);
  }
  return true;
}

void delete_collocates(CollocatesResult& result, const std::vector<std::string>& keys) {
  for (const auto& k : keys) result.collocates.erase(k);
}

void keep_collocates(CollocatesResult& result, const std::vector<std::string>& keys) {
  TextMap<CollocateRecord> kept;
  for (const auto& k : keys)
    if (const CollocateRecord* r = result.collocates.find(k)) kept.insert(k).first = *r;
  result.collocates = std::move(kept);
}

std::vector<std::string> collocates_pane_headings() {
  return {"Rank", "Freq", "Freq(L)", "Freq(R)", "Stat", "Collocate"};
}

void press_span_arrow(Settings& settings, SpanArrow arrow) {
  long lo = settings.number("min_collocates_size");
  long hi = settings.number("max_collocates_size");
  const bool same = settings.flag("collocates_same_size");
  bool lo_changed = false, hi_changed = false;
  switch (arrow) {
    case SpanArrow::from_down:
      --lo;
      lo_changed = true;
      if (same) hi = lo, hi_changed = true;
      break;
    case SpanArrow::from_up:
      ++lo;
      lo_changed = true;
      if (same || hi < lo) hi = lo, hi_changed = true;
      break;
    case SpanArrow::to_down:
      --hi;
      hi_changed = true;
      if (same || lo > hi) lo = hi, lo_changed = true;
      break;
    case SpanArrow::to_up:
      ++hi;
      hi_changed = true;
      if (same) lo = hi, lo_changed = true;
      break;
  }
  // At the end of a bound's range (positions no real span reaches) an arrow does nothing,
  // so that a bound never takes a value that the tools would not use.
  const SettingRange lo_range = *setting_range("min_collocates_size");
  const SettingRange hi_range = *setting_range("max_collocates_size");
  if (!lo_range.contains(lo) || !hi_range.contains(hi)) return;
  if (lo_changed) {
    settings.set("min_collocates_size", std::to_string(lo));
    settings.set("min_collocates_size_label", position_label(lo));
  }
  if (hi_changed) {
    settings.set("max_collocates_size", std::to_string(hi));
    settings.set("max_collocates_size_label", position_label(hi));
  }
}

}  // namespace zindrel
