// The token class and the operations that cut text into words. A token is a maximal run
// of class characters; everything else separates. The class is held as the body of a
// bracket expression (token_def, e.g. "\p{L}") and compiled once into a code-point
// membership table, so cutting text never runs a regular expression per character. ASCII
// text is classified many bytes at a time (16 or 64 at once with the processor's vector
// instructions): a byte below 0x80 is one character, and a table of the class's ASCII
// members, split by the byte's two halves, tells them apart for any class. Other
// characters are decoded and looked up one by one.
//
// All offsets here are byte offsets into UTF-8 text; elements are views into the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "settings/settings.h"

namespace zindrel {

class TokenClass {
 public:
  // Compiles "[" + definition + "]". Fails for an empty definition or one that is not a
  // valid bracket body.
  static Result<TokenClass> compile(std::string_view definition);

  bool contains(char32_t c) const;
  const std::string& definition() const;

  // Byte offset of the first token character at or after from (text.size() if none).
  std::size_t skip_separators(std::string_view text, std::size_t from) const;
  // Byte offset just after the run of token characters starting at from.
  std::size_t skip_token(std::string_view text, std::size_t from) const;

 private:
  friend class TokenScanner;
  struct Table;
  template <bool kToken>
  std::size_t skip_run(std::string_view text, std::size_t from) const;
  explicit TokenClass(std::shared_ptr<Table> table);
  std::shared_ptr<Table> table_;
};

// The vector instructions that classes compiled from now on may use to classify ASCII text
// (each only where the processor has it: AVX2 for blocks of 64 bytes, SSSE3 for runs and
// for blocks on processors without AVX2). Every choice gives the same tokens; tests and
// benchmarks set it to reach or time each path.
enum class TokenVectors { none, ssse3, avx2 };
void set_token_vectors(TokenVectors most);

// The class text built from the token-definition settings (may be empty).
std::string build_token_def(const Settings& settings);

// The token class of the settings' token_def; the error text says why it is unusable.
Result<TokenClass> token_class_for(const Settings& settings);

// A token_def read from a file or given as a value is checked before it is used: when it
// is not the body of one character class, the class built from the flags (or, when they
// select nothing usable, the default definition) takes its place, and the message naming
// the setting is returned. A usable or missing value is left alone.
std::optional<std::string> refuse_unusable_token_def(Settings& settings);

// Cuts text into its tokens in one pass over the bytes: 64 bytes at a time are classified
// into a bit mask (ASCII through the class's tables, other characters through the class),
// and tokens are read off the mask's edges. Costs nothing to make.
class TokenScanner {
 public:
  explicit TokenScanner(const TokenClass& cls) : table_(cls.table_.get()) {}

  // Where a scan of one text stands, so that it can hand out its tokens a batch at a time.
  struct Cursor {
    std::size_t base = 0;    // the next block to classify
    std::size_t block = 0;   // the block that edges belong to
    std::uint64_t edges = 0;  // token starts and ends in that block not yet handed out
    std::uint64_t carry = 0;  // bit 0: the last byte classified is a token byte
    std::uint64_t spill = 0;  // token bits of a character running into the next block
    std::size_t next_char = 0;
    std::size_t start = 0;  // of the token under way
    bool in_token = false;
  };

  // Hands out the next tokens of text, at most cap of them, as begin and length, in text
  // order; fewer than cap only at the end of the text.
  std::size_t next_tokens(std::string_view text, Cursor& cursor, const char** begin, std::size_t* length,
                          std::size_t cap) const;

  // f(const char* begin, std::size_t length) for every token in text order; f returns
  // false to end the scan.
  template <class F>
  void for_each(std::string_view text, F&& f) const {
    constexpr std::size_t kCap = 256;
    const char* begin[kCap];
    std::size_t length[kCap];
    Cursor cursor;
    while (true) {
      const std::size_t got = next_tokens(text, cursor, begin, length, kCap);
      for (std::size_t i = 0; i < got; ++i)
        if (!f(begin[i], length[i])) return;
      if (got < kCap) return;
    }
  }

