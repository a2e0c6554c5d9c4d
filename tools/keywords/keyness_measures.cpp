/*
 * Computes keyness measures from four counts, writes them as text and turns that text back into a
 * number for comparing strength. One table ties each measure to its method name and label, and the
 * lookups in both directions read it. Strength is taken from the written text and not from the
 * computed value, so two values that print alike also compare alike.
 */
#include "tools/keywords/keyness_measures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "tools/keywords/keywords.h"

namespace zindrel {

namespace {

struct Names {
  KeynessMeasure measure;
  std::string_view method;
  std::string_view label;
};

// The order here is the order all_keyness_measures returns. A measure without a row gets empty
// names and cannot be found by name.
constexpr std::array<Names, 6> kNames{{
    {KeynessMeasure::ll, "LL", "Log-Likelihood"},
    {KeynessMeasure::chi, "CHI", "Chi Squared"},
    {KeynessMeasure::log_ratio, "LogRatio", "Log Ratio"},
    {KeynessMeasure::pct_diff, "%DIFF", "%DIFF"},
    {KeynessMeasure::bic, "BIC", "BIC"},
    {KeynessMeasure::p_value, "p", "p-value (LL)"},
}};

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The same arithmetic as the keyword run's, so that the texts agree to the last digit.
double log_likelihood(double a, double b, double c, double d) {
  const double n = c + d;
  // e1 and e2 are the counts expected if both corpora used the word equally often. For a=10, b=0,
  // c=d=100 both are 5, and the result is 2 * 10 * ln 2 = 13.863.
  const double e1 = c * (a + b) / n;
  const double e2 = d * (a + b) / n;
  double sum = a * std::log(a / e1);
  // For b = 0 the term tends to 0, but 0 * log(0) would compute as NaN.
  if (b > 0) sum += b * std::log(b / e2);
  return 2 * sum;
}

std::string signed_three_decimals(double v) {
  // Fixed notation of the largest double takes 309 digits before the point, so 400 leaves room for
  // sign, point and decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  std::string text(buf, r.ptr);
  // A small negative value such as -0.0004 rounds to "-0.000"; the sign is dropped so that zero
  // has one spelling.
  if (text == "-0.000") text = "0.000";
  return text;
}

// Keeps tiny values apart that fixed decimals would all show as 0.000: 0.05 becomes "5.000e-02".
std::string scientific_three_decimals(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 3);
  return std::string(buf, r.ptr);
}

// "-12.345" as -12345; the text is one the measures wrote.
std::int64_t signed_thousandths(std::string_view text) {
  const bool minus = !text.empty() && text[0] == '-';
  if (minus) text.remove_prefix(1);
  const std::int64_t t = keyness_thousandths(text);
  return minus ? -t : t;
}

}  // namespace

// Built on the first call and kept for the whole program, so the reference stays valid.
const std::vector<KeynessMeasure>& all_keyness_measures() {
  static const std::vector<KeynessMeasure> all = [] {
    std::vector<KeynessMeasure> v;
    for (const Names& n : kNames) v.push_back(n.measure);
    return v;
  }();
  return all;
}

std::string_view keyness_method(KeynessMeasure m) {
  for (const Names& n : kNames)
    if (n.measure == m) return n.method;
  return {};
}

std::string_view keyness_method_label(KeynessMeasure m) {
  for (const Names& n : kNames)
    if (n.measure == m) return n.label;
  return {};
}

// Matches the method name exactly, case included: "LL" is found, "ll" is not.
std::optional<KeynessMeasure> keyness_measure_of_method(std::string_view value) {
  for (const Names& n : kNames)
    if (n.method == value) return n.measure;
  return std::nullopt;
}

// The lenient lookup: method or label in either case, so "ll" and "log-likelihood" give the same
// measure.
std::optional<KeynessMeasure> keyness_measure_named(std::string_view name) {
  for (const Names& n : kNames)
    if (same_ignoring_ascii_case(name, n.method) || same_ignoring_ascii_case(name, n.label)) return n.measure;
  return std::nullopt;
}

