// The association measures of a collocate with the node word: MI and T-score (the tool's
// original two), log-likelihood, MI3, z-score, Dice and logDice. Each is worked out from
// the counts one run has: O, the collocate's count beside the node inside the span
// (freql + freqr, the node position 0 left out); N, the sum of the word list; f(n) and
// f(c), the word-list frequencies of node and collocate; and, for log-likelihood, S, the
// number of words looked at beside the node in all spans (every count at a position other
// than 0, over every word counted, before the minimum-frequency filter).
//
// Shared rules, for every measure:
// - O = 0 (a word counted only at position 0) scores "-1"; a node or collocate missing
//   from the word list scores "-2" (decided by the caller, who has the word list).
// - The node word listed as its own collocate is scored like any other word, with
//   f(c) = f(n) and O its count beside other hits.
// - The expected count beside the node is E = f(n) * f(c) / N, as for MI and T-score.
// - Values are written as "%.5f" writes them.
//
// The measures (log2 is the binary logarithm, ln the natural one):
// - MI       log2(O / E)
// - T-Score  (O - E) / sqrt(O)
// - MI3      log2(O^3 / E)
// - Z-Score  (O - E) / sqrt(E)
// - Dice     2 O / (f(n) + f(c)); it can pass 1 when overlapping spans count a word
//            more often than the word list holds it
// - logDice  14 + log2(2 O / (f(n) + f(c)))
// - Log-Likelihood  G2 = 2 * sum of o * ln(o / e) over the four cells of the table of the
//   node's spans against the rest of the corpus:
//                 collocate       other words
//     spans       O               S - O
//     rest        f(c) - O        N - S - f(c) + O
//   with e = row total * column total / table total. A cell with o = 0 adds nothing. A
//   cell that would be negative (spans that overlap count a word once per span, so O can
//   pass f(c) and S can pass N; a word list made with other settings can hold fewer
//   occurrences than the spans counted) is taken as 0, and the totals are those of the
//   cells so taken. G2 is never negative: attraction and repulsion both score high.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindrel {

enum class CollocateMeasure { mi, t_score, log_likelihood, mi3, z_score, dice, log_dice };

// The counts a measure is worked out from (see above).
struct CollocateCounts {
  std::uint64_t o = 0;     // beside the node inside the span
  std::uint64_t n = 0;     // the word list's sum
  std::uint64_t fn = 0;    // the node's word-list frequency
  std::uint64_t fc = 0;    // the collocate's word-list frequency
  std::uint64_t span = 0;  // the words looked at beside the node in all spans
};

// Every measure in the order the window's menu offers them: the original two first.
const std::vector<CollocateMeasure>& all_collocate_measures();

// The measure's value of show_collocates_dist_stat_type ("MI", "T-Score",
// "Log-Likelihood", "MI3", "Z-Score", "Dice", "logDice").
std::string_view collocate_measure_setting(CollocateMeasure m);
// The measure's short name on zindrel-cli's command line: "MI", "T", "LL", "MI3", "z",
// "Dice", "logDice".
std::string_view collocate_measure_short_name(CollocateMeasure m);

// The measure of a setting value (exactly as stored); nothing for any other text.
std::optional<CollocateMeasure> collocate_measure_of_setting(std::string_view value);
// The measure of a short name or a setting value, in any case; nothing for any other text.
std::optional<CollocateMeasure> collocate_measure_named(std::string_view name);

// The value of a measure; O must be above 0 and f(n), f(c) and N too.
double collocate_measure_value(CollocateMeasure m, const CollocateCounts& counts);
// The display text: "-1" for O = 0, otherwise the value as "%.5f".
std::string collocate_measure_text(CollocateMeasure m, const CollocateCounts& counts);

// A value as "%.5f" writes it.
std::string five_decimals(double value);

}  // namespace zindrel
