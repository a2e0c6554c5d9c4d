// The concordance run: every hit of the search term in every corpus file, each with its
// fixed-width keyword-in-context line. The run computes; what it finds flows into a
// ConcordanceSink (the KWIC panes, the plot, zindrel-cli's writer, tests) and is kept in a
// ConcordanceResult that the application owns.
//
// Every offset and length in this module's public types counts code points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/chunked_vector.h"
#include "common/messages.h"
#include "common/run_control.h"
#include "corpus/tokenizer.h"
#include "output/save.h"
#include "settings/settings.h"

namespace zindrel {

// Put in place of the hit text when the hit is hidden.
inline constexpr std::string_view kHideString = "*******";

inline constexpr std::string_view kConcNoFilesMessage = "No files are available for processing.\n";
inline constexpr std::string_view kConcordanceResetMessage =
    "All data for the Concordance Plot Tool has also been cleared!\n";  // Reset on the Concordance tab
inline constexpr std::string_view kPlotResetMessage =
    "All data for the Concordance Tool has also been cleared!\n";  // Reset on the Plot tab

struct HitRecord {
  std::string kwic_line;         // W code points, the hit (or kHideString), W code points
  std::string file_path;         // as held in the corpus file list (file-system bytes)
  long line_number = 0;          // the line on which the hit was first shown (= hit_number)
  long highlight_start = 0;      // always W
  long highlight_end = 0;        // W + hit length, or W + 7 when hidden during the run
  long hit_number = 0;           // 1-based within the run, in the order found
  long file_number = 0;          // 1-based position in the corpus list at the time of the run
  std::string display_filename;  // full path or last component, decoded
  long hit_in_file = 0;          // 1-based among the hits of its own file
};

// The values of the run whose results are on show.
struct ActiveValues {
  std::string search_pat;           // the compiled pattern
  long no_of_chars = 0;             // W
  std::string display_search_term;  // the typed term, or the joined list term
  bool words_flag = false;
  bool case_flag = false;
  bool regex_flag = false;
  bool hide = false;       // state of the hide toggle (x key); false after every run
  bool kwic_view = false;  // false: rows as found; true: sorted
};

// One drawn row of the three panes, in display order. The Hit pane shows label: the hit
// number after a run, the rank after a sort. Deleting rows leaves the labels of the others.
struct ConcRow {
  long hit_number = 0;
  long label = 0;
};

// A span of one token (or one character) of a stored kwic_line, in bytes of that line.
struct ByteSpan {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// The tokens of one hit's kwic_line, numbered relative to the hit token (0 the hit,
// negative to the left). Built by the KWIC sort (kwic_sort.h).
struct HitTokens {
  long first_position = 0;       // relative position of tokens[0]
  std::vector<ByteSpan> tokens;  // consecutive positions from first_position on
};

// The word-mode sort index (all_arrange_hits): every hit's tokens, one hit after the other
// in all_hits order, so that reading the keys of one position walks memory in order.
// Character-mode sorts build their keys afresh every time and keep no index.
struct SortIndex {
  std::vector<ByteSpan> tokens;      // all hits' tokens
  std::vector<std::size_t> first;    // per hit, its first token in tokens; one more entry at the end
  std::vector<long> first_position;  // per hit, the relative position of its first token

  bool empty() const { return first_position.empty(); }
  std::size_t size() const { return first_position.size(); }  // hits indexed
  void clear();
  void append(const HitTokens& hit);
  // The token of hit i (index into all_hits) at a relative position, if it has one.
  std::optional<ByteSpan> at(std::size_t i, long position) const;
  // Keeps the entries of the hits whose flag is set, in order.
  void keep_only(const std::vector<bool>& keep);
};

struct ConcordanceResult {
  // Ascending hit_number; hit numbers may have gaps after edits. Kept in chunks, so a run
  // of millions of hits never stops to move the records already found.
  ChunkedVector<HitRecord> all_hits;
  std::optional<ActiveValues> active_values;  // empty before the first run with hits and after a reset
  long tot_hits = 0;                         // the "Concordance Hits" count
  std::string last_search_term;              // title of Save Window: the term of the last run with hits
  std::vector<ConcRow> rows;                 // row keys: what the three panes show, in order
  bool kwic_hidden = false;                  // the KWIC pane shows kHideString in every row
  SortIndex sort_index;

