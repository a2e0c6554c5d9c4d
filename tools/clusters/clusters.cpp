#include "tools/clusters/clusters.h"

#include <algorithm>
#include <bit>
#include <new>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <set>

#include "common/parallel_files.h"
#include "common/run_scope.h"
#include "corpus/corpus.h"
#include "corpus/text.h"
#include "search/advanced.h"
#include "search/search_term.h"
#include "tools/clusters/ngram_counter.h"
#include "tools/clusters/parallel_ngrams.h"
#include "tools/clusters/row_order.h"

namespace zindrel {

namespace {

constexpr std::string_view kNoFiles = "No files are available for processing.\n";

// "%.3f" of a ratio in [0, 1], read back as whole thousandths.
std::int32_t printed_milli(double ratio) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", ratio);
  std::int32_t whole = 0, frac = 0;
  const char* p = buf;
  while (*p >= '0' && *p <= '9') whole = whole * 10 + (*p++ - '0');
  if (*p == '.') ++p;
  for (int i = 0; i < 3; ++i) frac = frac * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
  return whole * 1000 + frac;
}

}  // namespace

std::int32_t cluster_prob_milli(std::uint64_t freq, std::uint64_t total) {
  // Unless freq / total lies exactly halfway between two thousandths, the double nearest
  // it rounds as the fraction itself does: the fraction is at least 1 / (2000 total) away
  // from the halfway point, far more than the double's error. The halfway cases go the way
  // the printed double goes.
  if (total == 0 || freq > total || total > (std::uint64_t{1} << 52)) {
    return printed_milli(static_cast<double>(freq) / static_cast<double>(total));
  }
  // With total at most 2^52, freq * 1000 and twice the remainder fit in 64 bits.
  const std::uint64_t scaled = freq * 1000;
  const std::uint64_t q = scaled / total;
  const std::uint64_t r = scaled % total;
  if (2 * r == total) return printed_milli(static_cast<double>(freq) / static_cast<double>(total));
  return static_cast<std::int32_t>(2 * r > total ? q + 1 : q);
}

namespace {

std::string_view first_word(std::string_view text, const TokenClass& cls) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    if (!cls.contains(next_code_point(text, i))) return text.substr(0, at);
  }
  return text;
}

}  // namespace

namespace {
// Writes a Prob cell at p, the thousandths as a number with three decimals ("%d.%03d"), and
// nothing for a negative value (no probability); returns the end. Takes at most 16 bytes.
char* put_prob(char* p, std::int32_t prob_milli) {
  if (prob_milli < 0) return p;
  p = std::to_chars(p, p + 12, prob_milli / 1000).ptr;
  const int milli = prob_milli % 1000;
  p[0] = '.';
  p[1] = static_cast<char>('0' + milli / 100);
  p[2] = static_cast<char>('0' + milli / 10 % 10);
  p[3] = static_cast<char>('0' + milli % 10);
  return p + 4;
}

std::string prob_text(std::int32_t prob_milli) {
  char buf[16];
  return std::string(buf, put_prob(buf, prob_milli));
}
}  // namespace

std::string cluster_prob_text(const ClusterEntry& entry) { return prob_text(entry.prob_milli); }

std::string ClustersResult::types_label() const {
  return has_totals ? types_caption + ": " + std::to_string(types) : std::string();
}
std::string ClustersResult::tokens_label() const {
  return has_totals ? tokens_caption + ": " + std::to_string(tokens) : std::string();
}

ClusterCounter::ClusterCounter(const Settings& settings, const TokenClass& cls, TextMap<ClusterEntry>& clusters,
                               RunControl* control)
    : budget_(control, true),
      settings_(settings),
      cls_(cls),
      clusters_(clusters),
      min_size_(settings.number("min_clusters_size")),
      max_size_(settings.number("max_clusters_size")),
      on_left_(settings.flag("clusters_display_term_on_left")),
      on_right_(settings.flag("clusters_display_term_on_right")),
      use_context_(settings.flag("use_context_search")),
      horizon_from_(settings.number("context_search_min_horizon")),
      horizon_to_(settings.number("context_search_max_horizon")) {
  if (on_left_) on_right_ = false;  // "On Left" governs when a settings file sets both
}

void ClusterCounter::count_ngrams(std::string_view line) {
  if (max_size_ < 1 || min_size_ > max_size_) return;
  words_.clear();
  // A very long line goes a piece of words at a time; the words that close a piece's
  // last n-grams stay to start the next piece's.
  constexpr std::size_t kPieceWords = 1 << 14;
  const std::size_t overlap = static_cast<std::size_t>(max_size_ - 1);
  for_each_token(line, cls_, [&](std::string_view w) {
    words_.push_back(w);
    if (words_.size() < kPieceWords + overlap) return;
    count_ngrams_from(words_.size() - overlap);
    words_.erase(words_.begin(), words_.end() - static_cast<std::ptrdiff_t>(overlap));
  });
  count_ngrams_from(words_.size());
}

void ClusterCounter::count_ngrams_from(std::size_t starts) {
  const std::size_t n = words_.size();
  const std::size_t longest = static_cast<std::size_t>(max_size_);
  // The line's n-grams are built first and hashed, and their slots fetched ahead, so that
  // the lookups of one line overlap instead of waiting on memory one after another.
  ngram_.clear();
  ngram_ends_.clear();
  for (std::size_t i = 0; i < starts; ++i) {
    // Each longer n-gram extends the shorter one from the same start by a blank and a word.
    const std::size_t start = ngram_.size();
    for (std::size_t j = 0; j < longest && i + j < n; ++j) {
      if (j) ngram_ += ' ';
      ngram_ += words_[i + j];
      if (static_cast<long>(j + 1) >= min_size_) ngram_ends_.push_back({start, ngram_.size()});
    }
    ngram_ += '\n';  // keeps the next start's text apart; never part of a key
  }
  hashes_.resize(ngram_ends_.size());
  for (std::size_t k = 0; k < ngram_ends_.size(); ++k) {
    const auto [b, e] = ngram_ends_[k];
    hashes_[k] = hash_text(std::string_view(ngram_).substr(b, e - b));
    clusters_.prefetch(hashes_[k]);
  }
  for (std::size_t k = 0; k < ngram_ends_.size(); ++k) {
    const auto [b, e] = ngram_ends_[k];
    ++clusters_.insert(std::string_view(ngram_).substr(b, e - b), hashes_[k]).first.freq;
  }
}

std::optional<std::string> ClusterCounter::count_clusters(std::string_view line, const Pattern& pattern) {
  std::string_view text = remove_leading_separators(line, cls_);
  if (text.empty()) return std::nullopt;
  Matcher matcher(pattern, text, budget_);
  std::optional<Match> hit = matcher.next();
  if (!hit) return matcher.error();
  // Only lines with a hit are split, and only around the hits: what lies further back
  // than a cluster or the context horizon reaches is let go, so a very long line costs no
  // more than its neighbourhoods of hits.
  SplitWindow elements(text, cls_);
  const long keep =
      2 * std::max({max_size_ - 1, horizon_from_ < 0 ? -horizon_from_ : horizon_from_,
                    horizon_to_ < 0 ? -horizon_to_ : horizon_to_, 0L}) + 2;
  long previous = -1;  // element of the previous counted hit's word
  do {
    const long h = static_cast<long>(elements.index_at(hit->begin));
    elements.release_before(static_cast<std::size_t>(h > keep ? h - keep : 0));
    if (use_context_ && !context_holds_in(elements, static_cast<std::size_t>(h), horizon_from_, horizon_to_,
                                          settings_.context_words))
      continue;
    // An empty match after the last word has no word.
    if (!elements.has(static_cast<std::size_t>(h)) || elements[static_cast<std::size_t>(h)].empty()) continue;
    for (long len = min_size_; len <= max_size_; ++len) {
      const long reach = 2 * (len - 1);
      for (long s = h - reach; s <= h; s += 2) {
        const long e = s + reach;
        if (on_left_ ? s != h : on_right_ && e != h) continue;
        if (s < 0 || !elements.has(static_cast<std::size_t>(e))) continue;
        // Hits come in ascending order, so a window was counted before exactly when the
        // previous counted hit was also one of its candidates.
        if (previous >= 0 && ((on_left_ || on_right_) ? previous == h : previous >= s)) continue;
        const char* begin = elements[static_cast<std::size_t>(s)].data();
        const std::string_view last = elements[static_cast<std::size_t>(e)];
        const char* end = last.data() + last.size();
        ++clusters_.insert(std::string_view(begin, static_cast<std::size_t>(end - begin))).first.freq;
      }
    }
    previous = h;
  } while ((hit = matcher.next()));
  return matcher.error();
}

