#include "tools/concordance/concordance.h"

#include <algorithm>
#include <memory>
#include <new>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_set>
#include <utility>

#include "common/parallel_files.h"
#include "common/run_scope.h"
#include "corpus/corpus.h"
#include "corpus/file_text.h"
#include "search/advanced.h"
#include "search/pattern.h"
#include "search/search_term.h"

namespace zindrel {
namespace {

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Code points of valid UTF-8: every byte that does not continue a sequence starts one.
// Eight bytes at a time: a continuation byte has its top bit set and the next one clear.
std::size_t count_code_points(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::size_t continuations = 0;
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint64_t w = load8(p);
    // One bit per continuation byte, moved to the bottom of its byte, then summed bytewise.
    const std::uint64_t marks = (w & ~(w << 1) & kHighBits) >> 7;
    continuations += static_cast<std::size_t>((marks * 0x0101010101010101ull) >> 56);
  }
  for (std::size_t i = 0; i < n; ++i) continuations += is_continuation(p[i]);
  return s.size() - continuations;
}

// True when the bytes hold no non-ASCII byte, so that bytes and code points coincide.
bool all_ascii(const char* p, std::size_t n) {
  std::uint64_t acc = 0;
  for (; n >= 8; p += 8, n -= 8) acc |= load8(p);
  for (std::size_t i = 0; i < n; ++i) acc |= static_cast<unsigned char>(p[i]);
  return (acc & kHighBits) == 0;
}

// Byte offset of code point n of the line (the line's size when it is shorter).
std::size_t byte_offset_of(std::string_view line, long n) {
  std::size_t i = 0;
  for (long k = 0; k < n && i < line.size(); ++k) {
    ++i;
    while (i < line.size() && is_continuation(line[i])) ++i;
  }
  return i;
}

// A file's hit as its task makes it for a sink that takes lines: the whole record but for
// its hit and line numbers, which count the hits of the files before it.
HitRecord make_record(std::string line, std::size_t left_bytes, const Match& m, long width, bool hide,
                      std::string_view text, const std::string& path, const std::string& display, long file_number,
                      long hit_in_file) {
  HitRecord rec;
  rec.highlight_start = width;
  const std::size_t hit_bytes = m.end - m.begin;
  if (hide) {
    line.replace(left_bytes, hit_bytes, kHideString);
    rec.highlight_end = width + static_cast<long>(kHideString.size());
  } else {
    rec.highlight_end = width + static_cast<long>(count_code_points(text.substr(m.begin, hit_bytes)));
  }
  rec.kwic_line = std::move(line);
  rec.file_path = path;
  rec.file_number = file_number;
  rec.display_filename = display;
  rec.hit_in_file = hit_in_file;
  return rec;
}

// Growing the record vector by doubling touches every record's memory twice, and fresh
// memory is what a large run pays for most. Room for one hit per 64 bytes of text is
// reserved instead: untouched room costs no memory, and what is left over at the end of
// the run is given back. The new room is brought in beside the run (warmer).
void reserve_for_text(ConcordanceResult& result, std::size_t text_bytes, MemoryWarmer& warmer) {
  const std::size_t wanted = result.rows.size() + text_bytes / 64 + 16;
  if (wanted <= result.rows.capacity()) return;
  warmer.join();  // before the room it warms goes
  result.rows.reserve(std::max(wanted, 2 * result.rows.capacity()));
  warmer = MemoryWarmer(result.rows.data() + result.rows.size(),
                        (result.rows.capacity() - result.rows.size()) * sizeof(ConcRow));
}

void release_spare_room(ConcordanceResult& result) {
  result.all_hits.release_spare();
  if (result.rows.capacity() > 2 * result.rows.size() + 1024) result.rows.shrink_to_fit();
}

}  // namespace

