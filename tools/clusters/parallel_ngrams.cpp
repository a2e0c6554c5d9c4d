#include "tools/clusters/parallel_ngrams.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/parallel_files.h"
#include "corpus/corpus.h"
#include "corpus/text.h"
#include "tools/clusters/ngram_counter.h"
#include "tools/clusters/text_map.h"
#include "tools/wordlist/token_counts.h"

namespace zindrel {

namespace {

constexpr std::uint32_t kLineEnd = NgramCounter::kLineEnd;

// Words as numbers, one vocabulary for every text a thread reads, with how often each
// word occurs. A word of up to 8 bytes is its own key, packed into an integer, so most
// lookups compare one integer and touch one slot.
class WordNumbers {
 public:
  explicit WordNumbers(const TokenClass& cls) : scanner_(cls), slots_(std::size_t{1} << kInitialBits) {}

  // Appends the numbers of text's words to out, kLineEnd after each line. The text is cut
  // into words whole (a line feed is never part of a word of a class that numbers its
  // words), the line ends found between them; the words are looked up a batch at a time,
  // their slots fetched ahead, so that the lookups overlap.
  void number(std::string_view text, std::vector<std::uint32_t>& out) {
    const char* const begin = text.data();
    end_ = begin + text.size();
    const char* feed = static_cast<const char*>(std::memchr(begin, '\n', text.size()));
    auto lines_before = [&](const char* p) {
      while (feed != nullptr && feed < p) {
        out.push_back(kLineEnd);
        feed = static_cast<const char*>(std::memchr(feed + 1, '\n', static_cast<std::size_t>(end_ - feed - 1)));
      }
    };
    scanner_.for_each(text, [&](const char* p, std::size_t n) {
      lines_before(p);
      batch_.emplace_back(p, n);
      at_.push_back(out.size());
      out.push_back(kLineEnd);
      if (batch_.size() >= kBatch) resolve(out);
      return true;
    });
    lines_before(end_);
    out.push_back(kLineEnd);
    resolve(out);
  }

  std::size_t size() const { return lengths_.size(); }
  std::string_view word(std::uint32_t id) const { return {arena_.data() + offsets_[id], lengths_[id]}; }
  std::uint64_t count(std::uint32_t id) const { return counts_[id]; }

 private:
  static constexpr std::size_t kBatch = 4096;
  static constexpr int kInitialBits = 16;
  struct Slot {
    std::uint64_t key = 0;  // the packed bytes of a word of up to 8 bytes, else its hash
    std::uint32_t id = 0;
    std::uint32_t len = 0;  // 0: empty
  };

  std::uint64_t key_of(std::string_view w, std::uint64_t& hash) const {
    using namespace token_counts_detail;
    const std::size_t n = w.size();
    if (n <= 8) {
      const std::uint64_t key =
          end_ - w.data() >= 8 ? load64(w.data()) & (~0ull >> (64 - 8 * n)) : load_short(w.data(), n);
      hash = hash_packed(key, n);
      return key;
    }
    hash = hash_long(w.data(), n);
    return hash;
  }