void compute_cluster_probs(TextMap<ClusterEntry>& clusters, const TokenClass& cls) {
  TextMap<std::uint64_t> first_word_totals;
  clusters.for_each([&](std::string_view key, const ClusterEntry& e) {
    first_word_totals.insert(first_word(key, cls)).first += e.freq;
  });
  clusters.for_each_mutable([&](std::string_view key, ClusterEntry& e) {
    const std::uint64_t total = *first_word_totals.find(first_word(key, cls));
    e.prob_milli = cluster_prob_milli(e.freq, total);
  });
}

void materialize_ngrams(NgramWords& words, TextMap<ClusterEntry>& clusters, bool keep_numbers) {
  const BigArray<PendingNgram> pending = std::move(words.pending);
  words.pending.clear();
  const bool fresh = clusters.empty();
  if (!fresh) clusters.reserve(clusters.size() + pending.size());
  const std::uint32_t* numbers = words.numbers.data();
  // Texts are joined a few entries ahead of their insertion, so that index slots are
  // fetched before they are needed.
  constexpr std::size_t kAhead = 32;
  struct Ahead {
    std::string_view text;
    std::uint64_t h;
  };
  Ahead ahead[kAhead];
  const std::size_t count = pending.size();
  auto text_of = [&](std::size_t k) -> Ahead {
    const std::uint32_t* w = numbers + pending[k].words;
    std::size_t size = w[0] - 1;
    for (std::uint32_t j = 1; j <= w[0]; ++j) size += words.word(w[j]).size();
    char* text = clusters.key_room(size);
    char* p = text;
    for (std::uint32_t j = 1; j <= w[0]; ++j) {
      if (j != 1) *p++ = ' ';
      const std::string_view word = words.word(w[j]);
      std::memcpy(p, word.data(), word.size());
      p += word.size();
    }
    const std::string_view view(text, size);
    const std::uint64_t h = hash_text(view);
    clusters.prefetch(h);
    return {view, h};
  };
  for (std::size_t k = 0; k < std::min(count, kAhead); ++k) ahead[k] = text_of(k);
  for (std::size_t k = 0; k < count; ++k) {
    const Ahead a = ahead[k % kAhead];
    if (k + kAhead < count) ahead[k % kAhead] = text_of(k + kAhead);
    const PendingNgram& p = pending[k];
    const std::uint32_t numbers_at = keep_numbers ? p.words : kNoWords;
    if (fresh) {
      ClusterEntry e;
      e.freq = p.freq;
      e.prob_milli = p.prob_milli;
      e.words = numbers_at;
      clusters.append_unique(a.text, a.h, e);
    } else {
      auto [entry, inserted] = clusters.insert_stored(a.text, a.h);
      entry.freq += p.freq;
      if (inserted) {
        entry.prob_milli = p.prob_milli;
        entry.words = numbers_at;
      }
    }
  }
}

void compute_cluster_probs(ClustersResult& result, const TokenClass& cls) {
  NgramWords& words = result.ngram_words;
  if (words.pending.empty() || !result.map_as_is().empty()) {
    compute_cluster_probs(result.clusters(), cls);
    return;
  }
  // An n-gram's first word is its first word number.
  std::vector<std::uint64_t> totals(words.size(), 0);
  for (const PendingNgram& p : words.pending) totals[words.numbers[p.words + 1]] += p.freq;
  for (PendingNgram& p : words.pending)
    p.prob_milli = cluster_prob_milli(p.freq, totals[words.numbers[p.words + 1]]);
}

namespace {
ClustersRun count_clusters_run(const Settings& settings, ClustersResult& result, Messages& messages,
                               RunControl& control, const std::function<void()>& before_counting,
                               std::optional<ClustersResult>& earlier);
}  // namespace

ClustersRun gen_clusters(const Settings& settings, ClustersResult& result, Messages& messages, RunControl& control,
                         const std::function<void()>& before_counting) {
  RunScope scope;
  // The previous result is moved aside where the run would clear it, and comes back when
  // the run runs out of memory.
  std::optional<ClustersResult> earlier;
  try {
    return count_clusters_run(settings, result, messages, control, before_counting, earlier);
  } catch (const std::bad_alloc&) {
    if (earlier) result = std::move(*earlier);
    if (!scope.outermost()) throw;
    messages.warning(kOutOfMemoryMessage);
    return ClustersRun::refused;
  }
}

namespace {

// The counts of a run on several threads, added up while the workers count: each worker
// hands over its map whenever it holds kWorkerEntries entries and at the end of each file.
// The counts lie in parts by the texts' hashes, each part behind a lock of its own, so that
// workers add to different parts side by side. (Adding up the workers' whole maps at the
// end took longer than the counting on every core, and a stop waited for it; now what is
// left at a stop is a few small maps.)
class SharedCounts {
 public:
  // What a worker keeps from one add to the next.
  struct Scratch {
    struct Dealt {
      const char* text;
      std::uint32_t size;
      std::uint32_t hash;  // the low 32 bits of hash_text
      std::uint64_t freq;
    };
    std::vector<Dealt> taken;  // entries of the map, a batch at a time
    std::vector<Dealt> dealt;  // the batch in part order
    std::vector<std::size_t> starts;
  };

  explicit SharedCounts(unsigned jobs)
      : jobs_(std::max(jobs, 1u)), bits_(bits_for(jobs_)), parts_(std::size_t{1} << bits_) {}

  // A worker's map holding this many entries is added before it grows further: the maps
  // stay small, and what is left to add at a stop is little.
  static constexpr std::size_t kWorkerEntries = std::size_t{1} << 14;

  // Adds the frequencies of map to the parts and empties it (keeping its room); worker
  // (from 0) chooses the part to begin with.
  void add(TextMap<ClusterEntry>& map, unsigned worker, Scratch& scratch) {
    scratch.taken.clear();
    map.for_each_hashed([&](std::string_view key, std::uint32_t hash, const ClusterEntry& e) {
      scratch.taken.push_back({key.data(), static_cast<std::uint32_t>(key.size()), hash, e.freq});
      if (scratch.taken.size() == kBatch) add_taken(worker, scratch);
    });
    add_taken(worker, scratch);
    map.reset();
  }

  // The parts joined into `into` (empty); the parts are left empty.
  void join(TextMap<ClusterEntry>& into) {
    std::vector<TextMap<ClusterEntry>> maps;
    maps.reserve(parts_.size());
    for (Part& part : parts_) maps.push_back(std::move(part.map));
    into.absorb(maps, [&](std::size_t n, auto&& f) { parallel_for(n, jobs_, f); });
  }

 private:
  struct Part {
    std::mutex mutex;
    TextMap<ClusterEntry> map;
  };

  // About four parts for each worker, at most 256.
  static unsigned bits_for(unsigned jobs) {
    unsigned bits = 0;
    while (bits < 8 && (1u << bits) < 4 * jobs) ++bits;
    return bits;
  }

  static constexpr std::size_t kBatch = std::size_t{1} << 14;

  std::size_t part_of(std::uint32_t hash) const { return bits_ ? hash >> (32 - bits_) : 0u; }