std::size_t ConcordanceResult::index_of(long hit_number) const {
  if (hit_number < 1 || all_hits.empty()) return all_hits.size();
  // Hit numbers start at 1 and ascend, so hit n stands at index n - 1 unless hits before
  // it were deleted, and never after that index.
  const std::size_t bound = std::min(all_hits.size(), static_cast<std::size_t>(hit_number));
  if (all_hits[bound - 1].hit_number == hit_number) return bound - 1;
  auto end = all_hits.begin() + static_cast<std::ptrdiff_t>(bound);
  auto it = std::lower_bound(all_hits.begin(), end, hit_number,
                             [](const HitRecord& h, long n) { return h.hit_number < n; });
  return it != end && it->hit_number == hit_number ? it.index() : all_hits.size();
}

const HitRecord* ConcordanceResult::find(long hit_number) const {
  const std::size_t i = index_of(hit_number);
  return i < all_hits.size() ? &all_hits[i] : nullptr;
}

void ConcordanceResult::clear() { *this = ConcordanceResult{}; }

void SortIndex::clear() {
  tokens.clear();
  first.clear();
  first_position.clear();
}

void SortIndex::append(const HitTokens& hit) {
  if (first.empty()) first.push_back(0);
  tokens.insert(tokens.end(), hit.tokens.begin(), hit.tokens.end());
  first.push_back(tokens.size());
  first_position.push_back(hit.first_position);
}

std::optional<ByteSpan> SortIndex::at(std::size_t i, long position) const {
  const long k = position - first_position[i];
  if (k < 0 || static_cast<std::size_t>(k) >= first[i + 1] - first[i]) return std::nullopt;
  return tokens[first[i] + static_cast<std::size_t>(k)];
}

void SortIndex::keep_only(const std::vector<bool>& keep) {
  SortIndex kept;
  for (std::size_t i = 0; i < size() && i < keep.size(); ++i) {
    if (!keep[i]) continue;
    if (kept.first.empty()) kept.first.push_back(0);
    kept.tokens.insert(kept.tokens.end(), tokens.begin() + static_cast<std::ptrdiff_t>(first[i]),
                       tokens.begin() + static_cast<std::ptrdiff_t>(first[i + 1]));
    kept.first.push_back(kept.tokens.size());
    kept.first_position.push_back(first_position[i]);
  }
  *this = std::move(kept);
}

KwicBounds kwic_bounds(std::string_view text, std::size_t begin, std::size_t end, std::size_t width) {
  std::size_t b = begin;
  std::size_t left = 0;
  if (begin >= width && all_ascii(text.data() + begin - width, width)) {
    b = begin - width;
    left = width;
  }
  while (left < width && b > 0) {
    --b;
    while (b > 0 && is_continuation(text[b])) --b;
    ++left;
  }
  std::size_t e = end;
  std::size_t right = 0;
  if (text.size() - end >= width && all_ascii(text.data() + end, width)) {
    e = end + width;
    right = width;
  }
  while (right < width && e < text.size()) {
    ++e;
    while (e < text.size() && is_continuation(text[e])) ++e;
    ++right;
  }
  return KwicBounds{b, e, width - left, width - right};
}

namespace {

// Copies n bytes of text to out with every line feed as a space; returns the end.
char* copy_as_line(char* out, const char* p, std::size_t n) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a line feed becomes a space by flipping the bits in which the two differ.
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i flip = _mm_set1_epi8('\n' ^ ' ');
  for (; n >= 16; n -= 16, p += 16, out += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_xor_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, feed), flip)));
  }
#endif
  for (; n > 0; --n, ++p) *out++ = *p == '\n' ? ' ' : *p;
  return out;
}

std::size_t line_bytes(const KwicBounds& k, std::size_t hit_begin, std::size_t hit_end, bool hidden) {
  const std::size_t shown = k.to - k.from;
  return k.pad_left + (hidden ? shown - (hit_end - hit_begin) + kHideString.size() : shown) + k.pad_right;
}

