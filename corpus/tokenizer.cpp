#include "corpus/tokenizer.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "corpus/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ZINDREL_TOKEN_VECTORS 1
#endif

namespace zindrel {

namespace {

constexpr char32_t kCodePointLimit = 0x110000;
constexpr std::size_t kBlockBits = 8;  // 256 code points per block
constexpr std::size_t kBlockCount = kCodePointLimit >> kBlockBits;
// Blocks filled when the class is compiled (ASCII, Latin-1, Latin Extended): the rest is
// filled on first use, since most texts never touch most of Unicode.
constexpr std::size_t kEagerBlocks = 3;

struct Block {
  std::uint64_t bits[4] = {0, 0, 0, 0};
  bool test(unsigned low) const { return (bits[low >> 6] >> (low & 63)) & 1u; }
  void set(unsigned low) { bits[low >> 6] |= std::uint64_t{1} << (low & 63); }
  bool all(std::uint64_t v) const { return bits[0] == v && bits[1] == v && bits[2] == v && bits[3] == v; }
};

const Block kEmptyBlock{};
const Block kFullBlock{{~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}}};

std::size_t encode_utf8(char32_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// True when the pattern "[" definition "]" is one bracket expression and nothing else. A
// "]" inside the definition may close the class early ("\p{L}]" or "a]|[b"), which leaves
// a valid pattern of another meaning. PCRE2's own parser decides: compiled with automatic
// callouts, the pattern has one item and the end exactly when the class spans it whole.
bool is_one_class(const std::string& source) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_AUTO_CALLOUT | PCRE2_NEVER_BACKSLASH_C, &error_code,
                                   &error_offset, nullptr);
  if (!code) return false;
  struct Items {
    std::size_t count = 0;
    std::size_t first_length = 0;
  } items;
  pcre2_callout_enumerate(
      code,
      [](pcre2_callout_enumerate_block* block, void* data) {
        auto* seen = static_cast<Items*>(data);
        if (seen->count++ == 0) seen->first_length = block->next_item_length;
        return 0;
      },
      &items);
  pcre2_code_free(code);
  return items.count == 2 && items.first_length == source.size();
}

std::atomic<TokenVectors> vectors_allowed{TokenVectors::avx2};

}  // namespace

void set_token_vectors(TokenVectors most) { vectors_allowed.store(most, std::memory_order_relaxed); }

struct TokenClass::Table {
  std::string definition;
  pcre2_code* code = nullptr;  // "[" definition "]", anchored at both ends
  // Indexed by byte: 1 for an ASCII token (or separator) character, 0 otherwise; bytes of
  // multi-byte characters are 0 in both and go through the block table.
  std::uint8_t ascii_token[256] = {};
  std::uint8_t ascii_separator[256] = {};
  // The ASCII token characters by the two halves of their byte: nibbles[c & 15] has bit
  // c >> 4 set for a token character c. One byte shuffle looks up 16 bytes in it.
  alignas(16) std::uint8_t nibbles[16] = {};
  enum class Vectors { none, ssse3, avx2 } vectors = Vectors::none;

  // Bit k: byte k of the 64 at p is an ASCII token character; high gets bit k set for every
  // byte at or above 0x80.
  std::uint64_t classify(const unsigned char* p, std::uint64_t& high) const;
  std::array<std::atomic<const Block*>, kBlockCount> blocks{};
  std::mutex fill_mutex;
  std::vector<std::unique_ptr<Block>> owned;

  ~Table() { pcre2_code_free(code); }

  bool test_with_pattern(char32_t c, pcre2_match_data* md) const {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    unsigned char buf[4];
    std::size_t n = encode_utf8(c, buf);
    return pcre2_match(code, buf, n, 0, 0, md, nullptr) >= 0;
  }

  const Block* fill(std::size_t index) {
    std::lock_guard<std::mutex> lock(fill_mutex);
    if (const Block* b = blocks[index].load(std::memory_order_acquire)) return b;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    Block block;
    char32_t base = static_cast<char32_t>(index << kBlockBits);
    for (unsigned low = 0; low < (1u << kBlockBits); ++low)
      if (test_with_pattern(base + low, md)) block.set(low);
    pcre2_match_data_free(md);
    const Block* result;
    if (block.all(0)) {
      result = &kEmptyBlock;
    } else if (block.all(~std::uint64_t{0})) {
      result = &kFullBlock;
    } else {
      owned.push_back(std::make_unique<Block>(block));
      result = owned.back().get();
    }
    blocks[index].store(result, std::memory_order_release);
    return result;
  }