  // Deals the entries taken into part order and adds them, part by part; a part that
  // another worker holds is come back to at the end.
  void add_taken(unsigned worker, Scratch& scratch) {
    const std::size_t parts = parts_.size();
    std::vector<std::size_t>& starts = scratch.starts;
    starts.assign(parts + 1, 0);
    for (const Scratch::Dealt& d : scratch.taken) ++starts[part_of(d.hash) + 1];
    for (std::size_t p = 0; p < parts; ++p) starts[p + 1] += starts[p];
    scratch.dealt.resize(scratch.taken.size());
    {
      std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
      for (const Scratch::Dealt& d : scratch.taken) scratch.dealt[next[part_of(d.hash)]++] = d;
    }
    scratch.taken.clear();
    std::vector<std::size_t> held;
    for (std::size_t k = 0; k < parts; ++k) {
      const std::size_t p = (worker * parts / jobs_ + k) % parts;
      if (starts[p] == starts[p + 1]) continue;
      std::unique_lock<std::mutex> lock(parts_[p].mutex, std::try_to_lock);
      if (!lock) {
        held.push_back(p);
        continue;
      }
      add_part(p, scratch);
    }
    for (std::size_t p : held) {
      std::lock_guard<std::mutex> lock(parts_[p].mutex);
      add_part(p, scratch);
    }
  }

  void add_part(std::size_t p, const Scratch& scratch) {
    TextMap<ClusterEntry>& part = parts_[p].map;
    const Scratch::Dealt* d = scratch.dealt.data() + scratch.starts[p];
    const std::size_t n = scratch.starts[p + 1] - scratch.starts[p];
    for (std::size_t i = 0; i < n; ++i) {
      if (i + 8 < n) {
        __builtin_prefetch(d[i + 8].text);
        part.prefetch(d[i + 8].hash);
      }
      part.insert(std::string_view(d[i].text, d[i].size), d[i].hash).first.freq += d[i].freq;
    }
  }

  unsigned jobs_;
  unsigned bits_;
  std::vector<Part> parts_;
};

// Fewer pending n-grams than this are summed on one thread.
constexpr std::size_t kPendingAlone = std::size_t{1} << 16;

ClustersRun count_clusters_run(const Settings& settings, ClustersResult& result, Messages& messages,
                               RunControl& control, const std::function<void()>& before_counting,
                               std::optional<ClustersResult>& earlier) {
  if (settings.files.empty()) {
    messages.warning(kNoFiles);
    return ClustersRun::refused;
  }
  const bool ngrams = settings.flag("ngrams_flag");
  // With the search-term list in use the list is the term, whatever the (then disabled)
  // search entry holds, as in the concordance.
  const std::string term = list_term(settings, settings.get("search_term"));
  if (!ngrams && term.empty()) return ClustersRun::nothing;
  const bool probs = settings.flag("show_clusters_probs");
  if (settings.get("clusters_ord_type") == "Sort by Prob" && !probs) {
    messages.warning(kSortByProbRefusal);
    return ClustersRun::refused;
  }
  Result<TokenClass> cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return ClustersRun::refused;
  }
  std::optional<Pattern> pattern;
  if (!ngrams) {
    std::optional<std::string> source = convert_to_regex3(term, settings, messages);
    if (!source) return ClustersRun::refused;
    Result<Pattern> compiled = Pattern::compile(*source);
    if (!compiled) {
      messages.warning(compiled.error());
      return ClustersRun::refused;
    }
    pattern.emplace(std::move(compiled).value());
  }

  if (before_counting) before_counting();
  earlier.emplace(std::move(result));
  result.clear();
  result.ngrams = ngrams;
  result.types_caption = settings.get("clusters_cluster_textypes_label");
  result.tokens_caption = settings.get("clusters_cluster_textokens_label");
  const bool lower = settings.flag("show_clusters_convert_case");
  const bool use_ngram_counter = ngrams && ngram_counter_fits(*cls);
  const bool with_words = use_ngram_counter && ngram_words_fit(*cls);
  std::uint64_t bytes = 0;
  if (use_ngram_counter)
    for (const auto& path : settings.files) {
      std::error_code error;
      const auto size = std::filesystem::file_size(path, error);
      if (!error) bytes += size;
    }
  // The files are counted on several threads, each into its worker's map (or n-gram
  // counter), and the workers' counts are added up at the end; the messages come in file
  // order. N-grams with word numbers are counted on several threads without any n-gram
  // counted twice (parallel_ngrams.h). With one job the run's own map is counted into
  // directly.
  const std::size_t file_count = settings.files.size();
  const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(default_jobs(), file_count));
  struct Worker {
    TextMap<ClusterEntry> own_map;
    NgramWords own_words;
    TextMap<ClusterEntry>* map = nullptr;
    NgramWords* words = nullptr;
    std::optional<ClusterCounter> counter;
    std::optional<NgramCounter> ngram_counter;
    std::string buffer;
    SharedCounts::Scratch scratch;
  };
  std::vector<Worker> workers(std::max(jobs, 1u));
  SharedCounts shared(jobs);
  for (std::size_t w = 0; w < workers.size(); ++w) {
    workers[w].map = jobs <= 1 ? &result.map_as_is() : &workers[w].own_map;
    workers[w].words = jobs <= 1 ? &result.ngram_words : &workers[w].own_words;
  }
  struct FileEnd {
    std::optional<std::string> error;  // a runaway pattern
  };
  bool aborted = false;
  if (ngrams && default_jobs() > 1 && ngrams_count_on_cores(*cls)) {
    count_ngrams_on_cores(settings, *cls, lower, default_jobs(), result, messages, control);
  } else {
    run_parallel_files<FileEnd>(
        file_count, ParallelFilesOptions{jobs}, control, messages,
        [&](FileJob<FileEnd>& job) {
          Worker& w = workers[job.worker()];
          if (!w.counter) {
            w.counter.emplace(settings, *cls, *w.map, &job.control());
            if (use_ngram_counter) {
              w.ngram_counter.emplace(settings.number("min_clusters_size"), settings.number("max_clusters_size"),
                                      *w.map, with_words ? w.words : nullptr);
              w.ngram_counter->expect_text_bytes(bytes / workers.size());
            }
          }
          FileEnd out;
          std::optional<std::string> text =
              fileread(settings.files[job.file()], settings, job.messages(), std::move(w.buffer));
          if (text) {
            // Lower-casing never joins or splits lines, so the whole text is converted at once.
            if (lower) lower_case_in_place(*text);
            std::string_view rest = *text;
            if (w.ngram_counter) w.ngram_counter->count_text(rest, *cls);
            while (!out.error && !w.ngram_counter) {
              const std::size_t nl = rest.find('\n');
              std::string_view line = rest.substr(0, nl);
              if (ngrams) {
                w.counter->count_ngrams(line);
              } else if ((out.error = w.counter->count_clusters(line, *pattern))) {
                break;
              } else if (w.counter->stopped()) {
                break;
              }
              if (jobs > 1 && w.map->size() >= SharedCounts::kWorkerEntries)
                shared.add(*w.map, job.worker(), w.scratch);
              if (nl == std::string_view::npos) break;
              rest.remove_prefix(nl + 1);
              // A stop ends the file between two lines (the matching asks for it only now
              // and then).
              if (job.control().stop_requested()) break;
            }
            w.buffer = std::move(*text);
          }
          if (jobs > 1 && !w.ngram_counter) shared.add(*w.map, job.worker(), w.scratch);
          job.emit(std::move(out));
        },
        [&](std::size_t, FileEnd&& end) {
          if (!end.error) return true;
          messages.warning(*end.error);
          aborted = true;
          return false;
        },
        [&](std::size_t f) {
          control.progress(static_cast<double>(f + 1) * 100.0 / static_cast<double>(file_count));
          return true;
        });

    parallel_for(workers.size(), jobs, [&](std::size_t w) {
      if (workers[w].ngram_counter) workers[w].ngram_counter->flush();
    });
    if (jobs > 1) {
      // The n-gram counters' maps are added up now, the others' are empty.
      parallel_for(workers.size(), jobs, [&](std::size_t w) {
        Worker& worker = workers[w];
        if (!worker.own_words.pending.empty()) materialize_ngrams(worker.own_words, worker.own_map, false);
        if (!worker.own_map.empty()) shared.add(worker.own_map, static_cast<unsigned>(w), worker.scratch);
      });
      shared.join(result.map_as_is());
    }
  }
  if (probs) compute_cluster_probs(result, *cls);
  const long min_freq = settings.number("clusters_min_freq");
  BigArray<PendingNgram>& pending = result.ngram_words.pending;
  if (!pending.empty() && min_freq > 1) {
    std::size_t kept = 0;
    for (const PendingNgram& p : pending)
      if (static_cast<long>(p.freq) >= min_freq) pending[kept++] = p;
    pending.resize(kept);
  }
  {
    // The tokens of millions of pending n-grams are summed a share a thread.
    const unsigned shares = pending.size() < kPendingAlone ? 1 : default_jobs();
    std::vector<std::uint64_t> tokens(shares, 0);
    parallel_for(shares, shares, [&](std::size_t k) {
      const std::size_t n = pending.size();
      const std::size_t end = n / shares * (k + 1) + std::min<std::size_t>(k + 1, n % shares);
      for (std::size_t i = n / shares * k + std::min<std::size_t>(k, n % shares); i < end; ++i)
        tokens[k] += pending[i].freq;
    });
    for (std::uint64_t t : tokens) result.tokens += t;
  }
  TextMap<ClusterEntry>& map = result.map_as_is();
  map.erase_if([&](std::string_view, const ClusterEntry& e) { return static_cast<long>(e.freq) < min_freq; });
  map.for_each([&](std::string_view, const ClusterEntry& e) { result.tokens += e.freq; });
  result.types = result.size();
  result.has_totals = true;
  return aborted ? ClustersRun::aborted : ClustersRun::finished;
}
}  // namespace

