#include "tools/collocates/measures.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>


namespace zindrel {

namespace {

struct Names {
  CollocateMeasure measure;
  std::string_view setting;
  std::string_view short_name;
};

constexpr std::array<Names, 7> kNames{{
    {CollocateMeasure::mi, "MI", "MI"},
    {CollocateMeasure::t_score, "T-Score", "T"},
    {CollocateMeasure::log_likelihood, "Log-Likelihood", "LL"},
    {CollocateMeasure::mi3, "MI3", "MI3"},
    {CollocateMeasure::z_score, "Z-Score", "z"},
    {CollocateMeasure::dice, "Dice", "Dice"},
    {CollocateMeasure::log_dice, "logDice", "logDice"},
}};

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// o * ln(o / e), 0 for an empty cell.
double cell_term(double o, double e) { return o > 0 ? o * std::log(o / e) : 0.0; }

double log_likelihood(const CollocateCounts& c) {
  // The cells in signed arithmetic, each taken as 0 where it would be negative.
  auto cell = [](double v) { return v > 0 ? v : 0.0; };
  const double o = static_cast<double>(c.o);
  const double s = static_cast<double>(c.span);
  const double fc = static_cast<double>(c.fc);
  const double n = static_cast<double>(c.n);
  const double o11 = cell(o);
  const double o12 = cell(s - o);
  const double o21 = cell(fc - o);
  const double o22 = cell(n - s - fc + o);
  const double r1 = o11 + o12, r2 = o21 + o22;
  const double c1 = o11 + o21, c2 = o12 + o22;
  const double t = r1 + r2;
  const double g2 = 2 * (cell_term(o11, r1 * c1 / t) + cell_term(o12, r1 * c2 / t) + cell_term(o21, r2 * c1 / t) +
                         cell_term(o22, r2 * c2 / t));
  // A sum that is 0 in exact arithmetic can come out a hair below it.
  return g2 > 0 ? g2 : 0.0;
}

}  // namespace

const std::vector<CollocateMeasure>& all_collocate_measures() {
  static const std::vector<CollocateMeasure> all = [] {
    std::vector<CollocateMeasure> v;
    for (const Names& n : kNames) v.push_back(n.measure);
    return v;
  }();
  return all;
}

std::string_view collocate_measure_setting(CollocateMeasure m) {
  for (const Names& n : kNames)
    if (n.measure == m) return n.setting;
  return {};
}

std::string_view collocate_measure_short_name(CollocateMeasure m) {
  for (const Names& n : kNames)
    if (n.measure == m) return n.short_name;
  return {};
}

std::optional<CollocateMeasure> collocate_measure_of_setting(std::string_view value) {
  for (const Names& n : kNames)
    if (n.setting == value) return n.measure;
  return std::nullopt;
}

std::optional<CollocateMeasure> collocate_measure_named(std::string_view name) {
  for (const Names& n : kNames)
    if (same_ignoring_ascii_case(name, n.short_name) || same_ignoring_ascii_case(name, n.setting)) return n.measure;
  return std::nullopt;
}

double collocate_measure_value(CollocateMeasure m, const CollocateCounts& c) {
  const double o = static_cast<double>(c.o);
  const double n = static_cast<double>(c.n);
  const double fn = static_cast<double>(c.fn);
  const double fc = static_cast<double>(c.fc);
  switch (m) {
    case CollocateMeasure::mi:
      // These two are worked out exactly as the tool always has, so their texts stay.
      return std::log(o * n / (fn * fc)) / std::log(2.0);
    case CollocateMeasure::t_score:
      return (o - fn * fc / n) / std::sqrt(o);
    case CollocateMeasure::log_likelihood:
      return log_likelihood(c);
    case CollocateMeasure::mi3:
      return std::log2(o * o * o * n / (fn * fc));
    case CollocateMeasure::z_score: {
      const double e = fn * fc / n;
      return (o - e) / std::sqrt(e);
    }
    case CollocateMeasure::dice:
      return 2 * o / (fn + fc);
    case CollocateMeasure::log_dice:
      return 14 + std::log2(2 * o / (fn + fc));
  }
  return 0;
}

std::string collocate_measure_text(CollocateMeasure m, const CollocateCounts& counts) {
  if (counts.o == 0) return "-1";
  return five_decimals(collocate_measure_value(m, counts));
}

std::string five_decimals(double value) {
  // The exact rounding to five decimals, the same text as printf's "%.5f". A value below
  // 10^9 is scaled by 10^5 in one multiplication, whose error is below |t| 2^-53: when t lies
  // further than twice that from the nearest half, the exact product rounds to the same
  // whole number as t, which is then written out. Near a half (and for larger or non-finite
  // values) the general conversion decides.
  const double a = std::fabs(value);
  if (a < 1e9) {
    const double t = a * 100000.0;
    const double whole = std::floor(t);
    const double frac = t - whole;
    if (std::fabs(frac - 0.5) > t * 0x1p-52) {
      auto r = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
      char buf[32];
      char* end = buf + sizeof buf;
      char* p = end;
      for (int i = 0; i < 5; ++i, r /= 10) *--p = static_cast<char>('0' + r % 10);
      *--p = '.';
      do {
        *--p = static_cast<char>('0' + r % 10);
        r /= 10;
      } while (r != 0);
      if (std::signbit(value)) *--p = '-';
      return std::string(p, end);
    }
  }
  char buf[400];
  const std::to_chars_result got = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 5);
  if (got.ec != std::errc()) {
    std::snprintf(buf, sizeof buf, "%.5f", value);
    return buf;
  }
  return std::string(buf, got.ptr);
}

}  // namespace zindrel
