// File View: one corpus file whole, with every hit of the search term, a current hit that
// the Hit Location arrows step through, the link from a concordance hit, and the search
// within a result pane used by the Search Only buttons.
//
// Every offset here counts code points of the decoded text.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "common/run_control.h"
#include "output/save.h"
#include "settings/settings.h"
#include "tools/concordance/concordance.h"

namespace zindrel {

inline constexpr std::string_view kNoFileSelectedMessage = "No file has been selected for viewing\n";

struct TextSpan {
  std::size_t begin = 0;  // code points
  std::size_t end = 0;
};

struct FileViewResult {
  std::string path;          // the file on show (bytes); empty after a reset
  std::string display_name;  // shown after "File: "
  std::string text;          // the decoded text exactly as read
  std::vector<TextSpan> hits;  // hit n at index n - 1, in text order
  long current_hit = 0;        // the Hit Location number; 0 when no hit is shown
  std::string displayed_info;  // term followed by path of the view, or empty

  // The header row's "File: " label.
  std::string file_label() const { return "File: " + display_name; }
  // The text of hit n (1-based), or "" when there is no such hit.
  std::string hit_text(long n) const;
  void clear() { *this = FileViewResult{}; }
};

// Follows a view as it happens. Every call has a no-op default.
class FileViewSink {
 public:
  virtual ~FileViewSink() = default;
  virtual void text_loaded(const FileViewResult& /*view*/) {}  // pane filled, header count 0
  virtual void hit_marked(long /*hit_number*/, const TextSpan& /*span*/) {}
};

// view_file3: shows the file at path with the hits of term (the list term when the advanced
// search list is in use, but only when term itself is not empty). Ends with hit 1 current
// when there is one.
void view_file3(std::string_view term, const std::string& path, const Settings& settings, FileViewResult& view,
                FileViewSink& sink, Messages& messages, RunControl& control);

// The Hit Location arrows. The new current number, or nothing when nothing happens.
std::optional<long> next_hit(long current, long hit_count);
std::optional<long> previous_hit(long current, long hit_count);
// Ctrl+click at code-point position: the highest-numbered hit starting before it, else 1;
// nothing without hits.
std::optional<long> hit_at_click(const std::vector<TextSpan>& hits, std::size_t position);

// conc_view_file_bind2: opens hit hit_number of the concordance in the view. Puts the run's
// term and flags into settings, re-reads the file only when the view shows another term or
// file, and makes the record's hit_in_file current. Returns the corpus file number to mark
// in the Corpus Files panel, or nothing when there is no such hit.
std::optional<long> conc_view_file_bind2(long hit_number, const ConcordanceResult& concordance, Settings& settings,
                                         FileViewResult& view, FileViewSink& sink, Messages& messages,
                                         RunControl& control);

// text_widget_search: the matches of term within each line of a pane (never across a line
// break). Nothing when the term gives no pattern.
struct PaneSearchResult {
  std::vector<std::vector<TextSpan>> spans;  // per line
  std::size_t count = 0;
};
std::optional<PaneSearchResult> text_widget_search(const std::vector<std::string>& lines, std::string_view term,
                                                   const Settings& settings, Messages& messages);

// "Save Output to Text File..." on File View: the text's lines, empty lines at the end dropped.
std::vector<PaneColumn> fileview_listing(const FileViewResult& view);

}  // namespace zindrel