namespace {

// Listings of fewer rows than this are made on one thread.
constexpr std::size_t kRowsAlone = std::size_t{1} << 15;

// Rows of the listing: keys and entries in map order, and the listing order over them.
// An n-gram listing ordered by word ranks fills `ranked` instead of `rows` and `order`.
struct RankedRow {
  // The value and the ranks of the first words packed into one number (RankKeys); while the
  // rows are sorted, the ranks of the next words for the rows that share the number before.
  std::uint64_t key;
  std::uint32_t words;  // offset of the entry's word numbers
  std::uint32_t idx;    // the entry: in the pending list, or in map order (or its frequency: freq_in_rows)
};

struct Listing {
  BigArray<TextRow> rows;
  BigArray<const ClusterEntry*> entries;
  BigArray<std::uint32_t> order;
  BigArray<RankedRow> ranked;  // in listing order
  const NgramWords* words = nullptr;
  const PendingNgram* pending = nullptr;  // the entries of ranked rows, when pending
  // The ranked rows' idx holds the entry's frequency rather than its place, when no entry
  // has a probability: the listing then reads no entry.
  bool freq_in_rows = false;
  std::size_t key_bytes = 0;   // the keys' lengths summed (about, for pending n-grams): room to reserve

  std::size_t size() const { return words ? ranked.size() : order.size(); }
};

// Word ranks for the n-gram order, from 1 (0 stands for "no word", before every word):
// `primary` by the comparison text of the word (lower-cased unless case is treated; equal
// texts share a rank), `bytes` by the word's own bytes.
struct WordRanks {
  std::vector<std::uint32_t> primary;
  std::vector<std::uint32_t> bytes;
};

// The first eight bytes of a text as a number that orders as the bytes do (zero past the end).
std::uint64_t text_prefix(std::string_view s) {
  unsigned char b[8] = {};
  std::memcpy(b, s.data(), std::min<std::size_t>(8, s.size()));
  std::uint64_t v = 0;
  for (unsigned char c : b) v = v << 8 | c;
  return v;
}

// Word numbers 0..n-1 in the byte order of text_of(number): by the prefixes first, which
// decides most comparisons without reaching the texts.
template <class TextOf>
std::vector<std::uint32_t> numbers_by_text(std::size_t n, TextOf text_of) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(n);
  for (std::uint32_t i = 0; i < n; ++i) keyed[i] = {text_prefix(text_of(i)), i};
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return text_of(a.second) < text_of(b.second);
  });
  std::vector<std::uint32_t> ids(n);
  for (std::size_t k = 0; k < n; ++k) ids[k] = keyed[k].second;
  return ids;
}

WordRanks rank_words(const NgramWords& words, bool case_sensitive, bool reversed) {
  const std::size_t n = words.size();
  WordRanks ranks;
  const std::vector<std::uint32_t> by_bytes = numbers_by_text(n, [&](std::uint32_t i) { return words.word(i); });
  ranks.bytes.resize(n);
  for (std::uint32_t r = 0; r < n; ++r) ranks.bytes[by_bytes[r]] = r + 1;
  if (case_sensitive && !reversed) {
    ranks.primary = ranks.bytes;
    return ranks;
  }
  // The comparison texts of the words end to end: read backwards for the word-end order,
  // then lower-cased unless case is treated, as the texts of whole entries are (the blank
  // between words changes neither step).
  std::string compared;
  std::vector<std::uint64_t> spans(n);
  compared.reserve(words.vocabulary.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string_view w = words.word(i);
    const std::size_t at = compared.size();
    if (std::all_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      // ASCII reverses byte by byte and lower-cases A-Z alone, as the full mapping does.
      compared += w;
      char* p = compared.data() + at;
      if (reversed) std::reverse(p, p + w.size());
      if (!case_sensitive)
        for (std::size_t k = 0; k < w.size(); ++k)
          if (p[k] >= 'A' && p[k] <= 'Z') p[k] = static_cast<char>(p[k] - 'A' + 'a');
    } else if (!reversed) {
      compared += lower_case(w);
    } else {
      const std::string back = reverse_code_points(w);
      compared += case_sensitive ? back : lower_case(back);
    }
    spans[i] = static_cast<std::uint64_t>(at) << 32 | (compared.size() - at);
  }
  auto text = [&](std::uint32_t i) {
    return std::string_view(compared.data() + (spans[i] >> 32), static_cast<std::uint32_t>(spans[i]));
  };
  const std::vector<std::uint32_t> by_text = numbers_by_text(n, text);
  ranks.primary.resize(n);
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k == 0 || text(by_text[k]) != text(by_text[k - 1])) ++rank;
    ranks.primary[by_text[k]] = rank;
  }
  return ranks;
}

// How the ranks of an n-gram's words are packed into the numbers its row is sorted by:
// the first number holds the value (less the least one) above the ranks of the first
// words, each later one the ranks of as many further words as fit (0 past the last word).
struct RankKeys {
  const std::uint32_t* numbers;  // the n-grams' word numbers
  const std::uint32_t* primary;  // word ranks, from 1
  bool reversed;                 // the words are read from the last
  unsigned rank_bits;            // 1 to 32
  unsigned value_bits;           // 0 to 32
  std::uint64_t least_value;
  std::uint32_t first_words;     // ranks in the first number, at least 1

  std::uint32_t per_key() const { return 64 / rank_bits; }
  std::uint64_t rank(const std::uint32_t* w, std::uint32_t i) const {
    const std::uint32_t count = w[0];
    return i < count ? primary[w[1 + (reversed ? count - 1 - i : i)]] : 0;
  }
  // The ranks of words from..from+k-1 of the n-gram at w, the first the highest.
  std::uint64_t ranks(const std::uint32_t* w, std::uint32_t from, std::uint32_t k) const {
    std::uint64_t key = 0;
    for (std::uint32_t j = 0; j < k; ++j) key = key << rank_bits | rank(w, from + j);
    return key;
  }
  std::uint64_t first(std::uint64_t value, const std::uint32_t* w) const {
    const std::uint64_t r = ranks(w, 0, first_words);
    return value_bits ? (value - least_value) << (first_words * rank_bits) | r : r;
  }
  unsigned first_bits() const { return value_bits + first_words * rank_bits; }
};

