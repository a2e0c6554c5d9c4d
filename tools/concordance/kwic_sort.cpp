/*
 * Orders concordance hits by up to three keys, each the text at a token or character position
 * counted from the hit, and turns the ordered hits into rows for drawing. A sort cuts keys out of
 * the stored lines, replaces them with integer ranks and merges on those; it then writes new rows
 * and leaves the hit records in place. In word mode the token spans are kept in the result's sort
 * index, which must match the hits before keys or marks are read from it. Spans are byte offsets
 * inside the sort, while draw rows carry code point offsets. Plain line collections go through the
 * same key and merge steps without an index, and hiding can be toggled without sorting again.
 */
#include "tools/concordance/kwic_sort.h"

#include <algorithm>
#include <new>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "common/run_scope.h"
#include "corpus/text.h"

namespace zindrel {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits decide. In "é" (C3 A9), A9
// & C0 is 80 and counts as a continuation, while C3 & C0 is C0 and starts a character.
inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// True when the first n bytes hold no non-ASCII byte, so that bytes and code points coincide.
bool ascii_prefix(std::string_view line, std::size_t n) {
  // A prefix longer than the line counts as not ASCII, which sends the callers to their slower
  // loops; those stop at the end of the line.
  if (n > line.size()) return false;
  std::uint64_t acc = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    // memcpy reads the word without needing an aligned address. Byte order does not matter,
    // because the final mask tests the same bit in each of the eight bytes.
    std::memcpy(&w, line.data() + i, 8);
    acc |= w;
  }
  for (; i < n; ++i) acc |= static_cast<unsigned char>(line[i]);
  return (acc & 0x8080808080808080ull) == 0;
}

// Turns a code point offset into a byte offset by stepping over whole characters. In "aéb" an n of
// 2 gives byte 3, since "é" takes two bytes. A zero or negative n gives 0, and one past the end
// gives line.size().
std::size_t byte_offset_of(std::string_view line, long n) {
  if (n > 0 && ascii_prefix(line, static_cast<std::size_t>(n))) return static_cast<std::size_t>(n);
  std::size_t i = 0;
  for (long k = 0; k < n && i < line.size(); ++k) {
    ++i;
    while (i < line.size() && is_continuation(line[i])) ++i;
  }
  return i;
}

// The inverse of byte_offset_of: it counts the bytes that start a character. In "aéb", byte 3 has
// "a" and the lead byte of "é" before it, so the result is 2.
long code_points_before(std::string_view line, std::size_t byte) {
  if (ascii_prefix(line, byte)) return static_cast<long>(byte);
  long n = 0;
  for (std::size_t i = 0; i < byte && i < line.size(); ++i) n += !is_continuation(line[i]);
  return n;
}

// One sort key: a slice of the keys' arena, or no entry at that position.
struct Key {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  // Kept apart from length because an entry can be present and empty: char_at gives such a span
  // beyond the end of a line. An empty key takes part in the order, a missing one does not.
  bool present = false;
};

// Keys store offsets, not views, because the arena may move while it grows. Views from at() hold
// only as long as nothing more is appended. The 32-bit offsets require one level's text to stay
// below 4 GiB.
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
  // Measured from the arena, not taken from the token, because lower-casing outside ASCII can
  // change the number of bytes.
  k.length = static_cast<std::uint32_t>(level.arena.size() - k.offset);
  level.keys.push_back(k);
}

// The character-mode entry: the one character at highlight_start + p of the stored line.
std::optional<ByteSpan> char_at(std::string_view line, long highlight_start, long width, long position) {
  // Positions outside [-width, width] have no entry. Inside that range an entry always exists:
  // beyond the end of the line it is an empty span, which sorts before any text, and a sum below
  // zero falls back to the first character.
  if (position < -width || position > width) return std::nullopt;
  const std::size_t b = byte_offset_of(line, highlight_start + position);
  std::size_t e = b;
  if (e < line.size()) {
    ++e;
    while (e < line.size() && is_continuation(line[e])) ++e;
  }
  return ByteSpan{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e)};
}

