#include "tools/concordance/kwic_sort.h"

#include <algorithm>
#include <cstdint>

#include "corpus/text.h"

namespace zindrel {
namespace {

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t byte_offset_of(std::string_view line, long n) {
  std::size_t i = 0;
  for (long k = 0; k < n && i < line.size(); ++k) {
    ++i;
    while (i < line.size() && is_continuation(line[i])) ++i;
  }
  return i;
}

long code_points_before(std::string_view line, std::size_t byte) {
  long n = 0;
  for (std::size_t i = 0; i < byte && i < line.size(); ++i) n += !is_continuation(line[i]);
  return n;
}

// One sort key: a slice of the keys' arena, or no entry at that position.
struct Key {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool present = false;
};

struct LevelKeys {
  std::string arena;
  std::vector<Key> keys;  // per hit, aligned with all_hits
  std::string_view at(std::size_t i) const { return std::string_view(arena).substr(keys[i].offset, keys[i].length); }
};

void append_key(LevelKeys& level, std::string_view token, bool case_sensitive) {
  Key k;
  k.offset = static_cast<std::uint32_t>(level.arena.size());
  k.present = true;
  if (case_sensitive) {
    level.arena.append(token);
  } else if (std::all_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // ASCII lower-cases the same under the full Unicode mapping; this spares a conversion per token.
    for (char c : token) level.arena.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  } else {
    level.arena.append(lower_case(token));
  }
  k.length = static_cast<std::uint32_t>(level.arena.size() - k.offset);
  level.keys.push_back(k);
}

std::optional<ByteSpan> token_at(const HitTokens& tokens, long position) {
  const long i = position - tokens.first_position;
  if (i < 0 || i >= static_cast<long>(tokens.tokens.size())) return std::nullopt;
  return tokens.tokens[static_cast<std::size_t>(i)];
}

// The character-mode entry: the one character at highlight_start + p of the stored line.
std::optional<ByteSpan> char_at(const HitRecord& hit, long width, long position) {
  if (position < -width || position > width) return std::nullopt;
  const std::string_view line = hit.kwic_line;
  const std::size_t b = byte_offset_of(line, hit.highlight_start + position);
  std::size_t e = b;
  if (e < line.size()) {
    ++e;
    while (e < line.size() && is_continuation(line[e])) ++e;
  }
  return ByteSpan{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e)};
}

long run_width(const ConcordanceResult& result) {
  return result.active_values ? result.active_values->no_of_chars : 0;
}

void ensure_word_index(ConcordanceResult& result, const TokenClass& cls) {
  if (result.sort_index.hits.size() == result.all_hits.size()) return;
  result.sort_index.hits.clear();
  result.sort_index.hits.reserve(result.all_hits.size());
  for (const HitRecord& hit : result.all_hits)
    result.sort_index.hits.push_back(build_hit_tokens(hit.kwic_line, hit.highlight_start, cls));
}

// The entry of hit i at a position, by the index in force (word mode) or the line (chars).
std::optional<ByteSpan> entry_at(const ConcordanceResult& result, std::size_t i, long position, bool by_chars) {
  if (by_chars) return char_at(result.all_hits[i], run_width(result), position);
  return token_at(result.sort_index.hits[i], position);
}

// Stable merge sort that only ever asks less(right, left) and stays inside its ranges, so
// a comparison that is not a strict ordering (missing keys compare equal to everything)
// still gives one well-defined order.
template <class Less>
void merge_sort(std::vector<std::size_t>& v, Less less) {
  std::vector<std::size_t> buffer(v.size());
  for (std::size_t width = 1; width < v.size(); width *= 2) {
    for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, v.size());
      const std::size_t hi = std::min(lo + 2 * width, v.size());
      std::size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) buffer[out++] = less(v[b], v[a]) ? v[b++] : v[a++];
      while (a < mid) buffer[out++] = v[a++];
      while (b < hi) buffer[out++] = v[b++];
    }
    v.swap(buffer);
  }
}

std::vector<std::size_t> order_hits(const ConcordanceResult& result, const SortOptions& options) {
  const std::size_t n = result.all_hits.size();
  LevelKeys levels[3];
  for (int l = 0; l < 3; ++l) {
    levels[l].keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto span = entry_at(result, i, options.positions[l], options.by_chars);
      if (!span) {
        levels[l].keys.push_back(Key{});
        continue;
      }
      append_key(levels[l], std::string_view(result.all_hits[i].kwic_line).substr(span->begin, span->end - span->begin),
                 options.case_sensitive);
    }
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;  // all_hits is in ascending hit number
  merge_sort(order, [&](std::size_t a, std::size_t b) {
    for (const LevelKeys& level : levels) {
      if (!level.keys[a].present || !level.keys[b].present) continue;
      const int c = level.at(a).compare(level.at(b));
      if (c != 0) return c < 0;
    }
    return false;
  });
  return order;
}

// Offsets of the stored line as they fall in the drawn line, where [hs, he) became the
// hide string: words right of the hit move with it, offsets inside it are clipped.
long map_offset(long x, long hs, long he, bool hidden) {
  if (!hidden || x <= hs) return x;
  const long hide_len = static_cast<long>(kHideString.size());
  if (x >= he) return x + hide_len - (he - hs);
  return hs + std::min(x - hs, hide_len);
}