// Sorts [a, a + n) by key, whose set bits lie below `bits`, with tmp as large; the order of
// equal keys is left as it comes. Many rows go by an LSD radix sort of up to 11-bit digits,
// skipping the digits that every row shares.
void sort_by_key(RankedRow* a, RankedRow* tmp, std::size_t n, unsigned bits) {
  if (n < 2) return;
  if (n < 1024 || bits == 0) {
    std::sort(a, a + n, [](const RankedRow& x, const RankedRow& y) { return x.key < y.key; });
    return;
  }
  const unsigned passes = (bits + 10) / 11;
  const unsigned digit = (bits + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << digit;
  const std::uint64_t mask = buckets - 1;
  std::vector<std::size_t> count(passes * buckets, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (unsigned p = 0; p < passes; ++p) ++count[p * buckets + ((a[i].key >> (p * digit)) & mask)];
  RankedRow* from = a;
  RankedRow* to = tmp;
  for (unsigned p = 0; p < passes; ++p) {
    std::size_t* c = count.data() + p * buckets;
    const unsigned shift = p * digit;
    if (c[(from[0].key >> shift) & mask] == n) continue;
    std::size_t sum = 0;
    for (std::size_t d = 0; d < buckets; ++d) sum += std::exchange(c[d], sum);
    for (std::size_t i = 0; i < n; ++i) to[c[(from[i].key >> shift) & mask]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

// Orders rows that are sorted by their keys into the whole order: each run of equal keys
// whose n-grams have words past the first `from` is sorted by the ranks of the next words,
// and so on; rows equal in every rank (texts equal but for case) go by their words' bytes.
void sort_equal_keys(const RankKeys& keys, const std::uint32_t* byte_ranks, RankedRow* b, RankedRow* e,
                     RankedRow* tmp, std::uint32_t from) {
  for (RankedRow* r = b; r != e;) {
    RankedRow* end = r + 1;
    while (end != e && end->key == r->key) ++end;
    if (end - r > 1) {
      std::uint32_t longest = 0;
      for (RankedRow* x = r; x != end; ++x) longest = std::max(longest, keys.numbers[x->words]);
      if (longest > from) {
        const std::uint32_t k = std::min(longest - from, keys.per_key());
        for (RankedRow* x = r; x != end; ++x) x->key = keys.ranks(keys.numbers + x->words, from, k);
        sort_by_key(r, tmp, static_cast<std::size_t>(end - r), k * keys.rank_bits);
        sort_equal_keys(keys, byte_ranks, r, end, tmp, from + k);
      } else {
        // Equal ranks to the end: the same number of words, told apart by their bytes.
        std::sort(r, end, [&](const RankedRow& x, const RankedRow& y) {
          const std::uint32_t* a = keys.numbers + x.words;
          const std::uint32_t* c = keys.numbers + y.words;
          for (std::uint32_t i = 0; i < a[0]; ++i)
            if (byte_ranks[a[1 + i]] != byte_ranks[c[1 + i]]) return byte_ranks[a[1 + i]] < byte_ranks[c[1 + i]];
          return false;
        });
      }
    }
    r = end;
  }
}

// Sorts the rows (their first keys made) into the whole order on up to `jobs` threads: rows
// picked at even steps cut the keys into ranges, each range of rows is dealt into a bucket
// and the buckets are sorted side by side (equal keys share a bucket).
void sort_ranked(const RankKeys& keys, const std::uint32_t* byte_ranks, RankedRow* rows, std::size_t n,
                 unsigned jobs) {
  BigArray<RankedRow> tmp;
  tmp.resize(n);
  if (jobs <= 1 || n < 2 * kRowsAlone) {
    sort_by_key(rows, tmp.data(), n, keys.first_bits());
    sort_equal_keys(keys, byte_ranks, rows, rows + n, tmp.data(), keys.first_words);
    return;
  }
  const std::size_t buckets = std::min<std::size_t>(8 * std::size_t{jobs}, 4096);
  constexpr std::size_t kSamples = 32;  // per bucket
  const std::size_t picks = buckets * kSamples;
  std::vector<std::uint64_t> sample(picks);
  for (std::size_t k = 0; k < picks; ++k) sample[k] = rows[k * (n / picks)].key;
  std::sort(sample.begin(), sample.end());
  // Bucket b holds the keys from cuts[b - 1] (on) to cuts[b] (before).
  std::vector<std::uint64_t> cuts;
  for (std::size_t b = 1; b < buckets; ++b)
    if (cuts.empty() || sample[b * kSamples] != cuts.back()) cuts.push_back(sample[b * kSamples]);
  const std::size_t used = cuts.size() + 1;
  const std::size_t blocks = jobs;
  auto start = [&](std::size_t k) { return n / blocks * k + std::min(k, n % blocks); };
  BigArray<std::uint16_t> in_bucket;
  in_bucket.resize(n);
  std::vector<std::vector<std::size_t>> count(blocks, std::vector<std::size_t>(used, 0));
  parallel_for(blocks, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) {
      const auto b = std::upper_bound(cuts.begin(), cuts.end(), rows[i].key) - cuts.begin();
      in_bucket[i] = static_cast<std::uint16_t>(b);
      ++count[k][static_cast<std::size_t>(b)];
    }
  });
  std::vector<std::size_t> bounds(used + 1, 0);
  std::size_t sum = 0;
  for (std::size_t b = 0; b < used; ++b) {
    bounds[b] = sum;
    for (std::size_t k = 0; k < blocks; ++k) sum += std::exchange(count[k][b], sum);
  }
  bounds[used] = n;
  parallel_for(blocks, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) tmp[count[k][in_bucket[i]]++] = rows[i];
  });
  in_bucket.clear();
  // The largest buckets first.
  std::vector<std::size_t> by_size(used);
  for (std::size_t b = 0; b < used; ++b) by_size[b] = b;
  std::sort(by_size.begin(), by_size.end(), [&](std::size_t x, std::size_t y) {
    return bounds[x + 1] - bounds[x] > bounds[y + 1] - bounds[y];
  });
  parallel_for(used, jobs, [&](std::size_t i) {
    const std::size_t b = by_size[i];
    const std::size_t from = bounds[b], size = bounds[b + 1] - bounds[b];
    std::copy(tmp.data() + from, tmp.data() + from + size, rows + from);
    sort_by_key(rows + from, tmp.data() + from, size, keys.first_bits());
    sort_equal_keys(keys, byte_ranks, rows + from, rows + from + size, tmp.data() + from, keys.first_words);
  });
}

// The n-gram order by word ranks: the same order as comparing the joined texts, because
// the joining blank sorts before every byte of every word, so the first word that differs
// decides and a shorter n-gram that is a prefix of a longer one comes first (for the
// word-end order the words are read from the last, each by its reversed text). Without the
// word numbers for every entry, or for values that do not fit, returns false.
bool rank_ordered_rows(const ClustersResult& result, bool by_prob, bool by_key, bool invert, bool case_sensitive,
                       bool reversed, Listing& l) {
  const NgramWords& words = result.ngram_words;
  if (words.empty()) return false;
  const WordRanks ranks = rank_words(words, case_sensitive, reversed);
  const std::uint32_t* numbers = words.numbers.data();
  // Whether an entry is listed, and whether its row can be made (false ends the ranking).
  auto listed = [&](const ClusterEntry& e) { return !by_prob || e.has_prob(); };
  auto fits_row = [&](const ClusterEntry& e) { return e.words != kNoWords && e.freq <= 0xffffffffu; };
  auto value_of = [&](const ClusterEntry& e) -> std::uint64_t {
    if (by_key) return 0;
    const std::uint64_t value = by_prob ? static_cast<std::uint64_t>(e.prob_milli) : e.freq;
    return invert ? value : 0xffffffffu - value;  // high to low unless inverted
  };
  // The entries, a share a thread for large listings: each share's rows are counted, then
  // written where the share's rows begin. at is the entry's place among the entries (in the
  // pending list, or in map order); key_size is room for its text.
  const bool from_pending = !words.pending.empty() && result.map_as_is_const().empty();
  const TextMap<ClusterEntry>* clusters = from_pending ? nullptr : &result.clusters();
  const std::size_t places = from_pending ? words.pending.size() : clusters->places();
  const unsigned jobs = result.size() < kRowsAlone ? 1 : default_jobs();
  auto share = [&](std::size_t k) { return places / jobs * k + std::min<std::size_t>(k, places % jobs); };
  // f(entry, key_size) for the share's entries, in order.
  auto for_each_of = [&](std::size_t k, auto&& f) {
    if (from_pending) {
      ClusterEntry e;
      for (std::size_t i = share(k); i < share(k + 1); ++i) {
        const PendingNgram& p = words.pending[i];
        e.freq = p.freq;
        e.prob_milli = p.prob_milli;
        e.words = p.words;
        f(e, std::size_t{8} * numbers[p.words]);  // room for the text, roughly
      }
    } else {
      clusters->for_each_in(share(k), share(k + 1),
                            [&](std::string_view key, const ClusterEntry& e) { f(e, key.size()); });
    }
  };
  struct Share {
    std::size_t entries = 0, rows = 0, key_bytes = 0;
    bool fits = true;
    std::uint64_t least = ~std::uint64_t{0}, most = 0;  // values of the listed rows
    std::uint32_t longest = 0;                          // words of the longest n-gram listed
    bool probs = false;                                 // an entry has a probability
  };
  std::vector<Share> shares(jobs);
  parallel_for(jobs, jobs, [&](std::size_t k) {
    Share& sh = shares[k];
    for_each_of(k, [&](const ClusterEntry& e, std::size_t key_size) {
      ++sh.entries;
      if (!sh.fits || !listed(e)) return;
      if (!fits_row(e)) {
        sh.fits = false;
        return;
      }
      ++sh.rows;
      sh.key_bytes += key_size;
      const std::uint64_t value = value_of(e);
      sh.least = std::min(sh.least, value);
      sh.most = std::max(sh.most, value);
      sh.longest = std::max(sh.longest, numbers[e.words]);
      sh.probs = sh.probs || e.has_prob();
    });
  });
  bool fits = true;
  std::size_t rows_in_all = 0, entries_in_all = 0;
  std::uint64_t least = ~std::uint64_t{0}, most = 0;
  std::uint32_t longest = 0;
  l.freq_in_rows = true;
  for (const Share& sh : shares) {
    fits = fits && sh.fits;
    rows_in_all += sh.rows;
    entries_in_all += sh.entries;
    l.key_bytes += sh.key_bytes;
    least = std::min(least, sh.least);
    most = std::max(most, sh.most);
    longest = std::max(longest, sh.longest);
    l.freq_in_rows = l.freq_in_rows && !sh.probs;
  }
  // The ranks take as few bits as the words need (all 32 for as many words as
  // packed_rank_limit or more), the values as few as the range of the listed ones.
  RankKeys keys{numbers, ranks.primary.data(), reversed, 1, 0, least, 1};
  {
    const auto top = static_cast<std::uint32_t>(words.size());
    keys.rank_bits = words.size() >= words.packed_rank_limit ? 32 : std::max(1u, static_cast<unsigned>(std::bit_width(top)));
    keys.value_bits = rows_in_all ? static_cast<unsigned>(std::bit_width(most - least)) : 0;
    keys.first_words = std::clamp<std::uint32_t>((64 - keys.value_bits) / keys.rank_bits, 1, std::max(longest, 1u));
  }
  if (fits) {
    l.ranked.resize(rows_in_all);
    if (!from_pending) l.entries.resize(entries_in_all);
    parallel_for(jobs, jobs, [&](std::size_t k) {
      std::size_t row = 0, entry = 0;
      for (std::size_t j = 0; j < k; ++j) row += shares[j].rows, entry += shares[j].entries;
      for_each_of(k, [&](const ClusterEntry& e, std::size_t) {
        const auto at = static_cast<std::uint32_t>(entry++);
        if (!from_pending) l.entries[at] = &e;
        if (listed(e))
          l.ranked[row++] = {keys.first(value_of(e), numbers + e.words), e.words,
                             l.freq_in_rows ? static_cast<std::uint32_t>(e.freq) : at};
      });
    });
    if (from_pending) l.pending = words.pending.data();
  }
  if (!fits) {
    l.ranked.clear();
    l.entries.clear();
    l.pending = nullptr;
    l.freq_in_rows = false;
    l.key_bytes = 0;
    return false;
  }
  sort_ranked(keys, ranks.bytes.data(), l.ranked.data(), l.ranked.size(), default_jobs());
  if (by_key && invert) std::reverse(l.ranked.begin(), l.ranked.end());
  l.words = &words;
  return true;
}

// The cluster orders: value (frequency or probability, high to low unless inverted), then
// the comparison text ascending, then the key's bytes; the word orders by text alone,
// inverted as a whole.
Listing ordered_rows(const ClustersResult& result, const Settings& settings, bool allow_ranks) {
  const std::string& order = settings.get("clusters_ord_type");
  const bool invert = settings.flag("clusters_display_invert");
  const bool case_sensitive = settings.flag("show_clusters_case");
  const bool by_prob = order == "Sort by Prob";
  const bool reversed = order == "Sort by Word End";
  const bool by_key = reversed || order == "Sort by Word";
  Listing l;
  if (allow_ranks && rank_ordered_rows(result, by_prob, by_key, invert, case_sensitive, reversed, l)) return l;
  const TextMap<ClusterEntry>& clusters = result.clusters();
  // The rows of each share of the map are counted, and then written where the share's
  // rows begin, on every core.
  const unsigned jobs = clusters.size() < kRowsAlone ? 1 : default_jobs();
  const std::size_t places = clusters.places();
  auto share = [&](std::size_t k) { return places / jobs * k + std::min<std::size_t>(k, places % jobs); };
  auto listed = [&](const ClusterEntry& e) { return !by_prob || e.has_prob(); };
  std::vector<std::size_t> first(jobs + 1, 0), key_bytes(jobs, 0);
  parallel_for(jobs, jobs, [&](std::size_t k) {
    clusters.for_each_in(share(k), share(k + 1),
                         [&](std::string_view, const ClusterEntry& e) { first[k + 1] += listed(e); });
  });
  for (unsigned k = 0; k < jobs; ++k) first[k + 1] += first[k];
  l.rows.resize(first[jobs]);
  l.entries.resize(first[jobs]);
  parallel_for(jobs, jobs, [&](std::size_t k) {
    std::size_t at = first[k];
    clusters.for_each_in(share(k), share(k + 1), [&](std::string_view key, const ClusterEntry& e) {
      if (!listed(e)) return;
      std::uint64_t value = 0;
      if (!by_key) {
        value = by_prob ? static_cast<std::uint64_t>(e.prob_milli) : e.freq;
        if (!invert) value = ~value;  // high to low
      }
      l.rows[at] = {value, key};
      l.entries[at] = &e;
      ++at;
      key_bytes[k] += key.size();
    });
  });
  for (std::size_t bytes : key_bytes) l.key_bytes += bytes;
  l.order = order_text_rows(l.rows, case_sensitive, reversed, default_jobs());
  if (by_key && invert) std::reverse(l.order.begin(), l.order.end());
  return l;
}

std::vector<PaneColumn> empty_panes(const Settings& settings) {
  std::vector<PaneColumn> panes(4);
  panes[0].shown = settings.flag("show_clusters_rank");
  panes[1].shown = settings.flag("show_clusters_freq");
  panes[2].shown = settings.flag("show_clusters_probs");
  panes[3].shown = settings.flag("show_clusters_cluster");
  return panes;
}

// A row's key writer may write this many bytes past the key's end.
constexpr std::size_t kKeySlack = 16;

// Where listed rows go: the four panes, or the saved text (rows of the shown cells).
struct PanesOut {
  std::vector<PaneColumn> panes;
  std::string key_;
  bool probs;
  PanesOut(const Settings& settings, std::size_t count, std::size_t key_bytes)
      : panes(empty_panes(settings)), probs(settings.flag("show_clusters_probs")) {
    for (auto& p : panes) p.lines.reserve(count);
    panes[3].lines.reserve(count, key_bytes + count);
  }
  template <class WriteKey>
  void row(std::size_t rank, std::uint64_t freq, std::int32_t prob_milli, std::size_t key_size, WriteKey write_key) {
    key_.resize(key_size + kKeySlack);
    write_key(key_.data());
    key_.resize(key_size);
    row(rank, freq, prob_milli, key_);
  }
  void row(std::size_t rank, std::uint64_t freq, std::int32_t prob_milli, std::string_view key) {
    panes[0].lines.push_number(rank);
    panes[1].lines.push_number(freq);
    if (probs) panes[2].lines.push_back(prob_text(prob_milli));
    panes[3].lines.push_back(key);
  }
};

// Rows are written into a buffer that goes to the sink whenever it holds a few hundred
// kilobytes; a row longer than the room left goes through a string of its own.
class TextOut {
 public:
  TextOut(const Settings& settings, RowSink& out)
      : sink_(out),
        shown_{settings.flag("show_clusters_rank"), settings.flag("show_clusters_freq"),
               settings.flag("show_clusters_probs"), settings.flag("show_clusters_cluster")},
        buffer_(new char[kPiece + kRoom]),
        end_(buffer_.get()) {}
  void flush() {
    if (end_ != buffer_.get()) sink_.write(std::string_view(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get())));
    end_ = buffer_.get();
  }
  // The row with the key written by write_key(destination) in key_size bytes.
  template <class WriteKey>
  void row(std::size_t rank, std::uint64_t freq, std::int32_t prob_milli, std::size_t key_size, WriteKey write_key) {
    if (key_size > kRoom - kNumbers) {
      flush();
      std::string line(key_size + kNumbers, '\0');
      char* end = write_row(line.data(), rank, freq, prob_milli, key_size, write_key);
      sink_.write(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
      return;
    }
    end_ = write_row(end_, rank, freq, prob_milli, key_size, write_key);
    if (end_ - buffer_.get() >= static_cast<std::ptrdiff_t>(kPiece)) flush();
  }
  void row(std::size_t rank, std::uint64_t freq, std::int32_t prob_milli, std::string_view key) {
    row(rank, freq, prob_milli, key.size(), [&](char* p) { std::memcpy(p, key.data(), key.size()); });
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 18;
  // Two numbers, a probability, tabs, the line feed and the key writer's slack.
  static constexpr std::size_t kNumbers = 96;
  static constexpr std::size_t kRoom = std::size_t{1} << 14;

  // Writes the row's shown cells at p, which has room for key_size + kNumbers bytes; returns their end.
  template <class WriteKey>
  char* write_row(char* p, std::size_t rank, std::uint64_t freq, std::int32_t prob_milli, std::size_t key_size,
                  WriteKey& write_key) const {
    bool first = true;
    auto tab = [&] {
      if (!first) *p++ = '\t';
      first = false;
    };
    if (shown_[0]) tab(), p = std::to_chars(p, p + 20, rank).ptr;
    if (shown_[1]) tab(), p = std::to_chars(p, p + 20, freq).ptr;
    if (shown_[2]) {
      tab();
      p = put_prob(p, prob_milli);
    }
    if (shown_[3]) {
      tab();
      write_key(p);
      p += key_size;
    }
    *p++ = '\n';
    return p;
  }

  RowSink& sink_;
  bool shown_[4];
  std::unique_ptr<char[]> buffer_;
  char* end_;
};

// The rows of a rank-ordered n-gram listing: each text is joined from its words, which
// are few and stay in the cache, so the listing reads its rows in order and the word
// numbers ahead of need, and never the map's keys.
template <class Out>
void list_ranked(const Listing& l, Out& out, std::size_t from, std::size_t to) {
  const std::size_t count = std::min(to, l.ranked.size());
  const std::uint32_t* numbers = l.words->numbers.data();
  const std::uint64_t* spans = l.words->spans.data();
  const char* vocabulary = l.words->vocabulary.data();
  // Rows ahead whose entry and word numbers are fetched. The spans of the words are not:
  // they stay in the cache, and fetching them ahead waits for the word numbers.
  constexpr std::size_t kFar = 48;
  const std::size_t vocabulary_size = l.words->vocabulary.size();
  for (std::size_t i = from; i < count; ++i) {
    if (i + kFar < count) {
      const RankedRow& ahead = l.ranked[i + kFar];
      __builtin_prefetch(numbers + ahead.words);
      if (l.pending && !l.freq_in_rows)
        __builtin_prefetch(l.pending + ahead.idx);
      else if (!l.freq_in_rows)
        __builtin_prefetch(l.entries[ahead.idx]);
    }
    const RankedRow& r = l.ranked[i];
    const std::uint32_t* w = numbers + r.words;
    std::size_t size = w[0] - 1;
    for (std::uint32_t k = 1; k <= w[0]; ++k) size += static_cast<std::uint32_t>(spans[w[k]]);
    auto write_key = [&](char* p) {
      for (std::uint32_t k = 1; k <= w[0]; ++k) {
        if (k != 1) *p++ = ' ';
        const std::uint64_t span = spans[w[k]];
        const std::size_t at = span >> 32, size = static_cast<std::uint32_t>(span);
        // Most words take one copy of 16 bytes; the bytes past the word are written over
        // by what follows or lie in the room past the key.
        if (size <= kKeySlack && at + kKeySlack <= vocabulary_size)
          std::memcpy(p, vocabulary + at, kKeySlack);
        else
          std::memcpy(p, vocabulary + at, size);
        p += size;
      }
    };
    if (l.freq_in_rows)
      out.row(i + 1, r.idx, -1, size, write_key);
    else if (l.pending)
      out.row(i + 1, l.pending[r.idx].freq, l.pending[r.idx].prob_milli, size, write_key);
    else
      out.row(i + 1, l.entries[r.idx]->freq, l.entries[r.idx]->prob_milli, size, write_key);
  }
}

// Rows from..to-1 of the listing (all by default), ranked by their place in it.
template <class Out>
void list_rows(const Listing& l, Out& out, std::size_t from = 0, std::size_t to = ~std::size_t{0}) {
  if (l.words) return list_ranked(l, out, from, to);
  const std::size_t count = std::min(to, l.order.size());
  for (std::size_t i = from; i < count; ++i) {
    // Rows lie in map order and the listing follows the sort: fetch rows ahead in two
    // steps, the row itself and then what it points to.
    if (i + 32 < count) {
      __builtin_prefetch(&l.rows[l.order[i + 32]]);
      __builtin_prefetch(&l.entries[l.order[i + 32]]);
    }
    if (i + 16 < count) {
      __builtin_prefetch(l.rows[l.order[i + 16]].key.data());
      __builtin_prefetch(l.entries[l.order[i + 16]]);
    }
    const std::uint32_t at = l.order[i];
    out.row(i + 1, l.entries[at]->freq, l.entries[at]->prob_milli, l.rows[at].key);
  }
}

std::vector<PaneColumn> panes_of(const Listing& l, const Settings& settings) {
  PanesOut out(settings, l.size(), l.key_bytes);
  list_rows(l, out);
  return std::move(out.panes);
}

// The rows of a listing in its order, their texts left unmade.
BigArray<ListedCluster> listed_rows(const Listing& l) {
  BigArray<ListedCluster> out;
  out.reserve(l.size());
  // Each row reads an entry that lies anywhere (the entries are in map order, not the
  // listing's): fetched ahead, and on every core for large listings.
  const std::size_t count = l.size();
  out.resize(count);
  const unsigned jobs = count < kRowsAlone ? 1 : default_jobs();
  parallel_for(jobs, jobs, [&](std::size_t k) {
    const std::size_t end = count / jobs * (k + 1) + std::min<std::size_t>(k + 1, count % jobs);
    for (std::size_t i = count / jobs * k + std::min<std::size_t>(k, count % jobs); i < end; ++i) {
      if (l.words) {
        if (i + 16 < end) {
          const std::uint32_t ahead = l.ranked[i + 16].idx;
          if (l.pending && !l.freq_in_rows)
            __builtin_prefetch(l.pending + ahead);
          else if (!l.freq_in_rows)
            __builtin_prefetch(l.entries[ahead]);
        }
        const RankedRow& r = l.ranked[i];
        if (l.freq_in_rows)
          out[i] = {r.idx, -1, r.words, {}};
        else if (l.pending)
          out[i] = {l.pending[r.idx].freq, l.pending[r.idx].prob_milli, r.words, {}};
        else
          out[i] = {l.entries[r.idx]->freq, l.entries[r.idx]->prob_milli, r.words, {}};
      } else {
        if (i + 16 < end) __builtin_prefetch(l.entries[l.order[i + 16]]);
        const std::uint32_t at = l.order[i];
        out[i] = {l.entries[at]->freq, l.entries[at]->prob_milli, kNoWords, l.rows[at].key};
      }
    }
  });
  return out;
}

}  // namespace

std::vector<std::string_view> sorted_cluster_keys(const ClustersResult& result, const Settings& settings) {
  const Listing l = ordered_rows(result, settings, false);
  std::vector<std::string_view> keys;
  keys.reserve(l.order.size());
  for (std::uint32_t i : l.order) keys.push_back(l.rows[i].key);
  return keys;
}

std::vector<PaneColumn> clusters_panes(const ClustersResult& result, const std::vector<std::string_view>& keys,
                                       const Settings& settings) {
  std::vector<std::string_view> found;
  std::vector<const ClusterEntry*> entries;
  for (std::string_view key : keys)
    if (const ClusterEntry* e = result.clusters().find(key)) {
      found.push_back(key);
      entries.push_back(e);
    }
  PanesOut out(settings, found.size(), 0);
  for (std::size_t i = 0; i < found.size(); ++i) out.row(i + 1, entries[i]->freq, entries[i]->prob_milli, found[i]);
  return std::move(out.panes);
}

std::optional<BigArray<ListedCluster>> sort_clusters(const ClustersResult& result, const Settings& settings,
                                                    Messages& messages) {
  if (result.empty()) return BigArray<ListedCluster>{};
  if (settings.get("clusters_ord_type") == "Sort by Prob" && !settings.flag("show_clusters_probs")) {
    messages.warning(kSortByProbRefusal);
    return std::nullopt;
  }
  return listed_rows(ordered_rows(result, settings, true));
}

void append_listed_text(const ClustersResult& result, const ListedCluster& row, std::string& out) {
  if (row.words == kNoWords) {
    out += row.key;
    return;
  }
  const NgramWords& words = result.ngram_words;
  const std::uint32_t* w = words.numbers.data() + row.words;
  for (std::uint32_t k = 1; k <= w[0]; ++k) {
    if (k != 1) out += ' ';
    out += words.word(w[k]);
  }
}

std::optional<std::vector<PaneColumn>> sort_and_list_clusters(const ClustersResult& result, const Settings& settings,
                                                              Messages& messages) {
  if (result.empty()) return std::nullopt;
  if (settings.get("clusters_ord_type") == "Sort by Prob" && !settings.flag("show_clusters_probs")) {
    messages.warning(kSortByProbRefusal);
    return std::nullopt;
  }
  return panes_of(ordered_rows(result, settings, true), settings);
}

bool sort_and_write_clusters(const ClustersResult& result, const Settings& settings, Messages& messages,
                             RowSink& sink) {
  if (result.empty()) return true;
  if (settings.get("clusters_ord_type") == "Sort by Prob" && !settings.flag("show_clusters_probs")) {
    messages.warning(kSortByProbRefusal);
    return false;
  }
  const Listing l = ordered_rows(result, settings, true);
  const unsigned jobs = default_jobs();
  constexpr std::size_t kPiece = std::size_t{1} << 15;  // rows written on one thread at a time
  if (jobs > 1 && l.size() > 2 * kPiece) {
    // On several cores the rows are written a piece on each thread, the pieces taken in
    // order; a thread whose piece is made waits for the pieces before it to be handed to
    // the sink, and then hands over its own, while the others go on making theirs. A piece
    // that fails (out of memory) lets the threads after it end without handing theirs over.
    const std::size_t pieces = (l.size() + kPiece - 1) / kPiece;
    std::vector<StringRowSink> texts(jobs);  // a thread's piece, at most jobs at a time
    std::vector<std::size_t> free_texts(jobs);
    for (std::size_t k = 0; k < jobs; ++k) free_texts[k] = k;
    std::mutex mutex;
    std::condition_variable turn;
    std::size_t next_out = 0;
    bool failed = false;
    parallel_for(pieces, jobs, [&](std::size_t k) {
      std::size_t t;
      {
        std::lock_guard<std::mutex> lock(mutex);
        t = free_texts.back();
        free_texts.pop_back();
      }
      try {
        TextOut out(settings, texts[t]);
        list_rows(l, out, k * kPiece, (k + 1) * kPiece);
        out.flush();
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return next_out == k || failed; });
        if (!failed) sink.write(texts[t].text);
        ++next_out;
        texts[t].text.clear();
        free_texts.push_back(t);
        turn.notify_all();
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        failed = true;
        turn.notify_all();
        throw;
      }
    });
    return true;
  }
  TextOut out(settings, sink);
  list_rows(l, out);
  out.flush();
  return true;
}

