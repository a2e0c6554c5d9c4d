// The engine half of advanced search: the list term, the context condition and the
// search-term history.
#pragma once
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "settings/settings.h"

namespace zindrel {

// The effective search term: with use_file_search 1 the list entries joined by the OR
// mark, otherwise the typed term.
std::string list_term(const Settings& settings, std::string_view typed_term);

// The entries of a term list text: its lines (split at line feeds), empty lines dropped.
std::vector<std::string> parse_term_list(std::string_view text);

// True when every context word equals one of the tokens within the horizon [from, to]
// around the token at byte offset hit_offset of the split text (always true with no words).
bool check_context_conditions(const std::vector<std::string_view>& elements, std::size_t hit_offset, long from,
                              long to, const std::set<std::string>& context_words);

// The same condition for a hit whose token element h is already known (callers that walk
// the hits in order with a TokenLocator; looking h up from the start for every hit would
// make a long text quadratic in its hits).
bool context_holds_at_token(const std::vector<std::string_view>& elements, std::size_t h, long from, long to,
                            const std::set<std::string>& context_words);

// The same over a split read as far as needed (SplitWindow, corpus/tokenizer.h): anything
// with has(i), operator[](i) and last_upto(i).
template <class Elements>
bool context_holds_in(Elements& elements, std::size_t h, long from, long to,
                      const std::set<std::string>& context_words) {
  if (context_words.empty()) return true;
  if (!elements.has(0)) return false;
  // Bounds beyond the text clamp to its ends whatever their size; bounded first to more
  // elements than any text holds, the arithmetic cannot overflow.
  constexpr long kFar = 1L << 40;
  from = std::clamp(from, -kFar, kFar);
  to = std::clamp(to, -kFar, kFar);
  const long hit = static_cast<long>(h);
  const long furthest = std::max({hit, hit + 2 * from, hit + 2 * to, 0L});
  const long last_index = static_cast<long>(elements.last_upto(static_cast<std::size_t>(furthest)));
  const long first = std::clamp(hit + 2 * from, 0L, last_index);
  const long last = std::clamp(hit + 2 * to, 0L, last_index);
  for (const std::string& word : context_words) {
    bool found = false;
    for (long k = first; k <= last && !found; k += 2) found = elements[static_cast<std::size_t>(k)] == word;
    if (!found) return false;
  }
  return true;
}

// Earlier search terms, walked by the arrows of every search box. Lives for the process.
class SearchHistory {
 public:
  void add(std::string term);                 // appends; the mark moves to the new last entry
  const std::string* earlier();               // up arrow: the recalled term, or nullptr
  const std::string* later();                 // down arrow
  const std::vector<std::string>& entries() const { return entries_; }
  long mark() const { return mark_; }

 private:
  std::vector<std::string> entries_;
  long mark_ = -1;
};

// The label of a signed position: "0", n "R" for +n, n "L" for -n.
std::string position_label(long position);

inline constexpr std::string_view kInvalidContextWordMessage = "The entry is not a valid word!\n";
inline constexpr std::string_view kDuplicateContextWordMessage = "The entry already exists!\n";

// "Add" of the Advanced Search window: a valid word not yet in the set joins the context
// words; otherwise the warning, and nothing changes.
bool add_context_word(std::string_view word, Settings& settings, Messages& messages);

// The arrows of the context horizon boxes "From" and "To": one step of their bound, the
// other bound following so that From never exceeds To. A press that would take a bound
// out of its setting's range changes nothing.
enum class HorizonArrow { from_down, from_up, to_down, to_up };
void press_horizon_arrow(Settings& settings, HorizonArrow arrow);
// When the window opens, a From above To is lowered to To.
void order_horizon(Settings& settings);

}  // namespace zindrel