  bool contains(char32_t c) {
    if (c >= kCodePointLimit) return false;
    std::size_t index = c >> kBlockBits;
    const Block* b = blocks[index].load(std::memory_order_acquire);
    if (!b) b = fill(index);
    return b->test(c & ((1u << kBlockBits) - 1));
  }
};

TokenClass::TokenClass(std::shared_ptr<Table> table) : table_(std::move(table)) {}

Result<TokenClass> TokenClass::compile(std::string_view definition) {
  if (definition.empty()) return Error{"No token (word) definition has been created!\n"};
  // The class compiled last, with the vectors it was allowed, is handed out again: a run
  // asks for its class at each step (the checks, the word list, the reference corpus), and
  // each compile matches hundreds of code points against the class's pattern.
  static std::mutex last_class_mutex;
  static std::shared_ptr<Table> last_class;
  static TokenVectors last_class_vectors = TokenVectors::avx2;
  const TokenVectors most = vectors_allowed.load(std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(last_class_mutex);
    if (last_class && last_class_vectors == most && last_class->definition == definition)
      return TokenClass(last_class);
  }
  std::string source = "[" + std::string(definition) + "]";
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_NEVER_BACKSLASH_C,
                                   &error_code, &error_offset, nullptr);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error_code, buffer, sizeof buffer);
    return Error{"The token (word) definition \"" + std::string(definition) +
                 "\" is not a valid character class: " + reinterpret_cast<const char*>(buffer) + "\n"};
  }
  if (!is_one_class(source)) {
    pcre2_code_free(code);
    return Error{"The token (word) definition \"" + std::string(definition) +
                 "\" is not a valid character class: a \"]\" in it ends the class early.\n"};
  }
  auto table = std::make_shared<Table>();
  table->definition = std::string(definition);
  table->code = code;
  for (std::size_t i = 0; i < kEagerBlocks; ++i) table->fill(i);
  for (char32_t c = 0; c < 128; ++c) {
    const bool token = table->contains(c);
    table->ascii_token[c] = token ? 1 : 0;
    table->ascii_separator[c] = token ? 0 : 1;
    if (token) table->nibbles[c & 15] |= static_cast<std::uint8_t>(1u << (c >> 4));
  }
#if ZINDREL_TOKEN_VECTORS
  if (most == TokenVectors::avx2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
    table->vectors = Table::Vectors::avx2;
  else if (most != TokenVectors::none && __builtin_cpu_supports("ssse3"))
    table->vectors = Table::Vectors::ssse3;
#endif
  {
    std::lock_guard<std::mutex> lock(last_class_mutex);
    last_class = table;
    last_class_vectors = most;
  }
  return TokenClass(std::move(table));
}

bool TokenClass::contains(char32_t c) const { return table_->contains(c); }

const std::string& TokenClass::definition() const { return table_->definition; }

namespace {

// Length of the run of bytes at p that the table marks 1 (ASCII bytes of one kind; every
// non-ASCII byte is 0). Eight bytes are classified without a branch per byte, since the
// branch that ends a run mispredicts at almost every word boundary.
inline std::size_t ascii_run(const std::uint8_t* table, const unsigned char* p, const unsigned char* end) {
  const unsigned char* start = p;
  while (end - p >= 8) {
    unsigned mask = table[p[0]] | table[p[1]] << 1 | table[p[2]] << 2 | table[p[3]] << 3 | table[p[4]] << 4 |
                    table[p[5]] << 5 | table[p[6]] << 6 | table[p[7]] << 7;
    if (mask != 0xFF) return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(~mask));
    p += 8;
  }
  while (p < end && table[*p]) ++p;
  return static_cast<std::size_t>(p - start);
}

#if ZINDREL_TOKEN_VECTORS
// Token bits of 16 ASCII bytes: bit k is set when byte k is an ASCII token character (never
// for a byte at or above 0x80, whose high half picks no bit).
__attribute__((target("ssse3"))) inline unsigned token_bits16(__m128i lo, __m128i v) {
  const __m128i hi = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0f);
  const __m128i row = _mm_shuffle_epi8(lo, _mm_and_si128(v, nibble));
  const __m128i col = _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
  const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(row, col), _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xffff;
}