std::optional<std::string> sort_and_write_clusters(const ClustersResult& result, const Settings& settings,
                                                   Messages& messages) {
  StringRowSink sink;
  if (!sort_and_write_clusters(result, settings, messages, sink)) return std::nullopt;
  return std::move(sink.text);
}

void delete_clusters(ClustersResult& result, const std::vector<std::string>& keys) {
  TextMap<ClusterEntry>& clusters = result.clusters();
  for (const auto& k : keys) clusters.erase(k);
}

void keep_clusters(ClustersResult& result, const std::vector<std::string>& keys) {
  TextMap<char> kept;
  for (const auto& k : keys) kept.insert(k);
  // The entries kept stay where they are, texts and all, so that rows listed before (whose
  // texts are views into the map) still read them.
  result.clusters().erase_if([&](std::string_view key, const ClusterEntry&) { return !kept.contains(key); });
}

ClustersModeLabels clusters_mode_labels(const Settings& settings) {
  ClustersModeLabels l;
  if (settings.flag("ngrams_flag")) {
    l = {"N-grams", "N-Gram Size", "Min. N-Gram Frequency", "N-gram",
         "Total No. of N-Grams Types", "Total No. of N-Grams Tokens", false, false};
  } else {
    l = {"Clusters", "Cluster Size", "Min. Cluster Frequency", "Cluster",
         "Total No. of Cluster Types", "Total No. of Cluster Tokens", true, !settings.flag("use_file_search")};
  }
  return l;
}

