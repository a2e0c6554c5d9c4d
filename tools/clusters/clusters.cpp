#include "tools/clusters/clusters.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "corpus/corpus.h"
#include "corpus/text.h"
#include "search/advanced.h"
#include "search/search_term.h"
#include "tools/clusters/ngram_counter.h"
#include "tools/clusters/row_order.h"

namespace zindrel {

namespace {

constexpr std::string_view kNoFiles = "No files are available for processing.\n";

// "%.3f" of a ratio in [0, 1], read back as whole thousandths, so that the number compared
// when sorting is exactly the number shown.
std::int32_t milli_of(double ratio) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", ratio);
  std::int32_t whole = 0, frac = 0;
  const char* p = buf;
  while (*p >= '0' && *p <= '9') whole = whole * 10 + (*p++ - '0');
  if (*p == '.') ++p;
  for (int i = 0; i < 3; ++i) frac = frac * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
  return whole * 1000 + frac;
}


std::string_view first_word(std::string_view text, const TokenClass& cls) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    if (!cls.contains(next_code_point(text, i))) return text.substr(0, at);
  }
  return text;
}

}  // namespace

std::string cluster_prob_text(const ClusterEntry& entry) {
  if (!entry.has_prob()) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%03d", entry.prob_milli / 1000, entry.prob_milli % 1000);
  return buf;
}

std::string ClustersResult::types_label() const {
  return has_totals ? types_caption + ": " + std::to_string(types) : std::string();
}
std::string ClustersResult::tokens_label() const {
  return has_totals ? tokens_caption + ": " + std::to_string(tokens) : std::string();
}

