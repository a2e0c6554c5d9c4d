// The Clusters tool's engine: the recurring word sequences that contain the search term
// (clusters), or every word sequence of the chosen sizes (n-grams), counted line by line,
// with transitional probabilities, the minimum-frequency filter, the totals, the four
// orders and the listing of the Rank, Freq, Prob and Cluster panes.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/messages.h"
#include "common/run_control.h"
#include "corpus/tokenizer.h"
#include "output/save.h"
#include "search/pattern.h"
#include "settings/settings.h"
#include "tools/clusters/big_array.h"
#include "tools/clusters/text_map.h"

namespace zindrel {

inline constexpr std::string_view kSortByProbRefusal =
    "The clusters cannot be \"sorted by Prob\" unless the option is specified in the menu preferences\n";

inline constexpr std::uint32_t kNoWords = ~std::uint32_t{0};

struct ClusterEntry {
  std::uint64_t freq = 0;
  // The transitional probability in thousandths, exactly as "%.3f" shows it; -1 when the
  // run did not compute one.
  std::int32_t prob_milli = -1;
  // Where the entry's word numbers start in ClustersResult::ngram_words, or kNoWords.
  std::uint32_t words = kNoWords;

  bool has_prob() const { return prob_milli >= 0; }
};

// An n-gram counted but not yet given its text.
struct PendingNgram {
  std::uint64_t freq = 0;
  std::int32_t prob_milli = -1;  // as ClusterEntry
  std::uint32_t words = 0;       // offset of its word numbers
};

// The words of the n-grams of a run as numbers, so that the listing can order millions of
// n-grams by the ranks of their words instead of comparing their texts. Entries keep their
// offsets through deleting and keeping rows, so the numbers stay valid with the map.
struct NgramWords {
  std::string vocabulary;              // every word's text, end to end
  std::vector<std::uint64_t> spans;    // word number i: its offset in vocabulary << 32 | its length
  BigArray<std::uint32_t> numbers;     // per n-gram: its word count, then its word numbers
  // The n-grams of a run whose texts have not been made yet (the map is then empty): the
  // totals and the listing need no texts, so a run over millions of n-grams that is only
  // listed never writes them into a map.
  BigArray<PendingNgram> pending;
  // Below this many words the listing packs each word's rank in as few bits as the words
  // need; at or above it, in 32 bits, so that a key holds fewer words and more are compared
  // in the later rounds.
  std::size_t packed_rank_limit = std::size_t{1} << 21;

  bool empty() const { return spans.empty(); }
  std::size_t size() const { return spans.size(); }
  void add(std::string_view w) {
    spans.push_back(static_cast<std::uint64_t>(vocabulary.size()) << 32 | w.size());
    vocabulary += w;
  }
  std::string_view word(std::uint32_t i) const {
    return std::string_view(vocabulary.data() + (spans[i] >> 32), static_cast<std::uint32_t>(spans[i]));
  }
  void clear() { *this = NgramWords{}; }
};

// A transitional probability freq / total in thousandths, exactly as "%.3f" shows the
// double nearest it (compared when sorting, so that equal texts sort as equals).
std::int32_t cluster_prob_milli(std::uint64_t freq, std::uint64_t total);

// The probability text as the Prob pane shows it ("0.500"), or "" without one.
std::string cluster_prob_text(const ClusterEntry& entry);

// Makes the texts of the pending n-grams and adds them to the map (their counts to those
// of entries it holds already); the pending list is emptied. New entries keep their word
// numbers unless keep_numbers is false (the numbers are about to go).
void materialize_ngrams(NgramWords& words, TextMap<ClusterEntry>& clusters, bool keep_numbers = true);

// The tool's results, owned by the application from one run to the next.
struct ClustersResult {
  // Cluster (or n-gram) text to its frequency and probability; the probability map of
  // the tool lives inside the entries. Pending n-grams are given their texts here first.
  const TextMap<ClusterEntry>& clusters() const {
    if (!ngram_words.pending.empty()) materialize_ngrams(ngram_words, map_);
    return map_;
  }
  TextMap<ClusterEntry>& clusters() {
    std::as_const(*this).clusters();
    return map_;
  }
  // Entries in all, pending or not.
  std::size_t size() const { return map_.size() + ngram_words.pending.size(); }
  bool empty() const { return size() == 0; }
  bool has_totals = false;  // the totals labels are shown (after every run that counted)
  std::uint64_t types = 0;
  std::uint64_t tokens = 0;
  std::string types_caption;   // clusters_cluster_textypes_label at the time of the run
  std::string tokens_caption;  // clusters_cluster_textokens_label at the time of the run
  bool ngrams = false;         // the run counted n-grams
  // Filled by an n-gram run whose words allow it; mutable because giving the pending
  // n-grams their texts changes no result.
  mutable NgramWords ngram_words;