ClustersModeLabels switch_clusters_mode(Settings& settings) {
  ClustersModeLabels l = clusters_mode_labels(settings);
  settings.set("clusters_cluster_textypes_label", l.types_caption);
  settings.set("clusters_cluster_textokens_label", l.tokens_caption);
  return l;
}

std::vector<std::string> clusters_pane_headings(bool ngrams) {
  return {"Rank", "Freq", "Prob", ngrams ? "N-gram" : "Cluster"};
}

namespace {
constexpr long kMinSize = 1, kMaxSize = 100;
void set_number(Settings& settings, std::string_view key, long v) { settings.set(key, std::to_string(v)); }
}  // namespace

void press_min_clusters_size(Settings& settings, bool up) {
  long lo = settings.number("min_clusters_size");
  const long hi = settings.number("max_clusters_size");
  lo = std::clamp(lo + (up ? 1 : -1), kMinSize, kMaxSize);
  set_number(settings, "min_clusters_size", lo);
  if (up && lo > hi) set_number(settings, "max_clusters_size", lo);
}

void press_max_clusters_size(Settings& settings, bool up) {
  const long lo = settings.number("min_clusters_size");
  long hi = settings.number("max_clusters_size");
  hi = std::clamp(hi + (up ? 1 : -1), kMinSize, kMaxSize);
  set_number(settings, "max_clusters_size", hi);
  if (!up && hi < lo) set_number(settings, "min_clusters_size", hi);
}

void set_cluster_term_position(Settings& settings, bool on_left, bool ticked) {
  settings.set(on_left ? "clusters_display_term_on_left" : "clusters_display_term_on_right", ticked ? "1" : "0");
  if (ticked) settings.set(on_left ? "clusters_display_term_on_right" : "clusters_display_term_on_left", "0");
}

}  // namespace zindrel