// Writes the line's pieces at out, with the hit's bytes written as kHideString when hidden.
char* write_line(char* out, std::string_view text, const KwicBounds& k, std::size_t hit_begin, std::size_t hit_end,
                 bool hidden) {
  std::memset(out, ' ', k.pad_left);
  out += k.pad_left;
  if (hidden) {
    out = copy_as_line(out, text.data() + k.from, hit_begin - k.from);
    std::memcpy(out, kHideString.data(), kHideString.size());
    out = copy_as_line(out + kHideString.size(), text.data() + hit_end, k.to - hit_end);
  } else {
    out = copy_as_line(out, text.data() + k.from, k.to - k.from);
  }
  std::memset(out, ' ', k.pad_right);
  return out + k.pad_right;
}

}  // namespace

std::string build_kwic_line(std::string_view text, std::size_t begin, std::size_t end, std::size_t width,
                            std::size_t* left_bytes) {
  const KwicBounds k = kwic_bounds(text, begin, end, width);
  std::string line(line_bytes(k, begin, end, false), ' ');
  write_line(line.data(), text, k, begin, end, false);
  if (left_bytes) *left_bytes = k.pad_left + (begin - k.from);
  return line;
}

std::size_t HitSpan::kwic_line_bytes() const { return line_bytes(bounds, hit_begin, hit_end, hidden); }

char* HitSpan::write_kwic_line(char* out) const { return write_line(out, text, bounds, hit_begin, hit_end, hidden); }

std::string hidden_kwic_line(const HitRecord& hit) {
  std::string line = hit.kwic_line;
  const std::size_t b = byte_offset_of(line, hit.highlight_start);
  const std::size_t e = b + byte_offset_of(std::string_view(line).substr(b), hit.highlight_end - hit.highlight_start);
  line.replace(b, e - b, kHideString);
  return line;
}

std::string displayed_kwic_line(const ConcordanceResult& result, const HitRecord& hit) {
  return result.kwic_hidden ? hidden_kwic_line(hit) : hit.kwic_line;
}