  // The two totals labels ("Total No. of Cluster Types: 12"); empty when none are shown.
  std::string types_label() const;
  std::string tokens_label() const;
  // The Reset of the tool.
  void clear() { *this = ClustersResult{}; }

  // The map as it stands, pending n-grams left aside (for the counters that fill it).
  TextMap<ClusterEntry>& map_as_is() { return map_; }
  const TextMap<ClusterEntry>& map_as_is_const() const { return map_; }

 private:
  mutable TextMap<ClusterEntry> map_;
};

enum class ClustersRun {
  finished,  // counted (to the end or to a stop); the result was replaced
  aborted,   // a runaway pattern ended the matching (message shown); the result holds what was counted
  refused,   // a check failed before counting (message shown); the previous result stays
  nothing,   // empty search entry outside n-gram mode: no message, the previous result stays
};

// One run of the tool over settings.files, in the mode of ngrams_flag. The caller clears
// its stop request before and after the run and enters and leaves the busy state; the run
// reads control.stop_requested() before each file and reports progress after each file.
// before_counting, when given, runs once every check has passed, just before the previous
// result is cleared: where the window empties its panes (refused runs never reach it).
ClustersRun gen_clusters(const Settings& settings, ClustersResult& result, Messages& messages, RunControl& control,
                         const std::function<void()>& before_counting = {});

// The counting of one line, for callers that drive the lines themselves (and tests).
// The pattern is ignored in n-gram mode. Works on the line as given (lower-case it first
// when show_clusters_convert_case is 1).
class ClusterCounter {
 public:
  // The lines counted by one counter are one run for the matching budget (MatchBudget,
  // search/pattern.h), which asks control, when given, whether to stop; a stop asked for
  // while a line is matched takes effect at the line's end, so every line counts whole.
  ClusterCounter(const Settings& settings, const TokenClass& cls, TextMap<ClusterEntry>& clusters,
                 RunControl* control = nullptr);
  void count_ngrams(std::string_view line);
  // Returns the matching error (runaway pattern) when matching stopped early.
  std::optional<std::string> count_clusters(std::string_view line, const Pattern& pattern);
  // True once a stop was asked for during matching.
  bool stopped() const { return budget_.stopped(); }

 private:
  // Counts the n-grams that start at the first `starts` words of words_.
  void count_ngrams_from(std::size_t starts);