double keyness_measure_value(KeynessMeasure m, const KeynessCounts& k) {
  const double a = static_cast<double>(k.a), b = static_cast<double>(k.b);
  const double c = static_cast<double>(k.c), d = static_cast<double>(k.d);
  switch (m) {
    case KeynessMeasure::ll:
      return log_likelihood(a, b, c, d);
    // Squared distance from the expected count, over that count, for both corpora. With a=10, b=0,
    // c=d=100 this is 25/5 + 25/5 = 10.
    case KeynessMeasure::chi: {
      const double n = c + d;
      const double e1 = c * (a + b) / n;
      const double e2 = d * (a + b) / n;
      return (a - e1) * (a - e1) / e1 + (b - e2) * (b - e2) / e2;
    }
    case KeynessMeasure::log_ratio: {
      // A zero count is replaced by 0.5 so that neither the division nor the logarithm runs into
      // infinity. For a=4, b=0, c=d=100 the ratio is 4 / 0.5 = 8, and log2 gives 3.
      const double a5 = k.a == 0 ? 0.5 : a, b5 = k.b == 0 ? 0.5 : b;
      return std::log2((a5 / c) / (b5 / d));
    }
    case KeynessMeasure::pct_diff: {
      const double a5 = k.a == 0 ? 0.5 : a, b5 = k.b == 0 ? 0.5 : b;
      // The difference is relative to the second corpus: with the same counts 0.04 against 0.005
      // gives 700 percent.
      const double reference = b5 / d;
      return (a5 / c - reference) * 100.0 / reference;
    }
    // The log-likelihood less the logarithm of the combined size, so it goes negative when the
    // evidence is weak for corpora this large. A 13.863 with c + d = 200 gives 8.565.
    case KeynessMeasure::bic:
      return std::max(log_likelihood(a, b, c, d), 0.0) - std::log(c + d);
    // erfc(sqrt(x / 2)) is the upper tail of the chi-squared distribution with one degree of
    // freedom; a log-likelihood of 3.841 gives about 0.05.
    case KeynessMeasure::p_value:
      // A sum that is 0 in exact arithmetic can come out a hair below it.
      return std::erfc(std::sqrt(std::max(log_likelihood(a, b, c, d), 0.0) / 2));
  }
  return 0;
}

std::string keyness_measure_text(KeynessMeasure m, double value) {
  switch (m) {
    case KeynessMeasure::ll:
    case KeynessMeasure::chi:
      return keyness_text(value);
    case KeynessMeasure::log_ratio:
    case KeynessMeasure::pct_diff:
    case KeynessMeasure::bic:
      return signed_three_decimals(value);
    case KeynessMeasure::p_value:
      return scientific_three_decimals(value);
  }
  return {};
}

// The p-value is written in scientific notation, so its text cannot be read as a count of
// thousandths.
bool keyness_in_thousandths(KeynessMeasure m) { return m != KeynessMeasure::p_value; }

std::int64_t keyness_strength_thousandths(KeynessMeasure m, std::string_view text, bool negative) {
  const std::int64_t t = signed_thousandths(text);
  const bool by_direction = m == KeynessMeasure::log_ratio || m == KeynessMeasure::pct_diff;
  // Log Ratio and %DIFF carry the direction in their sign. For a negative keyword it is turned
  // round, so "-2.000" counts as 2000 and a larger drop is stronger.
  return by_direction && negative ? -t : t;
}

double keyness_strength(KeynessMeasure m, std::string_view text, bool negative) {
  if (keyness_in_thousandths(m)) return static_cast<double>(keyness_strength_thousandths(m, text, negative)) / 1000.0;
  double p = 0;
  std::from_chars(text.data(), text.data() + text.size(), p);
  // A smaller p is stronger, so the sign is flipped: -0.01 is above -0.05, and greater means
  // stronger here too.
  return -p;
}

}  // namespace zindrel
