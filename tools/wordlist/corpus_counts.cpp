#include "tools/wordlist/corpus_counts.h"

#include "common/parallel_files.h"
#include "corpus/corpus.h"
#include "corpus/file_text.h"
#include "corpus/file_pieces.h"
#include "corpus/text.h"

namespace zindrel {

namespace {

// What one task counts: a whole file, or one piece of a large one.
struct Item {
  std::size_t file = 0;
  std::optional<FilePiece> piece;  // none: the whole file, read by fileread
  bool first = true;               // the file's first item: where its messages come from
  bool last = true;                // the file's last item: the file is done with it
};

std::vector<Item> items_of(const std::vector<std::string>& files, bool in_pieces) {
  std::vector<Item> items;
  items.reserve(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::vector<FilePiece> pieces;
    if (in_pieces) pieces = cut_file_into_pieces(files[f], file_piece_bytes());
    if (pieces.empty()) {
      items.push_back({f, std::nullopt, true, true});
      continue;
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) items.push_back({f, pieces[k], k == 0, k + 1 == pieces.size()});
  }
  return items;
}

struct WorkerCounts {
  TokenCounts counts;
  std::uint64_t kept = 0;
  std::uint64_t seen = 0;  // tokens met, for the stop question every 65536
  std::string buffer;      // the room of the last text, for the next one
};

}  // namespace

FileCounts count_corpus_tokens(const std::vector<std::string>& files, const Settings& settings, const TokenClass& cls,
                               bool lower, RangeType range, const std::set<std::string>& range_words,
                               Messages& messages, RunControl& control, TokenCounts table, unsigned jobs) {
  FileCounts out;
  const std::vector<Item> items = items_of(files, reads_in_pieces(settings, cls));
  const TokenScanner scanner(cls);
  std::vector<WorkerCounts> workers(std::max<std::size_t>(1, std::min<std::size_t>(jobs, items.size())));
  workers[0].counts = std::move(table);
  // A fresh table's zeroed pages are read before they are written; written first they are
  // each made once, instead of mapped shared and then copied, which with threads also
  // stops every core for a flush of its address cache.
  for (std::size_t w = 1; w < workers.size(); ++w) workers[w].counts.clear();

  run_parallel_files<bool>(
      items.size(), ParallelFilesOptions{jobs}, control, messages,
      [&](FileJob<bool>& job) {
        const Item& item = items[job.file()];
        const std::string& path = files[item.file];
        WorkerCounts& w = workers[job.worker()];
        // A large file whose bytes are its text is counted where it lies, mapped.
        if (!item.piece && !lower) {
          if (std::optional<MappedFile> mapped = map_file_text(path, settings)) {
            const CountOutcome counted =
                count_tokens(mapped->bytes(), scanner, w.counts, range, range_words, job.control(), w.seen);
            w.kept += counted.kept;
            job.emit(!counted.stopped);
            return;
          }
        }
        std::optional<std::string> text;
        if (!item.piece) {
          // An unreadable file has shown its message and counts as empty text.
          text = fileread(path, settings, job.messages(), std::move(w.buffer));
        } else if (Status read = read_file_piece(path, *item.piece, w.buffer)) {
          text = piece_text(std::move(w.buffer), settings);
        } else if (item.first) {
          job.messages().warning("Cannot open file " + shown_path(path, settings.get("font_encoding")) + "\n");
        }
        bool whole = true;
        if (text) {
          if (lower) lower_case_in_place(*text);
          const CountOutcome counted =
              count_tokens(*text, scanner, w.counts, range, range_words, job.control(), w.seen);
          w.kept += counted.kept;
          whole = !counted.stopped;
          w.buffer = std::move(*text);
        }
        job.emit(whole);
      },
      [&](std::size_t, bool whole) {
        // A file stopped part of the way through ends the run, as a stop inside a file
        // always has.
        if (!whole) out.stopped = true;
        return whole;
      },
      [&](std::size_t i) {
        if (!items[i].last) return true;
        ++out.files_done;
        control.progress(100.0 * static_cast<double>(out.files_done) / static_cast<double>(files.size()));
        return true;
      });
  if (out.files_done < files.size()) out.stopped = true;

  out.counts = std::move(workers[0].counts);
  out.total_tokens = workers[0].kept;
  for (std::size_t w = 1; w < workers.size(); ++w) {
    workers[w].counts.for_each([&](std::string_view text, std::uint64_t n) { out.counts.add(text, n); });
    out.total_tokens += workers[w].kept;
    workers[w].counts = TokenCounts();
  }
  return out;
}

}  // namespace zindrel