namespace concordance {

namespace {
bool run(std::string_view typed_term, const Settings& settings, ConcordanceResult& result, ConcordanceSink& sink,
         Messages& messages, RunControl& control, std::optional<ConcordanceResult>& earlier);
}  // namespace

bool main(std::string_view typed_term, const Settings& settings, ConcordanceResult& result, ConcordanceSink& sink,
          Messages& messages, RunControl& control) {
  RunScope scope;
  // The previous results are moved aside where the run would clear them, and come back
  // when the run runs out of memory.
  std::optional<ConcordanceResult> earlier;
  try {
    return run(typed_term, settings, result, sink, messages, control, earlier);
  } catch (const std::bad_alloc&) {
    if (earlier) {
      result = std::move(*earlier);
      sink.results_restored();
    }
    if (!scope.outermost()) throw;
    messages.warning(kOutOfMemoryMessage);
    sink.run_finished(false);
    return false;
  }
}

namespace {
bool run(std::string_view typed_term, const Settings& settings, ConcordanceResult& result, ConcordanceSink& sink,
         Messages& messages, RunControl& control, std::optional<ConcordanceResult>& earlier) {
  const std::string term = list_term(settings, typed_term);
  const std::optional<std::string> pattern_text = convert_to_regex3(term, settings, messages);
  if (settings.files.empty()) {
    messages.warning(kConcNoFilesMessage);
    return false;
  }
  if (term.empty() || !pattern_text || pattern_text->empty()) return false;
  auto pattern = Pattern::compile(*pattern_text);
  if (!pattern) {
    messages.warning(pattern.error());
    return false;
  }
  // With no context words the condition always holds, so it is not evaluated at all.
  const bool context = settings.flag("use_context_search") && !settings.context_words.empty();
  std::optional<TokenClass> cls;
  if (context) {
    auto c = token_class_for(settings);
    if (!c) {
      messages.warning(c.error());
      return false;
    }
    cls = std::move(*c);
  }
  const long width = std::max(0L, settings.number("no_of_chars"));
  const long from = settings.number("context_search_min_horizon");
  const long to = settings.number("context_search_max_horizon");
  const bool hide = settings.flag("show_conc_hide_kwic");
  const bool full_path = settings.flag("show_full_path");
  const bool spans = sink.takes_spans();
  const bool records = sink.keeps_records() && !spans;
  const std::string& encoding = settings.get("font_encoding");

  auto satisfies = [&](const std::string& line, std::size_t left_bytes) {
    if (!context) return true;
    return check_context_conditions(split_tokens_and_separators(line, *cls), left_bytes, from, to,
                                    settings.context_words);
  };

  MatchBudget budget(&control);
  double bar = 0;
  control.progress(0);
  const long n_files = static_cast<long>(settings.files.size());
  const long step = n_files / 10 + 1;
  long next_mark = step;
  long entered = 0;
  long rows = 0;
  bool found = false;
  bool ended = false;  // stop or matching error
  auto advance_progress = [&](long file_number) {
    if (file_number == next_mark) {
      bar += 10;
      control.progress(bar);
      next_mark += step;
    }
  };

  // The files are searched on several threads: each file's task reads it, finds its hits
  // that pass the context condition and makes their records and mark positions (for a sink
  // that takes lines), and this thread numbers them and hands them to the sink in file
  // order, the file being handed over while its task still searches it; later files' hits
  // wait until then. With one job the search runs here, hit after hit, as it always did.
  struct FilePiece {
    enum class Kind { text, hits, end } kind = Kind::end;
    std::shared_ptr<const FileText> file;  // text: for a sink that takes spans, the file's text, kept while
                                           // its hits are handed over
    std::size_t bytes = 0;                 // text: its size
    std::size_t length = 0;                // text: its code points (for a plot row)
    std::string display;                   // text: the file's name as shown
    std::vector<Match> hits;               // hits, for a sink that takes spans
    std::vector<HitRecord> records;        // hits, for a sink that takes lines: all but their numbers
    std::vector<std::size_t> ends;         // and each one's code-point end in the text (its plot mark)
    bool read = false;  // end: the file had text
    std::optional<std::string> error;
    bool stopped = false;  // end: the matching heard a stop
  };
  const unsigned jobs = static_cast<unsigned>(std::min<long>(default_jobs(), n_files));
  const std::size_t batch = jobs <= 1 ? 1 : 2048;
  std::vector<std::optional<MatchBudget>> budgets(std::max(jobs, 1u));
  auto search_file = [&](FileJob<FilePiece>& job) {
    const std::string& path = settings.files[job.file()];
    MatchBudget& b = jobs <= 1 ? budget : (budgets[job.worker()] ? *budgets[job.worker()]
                                                                  : budgets[job.worker()].emplace(&job.control()));
    FilePiece end;
    // A large file is mapped rather than read when its bytes are its text.
    std::optional<FileText> read = fileread_view(path, settings, job.messages());
    if (!read || read->view().empty()) {
      job.emit(std::move(end));
      return;
    }
    end.read = true;
    auto file = std::make_shared<const FileText>(std::move(*read));
    const std::string_view text = file->view();
    // One pass serves both looks at the file: the matches before the first valid hit fail
    // the context condition in either look, so the collection goes on from that hit.
    Matcher matcher(*pattern, text, b);
    std::optional<Match> m;
    std::string line;
    std::size_t left_bytes = 0;
    while ((m = matcher.next())) {
      if (!context) break;
      line = build_kwic_line(text, m->begin, m->end, width, &left_bytes);
      if (satisfies(line, left_bytes)) break;
    }
    if (m) {
      const long file_number = static_cast<long>(job.file()) + 1;
      FilePiece head;
      head.kind = FilePiece::Kind::text;
      head.bytes = text.size();
      // Records need no text once they are made: it goes with the task.
      if (spans) head.file = file;
      if (!spans) {
        head.length = count_code_points(text);
        head.display = display_file_name(path, full_path, encoding);
      }
      const std::string display = head.display;
      if (!job.emit(std::move(head))) return;
      FilePiece hits;
      hits.kind = FilePiece::Kind::hits;
      std::size_t held = 0;
      long in_file = 0;
      // Hit ends only grow, so the code-point position is carried along instead of recounted.
      std::size_t byte_end = 0;
      std::size_t cp_end = 0;
      // The first hit has passed the context condition already (its line is made then).
      bool first = true;
      while (m) {
        bool take = true;
        if (context && !first) {
          line = build_kwic_line(text, m->begin, m->end, width, &left_bytes);
          take = satisfies(line, left_bytes);
        }
        if (take) {
          if (spans) {
            hits.hits.push_back(*m);
            held += sizeof(Match);
          } else {
            if (!context) line = build_kwic_line(text, m->begin, m->end, width, &left_bytes);
            cp_end += count_code_points(text.substr(byte_end, m->end - byte_end));
            byte_end = m->end;
            held += sizeof(HitRecord) + sizeof(std::size_t) + line.size() + path.size() + display.size();
            hits.records.push_back(
                make_record(std::move(line), left_bytes, *m, width, hide, text, path, display, file_number, ++in_file));
            hits.ends.push_back(cp_end);
          }
          if (hits.hits.size() + hits.records.size() >= batch) {
            if (!job.emit(std::move(hits), held)) return;
            hits.hits.clear();
            hits.records.clear();
            hits.ends.clear();
            held = 0;
          }
        }
        first = false;
        m = matcher.next();
      }
      if (hits.hits.size() + hits.records.size() > 0 && !job.emit(std::move(hits), held)) return;
    }
    end.error = matcher.error();
    end.stopped = matcher.stopped();
    job.emit(std::move(end));
  };

  MemoryWarmer rows_warmer;
  // The file being handed over.
  bool in_file_hits = false;                // its hits are being handed over
  std::shared_ptr<const FileText> current;  // its text, for a sink that takes spans
  std::string current_display;
  long row = 0;
  std::size_t length = 0;
  long in_file = 0;
  auto take_piece = [&](std::size_t f, FilePiece&& piece) {
    const long file_number = static_cast<long>(f) + 1;
    entered = std::max(entered, file_number);
    const std::string& path = settings.files[f];
    switch (piece.kind) {
      case FilePiece::Kind::text:
        if (!found) {
          found = true;
          // Kept until the run has ended, and only then handed to the sink to free. Its
          // sort index is let go now: a put-back result builds it again at its next sort,
          // and a run over millions of hits then holds the earlier records alone beside
          // its own, not their index too.
          earlier.emplace(std::move(result));
          earlier->sort_index = SortIndex{};
          result = ConcordanceResult{};
          result.active_values = ActiveValues{*pattern_text,
                                              width,
                                              term,
                                              settings.flag("words_flag"),
                                              settings.flag("case_flag"),
                                              settings.flag("regex_flag"),
                                              false,
                                              false};
          bar = 0;
          control.progress(0);
          sink.results_cleared();
        }
        result.last_search_term = term;
        current = std::move(piece.file);
        in_file_hits = true;
        ++rows;
        in_file = 0;
        if (spans) {
          current_display = display_file_name(path, full_path, encoding);
        } else {
          if (records) reserve_for_text(result, piece.bytes, rows_warmer);
          row = rows;
          length = piece.length;
          sink.plot_row(PlotRow{row, file_number, piece.display, length});
        }
        return true;
      case FilePiece::Kind::hits:
        if (spans) {
          const std::string_view text = current->view();
          for (const Match& m : piece.hits) {
            if (control.stop_requested()) {
              ended = true;
              return false;
            }
            const HitSpan span{text,        kwic_bounds(text, m.begin, m.end, static_cast<std::size_t>(width)),
                               m.begin,     m.end,
                               hide,        ++result.tot_hits,
                               file_number, ++in_file,
                               current_display};
            sink.hit_span(span);
          }
          return true;
        }
        for (std::size_t k = 0; k < piece.records.size(); ++k) {
          if (control.stop_requested()) {
            ended = true;
            return false;
          }
          HitRecord& rec = piece.records[k];
          const long hit_number = ++result.tot_hits;
          rec.line_number = hit_number;
          rec.hit_number = hit_number;
          const PlotMark mark{row, piece.ends[k], length, rec.hit_in_file, hit_number};
          if (!records) {
            sink.hit_found(rec, mark);
            continue;
          }
          result.all_hits.push_back(std::move(rec));
          result.rows.push_back(ConcRow{hit_number, hit_number});
          sink.hit_found(result.all_hits.back(), mark);
        }
        return true;
      case FilePiece::Kind::end:
        break;
    }
    if (!piece.read) {
      advance_progress(file_number);
      return true;
    }
    if (!in_file_hits) {
      // No valid hit in the file.
      advance_progress(file_number);
      if (piece.error) {
        messages.warning(*piece.error);
        return false;
      }
      return !(piece.stopped || control.stop_requested());
    }
    current.reset();
    in_file_hits = false;
    if (piece.error) {
      messages.warning(*piece.error);
      ended = true;
    }
    if (piece.stopped) ended = true;
    advance_progress(file_number);
    return !ended;
  };
  ParallelFilesOptions options{jobs};
  // Files past the one handed over are searched only a few at a time, and a file whose
  // hits wait holds a few megabytes of them before its search waits too. Records wait
  // with their lines and names: at most six files are searched ahead for them, about
  // 100 MB, which keeps this thread as busy.
  options.held_bytes = std::size_t{16} << 20;
  options.ahead = spans ? jobs : std::max(2u, std::min(jobs, 6u));
  // After a stop the records that wait are many: they are not freed before the run ends.
  options.free_undelivered_beside = true;
  run_parallel_files<FilePiece>(static_cast<std::size_t>(n_files), options, control, messages, search_file,
                                take_piece, [](std::size_t) { return true; });
  current.reset();
  rows_warmer.join();

  control.progress(100.0 * static_cast<double>(entered) / static_cast<double>(n_files));
  release_spare_room(result);
  if (records) result.tot_hits = static_cast<long>(result.all_hits.size());
  if (earlier) sink.discard(std::move(earlier->all_hits));
  earlier.reset();
  sink.run_finished(found);
  return true;
}
}  // namespace

}  // namespace concordance