long run_width(const ConcordanceResult& result) {
  // Without active values the width is 0, so in character mode only position 0 has an entry.
  return result.active_values ? result.active_values->no_of_chars : 0;
}

// Calls f(begin, end) for each token of the line and returns the index of the hit token:
// the last one starting at or before the hit's start, or the first when none does.
template <class F>
std::size_t scan_tokens(std::string_view line, long highlight_start, const TokenClass& cls, F&& f) {
  // The hit's start is in code points and the token spans are in bytes, so it is converted once
  // before the scan.
  const std::size_t hit_byte = byte_offset_of(line, highlight_start);
  std::size_t hit_token = 0;
  std::size_t count = 0;
  std::size_t i = cls.skip_separators(line, 0);
  while (i < line.size()) {
    const std::size_t end = cls.skip_token(line, i);
    // Tokens come in ascending order, so the last assignment wins. With tokens starting at bytes
    // 0, 4, 8 and 12, a hit at byte 8 or 9 gives index 2. The loop relies on the two skip calls
    // moving i forward in each round.
    if (i <= hit_byte) hit_token = count;
    f(ByteSpan{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end)});
    ++count;
    i = cls.skip_separators(line, end);
  }
  return hit_token;
}

void ensure_word_index(ConcordanceResult& result, const TokenClass& cls) {
  SortIndex& index = result.sort_index;
  // Only the number of entries is compared, so an index of the right size is reused as it stands.
  // Code that changes the stored lines or the token class must clear the index itself.
  if (index.size() == result.all_hits.size()) return;
  index.clear();
  index.first.reserve(result.all_hits.size() + 1);
  index.first_position.reserve(result.all_hits.size());
  // The tokens are counted first, so that the index is made at its size: growing it by
  // doubling would hold twice its size for a moment, a few hundred megabytes for millions
  // of hits.
  std::size_t tokens = 0;
  for (const HitRecord& hit : result.all_hits)
    scan_tokens(hit.kwic_line, hit.highlight_start, cls, [&](ByteSpan) { ++tokens; });
  index.tokens.reserve(tokens);
  // The leading 0 makes hit i's tokens run from first[i] up to first[i + 1]. Hits with 4 and 3
  // tokens give first = 0, 4, 7. If the first hit's own token is its third, first_position is -2
  // and its tokens hold positions -2 to 1.
  index.first.push_back(0);
  for (const HitRecord& hit : result.all_hits) {
    const std::size_t h =
        scan_tokens(hit.kwic_line, hit.highlight_start, cls, [&](ByteSpan t) { index.tokens.push_back(t); });
    index.first.push_back(index.tokens.size());
    index.first_position.push_back(-static_cast<long>(h));
  }
}

// The entry of hit i at a position, by the index in force (word mode) or the line (chars).
std::optional<ByteSpan> entry_at(const ConcordanceResult& result, std::size_t i, long position, bool by_chars) {
  const HitRecord& hit = result.all_hits[i];
  if (by_chars) return char_at(hit.kwic_line, hit.highlight_start, run_width(result), position);
  // Word mode needs an index that fits all_hits: sort_hits makes sure of it before keys are read,
  // and sorted_draw_row checks the size before asking.
  return result.sort_index.at(i, position);
}

// The word-mode entry read from the line itself, as the index would give it.
std::optional<ByteSpan> token_at(std::string_view line, long highlight_start, long position, const TokenClass& cls) {
  // Kept between calls so that its capacity is reused instead of allocated for each line. The span
  // is returned by value, so the next call's clear() does not affect it.
  thread_local std::vector<ByteSpan> tokens;
  tokens.clear();
  const std::size_t h = scan_tokens(line, highlight_start, cls, [&](ByteSpan t) { tokens.push_back(t); });
  // Position 0 is the hit token. With h = 2, position -1 reads tokens[1], and position -3 gives k
  // = -1, which has no entry.
  const long k = position + static_cast<long>(h);
  if (k < 0 || static_cast<std::size_t>(k) >= tokens.size()) return std::nullopt;
  return tokens[static_cast<std::size_t>(k)];
}