 private:
  // The token bits of the non-ASCII characters that start in the block at base (bits
  // 0-63), and in spill those of their bytes that run into the next block. next_char is the
  // first byte not yet decoded.
  std::uint64_t classify_high(std::string_view text, std::size_t base, std::uint64_t high, std::uint64_t& spill,
                              std::size_t& next_char) const;
  friend struct TokenCutter;

  TokenClass::Table* table_;
};

// The word sequence: the tokens of the text in order.
std::vector<std::string_view> zdl_tokenizer(std::string_view text, const TokenClass& cls);

// Calls f(token) for every token in order, without building a vector.
template <class F>
void for_each_token(std::string_view text, const TokenClass& cls, F&& f) {
  TokenScanner(cls).for_each(text, [&](const char* p, std::size_t n) {
    f(std::string_view(p, n));
    return true;
  });
}

// The alternating sequence token, separator run, token, ... Element 0 is a token (empty
// when the text starts with a separator); tokens at even indices. Empty text gives no
// elements; a final separator run is the last element.
std::vector<std::string_view> split_tokens_and_separators(std::string_view text, const TokenClass& cls);

// The text without the separator characters at its start.
std::string_view remove_leading_separators(std::string_view text, const TokenClass& cls);

// Index of the token element that byte offset p of the split text belongs to: the first
// element whose end is >= p, or the element after it when that one is a separator run.
// The result is elements.size() when no token follows (p in a final separator run, or
// beyond the text).
std::size_t token_index_at(const std::vector<std::string_view>& elements, std::size_t p);

// Resumable form of token_index_at for ascending offsets: walks the elements once over a
// whole ascending series (a smaller offset than the last one restarts the walk).
class TokenLocator {
 public:
  explicit TokenLocator(const std::vector<std::string_view>& elements) : elements_(elements) {}
  std::size_t index_at(std::size_t p);

 private:
  const std::vector<std::string_view>& elements_;
  std::size_t index_ = 0;
  std::size_t end_ = 0;  // end offset of element index_
  std::size_t last_ = 0;
  bool started_ = false;
};

// The token-and-separator split of a text (as split_tokens_and_separators numbers it),
// made as far as it is asked for and kept only from a moving start on, so that a text of
// any length costs the elements between the first still needed and the last one read,
// not sixteen bytes for every element of the text. For callers that walk hits in order.
class SplitWindow {
 public:
  SplitWindow(std::string_view text, const TokenClass& cls) : text_(text), cls_(cls) {}

  // True when the text has an element i (reading on as far as needed). Elements before the
  // released start must not be asked for.
  bool has(std::size_t i);
  // Element i, which has(i).
  std::string_view operator[](std::size_t i) const { return elements_[i - base_]; }
  // The index of the last element, or of element i when the text goes on past it; i when
  // the text has no element at all (then has(0) is false).
  std::size_t last_upto(std::size_t i);
  // TokenLocator::index_at over the whole split: for ascending offsets p, the index of
  // the token element that p belongs to; the element count when no token follows.
  std::size_t index_at(std::size_t p);
  // Elements before i are not needed any more.
  void release_before(std::size_t i);

 private:
  bool read_one();

  std::string_view text_;
  const TokenClass& cls_;
  std::vector<std::string_view> elements_;
  std::size_t base_ = 0;   // index of elements_[0]
  std::size_t pos_ = 0;    // where reading goes on in text_
  bool done_ = false;      // every element is read
  std::size_t locate_ = 0;  // index_at's element and the end offset of it
  std::size_t locate_end_ = 0;
  bool located_ = false;
};

// True when the string is not empty and holds no separator character.
bool is_valid_word(std::string_view word, const TokenClass& cls);

}  // namespace zindrel