  MatchBudget budget_;
  const Settings& settings_;
  const TokenClass& cls_;
  TextMap<ClusterEntry>& clusters_;
  long min_size_, max_size_;
  bool on_left_, on_right_, use_context_;
  long horizon_from_, horizon_to_;
  std::string ngram_;
  std::vector<std::pair<std::size_t, std::size_t>> ngram_ends_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::string_view> words_;
};

// The probability step: every cluster's frequency divided by the summed frequency of all
// clusters with the same first word (its text up to the first non-token character).
void compute_cluster_probs(TextMap<ClusterEntry>& clusters, const TokenClass& cls);
// The same over a result, pending n-grams included (their first word is their first word number).
void compute_cluster_probs(ClustersResult& result, const TokenClass& cls);

// The four orders with Invert (clusters_ord_type, clusters_display_invert, show_clusters_case).
// "Sort by Prob" lists only the entries that have a probability.
std::vector<std::string_view> sorted_cluster_keys(const ClustersResult& result, const Settings& settings);

// The four panes Rank, Freq, Prob, Cluster of the given keys, in that order, with
// `shown` from show_clusters_rank/freq/probs/cluster. The Prob pane has lines only when
// show_clusters_probs is 1 (an entry without a probability gets an empty line).
std::vector<PaneColumn> clusters_panes(const ClustersResult& result, const std::vector<std::string_view>& keys,
                                       const Settings& settings);

// Sort and list: nothing when the map is empty or when "Sort by Prob" is refused (the
// warning is shown); then the panes keep what they show. Otherwise the four panes.
std::optional<std::vector<PaneColumn>> sort_and_list_clusters(const ClustersResult& result, const Settings& settings,
                                                              Messages& messages);

// One row of a listing with its text left unmade, for a window that draws only the rows
// in view: a listing of millions of rows then costs these 32 bytes a row.
struct ListedCluster {
  std::uint64_t freq = 0;
  std::int32_t prob_milli = -1;      // as ClusterEntry
  std::uint32_t words = kNoWords;    // where its word numbers start in the result's ngram_words
  std::string_view key;              // without word numbers: its text, in the result's map
};

// Sort and list as rows: nothing when "Sort by Prob" is refused (the warning is shown),
// no rows for an empty map. The rows read the result (its map's texts, its n-gram words)
// while it lives; deleting and keeping clusters leaves the other rows' texts in place.
std::optional<BigArray<ListedCluster>> sort_clusters(const ClustersResult& result, const Settings& settings,
                                                    Messages& messages);
// The text of a listed row, as the Cluster pane shows it.
void append_listed_text(const ClustersResult& result, const ListedCluster& row, std::string& out);

// What "Save Output to Text File..." writes after sort and list (save_text of the panes),
// made without the panes: "" for an empty map, nothing when "Sort by Prob" is refused.
std::optional<std::string> sort_and_write_clusters(const ClustersResult& result, const Settings& settings,
                                                   Messages& messages);
// The same rows handed to out in pieces as they are made; false when refused.
bool sort_and_write_clusters(const ClustersResult& result, const Settings& settings, Messages& messages,
                             RowSink& out);

// The data half of deleting and keeping rows: keys are texts of the Cluster pane.
void delete_clusters(ClustersResult& result, const std::vector<std::string>& keys);
void keep_clusters(ClustersResult& result, const std::vector<std::string>& keys);

// What the n-gram switch changes on the tab, as data.
struct ClustersModeLabels {
  std::string tab;             // "Clusters" / "N-grams"
  std::string size_heading;    // "Cluster Size" / "N-Gram Size"
  std::string min_freq_heading;  // "Min. Cluster Frequency" / "Min. N-Gram Frequency"
  std::string key_heading;     // "Cluster" / "N-gram"
  std::string types_caption;   // "Total No. of Cluster Types" / "Total No. of N-Grams Types"
  std::string tokens_caption;  // "Total No. of Cluster Tokens" / "Total No. of N-Grams Tokens"
  bool search_controls_enabled = true;  // Words, Case, Regex, Advanced, On Left, On Right
  bool search_entry_enabled = true;     // also off while the search-term list is in use
};
ClustersModeLabels clusters_mode_labels(const Settings& settings);
// The mode switch: sets the two caption settings for ngrams_flag and returns the labels.
ClustersModeLabels switch_clusters_mode(Settings& settings);

// The pane headings in the fixed order Rank, Freq, Prob, Cluster (or N-gram).
std::vector<std::string> clusters_pane_headings(bool ngrams);

// The coupled "Min. Size" and "Max. Size" spin controls (1 to 100).
void press_min_clusters_size(Settings& settings, bool up);
void press_max_clusters_size(Settings& settings, bool up);
// Ticking "On Left" or "On Right" clears the other; unticking clears nothing.
void set_cluster_term_position(Settings& settings, bool on_left, bool ticked);

}  // namespace zindrel