// Where the run of ASCII bytes of one kind (token characters, or separators when kToken is
// false) starting at p ends, 16 bytes at a time; a byte at or above 0x80 ends it too.
template <bool kToken>
__attribute__((target("ssse3"))) const unsigned char* ascii_run_ssse3(const std::uint8_t* nibbles,
                                                                      const std::uint8_t* table,
                                                                      const unsigned char* p,
                                                                      const unsigned char* end) {
  const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned tok = token_bits16(lo, v);
    const unsigned stop = kToken ? (~tok & 0xffff) : (tok | static_cast<unsigned>(_mm_movemask_epi8(v)));
    if (stop != 0) return p + __builtin_ctz(stop);
    p += 16;
  }
  return p + ascii_run(table, p, end);
}
#endif

}  // namespace

// Both skips walk a run of one kind: ASCII bytes by the tables, a run of other characters
// one by one.
template <bool kToken>
std::size_t TokenClass::skip_run(std::string_view text, std::size_t from) const {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  const auto* p = begin + std::min(from, text.size());
  const Table& t = *table_;
  const std::uint8_t* ascii = kToken ? t.ascii_token : t.ascii_separator;
  while (true) {
#if ZINDREL_TOKEN_VECTORS
    if (t.vectors != Table::Vectors::none)
      p = ascii_run_ssse3<kToken>(t.nibbles, ascii, p, end);
    else
#endif
      p += ascii_run(ascii, p, end);
    // Stay in this loop through a run of non-ASCII characters (text in other scripts).
    while (p < end && *p >= 0x80) {
      std::size_t len;
      char32_t c = decode_code_point_lenient(p, end, len);
      if (table_->contains(c) != kToken) return static_cast<std::size_t>(p - begin);
      p += len;
    }
    if (p == end || !ascii[*p]) break;
  }
  return static_cast<std::size_t>(p - begin);
}

std::size_t TokenClass::skip_separators(std::string_view text, std::size_t from) const {
  return skip_run<false>(text, from);
}

std::size_t TokenClass::skip_token(std::string_view text, std::size_t from) const {
  return skip_run<true>(text, from);
}

namespace {

#if ZINDREL_TOKEN_VECTORS
__attribute__((target("ssse3"))) std::uint64_t classify_ssse3(const std::uint8_t* nibbles, const unsigned char* p,
                                                              std::uint64_t& high) {
  const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles));
  std::uint64_t tok = 0;
  std::uint64_t hi_bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    tok |= static_cast<std::uint64_t>(token_bits16(lo, v)) << (16 * k);
    hi_bits |= static_cast<std::uint64_t>(_mm_movemask_epi8(v) & 0xffff) << (16 * k);
  }
  high = hi_bits;
  return tok;
}

__attribute__((target("avx2"))) inline std::uint32_t token_bits32(__m256i lo, __m256i v) {
  const __m256i hi = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64,
                                      -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i row = _mm256_shuffle_epi8(lo, _mm256_and_si256(v, nibble));
  const __m256i col = _mm256_shuffle_epi8(hi, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(row, col), _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) inline std::uint64_t classify_avx2(const std::uint8_t* nibbles, const unsigned char* p,
                                                            std::uint64_t& high) {
  const __m256i lo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(nibbles)));
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  high = static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(b))) << 32;
  return token_bits32(lo, a) | static_cast<std::uint64_t>(token_bits32(lo, b)) << 32;
}
#endif

}  // namespace

std::uint64_t TokenClass::Table::classify(const unsigned char* p, std::uint64_t& high) const {
#if ZINDREL_TOKEN_VECTORS
  if (vectors == Vectors::avx2) return classify_avx2(nibbles, p, high);
  if (vectors == Vectors::ssse3) return classify_ssse3(nibbles, p, high);
#endif
  std::uint64_t tok = 0;
  std::uint64_t hi = 0;
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned char b = p[k];
    hi |= static_cast<std::uint64_t>(b >> 7) << k;
    tok |= static_cast<std::uint64_t>(ascii_token[b]) << k;
  }
  high = hi;
  return tok;
}

