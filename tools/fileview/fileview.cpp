/*
 * Loads one corpus file, finds the hits of a term in it and keeps the number of the current hit;
 * it also opens a concordance hit in this view and searches the lines of a result pane. view_file3
 * holds the earlier view in reserve while show_file reads the text, hands it to the sink and then
 * reports the hits one by one. The matcher gives byte offsets but the stored spans count code
 * points, so CodePointCursor converts one way and byte_offset_of the other.
 */
#include "tools/fileview/fileview.h"

#include <new>

#include "common/run_scope.h"
#include "corpus/corpus.h"
#include "corpus/tokenizer.h"
#include "search/advanced.h"
#include "search/pattern.h"
#include "search/search_term.h"

namespace zindrel {
namespace {

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Turns ascending byte offsets of one text into code-point offsets in a single walk.
class CodePointCursor {
 public:
  // Remembers the last offset and its count, so ascending offsets cost one pass over the text in
  // all. In "é the" the hit starts at byte 3; at(3) counts é and the space but not é's second
  // byte, and gives 2.
  explicit CodePointCursor(std::string_view text) : text_(text) {}
  std::size_t at(std::size_t byte) {
    // A smaller offset than the last one starts again from the front: the answer stays right, but
    // the walk is repeated.
    if (byte < byte_) {
      byte_ = 0;
      count_ = 0;
    }
    for (; byte_ < byte && byte_ < text_.size(); ++byte_) count_ += !is_continuation(text_[byte_]);
    return count_;
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  std::size_t count_ = 0;
};

// Gives the byte where code point n, counted from 0, starts: each round steps over one lead byte
// and its continuation bytes. In "é the", n = 2 gives byte 3. An n beyond the end gives
// text.size().
std::size_t byte_offset_of(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) {
    ++i;
    while (i < text.size() && is_continuation(text[i])) ++i;
  }
  return i;
}

}  // namespace

std::string FileViewResult::hit_text(long n) const {
  if (n < 1 || n > static_cast<long>(hits.size())) return {};
  const TextSpan& s = hits[static_cast<std::size_t>(n - 1)];
  const std::size_t b = byte_offset_of(text, s.begin);
  // The second walk starts at b, so it counts only the hit's own length. For the span 2 to 5 of "é
  // the", b is 3 and e is 3 + 3 = 6.
  const std::size_t e = b + byte_offset_of(std::string_view(text).substr(b), s.end - s.begin);
  return text.substr(b, e - b);
}

namespace {
void show_file(std::string_view term, const std::string& path, const Settings& settings, FileViewResult& view,
               FileViewSink& sink, Messages& messages, RunControl& control);
}  // namespace

void view_file3(std::string_view term, const std::string& path, const Settings& settings, FileViewResult& view,
                FileViewSink& sink, Messages& messages, RunControl& control) {
  RunScope scope;
  // The file on show before stays aside until the new one is shown, and comes back when
  // there is not memory enough for the new one.
  FileViewResult earlier = std::move(view);
  view = FileViewResult{};
  try {
    show_file(term, path, settings, view, sink, messages, control);
  } catch (const std::bad_alloc&) {
    view = std::move(earlier);
    // An inner run passes the exception on with the earlier view already restored; only the
    // outermost one has the sink draw that view again and warns.
    if (!scope.outermost()) throw;
    sink.text_loaded(view);
    for (std::size_t i = 0; i < view.hits.size(); ++i) sink.hit_marked(static_cast<long>(i + 1), view.hits[i]);
    messages.warning(kOutOfMemoryMessage);
  }
}

namespace {
void show_file(std::string_view term, const std::string& path, const Settings& settings, FileViewResult& view,
               FileViewSink& sink, Messages& messages, RunControl& control) {
  view.hits.clear();
  view.current_hit = 0;
  control.progress(0);
  view.text.clear();
  view.path = path;
  view.display_name = display_file_name(path, settings.flag("show_full_path"), settings.get("font_encoding"));
  view.displayed_info.clear();

  std::optional<std::string> text = fileread(path, settings, messages);
  const std::optional<std::string> pattern_text = convert_to_regex3(list_term(settings, term), settings, messages);
  if (text) view.text = std::move(*text);
  // Comes before the checks below, so the text is shown even when the term is empty or gives no
  // usable pattern.
  sink.text_loaded(view);
  if (!text || term.empty() || !pattern_text || pattern_text->empty()) return;

  auto pattern = Pattern::compile(*pattern_text);
  if (!pattern) {
    messages.warning(pattern.error());
    return;
  }
  const bool context = settings.flag("use_context_search") && !settings.context_words.empty();
  std::optional<TokenClass> cls;
  std::vector<std::string_view> elements;
  if (context) {
    auto c = token_class_for(settings);
    if (!c) {
      messages.warning(c.error());
      return;
    }
    cls = std::move(*c);
    elements = split_tokens_and_separators(view.text, *cls);
  }
  const long from = settings.number("context_search_min_horizon");
  const long to = settings.number("context_search_max_horizon");

  MatchBudget budget(&control);
  Matcher matcher(*pattern, view.text, budget);
  CodePointCursor cursor(view.text);
  while (auto m = matcher.next()) {
    // A rejected match gets no number, so hit numbers count only the matches that meet the context
    // conditions. The test takes the byte offset, before any conversion.
    if (context && !check_context_conditions(elements, m->begin, from, to, settings.context_words)) continue;
    if (control.stop_requested()) break;
    const std::size_t b = cursor.at(m->begin);
    const TextSpan span{b, cursor.at(m->end)};
    view.hits.push_back(span);
    sink.hit_marked(static_cast<long>(view.hits.size()), span);
  }
  if (matcher.error()) messages.warning(*matcher.error());
  control.progress(100);
  // Stays empty after the early returns above, so conc_view_file_bind2 finds a mismatch and loads
  // the file again.
  view.displayed_info = std::string(term) + path;
  if (auto n = next_hit(0, static_cast<long>(view.hits.size()))) view.current_hit = *n;
}
}  // namespace

// A current of 0 gives hit 1, which is how show_file picks the first hit. With 3 hits, 2 gives 3,
// 3 stays 3 and 4 gives nothing.
std::optional<long> next_hit(long current, long hit_count) {
  if (hit_count == 0 || current > hit_count) return std::nullopt;
  return current >= hit_count ? hit_count : current + 1;
}

// A number past the end comes back to the last hit, unlike in next_hit: with 3 hits, 5 gives 3, 3
// gives 2, 1 stays 1 and 0 gives nothing.
std::optional<long> previous_hit(long current, long hit_count) {
  if (hit_count == 0 || current == 0) return std::nullopt;
  if (current == 1) return 1;
  return current > hit_count ? hit_count : current - 1;
}

std::optional<long> hit_at_click(const std::vector<TextSpan>& hits, std::size_t position) {
  if (hits.empty()) return std::nullopt;
  long chosen = 1;
  // Relies on the hits being in text order. With starts at 2, 8 and 14, position 9 gives hit 2,
  // but position 8 gives hit 1 because the comparison is strict.
  for (std::size_t i = 0; i < hits.size() && hits[i].begin < position; ++i) chosen = static_cast<long>(i + 1);
  return chosen;
}

std::optional<long> conc_view_file_bind2(long hit_number, const ConcordanceResult& concordance, Settings& settings,
                                         FileViewResult& view, FileViewSink& sink, Messages& messages,
                                         RunControl& control) {
  const HitRecord* hit = concordance.find(hit_number);
  if (!hit || !concordance.active_values) return std::nullopt;
  const ActiveValues& av = *concordance.active_values;
  // The file is the corpus list's entry at the record's number now; when the list has
  // since become shorter, the record's own path still names the hit's file.
  const std::size_t index = static_cast<std::size_t>(hit->file_number - 1);
  const std::string path =
      hit->file_number >= 1 && index < settings.files.size() ? settings.files[index] : hit->file_path;
  // The settings must hold the run's term and flags before view_file3 builds its pattern from
  // them.
  settings.set("search_term", av.display_search_term);
  settings.set("words_flag", av.words_flag ? "1" : "0");
  settings.set("case_flag", av.case_flag ? "1" : "0");
  settings.set("regex_flag", av.regex_flag ? "1" : "0");
  if (view.displayed_info != av.display_search_term + path)
    view_file3(av.display_search_term, path, settings, view, sink, messages, control);
  view.current_hit = hit->hit_in_file - 1;
  // Stepping on from one less checks the number against the hits in the view: for hit_in_file 3 of
  // 3, current_hit goes to 2 and next_hit gives 3.
  if (auto n = next_hit(view.current_hit, static_cast<long>(view.hits.size()))) view.current_hit = *n;
  return hit->file_number;
}

std::optional<PaneSearchResult> text_widget_search(const std::vector<std::string>& lines, std::string_view term,
                                                   const Settings& settings, Messages& messages) {
  const std::optional<std::string> pattern_text = convert_to_regex3(list_term(settings, term), settings, messages);
  if (!pattern_text || pattern_text->empty()) return std::nullopt;
  auto pattern = Pattern::compile(*pattern_text);
  if (!pattern) {
    messages.warning(pattern.error());
    return std::nullopt;
  }
  PaneSearchResult out;
  out.spans.resize(lines.size());
  MatchBudget budget;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Matcher matcher(*pattern, lines[i], budget);
    CodePointCursor cursor(lines[i]);
    while (auto m = matcher.next()) {
      const std::size_t b = cursor.at(m->begin);
      out.spans[i].push_back(TextSpan{b, cursor.at(m->end)});
    }
    out.count += out.spans[i].size();
    // An error ends the search of the whole pane. Lines not reached keep empty span lists, so
    // spans still has one entry per line, and matches found earlier stay counted.
    if (matcher.error()) {
      messages.warning(*matcher.error());
      break;
    }
  }
  return out;
}

std::vector<PaneColumn> fileview_listing(const FileViewResult& view) {
  std::vector<PaneColumn> panes(1);
  panes[0].lines = pane_lines(view.text);
  return panes;
}

}  // namespace zindrel