  // The record of a hit number, or nullptr.
  const HitRecord* find(long hit_number) const;
  // Its position in all_hits, or all_hits.size() when there is no such hit.
  std::size_t index_of(long hit_number) const;
  // Reset, Clear Tool, Clear All Tools and import: no results at all (tot_hits 0).
  void clear();
};

// The plot row of the k-th file of a run that has hits.
struct PlotRow {
  long row = 0;          // k: 1 for the first file with hits, 2 for the next...
  long file_number = 0;  // position in the corpus list
  std::string display_name;
  std::size_t length = 0;  // L: code points of the decoded text
};

// Where a hit's mark goes on its file's bar.
struct PlotMark {
  long row = 0;            // the PlotRow::row of the hit's file
  std::size_t end = 0;     // code-point offset just after the hit's last character
  std::size_t length = 0;  // L of the file
  long hits_in_file = 0;   // the file's running hit count, shown as "No. of Hits = <h>"
  long hit_number = 0;
};

// Where a hit's KWIC line comes from in its file's text: pad_left spaces, the bytes
// [from, to) of the text with every line feed as a space, pad_right spaces. The hit is the
// bytes [hit_begin, hit_end) among them.
struct KwicBounds {
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t pad_left = 0;
  std::size_t pad_right = 0;
};

// A hit as the pieces of its row, for a sink that writes rows as they come (a view of the
// text instead of a line and a record of its own).
struct HitSpan {
  std::string_view text;  // the file's text
  KwicBounds bounds;
  std::size_t hit_begin = 0;  // the hit's bytes in the text
  std::size_t hit_end = 0;
  bool hidden = false;  // the line shows kHideString in place of the hit
  long hit_number = 0;
  long file_number = 0;
  long hit_in_file = 0;
  std::string_view display_filename;

  // The bytes of the hit's KWIC line (as HitRecord::kwic_line holds it).
  std::size_t kwic_line_bytes() const;
  // Writes the line at out, which has room for kwic_line_bytes(); returns its end.
  char* write_kwic_line(char* out) const;
};

// Receives the run as it happens. Every call has a no-op default.
class ConcordanceSink {
 public:
  virtual ~ConcordanceSink() = default;
  // The first file with hits was found: the previous results were just cleared.
  virtual void results_cleared() {}
  // The previous run's records, taken out of the result at the first hit and kept aside
  // until the run has ended (a run that runs out of memory puts them back). Freeing
  // millions of them takes a moment, which a window would rather spend drawing: it may
  // hand them to a thread of its own. By default they are freed here.
  virtual void discard(ChunkedVector<HitRecord>&& old) { old.clear(); }
  // The run ran out of memory after results_cleared(): the result holds the previous
  // results again, which are to be drawn as they were. run_finished(false) follows.
  virtual void results_restored() {}
  // A file has hits: draw its plot row (before its first hit).
  virtual void plot_row(const PlotRow& /*row*/) {}
  // A hit was recorded (already stored in the result, and appended to result.rows, unless
  // the sink keeps no records).
  virtual void hit_found(const HitRecord& /*hit*/, const PlotMark& /*mark*/) {}
  // False for a sink that takes every hit as it comes and needs no results afterwards (a
  // writer streaming the rows out): the run then stores no records, and the result keeps
  // only the count and the run's values.
  virtual bool keeps_records() const { return true; }
  // True for a sink that takes each hit as a HitSpan (hit_span) instead: the run then makes
  // no KWIC line, record, plot row or plot mark, and keeps only the count and the run's
  // values (as without records).
  virtual bool takes_spans() const { return false; }
  virtual void hit_span(const HitSpan& /*hit*/) {}
  // The run ended (also after a stop or an error); found_hits false means the previous
  // results are still on show ("NO HITS" rather than "FINISHED").
  virtual void run_finished(bool /*found_hits*/) {}
};

namespace concordance {

// Runs a concordance of term over settings.files (the list term replaces it when the
// advanced search list is in use). Returns false when it did not run at all (no files,
// empty term, no pattern, unusable token class) or ran out of memory (kOutOfMemoryMessage,
// common/run_scope.h); result is then as it was before the run. A run that
// finds nothing leaves the previous results and only sets tot_hits to their count.
bool main(std::string_view term, const Settings& settings, ConcordanceResult& result, ConcordanceSink& sink,
          Messages& messages, RunControl& control);

}  // namespace concordance

// The KWIC line around the byte span [begin, end) of text: width code points each side,
// padded with spaces at the text's ends, line feeds turned into spaces. left_bytes gets the
// byte length of the left part (the hit's byte offset in the line).
std::string build_kwic_line(std::string_view text, std::size_t begin, std::size_t end, std::size_t width,
                            std::size_t* left_bytes = nullptr);
// Where that line's pieces come from.
KwicBounds kwic_bounds(std::string_view text, std::size_t begin, std::size_t end, std::size_t width);

// The stored line with [highlight_start, highlight_end) replaced by kHideString. A line
// stored hidden comes back unchanged.
std::string hidden_kwic_line(const HitRecord& hit);

// The KWIC pane text of a row as currently drawn (honours result.kwic_hidden).
std::string displayed_kwic_line(const ConcordanceResult& result, const HitRecord& hit);

// Delete and keep ("Conc" mode): the hits of the given hit numbers (any order, unknown
// numbers ignored) lose, or alone keep, their records, sort-index entries and rows.
void delete_hits(ConcordanceResult& result, const std::vector<long>& hit_numbers);
void keep_hits(ConcordanceResult& result, const std::vector<long>& hit_numbers);

// The Hit, KWIC and File panes as they stand, for saving; shown per show_conc_line_nos,
// show_conc_kwic and show_conc_file.
std::vector<PaneColumn> concordance_listing(const ConcordanceResult& result, const Settings& settings);

}  // namespace zindrel