std::uint64_t TokenScanner::classify_high(std::string_view text, std::size_t base, std::uint64_t high,
                                          std::uint64_t& spill, std::size_t& next_char) const {
  std::uint64_t tok = spill;
  spill = 0;
  const auto* start = reinterpret_cast<const unsigned char*>(text.data());
  while (high != 0) {
    const auto k = static_cast<unsigned>(__builtin_ctzll(high));
    high &= high - 1;
    const std::size_t at = base + k;
    if (at < next_char) continue;  // a continuation byte of a character already read
    std::size_t len;
    const char32_t c = decode_code_point_lenient(start + at, start + text.size(), len);
    next_char = at + len;
    if (!table_->contains(c)) continue;
    const std::uint64_t bits = (1ull << len) - 1;
    tok |= bits << k;
    if (k + len > 64) spill = bits >> (64 - k);
  }
  return tok;
}

// The cut of next_tokens, made once for each way of classifying 64 bytes, so that the
// classification is inlined into the loop with the instructions it uses.
struct TokenCutter {
  template <class Classify>
  __attribute__((always_inline)) static inline std::size_t cut(const TokenScanner& scanner, std::string_view text,
                                                               TokenScanner::Cursor& cursor, const char** begin,
                                                               std::size_t* length, std::size_t cap,
                                                               const Classify& classify) {
    const char* data = text.data();
    const std::size_t n = text.size();
    // The cursor is worked on in locals: the stores of the lengths could otherwise alias it.
    TokenScanner::Cursor c = cursor;
    std::size_t got = 0;
    // A 64-byte block holds at most this many tokens: one ending in it, 31 whole ones and
    // one starting at its last byte.
    constexpr std::size_t kMostPerBlock = 33;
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
        alignas(32) unsigned char tail[64];
        if (n - c.base < 64) {
          std::memset(tail, 0, sizeof tail);
          std::memcpy(tail, p, n - c.base);
          p = tail;
          valid = (1ull << (n - c.base)) - 1;
        }
        std::uint64_t high = 0;
        std::uint64_t tok = classify(p, high) & valid;
        high &= valid;
        if ((high | c.spill) != 0) tok |= scanner.classify_high(text, c.base, high, c.spill, c.next_char);
        std::uint64_t edges = tok ^ ((tok << 1) | c.carry);
        c.carry = tok >> 63;
        c.block = c.base;
        c.base += 64;
        if (cap - got < kMostPerBlock) {
          c.edges = edges;
          continue;
        }
        // Room for every token of the block: they are handed out without counting room.
        if (c.in_token) {
          if (edges == 0) continue;  // the token runs through the whole block
          begin[got] = data + c.start;
          length[got++] = c.block + static_cast<std::size_t>(__builtin_ctzll(edges)) - c.start;
          edges &= edges - 1;
          c.in_token = false;
        }
        // A token reaching the block's last byte goes on in the next block: its start is
        // the last edge.
        if (c.carry != 0) {
          const auto last = static_cast<unsigned>(63 - __builtin_clzll(edges));
          c.start = c.block + last;
          c.in_token = true;
          edges ^= 1ull << last;
        }
        const char* block = data + c.block;
        while (edges != 0) {
          const auto start = static_cast<std::uint64_t>(static_cast<unsigned>(__builtin_ctzll(edges)));
          edges &= edges - 1;
          const auto stop = static_cast<std::uint64_t>(static_cast<unsigned>(__builtin_ctzll(edges)));
          edges &= edges - 1;
          begin[got] = block + start;
          length[got++] = stop - start;
        }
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

#if ZINDREL_TOKEN_VECTORS
  struct Avx2 {
    const std::uint8_t* nibbles;
    __attribute__((target("avx2"))) std::uint64_t operator()(const unsigned char* p, std::uint64_t& high) const {
      return classify_avx2(nibbles, p, high);
    }
  };
  __attribute__((target("avx2,bmi"))) static std::size_t cut_avx2(const TokenScanner& scanner, std::string_view text,
                                                                  TokenScanner::Cursor& cursor, const char** begin,
                                                                  std::size_t* length, std::size_t cap) {
    return cut(scanner, text, cursor, begin, length, cap, Avx2{scanner.table_->nibbles});
  }
#endif
};

std::size_t TokenScanner::next_tokens(std::string_view text, Cursor& cursor, const char** begin,
                                      std::size_t* length, std::size_t cap) const {
#if ZINDREL_TOKEN_VECTORS
  if (table_->vectors == TokenClass::Table::Vectors::avx2)
    return TokenCutter::cut_avx2(*this, text, cursor, begin, length, cap);
#endif
  const TokenClass::Table& table = *table_;
  return TokenCutter::cut(*this, text, cursor, begin, length, cap,
                          [&table](const unsigned char* p, std::uint64_t& high) { return table.classify(p, high); });
}

namespace {

struct Group {
  std::string_view key;
  std::string_view property;
  std::vector<std::pair<std::string_view, std::string_view>> members;
};

const std::vector<Group>& token_groups() {
  static const std::vector<Group> groups = {
      {"Letter", "\\p{L}",
       {{"UppercaseLetter", "\\p{Lu}"},
        {"LowercaseLetter", "\\p{Ll}"},
        {"ModifierLetter", "\\p{Lm}"},
        {"OtherLetter", "\\p{Lo}"}}},
      {"Number", "\\p{N}", {{"DecimalNumber", "\\p{Nd}"}, {"LetterNumber", "\\p{Nl}"}, {"OtherNumber", "\\p{No}"}}},
      {"Punctuation", "\\p{P}",
       {{"ConnectorPunctuation", "\\p{Pc}"},
        {"DashPunctuation", "\\p{Pd}"},
        {"OpenPunctuation", "\\p{Ps}"},
        {"ClosePunctuation", "\\p{Pe}"},
        {"InitialPunctuation", "\\p{Pi}"},
        {"FinalPunctuation", "\\p{Pf}"},
        {"OtherPunctuation", "\\p{Po}"}}},
      {"Symbol", "\\p{S}",
       {{"MathSymbol", "\\p{Sm}"},
        {"CurrencySymbol", "\\p{Sc}"},
        {"ModifierSymbol", "\\p{Sk}"},
        {"OtherSymbol", "\\p{So}"}}},
      {"Mark", "\\p{M}", {{"NonSpacingMark", "\\p{Mn}"}, {"SpacingMark", "\\p{Mc}"}, {"EnclosingMark", "\\p{Me}"}}},
      {"Separator", "\\p{Z}",
       {{"SpaceSeparator", "\\p{Zs}"}, {"LineSeparator", "\\p{Zl}"}, {"ParagraphSeparator", "\\p{Zp}"}}},
  };
  return groups;
}

bool is_plain_word_char(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

}  // namespace

std::string build_token_def(const Settings& settings) {
  std::string def;
  if (settings.flag("user_defined")) {
    // Each character is taken literally, so "-" cannot form a range, "]" cannot end the
    // class and "\" cannot start an escape.
    std::string_view chars = settings.get("user_defined_class");
    for (std::size_t i = 0; i < chars.size();) {
      unsigned char b = static_cast<unsigned char>(chars[i]);
      std::size_t n = std::min(utf8_sequence_length(b), chars.size() - i);
      if (b == '\n') {
        ++i;
        continue;
      }
      if (!is_plain_word_char(b)) def += '\\';
      def.append(chars.substr(i, n));
      i += n;
    }
    return def;
  }
  for (const Group& group : token_groups()) {
    if (settings.flag(group.key)) {
      def += group.property;
      continue;
    }
    for (const auto& [key, property] : group.members)
      if (settings.flag(key)) def += property;
  }
  return def;
}

Result<TokenClass> token_class_for(const Settings& settings) { return TokenClass::compile(settings.get("token_def")); }

std::optional<std::string> refuse_unusable_token_def(Settings& settings) {
  if (!settings.has("token_def")) return std::nullopt;
  const std::string held = settings.get("token_def");
  auto cls = TokenClass::compile(held);
  if (cls) return std::nullopt;
  std::string kept = build_token_def(settings);
  if (kept.empty() || !TokenClass::compile(kept)) kept = default_settings().get("token_def");
  settings.set("token_def", kept);
  return "The token_def setting \"" + visible_text(held) +
         "\" is not the body of a character class; the token definition " + kept + " is used instead.\n";
}

namespace {
// A large text's sequence is sized by a counting pass first: growing a vector of tens of
// millions of views by doubling would hold up to twice the room the views need. For a
// smaller text the second pass costs more than the doubling.
constexpr std::size_t kCountFirstFrom = 4u << 20;

std::size_t count_tokens(std::string_view text, const TokenClass& cls) {
  std::size_t n = 0;
  for_each_token(text, cls, [&](std::string_view) { ++n; });
  return n;
}
}  // namespace

std::vector<std::string_view> zdl_tokenizer(std::string_view text, const TokenClass& cls) {
  std::vector<std::string_view> tokens;
  if (text.size() >= kCountFirstFrom) tokens.reserve(count_tokens(text, cls));
  for_each_token(text, cls, [&](std::string_view token) { tokens.push_back(token); });
  return tokens;
}

std::vector<std::string_view> split_tokens_and_separators(std::string_view text, const TokenClass& cls) {
  std::vector<std::string_view> elements;
  if (text.empty()) return elements;
  // Each token brings at most one separator run; an empty first token may come on top.
  if (text.size() >= kCountFirstFrom) elements.reserve(2 * count_tokens(text, cls) + 2);
  // The separator runs are the gaps between the tokens.
  const char* const base = text.data();
  std::size_t end = 0;  // of the last token
  for_each_token(text, cls, [&](std::string_view token) {
    const auto at = static_cast<std::size_t>(token.data() - base);
    if (!elements.empty()) {
      elements.push_back(text.substr(end, at - end));
    } else if (at > 0) {
      elements.push_back(text.substr(0, 0));
      elements.push_back(text.substr(0, at));
    }
    elements.push_back(token);
    end = at + token.size();
  });
  if (elements.empty()) {
    elements.push_back(text.substr(0, 0));
    elements.push_back(text);
  } else if (end < text.size()) {
    elements.push_back(text.substr(end));
  }
  return elements;
}

std::string_view remove_leading_separators(std::string_view text, const TokenClass& cls) {
  return text.substr(cls.skip_separators(text, 0));
}

std::size_t token_index_at(const std::vector<std::string_view>& elements, std::size_t p) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    end += elements[i].size();
    if (end >= p) return (i % 2 == 1) ? i + 1 : i;
  }
  return elements.size();
}