// Stable merge sort that only ever asks less(right, left) and stays inside its ranges, so
// a comparison that is not a strict ordering (missing keys compare equal to everything)
// still gives one well-defined order.
template <class T, class Less>
void merge_sort(std::vector<T>& v, Less less) {
  std::vector<T> buffer(v.size());
  // Bottom-up: runs of 1, 2, 4 and so on are merged in pairs. The right element is taken only when
  // it is strictly less, which keeps equal items in their earlier order. A last run without a
  // partner has mid == hi and is copied across.
  for (std::size_t width = 1; width < v.size(); width *= 2) {
    for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, v.size());
      const std::size_t hi = std::min(lo + 2 * width, v.size());
      std::size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) buffer[out++] = less(v[b], v[a]) ? v[b++] : v[a++];
      while (a < mid) buffer[out++] = v[a++];
      while (b < hi) buffer[out++] = v[b++];
    }
    // Each pass has written all the buffer's slots, so the swap hands over a complete array for
    // the next width.
    v.swap(buffer);
  }
}

// A hit's three keys as ranks among the distinct keys of their level (equal keys, equal
// ranks; -1 where the hit has no entry), so that the sort compares integers, not strings.
struct SortItem {
  std::int32_t rank[3];
  std::uint32_t index;  // into all_hits
};

// Numbers the distinct keys by first appearance, sorts those numbers by text, then rewrites each
// hit's number as a rank. Keys "b", "a", "b" and a missing one are numbered 0, 1, 0, -1 and come
// out as 1, 0, 1, -1. The map and the list hold views into the level's arena, so the level must
// stay unchanged throughout.
std::vector<std::int32_t> rank_keys(const LevelKeys& level) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> distinct;
  std::vector<std::int32_t> out(level.keys.size(), -1);
  for (std::size_t i = 0; i < level.keys.size(); ++i) {
    if (!level.keys[i].present) continue;
    auto [it, fresh] = ids.try_emplace(level.at(i), static_cast<std::uint32_t>(distinct.size()));
    if (fresh) distinct.push_back(it->first);
    out[i] = static_cast<std::int32_t>(it->second);
  }
  std::vector<std::uint32_t> by_key(distinct.size());
  for (std::uint32_t k = 0; k < by_key.size(); ++k) by_key[k] = k;
  // The comparison is by unsigned bytes, which for UTF-8 is code point order and not a language's
  // collation: "z" (7A) comes before "é" (C3 A9). No two entries here are equal, so an unstable
  // sort will do.
  std::sort(by_key.begin(), by_key.end(), [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
  std::vector<std::int32_t> rank_of(distinct.size());
  for (std::uint32_t r = 0; r < by_key.size(); ++r) rank_of[by_key[r]] = static_cast<std::int32_t>(r);
  for (auto& r : out)
    if (r >= 0) r = rank_of[static_cast<std::size_t>(r)];
  return out;
}

// The order of n hits by their keys: entry(i, position) is hit i's text at a position, or
// nothing. One level's keys are made, ranked and let go before the next, so only the
// ranks of all levels are held at once.
template <class Entry>
std::vector<std::uint32_t> order_by_keys(std::size_t n, const SortOptions& options, Entry entry) {
  std::vector<SortItem> items(n);
  for (std::size_t i = 0; i < n; ++i) items[i].index = static_cast<std::uint32_t>(i);  // ascending hit number
  for (int l = 0; l < 3; ++l) {
    LevelKeys level;
    level.keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::optional<std::string_view> text = entry(i, options.positions[l]);
      if (!text) {
        level.keys.push_back(Key{});
        continue;
      }
      // Copies the text into the arena, so the view from entry need not outlive this round.
      append_key(level, *text, options.case_sensitive);
    }
    const std::vector<std::int32_t> ranks = rank_keys(level);
    for (std::size_t i = 0; i < n; ++i) items[i].rank[l] = ranks[i];
  }
  merge_sort(items, [](const SortItem& a, const SortItem& b) {
    for (int l = 0; l < 3; ++l) {
      // A level decides only when both items have an entry and the ranks differ. Take first-level
      // ranks 2, -1, 1 with the other levels equal: the first pair stays, then 1 beats 2, giving
      // 1, 2, -1. The missing key ties with both neighbours, which is why std::sort cannot be used
      // here.
      if (a.rank[l] < 0 || b.rank[l] < 0 || a.rank[l] == b.rank[l]) continue;
      return a.rank[l] < b.rank[l];
    }
    return false;
  });
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = items[i].index;
  return order;
}

