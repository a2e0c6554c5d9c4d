/*
 * Keeps the marked rows as sorted half-open ranges that neither overlap nor touch. New marks go
 * through add, which restores that state, and contains and limit rely on it.
 */
#include "output/row_marks.h"

#include <algorithm>

namespace zindrel {

// With [2, 3) and [5, 6) marked, adding [3, 5) reaches both, since touching counts, and leaves the
// single range [2, 6).
void RowMarks::add(std::size_t begin, std::size_t end) {
  if (begin >= end) return;
  // Merge with every range that overlaps or touches [begin, end).
  auto first = std::lower_bound(ranges_.begin(), ranges_.end(), begin,
                                [](const auto& r, std::size_t b) { return r.second < b; });
  auto last = first;
  while (last != ranges_.end() && last->first <= end) {
    begin = std::min(begin, last->first);
    end = std::max(end, last->second);
    ++last;
  }
  first = ranges_.erase(first, last);
  ranges_.insert(first, {begin, end});
}

void RowMarks::toggle_on(std::size_t row) {
  add(row, row + 1);
  anchor_ = row;
}

void RowMarks::extend_to(std::size_t row) {
  if (!anchor_) {
    toggle_on(row);
    return;
  }
  std::size_t from = std::min(*anchor_, row), to = std::max(*anchor_, row);
  ranges_.clear();
  add(from, to + 1);
  anchor_ = row;
}

void RowMarks::mark_all(std::size_t count) {
  ranges_.clear();
  add(0, count);
}

bool RowMarks::contains(std::size_t row) const {
  // The only range that can hold row is the last one starting at or before it, just before
  // upper_bound's result.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), row,
                             [](std::size_t r, const auto& range) { return r < range.first; });
  return it != ranges_.begin() && row < std::prev(it)->second;
}

std::vector<std::size_t> RowMarks::rows() const {
  std::vector<std::size_t> out;
  std::size_t n = 0;
  for (const auto& r : ranges_) n += r.second - r.first;
  out.reserve(n);
  for (const auto& r : ranges_)
    for (std::size_t i = r.first; i < r.second; ++i) out.push_back(i);
  return out;
}

void RowMarks::limit(std::size_t count) {
  while (!ranges_.empty() && ranges_.back().first >= count) ranges_.pop_back();
  // Ranges starting at or past count are gone, so only the last one left can reach beyond it.
  if (!ranges_.empty()) ranges_.back().second = std::min(ranges_.back().second, count);
  if (anchor_ && *anchor_ >= count) anchor_.reset();
}

}  // namespace zindrel
