#include "tools/wordlist/corpus_counts.h"

#include "common/parallel_files.h"
#include "common/run_control.h"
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
  bool mapped = false;             // a piece of a file that would be mapped whole: mapped too
};

// Files larger than a piece are counted piece by piece on the threads (in_pieces). So that
// the threads end together, the last `jobs` files are cut as well, into pieces an eighth
// the size, which threads done with their files take over (`tail`); those pieces are
// mapped where their whole file would have been, so they cost no copy (tail only comes
// with in_pieces). The files are cut on the run's threads, which are then started for the
// count.
std::vector<Item> items_of(const std::vector<std::string>& files, bool in_pieces, bool tail, unsigned jobs) {
  std::vector<Item> items;
  items.reserve(files.size());
  const std::size_t tail_from = files.size() - std::min<std::size_t>(files.size(), jobs);
  std::vector<std::vector<FilePiece>> cut(files.size());
  std::vector<char> cut_small(files.size(), 0);
  parallel_for(in_pieces ? files.size() : 0, jobs, [&](std::size_t f) {
    cut[f] = cut_file_into_pieces(files[f], file_piece_bytes());
    if (cut[f].empty() && tail && f >= tail_from) {
      cut[f] = cut_file_into_pieces(files[f], std::max<std::size_t>(1, file_piece_bytes() / 8));
      cut_small[f] = 1;
    }
  });
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<FilePiece>& pieces = cut[f];
    const bool mapped = cut_small[f] != 0;
    if (pieces.empty()) {
      items.push_back({f, std::nullopt, true, true});
      continue;
    }
    for (std::size_t k = 0; k < pieces.size(); ++k)
      items.push_back({f, pieces[k], k == 0, k + 1 == pieces.size(), mapped});
  }
  return items;
}

struct WorkerCounts {
  TokenCounts counts;
  bool ready = false;      // its table was cleared, on its own thread
  std::uint64_t seen = 0;  // tokens met, for the stop question every 65536
  std::string buffer;      // the room of the last text, for the next one
};

}  // namespace

FileCounts count_corpus_tokens(const std::vector<std::string>& files, const Settings& settings, const TokenClass& cls,
                               bool lower, RangeType range, const std::set<std::string>& range_words,
                               Messages& messages, RunControl& control, TokenCounts table, unsigned jobs) {
  const bool in_pieces = reads_in_pieces(settings, cls);
  const std::size_t piece_bytes = file_piece_bytes();
  // The files are cut before the run only so that the pieces of a large one can be counted
  // on several threads. One thread counts a large file's pieces in turn as it reads the file,
  // so each file is looked at once, when it is opened.
  const std::vector<Item> items = items_of(files, in_pieces && jobs > 1, in_pieces && jobs > 1 && !lower, jobs);
  const TokenScanner scanner(cls);
  // The first worker counts into the table given; no table is made only to be replaced,
  // as each would be mapped fresh and given back at once.
  const std::size_t worker_count = std::max<std::size_t>(1, std::min<std::size_t>(jobs, items.size()));
  const std::uint64_t given = table.total();
  std::vector<WorkerCounts> workers;
  workers.reserve(worker_count);
  workers.push_back(WorkerCounts{std::move(table), true});
  while (workers.size() < worker_count) workers.emplace_back();

  bool stopped = false;
  std::size_t files_done = 0;
  ParallelFilesOptions options{jobs};
  options.kept_threads = true;
  run_parallel_files<bool>(
      items.size(), options, control, messages,
      [&](FileJob<bool>& job) {
        const Item& item = items[job.file()];
        const std::string& path = files[item.file];
        WorkerCounts& w = workers[job.worker()];
        // A fresh table's zeroed pages are read before they are written; written first
        // they are each made once, instead of mapped shared and then copied, which with
        // threads also stops every core for a flush of its address cache. Each worker
        // writes its own, side by side with the others.
        if (!w.ready) {
          w.counts.clear();
          w.ready = true;
        }
        // Counts a text, whose room becomes the worker's buffer again; false when a stop
        // came before its end.
        auto count = [&](std::string text) {
          if (lower) lower_case_in_place(text);
          const CountOutcome counted =
              count_tokens(text, scanner, w.counts, range, range_words, job.control(), w.seen);
          w.buffer = std::move(text);
          return !counted.stopped;
        };
        // Counts a text where it lies (mapped); false when a stop came before its end.
        auto count_view = [&](std::string_view text) {
          return !count_tokens(text, scanner, w.counts, range, range_words, job.control(), w.seen).stopped;
        };
        auto cannot_open = [&] {
          job.messages().warning(cannot_open_message(path, settings.get("font_encoding")));
        };
        if (item.piece) {
          bool read = false;
          if (const Result<InputFile> file = InputFile::open(path)) {
            if (item.mapped) {
              if (std::optional<MappedFile> mapped =
                      map_file_text_range(*file, item.piece->begin, item.piece->end, settings)) {
                job.emit(count_view(mapped->bytes()));
                return;
              }
            }
            read = static_cast<bool>(read_file_piece(*file, *item.piece, w.buffer));
          }
          if (read) {
            job.emit(count(piece_text(std::move(w.buffer), settings)));
            return;
          }
          if (item.first) cannot_open();
          job.emit(true);
          return;
        }
        // The file is opened once, whether it is then read in pieces, mapped or read whole.
        const Result<InputFile> file = InputFile::open(path);
        if (file && in_pieces && file->size() > piece_bytes) {
          bool whole = true;
          const std::vector<FilePiece> pieces = cut_file_into_pieces(*file, piece_bytes);
          for (std::size_t k = 0; k < pieces.size() && whole; ++k) {
            if (read_file_piece(*file, pieces[k], w.buffer))
              whole = count(piece_text(std::move(w.buffer), settings));
            else if (k == 0)
              cannot_open();
          }
          job.emit(whole);
          return;
        }
        // A large file whose bytes are its text is counted where it lies, mapped.
        if (file && !lower) {
          if (std::optional<MappedFile> mapped = map_file_text(*file, settings)) {
            job.emit(count_view(mapped->bytes()));
            return;
          }
        }
        // An unreadable file has shown its message and counts as empty text.
        std::optional<std::string> text = fileread(path, file, settings, job.messages(), std::move(w.buffer));
        job.emit(text ? count(std::move(*text)) : true);
      },
      [&](std::size_t, bool whole) {
        // A file stopped part of the way through ends the run, as a stop inside a file
        // always has.
        if (!whole) stopped = true;
        return whole;
      },
      [&](std::size_t i) {
        if (!items[i].last) return true;
        ++files_done;
        control.progress(100.0 * static_cast<double>(files_done) / static_cast<double>(files.size()));
        return true;
      });
  FileCounts out{std::move(workers[0].counts), 0, files_done, stopped || files_done < files.size()};
  // The other workers' tables are added to the first on the run's threads. The merge is not
  // stopped part-way: a list holding some words with every thread's counts and others with
  // the first thread's alone would be no list of any stretch of the corpus, and the merge
  // takes a few milliseconds.
  std::vector<TokenCounts> others;
  others.reserve(workers.size() - 1);
  for (std::size_t w = 1; w < workers.size(); ++w)
    if (workers[w].ready) others.push_back(std::move(workers[w].counts));
  workers.clear();
  NullRunControl whole;
  out.counts.merge(others, jobs, whole);
  out.total_tokens = out.counts.total() - given;
  return out;
}

}  // namespace zindrel