Result<std::vector<KwicDrawRow>> sort_rows(ConcordanceResult& result, const SortOptions& options,
                                           const TokenClass* cls) {
  if (result.all_hits.empty()) return std::vector<KwicDrawRow>{};
  if (options.by_chars) {
    result.sort_index.clear();
  } else if (result.sort_index.hits.size() != result.all_hits.size()) {
    if (!cls) return Error{"No token class"};
    ensure_word_index(result, *cls);
  }
  const std::vector<std::size_t> order = order_hits(result, options);
  if (result.active_values) result.active_values->kwic_view = true;
  result.kwic_hidden = options.hide;

  static constexpr KwicStyle level_styles[3] = {KwicStyle::arrange, KwicStyle::arrange2, KwicStyle::arrange3};
  std::vector<KwicDrawRow> rows;
  rows.reserve(order.size());
  result.rows.clear();
  long rank = 0;
  for (std::size_t i : order) {
    const HitRecord& hit = result.all_hits[i];
    ++rank;
    result.rows.push_back(ConcRow{hit.hit_number, rank});
    KwicDrawRow row;
    row.label = rank;
    row.hit_number = hit.hit_number;
    row.display_filename = hit.display_filename;
    row.kwic_line = options.hide ? hidden_kwic_line(hit) : hit.kwic_line;
    const long hs = hit.highlight_start, he = hit.highlight_end;
    for (int l = 0; l < 3; ++l) {
      if (!options.level_active[l]) continue;
      const auto span = entry_at(result, i, options.positions[l], options.by_chars);
      if (!span) continue;
      const long b = code_points_before(hit.kwic_line, span->begin);
      const long e = b + code_points_before(std::string_view(hit.kwic_line).substr(span->begin), span->end - span->begin);
      row.spans.push_back({level_styles[l], map_offset(b, hs, he, options.hide), map_offset(e, hs, he, options.hide)});
    }
    row.link_begin = hs;
    row.link_end = options.hide ? hs + static_cast<long>(kHideString.size()) : he;
    row.spans.push_back({KwicStyle::highlight, row.link_begin, row.link_end});
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string_view kwic_style_tag(KwicStyle style) {
  switch (style) {
    case KwicStyle::highlight: return "highlight";
    case KwicStyle::arrange: return "arrange";
    case KwicStyle::arrange2: return "arrange2";
    case KwicStyle::arrange3: return "arrange3";
  }
  return "highlight";
}

SortOptions SortOptions::from(const Settings& settings) {
  SortOptions o;
  o.positions[0] = settings.number("arrange1_position");
  o.positions[1] = settings.number("arrange2_position");
  o.positions[2] = settings.number("arrange3_position");
  o.level_active[1] = settings.flag("sort2_active");
  o.level_active[2] = settings.flag("sort3_active");
  o.case_sensitive = settings.flag("show_conc_case");
  o.by_chars = settings.flag("show_conc_arrange_chars");
  o.hide = settings.flag("show_conc_hide_kwic");
  return o;
}

HitTokens build_hit_tokens(std::string_view line, long highlight_start, const TokenClass& cls) {
  HitTokens out;
  const std::size_t hit_byte = byte_offset_of(line, highlight_start);
  std::size_t hit_token = 0;
  std::size_t i = cls.skip_separators(line, 0);
  while (i < line.size()) {
    const std::size_t end = cls.skip_token(line, i);
    if (i <= hit_byte) hit_token = out.tokens.size();
    out.tokens.push_back(ByteSpan{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end)});
    i = cls.skip_separators(line, end);
  }
  out.first_position = -static_cast<long>(hit_token);
  return out;
}

Result<std::vector<KwicDrawRow>> kwic_sort(ConcordanceResult& result, const SortOptions& options,
                                           const TokenClass& cls) {
  return sort_rows(result, options, &cls);
}

Result<std::vector<KwicDrawRow>> kwic_sort(ConcordanceResult& result, const Settings& settings) {
  const SortOptions options = SortOptions::from(settings);
  const bool needs_class = !options.by_chars && !result.all_hits.empty() &&
                           result.sort_index.hits.size() != result.all_hits.size();
  if (!needs_class) return sort_rows(result, options, nullptr);
  auto cls = token_class_for(settings);
  if (!cls) return Error{cls.error()};
  return sort_rows(result, options, &*cls);
}

std::vector<std::size_t> kwic_order(const ConcordanceResult& result, const SortOptions& options,
                                    const TokenClass& cls) {
  if (options.by_chars) return order_hits(result, options);
  ConcordanceResult indexed = result;  // the caller's index stays as it is
  ensure_word_index(indexed, cls);
  return order_hits(indexed, options);
}

KwicDrawRow run_draw_row(const HitRecord& hit) {
  KwicDrawRow row;
  row.label = hit.hit_number;
  row.hit_number = hit.hit_number;
  row.display_filename = hit.display_filename;
  row.kwic_line = hit.kwic_line;
  row.link_begin = hit.highlight_start;
  row.link_end = hit.highlight_end;
  row.spans.push_back({KwicStyle::highlight, hit.highlight_start, hit.highlight_end});
  return row;
}

std::vector<KwicDrawRow> toggle_hide(ConcordanceResult& result) {
  std::vector<KwicDrawRow> rows;
  if (!result.active_values) return rows;
  ActiveValues& av = *result.active_values;
  const KwicStyle style = av.kwic_view ? KwicStyle::arrange : KwicStyle::highlight;
  const bool hiding = !av.hide;
  av.hide = hiding;
  result.kwic_hidden = hiding;
  rows.reserve(result.rows.size());
  for (const ConcRow& r : result.rows) {
    const HitRecord* hit = result.find(r.hit_number);
    if (!hit) continue;
    KwicDrawRow row;
    row.label = r.label;
    row.hit_number = hit->hit_number;
    row.display_filename = hit->display_filename;
    row.kwic_line = hiding ? hidden_kwic_line(*hit) : hit->kwic_line;
    row.link_begin = hit->highlight_start;
    row.link_end = hiding ? hit->highlight_start + static_cast<long>(kHideString.size()) : hit->highlight_end;
    row.spans.push_back({style, row.link_begin, row.link_end});
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zindrel