ClusterCounter::ClusterCounter(const Settings& settings, const TokenClass& cls, TextMap<ClusterEntry>& clusters)
    : settings_(settings),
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
  for_each_token(line, cls_, [&](std::string_view w) { words_.push_back(w); });
  const std::size_t n = words_.size();
  const std::size_t longest = static_cast<std::size_t>(max_size_);
  // The line's n-grams are built first and hashed, and their slots fetched ahead, so that
  // the lookups of one line overlap instead of waiting on memory one after another.
  ngram_.clear();
  ngram_ends_.clear();
  for (std::size_t i = 0; i < n; ++i) {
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
  Matcher matcher(pattern, text);
  std::optional<Match> hit = matcher.next();
  if (!hit) return matcher.error();
  // Only lines with a hit are split.
  const std::vector<std::string_view> elements = split_tokens_and_separators(text, cls_);
  const long size = static_cast<long>(elements.size());
  TokenLocator locator(elements);
  long previous = -1;  // element of the previous counted hit's word
  do {
    const long h = static_cast<long>(locator.index_at(hit->begin));
    if (use_context_ && !context_holds_at_token(elements, h, horizon_from_, horizon_to_, settings_.context_words)) continue;
    if (h >= size || elements[h].empty()) continue;  // an empty match after the last word
    for (long len = min_size_; len <= max_size_; ++len) {
      const long reach = 2 * (len - 1);
      for (long s = h - reach; s <= h; s += 2) {
        const long e = s + reach;
        if (on_left_ ? s != h : on_right_ && e != h) continue;
        if (s < 0 || e >= size) continue;
        // Hits come in ascending order, so a window was counted before exactly when the
        // previous counted hit was also one of its candidates.
        if (previous >= 0 && ((on_left_ || on_right_) ? previous == h : previous >= s)) continue;
        const char* begin = elements[s].data();
        const char* end = elements[e].data() + elements[e].size();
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
    e.prob_milli = milli_of(static_cast<double>(e.freq) / static_cast<double>(total));
  });
}

ClustersRun gen_clusters(const Settings& settings, ClustersResult& result, Messages& messages, RunControl& control) {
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

  result.clear();
  result.ngrams = ngrams;
  result.types_caption = settings.get("clusters_cluster_textypes_label");
  result.tokens_caption = settings.get("clusters_cluster_textokens_label");
  const bool lower = settings.flag("show_clusters_convert_case");
  ClusterCounter counter(settings, *cls, result.clusters);
  std::optional<NgramCounter> ngram_counter;
  if (ngrams && ngram_counter_fits(*cls))
    ngram_counter.emplace(settings.number("min_clusters_size"), settings.number("max_clusters_size"), result.clusters);
  bool aborted = false;
  const std::size_t file_count = settings.files.size();
  for (std::size_t f = 0; f < file_count && !aborted; ++f) {
    if (control.stop_requested()) break;
    if (std::optional<std::string> text = fileread(settings.files[f], settings, messages)) {
      // Lower-casing never joins or splits lines, so the whole text is converted at once.
      if (lower) *text = lower_case(*text);
      std::string_view rest = *text;
      while (!aborted) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (ngram_counter) {
          ngram_counter->count_line(line, *cls);
        } else if (ngrams) {
          counter.count_ngrams(line);
        } else if (std::optional<std::string> error = counter.count_clusters(line, *pattern)) {
          messages.warning(*error);
          aborted = true;
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
      }
    }
    if (!aborted) control.progress(static_cast<double>(f + 1) * 100.0 / static_cast<double>(file_count));
  }

  if (ngram_counter) ngram_counter->flush();
  if (probs) compute_cluster_probs(result.clusters, *cls);
  const long min_freq = settings.number("clusters_min_freq");
  result.clusters.erase_if(
      [&](std::string_view, const ClusterEntry& e) { return static_cast<long>(e.freq) < min_freq; });
  result.types = result.clusters.size();
  result.clusters.for_each([&](std::string_view, const ClusterEntry& e) { result.tokens += e.freq; });
  result.has_totals = true;
  return aborted ? ClustersRun::aborted : ClustersRun::finished;
}

namespace {

// Rows of the listing: keys and entries in map order, and the listing order over them.
struct Listing {
  BigArray<TextRow> rows;
  BigArray<const ClusterEntry*> entries;
  BigArray<std::uint32_t> order;
};

// The cluster orders: value (frequency or probability, high to low unless inverted), then
// the comparison text ascending, then the key's bytes; the word orders by text alone,
// inverted as a whole.
Listing ordered_rows(const ClustersResult& result, const Settings& settings) {
  const std::string& order = settings.get("clusters_ord_type");
  const bool invert = settings.flag("clusters_display_invert");
  const bool case_sensitive = settings.flag("show_clusters_case");
  const bool by_prob = order == "Sort by Prob";
  const bool reversed = order == "Sort by Word End";
  const bool by_key = reversed || order == "Sort by Word";
  Listing l;
  l.rows.reserve(result.clusters.size());
  l.entries.reserve(result.clusters.size());
  result.clusters.for_each([&](std::string_view key, const ClusterEntry& e) {
    if (by_prob && !e.has_prob()) return;
    std::uint64_t value = 0;
    if (!by_key) {
      value = by_prob ? static_cast<std::uint64_t>(e.prob_milli) : e.freq;
      if (!invert) value = ~value;  // high to low
    }
    l.rows.push_back({value, key});
    l.entries.push_back(&e);
  });
  l.order = order_text_rows(l.rows, case_sensitive, reversed);
  if (by_key && invert) std::reverse(l.order.begin(), l.order.end());
  return l;
}

// The panes of count rows; row(i) gives the key and entry of the i-th listed row.
// fetch(i) hints that row i will be read soon.
template <class RowAt, class Fetch>
std::vector<PaneColumn> panes_of(std::size_t count, RowAt row, Fetch fetch, const Settings& settings) {
  const bool probs = settings.flag("show_clusters_probs");
  std::vector<PaneColumn> panes(4);
  panes[0].shown = settings.flag("show_clusters_rank");
  panes[1].shown = settings.flag("show_clusters_freq");
  panes[2].shown = probs;
  panes[3].shown = settings.flag("show_clusters_cluster");
  for (auto& p : panes) p.lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Rows lie in map order and the listing follows the sort: fetch rows ahead in two
    // steps, the row itself and then what it points to.
    if (i + 32 < count) fetch(i + 32);
    if (i + 16 < count) {
      const auto [key, entry] = row(i + 16);
      __builtin_prefetch(key.data());
      __builtin_prefetch(entry);
    }
    const auto [key, entry] = row(i);
    panes[0].lines.push_number(i + 1);
    panes[1].lines.push_number(entry->freq);
    if (probs) panes[2].lines.push_back(cluster_prob_text(*entry));
    panes[3].lines.emplace_back(key);
  }
  return panes;
}

std::vector<PaneColumn> panes_of(const Listing& l, const Settings& settings) {
  return panes_of(
      l.order.size(),
      [&](std::size_t i) {
        const std::uint32_t at = l.order[i];
        return std::pair<std::string_view, const ClusterEntry*>(l.rows[at].key, l.entries[at]);
      },
      [&](std::size_t i) {
        __builtin_prefetch(&l.rows[l.order[i]]);
        __builtin_prefetch(&l.entries[l.order[i]]);
      },
      settings);
}

}  // namespace

std::vector<std::string_view> sorted_cluster_keys(const ClustersResult& result, const Settings& settings) {
  const Listing l = ordered_rows(result, settings);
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
    if (const ClusterEntry* e = result.clusters.find(key)) {
      found.push_back(key);
      entries.push_back(e);
    }
  return panes_of(
      found.size(),
      [&](std::size_t i) { return std::pair<std::string_view, const ClusterEntry*>(found[i], entries[i]); },
      [](std::size_t) {}, settings);
}

std::optional<std::vector<PaneColumn>> sort_and_list_clusters(const ClustersResult& result, const Settings& settings,
                                                              Messages& messages) {
  if (result.clusters.empty()) return std::nullopt;
  if (settings.get("clusters_ord_type") == "Sort by Prob" && !settings.flag("show_clusters_probs")) {
    messages.warning(kSortByProbRefusal);
    return std::nullopt;
  }
  return panes_of(ordered_rows(result, settings), settings);
}

void delete_clusters(ClustersResult& result, const std::vector<std::string>& keys) {
  for (const auto& k : keys) result.clusters.erase(k);
}

void keep_clusters(ClustersResult& result, const std::vector<std::string>& keys) {
  TextMap<ClusterEntry> kept;
  for (const auto& k : keys)
    if (const ClusterEntry* e = result.clusters.find(k)) kept.insert(k).first = *e;
  result.clusters = std::move(kept);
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