std::vector<std::uint32_t> order_hits(const ConcordanceResult& result, const SortOptions& options) {
  return order_by_keys(result.all_hits.size(), options, [&](std::size_t i, long position) -> std::optional<std::string_view> {
    const auto span = entry_at(result, i, position, options.by_chars);
    if (!span) return std::nullopt;
    // Keys are cut from the stored line, so hiding the hit in the display does not change the
    // order.
    return std::string_view(result.all_hits[i].kwic_line).substr(span->begin, span->end - span->begin);
  });
}

// Offsets of the stored line as they fall in the drawn line, where [hs, he) became the
// hide string: words right of the hit move with it, offsets inside it are clipped.
long map_offset(long x, long hs, long he, bool hidden) {
  if (!hidden || x <= hs) return x;
  const long hide_len = static_cast<long>(kHideString.size());
  if (x >= he) return x + hide_len - (he - hs);
  return hs + std::min(x - hs, hide_len);
}

// cls may be null in character mode or when the index already fits the hits. An empty result
// returns success at once, with its rows and flags untouched.
Status sort_hits(ConcordanceResult& result, const SortOptions& options, const TokenClass* cls) {
  if (result.all_hits.empty()) return {};
  // A sort that runs out of memory leaves the rows as they were (and no half-built index).
  try {
    if (options.by_chars) {
      // Character mode does not use the index, so it is dropped; a later word sort builds it anew.
      result.sort_index.clear();
    } else if (result.sort_index.size() != result.all_hits.size()) {
      if (!cls) return Error{"No token class"};
      ensure_word_index(result, *cls);
    }
    const std::vector<std::uint32_t> order = order_hits(result, options);
    std::vector<ConcRow> rows;
    rows.reserve(order.size());
    long rank = 0;
    // Each row keeps the hit's own number and gets a new rank counted from 1. The rows are built
    // aside, so the result is changed only after the last allocation has succeeded.
    for (std::uint32_t i : order) rows.push_back(ConcRow{result.all_hits[i].hit_number, ++rank});
    if (result.active_values) result.active_values->kwic_view = true;
    result.kwic_hidden = options.hide;
    result.rows = std::move(rows);
  } catch (const std::bad_alloc&) {
    // An index that was completed before memory ran out still fits and is kept for the next
    // attempt.
    if (result.sort_index.size() != result.all_hits.size()) result.sort_index.clear();
    return Error{std::string(kOutOfMemoryMessage)};
  }
  return {};
}

std::size_t index_of(const ConcordanceResult& result, long hit_number) { return result.index_of(hit_number); }