  void resolve(std::vector<std::uint32_t>& out) {
    constexpr std::size_t kAhead = 16;
    const std::size_t n = batch_.size();
    keys_.resize(n);
    homes_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t h;
      keys_[k] = key_of(batch_[k], h);
      homes_[k] = h >> shift_;
    }
    for (std::size_t k = 0; k < std::min(n, kAhead); ++k) __builtin_prefetch(&slots_[homes_[k]]);
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) __builtin_prefetch(&slots_[homes_[k + kAhead]]);
      const std::size_t before = slots_.size();
      out[at_[k]] = id_of(batch_[k], keys_[k], homes_[k]);
      // The table grew: the words still to look up find their places again.
      if (slots_.size() != before)
        for (std::size_t j = k + 1; j < n; ++j) {
          std::uint64_t h;
          key_of(batch_[j], h);
          homes_[j] = h >> shift_;
        }
    }
    batch_.clear();
    at_.clear();
  }

  std::uint32_t id_of(std::string_view w, std::uint64_t key, std::size_t i) {
    const std::size_t mask = slots_.size() - 1;
    for (;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.len == 0) break;
      if (s.len != w.size() || s.key != key) continue;
      if (w.size() > 8 && std::memcmp(arena_.data() + offsets_[s.id], w.data(), w.size()) != 0) continue;
      ++counts_[s.id];
      return s.id;
    }
    const auto id = static_cast<std::uint32_t>(lengths_.size());
    offsets_.push_back(arena_.size());
    lengths_.push_back(static_cast<std::uint32_t>(w.size()));
    arena_.append(w);
    counts_.push_back(1);
    slots_[i] = Slot{key, id, static_cast<std::uint32_t>(w.size())};
    if (lengths_.size() * 4 > slots_.size() * 3) grow();
    return id;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.len == 0) continue;
      std::uint64_t h;
      key_of(word(s.id), h);
      std::size_t i = h >> shift_;
      while (slots_[i].len != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  const TokenScanner scanner_;
  std::vector<Slot> slots_;
  int shift_ = 64 - kInitialBits;
  std::string arena_;
  std::vector<std::size_t> offsets_;
  std::vector<std::uint32_t> lengths_;
  std::vector<std::uint64_t> counts_;
  const char* end_ = nullptr;  // of the text being numbered
  std::vector<std::string_view> batch_;
  std::vector<std::size_t> at_;
  std::vector<std::uint64_t> keys_;
  std::vector<std::size_t> homes_;
};

// The words of a text a share looks through at a time.
constexpr std::size_t kStartsAtOnce = std::size_t{1} << 16;

// Writes to starts the positions (from `first` on) of the n bytes that equal s, in order;
// returns how many. Eight bytes are compared at once, the equal ones found by their bits.
std::size_t positions_of(const std::uint8_t* bytes, std::size_t n, std::uint8_t s, std::uint32_t first,
                         std::uint32_t* starts) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  const std::uint64_t pattern = 0x0101010101010101ull * s;
  std::size_t count = 0, i = 0;
  // The first byte in memory is the lowest of the number only on a little-endian machine.
  for (; std::endian::native == std::endian::little && i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes + i, 8);
    x ^= pattern;  // the bytes equal to s are now zero
    // The top bit of each zero byte, and of no other.
    std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    for (; zero; zero &= zero - 1)
      starts[count++] = first + static_cast<std::uint32_t>(i + (std::countr_zero(zero) >> 3));
  }
  for (; i < n; ++i)
    if (bytes[i] == s) starts[count++] = first + static_cast<std::uint32_t>(i);
  return count;
}

}  // namespace

bool ngrams_count_on_cores(const TokenClass& cls) { return ngram_counter_fits(cls) && ngram_words_fit(cls); }

