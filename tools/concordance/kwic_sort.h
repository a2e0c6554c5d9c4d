// Sorting the concordance by the words (or characters) at up to three positions around
// the hit, and what the KWIC pane draws: per row the line and the colour spans.
//
// Offsets in the draw data count code points within the drawn line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "corpus/tokenizer.h"
#include "settings/settings.h"
#include "tools/concordance/concordance.h"

namespace zindrel {

// The KWIC pane's text styles, named by their tags. The window creates the tags in this
// order, so where spans overlap the later style's colour shows.
enum class KwicStyle { highlight, arrange, arrange2, arrange3 };
std::string_view kwic_style_tag(KwicStyle style);  // "highlight", "arrange", "arrange2", "arrange3"

struct KwicSpan {
  KwicStyle style = KwicStyle::highlight;
  long begin = 0;  // code points within the drawn line
  long end = 0;
};

// One row of the three panes as drawn.
struct KwicDrawRow {
  long label = 0;  // Hit pane text: hit number (unsorted) or rank (sorted)
  long hit_number = 0;
  std::string display_filename;  // File pane text
  std::string kwic_line;         // KWIC pane text
  std::vector<KwicSpan> spans;   // colour spans
  long link_begin = 0;           // the hit span: clicking it opens the hit in File View
  long link_end = 0;
};

// The sort options of the settings.
struct SortOptions {
  long positions[3] = {0, 0, 0};  // arrange1_position .. arrange3_position
  bool level_active[3] = {true, false, false};  // level 1 always; sort2_active, sort3_active
  bool case_sensitive = false;                 // show_conc_case
  bool by_chars = false;                       // show_conc_arrange_chars
  bool hide = false;                           // show_conc_hide_kwic

  static SortOptions from(const Settings& settings);
};

// The tokens of a KWIC line, numbered relative to the hit token: the last token starting at
// or before the hit's start (code point highlight_start), or token 1 when none does.
HitTokens build_hit_tokens(std::string_view line, long highlight_start, const TokenClass& cls);

// Sorts result.rows (word mode builds the index on the first sort and reuses it; character
// mode drops it), sets "kwic_view" to sorted and the rows' labels to their ranks. The error
// is the token class's message (word mode only); result is then untouched.
Status sort_concordance(ConcordanceResult& result, const SortOptions& options, const TokenClass& cls);
// Reads the options and, only when the index must be built, the token class from the settings.
Status sort_concordance(ConcordanceResult& result, const Settings& settings);

// What the panes draw for row row_index (0-based) of a sorted result, with the options of
// the sort: the hide rule, the level colours and the hit span. A window can draw the rows
// one by one with this instead of holding all of them at once.
KwicDrawRow sorted_draw_row(const ConcordanceResult& result, const SortOptions& options, std::size_t row_index);

// sort_concordance, then every row's draw data, rank 1 first.
Result<std::vector<KwicDrawRow>> kwic_sort(ConcordanceResult& result, const SortOptions& options,
                                           const TokenClass& cls);
Result<std::vector<KwicDrawRow>> kwic_sort(ConcordanceResult& result, const Settings& settings);

// Hits kept as their KWIC lines alone, one after the other in one text, for a sort that
// needs no records and no index (the batch command's --sort): a hit costs its line and a
// dozen bytes. Every line's hit starts at code point width.
struct KwicLines {
  std::string text;
  std::vector<std::uint64_t> ends;   // end of each line in text
  std::vector<std::uint32_t> files;  // per line, the caller's number for its file
  long width = 0;

  std::size_t size() const { return ends.size(); }
  std::string_view line(std::size_t i) const;
  void add(std::string_view line, std::uint32_t file);
};

// The order the KWIC sort gives the lines (indices into lines, rank 1 first): the same
// order sort_concordance gives the same hits. The error is the token class's message.
Result<std::vector<std::uint32_t>> sort_kwic_lines(const KwicLines& lines, const SortOptions& options,
                                                   const Settings& settings);

// The row a run draws for a hit: its line as stored, the hit span in the highlight style.
KwicDrawRow run_draw_row(const HitRecord& hit);

// The x key: flips "hide" and returns every current row with its new KWIC line and the hit
// span in the view style (highlight before a sort, level 1 after). The Hit and File texts
// of the rows are unchanged.
std::vector<KwicDrawRow> toggle_hide(ConcordanceResult& result);
// The same in two halves, for a window that draws only the rows in view: the flip, and
// what row row_index (0-based) shows after it.
void flip_hide(ConcordanceResult& result);
KwicDrawRow toggled_draw_row(const ConcordanceResult& result, std::size_t row_index);

// Tool Preferences Apply with a changed "Sort by characters instead of words".
inline void drop_sort_index(ConcordanceResult& result) { result.sort_index.clear(); }

}  // namespace zindrel