// An empty return means either that no class is needed or that making one failed; only *error
// tells the two apart, so callers test it first. The condition matches the one in sort_hits, which
// therefore never gets a null class when it needs one.
std::optional<TokenClass> class_if_needed(const ConcordanceResult& result, const SortOptions& options,
                                          const Settings& settings, std::string* error) {
  const bool needs_class =
      !options.by_chars && !result.all_hits.empty() && result.sort_index.size() != result.all_hits.size();
  if (!needs_class) return std::nullopt;
  auto cls = token_class_for(settings);
  if (!cls) {
    *error = cls.error();
    return std::nullopt;
  }
  return std::move(*cls);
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

// level_active[0] is not read from the settings and keeps the value it has by default.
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

// Gives one line the same spans and first position that ensure_word_index would store for it.
HitTokens build_hit_tokens(std::string_view line, long highlight_start, const TokenClass& cls) {
  HitTokens out;
  const std::size_t h = scan_tokens(line, highlight_start, cls, [&](ByteSpan t) { out.tokens.push_back(t); });
  out.first_position = -static_cast<long>(h);
  return out;
}

Status sort_concordance(ConcordanceResult& result, const SortOptions& options, const TokenClass& cls) {
  return sort_hits(result, options, &cls);
}

Status sort_concordance(ConcordanceResult& result, const Settings& settings) {
  const SortOptions options = SortOptions::from(settings);
  std::string error;
  const std::optional<TokenClass> cls = class_if_needed(result, options, settings, &error);
  if (!error.empty()) return Error{error};
  // The pointer refers to the local optional, which outlives the call.
  return sort_hits(result, options, cls ? &*cls : nullptr);
}

// row_index must be below result.rows.size(). The options should be those of the last sort, or the
// marks will not show the text the rows were ordered by. A row whose hit cannot be found comes
// back as constructed.
KwicDrawRow sorted_draw_row(const ConcordanceResult& result, const SortOptions& options, std::size_t row_index) {
  static constexpr KwicStyle level_styles[3] = {KwicStyle::arrange, KwicStyle::arrange2, KwicStyle::arrange3};
  KwicDrawRow row;
  const ConcRow& r = result.rows[row_index];
  const HitRecord* hit = result.find(r.hit_number);
  if (!hit) return row;
  const std::size_t i = index_of(result, r.hit_number);
  row.label = r.label;
  row.hit_number = hit->hit_number;
  row.display_filename = hit->display_filename;
  row.kwic_line = options.hide ? hidden_kwic_line(*hit) : hit->kwic_line;
  const long hs = hit->highlight_start, he = hit->highlight_end;
  // In word mode without a fitting index the level marks are left out, and the row still gets its
  // highlight.
  const bool indexed = options.by_chars || result.sort_index.size() == result.all_hits.size();
  for (int l = 0; l < 3 && indexed; ++l) {
    if (!options.level_active[l]) continue;
    const auto span = entry_at(result, i, options.positions[l], options.by_chars);
    if (!span) continue;
    const long b = code_points_before(hit->kwic_line, span->begin);
    // Counts on from b rather than from the start of the line. In "é cat" the token "cat" has
    // bytes [3, 6), so b is 2 and e is 2 + 3 = 5.
    const long e = b + code_points_before(std::string_view(hit->kwic_line).substr(span->begin), span->end - span->begin);
    row.spans.push_back({level_styles[l], map_offset(b, hs, he, options.hide), map_offset(e, hs, he, options.hide)});
  }
  row.link_begin = hs;
  // When hidden, the link covers the hide string in place of the hit's own length.
  row.link_end = options.hide ? hs + static_cast<long>(kHideString.size()) : he;
  row.spans.push_back({KwicStyle::highlight, row.link_begin, row.link_end});
  return row;
}

Result<std::vector<KwicDrawRow>> kwic_sort(ConcordanceResult& result, const SortOptions& options,
                                           const TokenClass& cls) {
  Status sorted = sort_hits(result, options, &cls);
  // Stops before any drawing, since after a failed sort the rows are still in their former order.
  if (!sorted) return Error{sorted.error()};
  std::vector<KwicDrawRow> rows;
  rows.reserve(result.rows.size());
  for (std::size_t r = 0; r < result.rows.size(); ++r) rows.push_back(sorted_draw_row(result, options, r));
  return rows;
}

Result<std::vector<KwicDrawRow>> kwic_sort(ConcordanceResult& result, const Settings& settings) {
  const SortOptions options = SortOptions::from(settings);
  std::string error;
  // A token class is made only when the sort has to build the index, so sorting again by other
  // positions spares that work.
  const std::optional<TokenClass> cls = class_if_needed(result, options, settings, &error);
  if (!error.empty()) return Error{error};
  Status sorted = sort_hits(result, options, cls ? &*cls : nullptr);
  if (!sorted) return Error{sorted.error()};
  std::vector<KwicDrawRow> rows;
  rows.reserve(result.rows.size());
  for (std::size_t r = 0; r < result.rows.size(); ++r) rows.push_back(sorted_draw_row(result, options, r));
  return rows;
}

std::string_view KwicLines::line(std::size_t i) const {
  const std::size_t begin = i ? static_cast<std::size_t>(ends[i - 1]) : 0;
  return std::string_view(text).substr(begin, static_cast<std::size_t>(ends[i]) - begin);
}

void KwicLines::add(std::string_view line, std::uint32_t file) {
  text += line;
  // Recorded after the append, so that it is the end of this line. ends and files grow together
  // and share their index.
  ends.push_back(text.size());
  files.push_back(file);
}

// Returns line numbers in sorted order and leaves the lines alone. Each line must have its hit at
// code point lines.width. No index is kept here: in word mode a line is split into tokens again
// for each of the three levels, which saves memory at the cost of time.
Result<std::vector<std::uint32_t>> sort_kwic_lines(const KwicLines& lines, const SortOptions& options,
                                                   const Settings& settings) {
  std::optional<TokenClass> cls;
  if (!options.by_chars && lines.size() > 0) {
    auto compiled = token_class_for(settings);
    if (!compiled) return Error{compiled.error()};
    cls.emplace(std::move(compiled).value());
  }
  const long w = lines.width;
  return order_by_keys(lines.size(), options, [&](std::size_t i, long position) -> std::optional<std::string_view> {
    const std::string_view line = lines.line(i);
    // In character mode w is both the hit's start and the limit: with w = 50, position -1 reads
    // code point 49 and position 51 has no entry. *cls is reached only in word mode with at least
    // one line, the case in which it was filled above.
    const auto span = options.by_chars ? char_at(line, w, w, position) : token_at(line, w, position, *cls);
    if (!span) return std::nullopt;
    return line.substr(span->begin, span->end - span->begin);
  });
}

// Draws a hit that has not been sorted: the label is its own number, and the line is shown in
// full.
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

void flip_hide(ConcordanceResult& result) {
  if (!result.active_values) return;
  ActiveValues& av = *result.active_values;
  // Only the flags change; the stored lines stay whole, so the hit can be shown again.
  av.hide = !av.hide;
  result.kwic_hidden = av.hide;
}

KwicDrawRow toggled_draw_row(const ConcordanceResult& result, std::size_t row_index) {
  KwicDrawRow row;
  if (!result.active_values || row_index >= result.rows.size()) return row;
  const ActiveValues& av = *result.active_values;
  const ConcRow& r = result.rows[row_index];
  const HitRecord* hit = result.find(r.hit_number);
  if (!hit) return row;
  // A sort sets kwic_view, so sorted rows mark the hit in the arrange style. The marks of the
  // three levels are not drawn here.
  const KwicStyle style = av.kwic_view ? KwicStyle::arrange : KwicStyle::highlight;
  row.label = r.label;
  row.hit_number = hit->hit_number;
  row.display_filename = hit->display_filename;
  row.kwic_line = av.hide ? hidden_kwic_line(*hit) : hit->kwic_line;
  row.link_begin = hit->highlight_start;
  row.link_end = av.hide ? hit->highlight_start + static_cast<long>(kHideString.size()) : hit->highlight_end;
  row.spans.push_back({style, row.link_begin, row.link_end});
  return row;
}

std::vector<KwicDrawRow> toggle_hide(ConcordanceResult& result) {
  std::vector<KwicDrawRow> rows;
  if (!result.active_values) return rows;
  // Must come before the drawing, because toggled_draw_row reads the new state from active_values.
  flip_hide(result);
  rows.reserve(result.rows.size());
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    KwicDrawRow row = toggled_draw_row(result, i);
    // Rows whose hit was not found carry no hit number and are dropped, so the list can be shorter
    // than result.rows.
    if (row.hit_number) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zindrel
