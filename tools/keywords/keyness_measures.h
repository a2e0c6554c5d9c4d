// The keyness measures of a word of the word list against the reference corpus:
// log-likelihood and chi-squared (the tool's original two), Log Ratio, %DIFF, BIC and the
// p-value of log-likelihood. Each is worked out from four counts: a, the word's frequency
// in the word list; b, its frequency in the reference corpus (0 when absent); c, the sum of
// the word list; d, the number of reference tokens. With N = c + d, E1 = c (a + b) / N and
// E2 = d (a + b) / N:
//
// - LL (keyword_method "LL"): 2 (a ln(a / E1) + b ln(b / E2)), the second term 0 for b = 0.
// - CHI: (a - E1)^2 / E1 + (b - E2)^2 / E2, the two cells of the word only.
// - LogRatio: log2((a / c) / (b / d)), a frequency of 0 (b, or a) taken as 0.5; positive
//   when the word is relatively more frequent in the corpus, negative when less.
// - %DIFF: 100 (a / c - b / d) / (b / d), a zero b taken as 0.5 as for Log Ratio; signed
//   like it.
// - BIC: LL - ln(N), the Bayes factor approximation for one degree of freedom; negative
//   when the evidence favours no difference.
// - p: the chance of an LL at least this large from chi-squared with one degree of freedom,
//   erfc(sqrt(LL / 2)); 1 for LL = 0, 0 where it is too small for a double.
//
// LL and CHI are written with three decimals and never signed (as the tool always wrote
// them); Log Ratio, %DIFF and BIC with three decimals and their sign ("0.000", never
// "-0.000"); p in scientific notation with three decimals ("2.287e-04"), since most p of
// keywords are far below 0.001.
//
// Each word is a positive or a negative keyword by a / c > b / d, whatever the measure.
// The order "Sort by Keyness" and the threshold rank by the strength of a keyword within
// its set: its value for LL, CHI and BIC, the value for positive and the negated value for
// negative keywords under Log Ratio and %DIFF, and -p under p, so that the strongest
// keyword of each set always comes first.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindrel {

enum class KeynessMeasure { ll, chi, log_ratio, pct_diff, bic, p_value };

struct KeynessCounts {
  std::uint64_t a = 0;  // the word in the word list
  std::uint64_t b = 0;  // the word in the reference corpus
  std::uint64_t c = 0;  // the word list's sum
  std::uint64_t d = 0;  // the reference tokens
};

// Every measure in the order the window's menu offers them: the original two first.
const std::vector<KeynessMeasure>& all_keyness_measures();

// The measure's keyword_method value: "LL", "CHI", "LogRatio", "%DIFF", "BIC", "p". It is
// also its name on zindrel-cli's command line and in the heading "Keyness (LL)".
std::string_view keyness_method(KeynessMeasure m);
// The measure's keyword_display_method value, the label of the menu entry:
// "Log-Likelihood", "Chi Squared", "Log Ratio", "%DIFF", "BIC", "p-value (LL)".
std::string_view keyness_method_label(KeynessMeasure m);

// The measure of a keyword_method value, exactly as stored; nothing for any other text.
std::optional<KeynessMeasure> keyness_measure_of_method(std::string_view value);
// The measure of a method value or a label, in any case; nothing for any other text.
std::optional<KeynessMeasure> keyness_measure_named(std::string_view name);

// The value of a measure; c and d must be above 0.
double keyness_measure_value(KeynessMeasure m, const KeynessCounts& counts);
// A value as the measure writes it.
std::string keyness_measure_text(KeynessMeasure m, double value);
// The strength of a keyword of the given set from its text, by which it is ordered and cut.
double keyness_strength(KeynessMeasure m, std::string_view text, bool negative);
// The same for the measures written with three decimals, exactly, in thousandths.
std::int64_t keyness_strength_thousandths(KeynessMeasure m, std::string_view text, bool negative);
// Whether the measure is written with three decimals (all but p).
bool keyness_in_thousandths(KeynessMeasure m);

}  // namespace zindrel
