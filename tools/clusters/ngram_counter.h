// N-gram counting for corpora of millions of n-grams. Every word gets a small number the
// first time it is seen, and an n-gram is a node found by its (n-1)-gram's node and its
// last word: an 8-byte key in an open-addressed table of integers, so counting never
// hashes or compares text. A counted node keeps only its word numbers; at the flush the
// n-grams go to the result as word numbers (pending n-grams, whose texts are made when
// asked for), or straight into the cluster map with their texts.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "corpus/tokenizer.h"
#include "tools/clusters/big_array.h"
#include "tools/clusters/clusters.h"
#include "tools/clusters/text_map.h"

namespace zindrel {

class NgramCounter {
 public:
  // Counts into clusters (added to what it holds) at flush(), and by itself whenever its
  // counts would grow too large for its 32-bit counters. With words, the entries that the
  // first flush adds get their word numbers there (see ngram_words_fit).
  NgramCounter(long min_size, long max_size, TextMap<ClusterEntry>& clusters, NgramWords* words = nullptr);
  NgramCounter(const NgramCounter&) = delete;
  NgramCounter& operator=(const NgramCounter&) = delete;

  // Counts the n-grams of one line as ClusterCounter::count_ngrams does (the line as
  // given: lower-case it first if wanted).
  void count_line(std::string_view line, const TokenClass& cls);
  // The same for every line of a text.
  void count_text(std::string_view text, const TokenClass& cls);

  // Adds every n-gram counted so far to the map and starts afresh.
  void flush();

  // A hint, before counting: the texts to come hold about this many bytes, and the counter
  // counts one of this many shares of their n-grams.
  void expect_text_bytes(std::uint64_t bytes, unsigned shares = 1);

  // Counting from word numbers, for several counters that share the n-grams out by their
  // first word (each counts those that start at the words of its share): words is what the
  // numbers stand for, and every flush hands it over as the n-grams' words.
  void use_vocabulary(std::vector<std::string_view> words);
  // Counts the n-grams that start at the given words (ascending positions) of a text given
  // as word numbers, kLineEnd after each line, as count_text counts those of a whole text.
  void count_starts(const std::uint32_t* text, std::size_t size, const std::uint32_t* starts, std::size_t n);
  static constexpr std::uint32_t kLineEnd = ~std::uint32_t{0};

 private:
  // A table slot holds the count too, so that counting touches one cache line.
  // The key is kept with its bits flipped, so that a slot of zeros is empty: a table in
  // fresh memory is ready without being written.
  struct Slot {
    std::uint64_t flipped_key;  // ~(parent code << 32 | last word id); 0: empty
    std::uint32_t node;
    std::uint32_t count;
  };

  std::uint32_t word_id(std::string_view word, std::uint64_t h);
  // words: the n-gram's word numbers, kept when its node is made.
  Slot& slot_for(std::uint64_t key, const std::uint32_t* words, std::size_t count);
  void grow_table();
  std::uint32_t keep_words(const std::uint32_t* ids, std::size_t count);
  void add_line(std::string_view line, const TokenClass& cls);
  void count_batch();
  // The n-grams of the batch's words in ids_, with their rooms in rooms_.
  void count_levels(std::size_t n);
  // Whether the counters and offsets could run past their range with n more words.
  bool near_limit(std::size_t n) const;
  std::size_t slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_);
  }

  static constexpr std::size_t kBatchWords = 1 << 14;

  long min_size_, max_size_;
  TextMap<ClusterEntry>& clusters_;
  NgramWords* words_out_;     // where the first flush leaves its n-grams pending, or null
  bool first_flush_ = true;
  TextMap<std::uint32_t> word_ids_;
  std::vector<std::string_view> words_;     // word id to its text (kept by word_ids_)
  std::vector<std::uint64_t> word_counts_;  // the n-grams of one word
  // The n-grams of two words or more, in the order they were met: where a counted one's
  // word count and word numbers start in numbers_ (kNoWords for a prefix only).
  BigArray<std::uint32_t> nodes_;
  BigArray<std::uint32_t> numbers_;
  BigArray<Slot> table_;
  int shift_ = 64;
  std::size_t first_table_size_ = 1024;
  std::uint64_t counted_ = 0;  // node counts added since the last flush
  bool shared_vocabulary_ = false;  // words_ given by use_vocabulary, kept by flush
  // Scratch of one batch of lines.
  std::vector<std::string_view> line_words_;
  std::vector<std::uint32_t> rooms_;   // words from each word to the end of its line
  std::vector<std::uint32_t> starts_;  // the words that start an n-gram of the current size
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint64_t> codes_;
  std::vector<std::uint64_t> line_keys_;
};

// Whether gen_clusters may count n-grams with NgramCounter: always, except with a token
// class that holds the blank, whose words could then contain the joining blank.
bool ngram_counter_fits(const TokenClass& cls);
// Whether n-grams of this class order as their words' ranks do: every byte of every word
// must sort after the joining blank, so the class may hold no character up to U+0020.
bool ngram_words_fit(const TokenClass& cls);

}  // namespace zindrel