namespace {

void filter_hits(ConcordanceResult& result, const std::vector<long>& hit_numbers, bool keep_listed) {
  const std::unordered_set<long> listed(hit_numbers.begin(), hit_numbers.end());
  auto stays = [&](long n) { return listed.count(n) == keep_listed; };
  std::vector<bool> keep(result.all_hits.size());
  for (std::size_t i = 0; i < keep.size(); ++i) keep[i] = stays(result.all_hits[i].hit_number);
  if (result.sort_index.size() == result.all_hits.size()) result.sort_index.keep_only(keep);
  else result.sort_index.clear();
  std::size_t out = 0;
  for (std::size_t i = 0; i < result.all_hits.size(); ++i) {
    if (!keep[i]) continue;
    if (out != i) result.all_hits[out] = std::move(result.all_hits[i]);
    ++out;
  }
  result.all_hits.truncate(out);
  std::erase_if(result.rows, [&](const ConcRow& r) { return !stays(r.hit_number); });
}

}  // namespace

void delete_hits(ConcordanceResult& result, const std::vector<long>& hit_numbers) {
  filter_hits(result, hit_numbers, false);
}

void keep_hits(ConcordanceResult& result, const std::vector<long>& hit_numbers) {
  filter_hits(result, hit_numbers, true);
}

std::vector<PaneColumn> concordance_listing(const ConcordanceResult& result, const Settings& settings) {
  std::vector<PaneColumn> panes(3);
  panes[0].shown = settings.flag("show_conc_line_nos");
  panes[1].shown = settings.flag("show_conc_kwic");
  panes[2].shown = settings.flag("show_conc_file");
  for (const ConcRow& row : result.rows) {
    const HitRecord* hit = result.find(row.hit_number);
    if (!hit) continue;
    panes[0].lines.push_number(row.label);
    panes[1].lines.push_back(displayed_kwic_line(result, *hit));
    panes[2].lines.push_back(hit->display_filename);
  }
  return panes;
}

}  // namespace zindrel
