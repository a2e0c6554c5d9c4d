/*
 * Builds the effective search term, tests whether context words stand near a hit, recalls earlier
 * terms and edits the context settings. The context check works on the split text by element
 * index: a byte offset is first turned into an element, and context_holds_in then looks through
 * the elements around it. The horizon functions read both bounds, change them together and write
 * them back as text.
 */
#include "search/advanced.h"

#include <algorithm>

#include "corpus/tokenizer.h"
#include "search/search_term.h"

namespace zindrel {

// With the list in use the typed term is ignored, even if the list is empty, which gives an empty
// term. For a mark of "|", the entries "the" and "of" give "the|of".
std::string list_term(const Settings& settings, std::string_view typed_term) {
  if (!settings.flag("use_file_search")) return std::string(typed_term);
  const std::string or_mark = Wildcards::from(settings).or_mark;
  std::string term;
  for (std::size_t i = 0; i < settings.file_search.size(); ++i) {
    if (i > 0) term += or_mark;
    term += settings.file_search[i];
  }
  return term;
}

std::vector<std::string> parse_term_list(std::string_view text) {
  std::vector<std::string> entries;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty()) entries.emplace_back(line);
    // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop for
    // ever on the last line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return entries;
}

namespace {
// A whole split as context_holds_in reads one.
struct WholeSplit {
  const std::vector<std::string_view>& elements;
  bool has(std::size_t i) const { return i < elements.size(); }
  std::string_view operator[](std::size_t i) const { return elements[i]; }
  // Clamps to the last element. The empty case only avoids 0 - 1, since context_holds_in has
  // already returned by then.
  std::size_t last_upto(std::size_t i) const { return elements.empty() ? i : std::min(i, elements.size() - 1); }
};
}  // namespace

// The search moves two elements per position. With h 4, from -1, to 2 and seven elements, the
// range 2 to 8 is cut to 2 to 6, and elements 2, 4 and 6 are compared, the hit's own among them.
bool context_holds_at_token(const std::vector<std::string_view>& elements, std::size_t h, long from, long to,
                            const std::set<std::string>& context_words) {
  WholeSplit whole{elements};
  return context_holds_in(whole, h, from, to, context_words);
}

bool check_context_conditions(const std::vector<std::string_view>& elements, std::size_t hit_offset, long from,
                              long to, const std::set<std::string>& context_words) {
  // Returns before token_index_at, so a search without context words does not pay for the lookup.
  if (context_words.empty()) return true;
  return context_holds_at_token(elements, token_index_at(elements, hit_offset), from, to, context_words);
}

void SearchHistory::add(std::string term) {
  entries_.push_back(std::move(term));
  mark_ = static_cast<long>(entries_.size()) - 1;
}

// After adding "a" and "b" the mark is 1: the first call gives "a", the next nullptr with the mark
// left at 0. The pointer leads into entries_, so use it before the next add().
const std::string* SearchHistory::earlier() {
  const long last = static_cast<long>(entries_.size()) - 1;
  if (mark_ > 0 && mark_ <= last) return &entries_[static_cast<std::size_t>(--mark_)];
  return nullptr;
}

const std::string* SearchHistory::later() {
  const long last = static_cast<long>(entries_.size()) - 1;
  if (mark_ >= 0 && mark_ < last) return &entries_[static_cast<std::size_t>(++mark_)];
  return nullptr;
}

std::string position_label(long position) {
  if (position == 0) return "0";
  if (position > 0) return std::to_string(position) + "R";
  return std::to_string(-position) + "L";
}

bool add_context_word(std::string_view word, Settings& settings, Messages& messages) {
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return false;
  }
  if (!is_valid_word(word, *cls)) {
    messages.warning(kInvalidContextWordMessage);
    return false;
  }
  // insert() reports through second whether the word was new, so one lookup both tests and adds.
  if (!settings.context_words.insert(std::string(word)).second) {
    messages.warning(kDuplicateContextWordMessage);
    return false;
  }
  return true;
}

// Works on copies and stores them only after both pass the range check, so a step that pushes the
// other bound either moves both or neither. From 0 and To 0 with from_up give 1 and 1.
void press_horizon_arrow(Settings& settings, HorizonArrow arrow) {
  long from = settings.number("context_search_min_horizon");
  long to = settings.number("context_search_max_horizon");
  switch (arrow) {
    case HorizonArrow::from_down: --from; break;
    case HorizonArrow::from_up:
      ++from;
      if (from > to) to = from;
      break;
    case HorizonArrow::to_down:
      --to;
      if (to < from) from = to;
      break;
    case HorizonArrow::to_up: ++to; break;
  }
  // At the end of the range an arrow does nothing, so a bound never takes a value that
  // the search would not use.
  if (!setting_range("context_search_min_horizon")->contains(from) ||
      !setting_range("context_search_max_horizon")->contains(to))
    return;
  settings.set("context_search_min_horizon", std::to_string(from));
  settings.set("context_search_max_horizon", std::to_string(to));
}

// From 3 with To 1 becomes 1 and 1; To is left alone.
void order_horizon(Settings& settings) {
  const long from = settings.number("context_search_min_horizon");
  const long to = settings.number("context_search_max_horizon");
  if (from > to) settings.set("context_search_min_horizon", std::to_string(to));
}

}  // namespace zindrel