void count_ngrams_on_cores(const Settings& settings, const TokenClass& cls, bool lower, unsigned jobs,
                           ClustersResult& result, Messages& messages, RunControl& control) {
  const long min_size = settings.number("min_clusters_size");
  const long max_size = settings.number("max_clusters_size");
  const std::size_t file_count = settings.files.size();
  jobs = std::max(jobs, 1u);

  // The files read and numbered, in file order for the messages and the progress.
  const auto readers = static_cast<unsigned>(std::min<std::size_t>(jobs, file_count));
  std::vector<WordNumbers> numbers;
  numbers.reserve(readers);
  for (unsigned r = 0; r < readers; ++r) numbers.emplace_back(cls);
  std::vector<std::string> buffers(readers);
  std::vector<std::vector<std::uint32_t>> streams(file_count);
  std::vector<unsigned> reader_of(file_count, 0);
  std::vector<std::uint64_t> bytes_of(file_count, 0);
  const ParallelFilesOutcome read = run_parallel_files<bool>(
      file_count, ParallelFilesOptions{readers}, control, messages,
      [&](FileJob<bool>& job) {
        const unsigned r = job.worker();
        std::optional<std::string> text =
            fileread(settings.files[job.file()], settings, job.messages(), std::move(buffers[r]));
        if (text) {
          if (lower) lower_case_in_place(*text);
          numbers[r].number(*text, streams[job.file()]);
          reader_of[job.file()] = r;
          bytes_of[job.file()] = text->size();
          buffers[r] = std::move(*text);
        }
        job.emit(true);
      },
      [](std::size_t, bool) { return true; },
      [&](std::size_t f) {
        control.progress(static_cast<double>(f + 1) * 100.0 / static_cast<double>(file_count));
        return true;
      });
  buffers.clear();

  // One vocabulary for all, and every file's words renumbered into it.
  TextMap<std::uint32_t> ids;
  std::vector<std::string_view> words;
  std::vector<std::uint64_t> occurrences;
  std::vector<std::vector<std::uint32_t>> renumber(readers);
  auto number_of = [&](std::string_view w, std::uint64_t h) {
    if (const std::uint32_t* found = ids.find(w, h)) return *found;
    char* text = ids.key_room(w.size());
    std::memcpy(text, w.data(), w.size());
    const std::string_view kept(text, w.size());
    const auto id = static_cast<std::uint32_t>(words.size());
    ids.insert_stored(kept, h).first = id;
    words.push_back(kept);
    occurrences.push_back(0);
    return id;
  };
  // The first reader's words are numbered in their order, and the others' looked up among
  // them side by side; the words that only the others have are then numbered in reader
  // order, so that every word gets the number that numbering them one after another gives.
  constexpr std::uint32_t kNew = ~std::uint32_t{0};
  for (unsigned r = 0; r < readers; ++r) renumber[r].resize(numbers[r].size());
  if (readers > 0)
    for (std::uint32_t i = 0; i < numbers[0].size(); ++i) {
      const std::string_view w = numbers[0].word(i);
      renumber[0][i] = number_of(w, hash_text(w));
    }
  parallel_for(readers > 1 ? readers - 1 : 0, jobs, [&](std::size_t k) {
    const WordNumbers& from = numbers[k + 1];
    std::vector<std::uint32_t>& to = renumber[k + 1];
    for (std::uint32_t i = 0; i < from.size(); ++i) {
      const std::uint32_t* found = ids.find(from.word(i));
      to[i] = found ? *found : kNew;
    }
  });
  for (unsigned r = 1; r < readers; ++r)
    for (std::uint32_t i = 0; i < numbers[r].size(); ++i)
      if (renumber[r][i] == kNew) {
        const std::string_view w = numbers[r].word(i);
        renumber[r][i] = number_of(w, hash_text(w));
      }
  for (unsigned r = 0; r < readers; ++r)
    for (std::uint32_t i = 0; i < numbers[r].size(); ++i) occurrences[renumber[r][i]] += numbers[r].count(i);
  numbers.clear();
  std::uint64_t bytes = 0;
  for (std::uint64_t b : bytes_of) bytes += b;
  // The n-grams shared out by their first word, the most frequent words first, each to the
  // share that has the fewest occurrences so far: the shares count about equally many.
  const auto shares = static_cast<unsigned>(std::min<unsigned>(jobs, 255));
  // One more entry stands for line ends: no share.
  const auto line_end = static_cast<std::uint32_t>(words.size());
  std::vector<std::uint8_t> share_of(words.size() + 1, 255);
  {
    std::vector<std::uint32_t> order(words.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return occurrences[a] != occurrences[b] ? occurrences[a] > occurrences[b] : a < b;
    });
    std::vector<std::uint64_t> load(shares, 0);
    for (std::uint32_t w : order) {
      const auto least = static_cast<std::uint8_t>(std::min_element(load.begin(), load.end()) - load.begin());
      share_of[w] = least;
      load[least] += occurrences[w];
    }
  }

  // Every word renumbered, and the share of each word's n-grams noted beside it in a byte,
  // which the shares look through eight at a time.
  std::vector<std::vector<std::uint8_t>> share_bytes(file_count);
  parallel_for(file_count, jobs, [&](std::size_t f) {
    const std::vector<std::uint32_t>& to = renumber[reader_of[f]];
    std::vector<std::uint32_t>& stream = streams[f];
    share_bytes[f].resize(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i) {
      std::uint32_t& w = stream[i];
      if (w != kLineEnd) w = to[w];
      share_bytes[f][i] = share_of[std::min(w, line_end)];
    }
  });
  renumber.clear();

  // Each share counts the files in file order. A stop (unless it kept files from being read:
  // then the files read are counted) ends the count at a file that every share reaches: each
  // share stops before the next file it would begin, and then the shares that stopped sooner
  // count on up to the furthest one's (they go at about the same pace), so that every n-gram
  // of the files before it is counted and none after.
  std::vector<TextMap<ClusterEntry>> maps(shares);
  std::vector<NgramWords> counted(shares);
  std::vector<std::optional<NgramCounter>> counters(shares);
  std::vector<std::size_t> reached(shares, 0);  // the files each share has counted
  // The shares that have counted each file: the last one lets the file's words go, so that
  // they are handed back on the way, side by side, and not all at once after the count.
  std::vector<std::atomic<unsigned>> counted_by(file_count);
  auto count_files = [&](std::size_t s, std::size_t up_to, RunControl* stop) {
    if (!counters[s]) {
      counters[s].emplace(min_size, max_size, maps[s], &counted[s]);
      counters[s]->use_vocabulary(words);
      counters[s]->expect_text_bytes(bytes, shares);
    }
    std::vector<std::uint32_t> starts(kStartsAtOnce);
    for (std::size_t& f = reached[s]; f < up_to; ++f) {
      if (stop && stop->stop_requested()) return;
      const std::vector<std::uint32_t>& stream = streams[f];
      // The positions of the share's words, a piece of the text at a time.
      for (std::size_t from = 0; from < stream.size(); from += kStartsAtOnce) {
        const std::size_t piece = std::min(kStartsAtOnce, stream.size() - from);
        const std::size_t n = positions_of(share_bytes[f].data() + from, piece, static_cast<std::uint8_t>(s),
                                           static_cast<std::uint32_t>(from), starts.data());
        counters[s]->count_starts(stream.data(), stream.size(), starts.data(), n);
      }
      if (counted_by[f].fetch_add(1, std::memory_order_acq_rel) + 1 == shares) {
        std::vector<std::uint32_t>().swap(streams[f]);
        std::vector<std::uint8_t>().swap(share_bytes[f]);
      }
    }
  };
  if (read.started < file_count)
    parallel_for(shares, jobs, [&](std::size_t s) { count_files(s, file_count, nullptr); });
  else
    parallel_for_asking(shares, jobs, control,
                        [&](std::size_t s, RunControl& stop) { count_files(s, file_count, &stop); });
  const std::size_t cut = *std::max_element(reached.begin(), reached.end());
  parallel_for(shares, jobs, [&](std::size_t s) {
    count_files(s, cut, nullptr);
    counters[s]->flush();
    counters[s].reset();
  });
  streams.clear();
  share_bytes.clear();

  // The shares' n-grams are all different: their word numbers and entries put one after
  // the other. A share that had to give its n-grams texts on the way joins by text.
  bool by_numbers = true;
  for (const auto& m : maps) by_numbers = by_numbers && m.empty();
  if (by_numbers) {
    NgramWords& out = result.ngram_words;
    out.clear();
    for (std::string_view w : words) out.add(w);
    // Where each share's word numbers and entries go; each share is copied on a thread.
    std::vector<std::size_t> numbers_at(shares + 1, 0), pending_at(shares + 1, 0);
    for (std::size_t s = 0; s < shares; ++s) {
      numbers_at[s + 1] = numbers_at[s] + counted[s].numbers.size();
      pending_at[s + 1] = pending_at[s] + counted[s].pending.size();
    }
    out.numbers.resize(numbers_at[shares]);
    out.pending.resize(pending_at[shares]);
    parallel_for(shares, jobs, [&](std::size_t s) {
      NgramWords& c = counted[s];
      const auto base = static_cast<std::uint32_t>(numbers_at[s]);
      if (!c.numbers.empty())
        std::memcpy(out.numbers.data() + numbers_at[s], c.numbers.data(), c.numbers.size() * sizeof(std::uint32_t));
      PendingNgram* to = out.pending.data() + pending_at[s];
      for (const PendingNgram& p : c.pending) *to++ = {p.freq, p.prob_milli, p.words + base};
      c.clear();
    });
    return;
  }
  TextMap<ClusterEntry>& map = result.map_as_is();
  for (std::size_t s = 0; s < shares; ++s) {
    if (!counted[s].pending.empty()) materialize_ngrams(counted[s], maps[s], false);
    maps[s].for_each([&](std::string_view key, const ClusterEntry& e) { map.insert(key).first.freq += e.freq; });
    maps[s].clear();
  }
}

}  // namespace zindrel