std::size_t TokenLocator::index_at(std::size_t p) {
  if (elements_.empty()) return 0;
  if (!started_ || p < last_) {
    index_ = 0;
    end_ = elements_[0].size();
    started_ = true;
  }
  last_ = p;
  while (end_ < p && index_ + 1 < elements_.size()) {
    ++index_;
    end_ += elements_[index_].size();
  }
  if (end_ < p) return elements_.size();
  return (index_ % 2 == 1) ? index_ + 1 : index_;
}

bool SplitWindow::read_one() {
  if (done_) return false;
  const std::size_t count = base_ + elements_.size();
  if (count > 0 && pos_ >= text_.size()) {
    done_ = true;
    return false;
  }
  if (text_.empty()) {
    done_ = true;
    return false;
  }
  // Even elements are tokens (the first one may be empty), odd ones separator runs.
  const std::size_t end = count % 2 == 0 ? cls_.skip_token(text_, pos_) : cls_.skip_separators(text_, pos_);
  elements_.push_back(text_.substr(pos_, end - pos_));
  pos_ = end;
  return true;
}

bool SplitWindow::has(std::size_t i) {
  while (base_ + elements_.size() <= i)
    if (!read_one()) return false;
  return true;
}

std::size_t SplitWindow::last_upto(std::size_t i) {
  if (has(i)) return i;
  const std::size_t count = base_ + elements_.size();
  return count ? count - 1 : i;
}

std::size_t SplitWindow::index_at(std::size_t p) {
  if (!has(0)) return 0;
  if (!located_) {
    locate_ = 0;
    locate_end_ = (*this)[0].size();
    located_ = true;
  }
  while (locate_end_ < p && has(locate_ + 1)) {
    ++locate_;
    locate_end_ += (*this)[locate_].size();
  }
  if (locate_end_ < p) return locate_ + 1;
  if (locate_ % 2 == 0) return locate_;
  has(locate_ + 1);
  return locate_ + 1;
}

void SplitWindow::release_before(std::size_t i) {
  // The kept elements move down only when the dropped ones are the larger part, so the
  // moves cost no more than the reading.
  i = std::min({i, locate_, base_ + elements_.size()});
  const std::size_t drop = i - std::min(i, base_);
  if (drop == 0 || drop * 2 < elements_.size()) return;
  elements_.erase(elements_.begin(), elements_.begin() + static_cast<std::ptrdiff_t>(drop));
  base_ += drop;
}

bool is_valid_word(std::string_view word, const TokenClass& cls) {
  return !word.empty() && cls.skip_token(word, 0) == word.size();
}

}  // namespace zindrel
