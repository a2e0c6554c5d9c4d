// Running a task per corpus file on several threads. The tasks run on worker threads in any
// order; what each file hands back (its pieces, and its messages, such as "Cannot open
// file") reaches the calling thread in file order, and a piece of the file being delivered
// reaches it while its task is still running, so a run can show its results as they come.
// The calling thread also does all the asking of the run's RunControl: the tasks get a
// control of their own that answers from a flag the calling thread keeps up to date, so a
// RunControl that may only be used on one thread (one that draws the window) serves a
// parallel run unchanged.
//
// With one job the tasks run on the calling thread, one file after the other, with the
// run's own Messages and RunControl: exactly the loop the run had before it had threads.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/huge_room.h"
#include "common/messages.h"
#include "common/run_control.h"

namespace zindrel {

// The number of threads a run uses when its caller names none: every core the process may
// use unless set_default_jobs chose another number (zindrel-cli's -j).
unsigned default_jobs();
// 0 goes back to every core.
void set_default_jobs(unsigned jobs);
// The cores this process may run on.
unsigned available_cores();

// Sets the default job count for as long as it lives (tests).
class ScopedDefaultJobs {
 public:
  explicit ScopedDefaultJobs(unsigned jobs);
  ~ScopedDefaultJobs();
  ScopedDefaultJobs(const ScopedDefaultJobs&) = delete;
  ScopedDefaultJobs& operator=(const ScopedDefaultJobs&) = delete;

 private:
  unsigned before_;
};

struct ParallelFilesOptions {
  unsigned jobs = 1;
  // How many files past the one being delivered may be started: a bound on what waits,
  // for runs whose files hand back much.
  std::size_t ahead = std::numeric_limits<std::size_t>::max();
  // The bytes of pieces (as the tasks count them) that one file may have waiting before
  // its task waits for them to be delivered.
  std::size_t held_bytes = std::numeric_limits<std::size_t>::max();
  // The pieces that a halt leaves undelivered are freed on a thread of their own after the
  // run has returned, rather than before: for pieces that own all they hold, and that take
  // a while to free (a stopped concordance's waiting records).
  bool free_undelivered_beside = false;
  // The tasks run on the threads that parallel_for keeps (while no other call uses them),
  // rather than on threads started for the run: every thread is then started before any
  // task begins, none is started again for the parallel_for calls that follow the run, and
  // the stacks are those that earlier calls have already touched. For tasks that call no
  // parallel_for themselves (such a call would start threads of its own).
  bool kept_threads = false;
};

struct ParallelFilesOutcome {
  std::size_t started = 0;  // files whose task began (a stop keeps the rest from starting)
  bool stopped = false;     // the run's control asked to stop
  bool halted = false;      // the receiver ended the run
};

namespace parallel_detail {

// The part of a run that does not depend on the pieces' type: the threads' meeting point.
struct Shared {
  std::mutex mutex;
  std::condition_variable to_caller;   // a file has something to deliver, or has finished
  std::condition_variable to_workers;  // a file may start, or a waiting piece was taken
  std::atomic<bool> stop{false};       // the run's control asked to stop
  std::atomic<bool> halt{false};       // the receiver (or a failure) ended the run
  std::size_t next = 0;                // the next file to start
  std::size_t head = 0;                // the file being delivered
  std::exception_ptr failure;          // the first exception of a task
};

// The control a task is given on a worker thread: stop comes from the flag that the
// calling thread sets; progress is the calling thread's business.
class WorkerControl : public RunControl {
 public:
  explicit WorkerControl(const Shared& shared) : shared_(shared) {}
  bool stop_requested() override {
    return shared_.stop.load(std::memory_order_relaxed) || shared_.halt.load(std::memory_order_relaxed);
  }
  void progress(double) override {}

 private:
  const Shared& shared_;
};

}  // namespace parallel_detail

// Where a file's task hands its pieces: the pool's side of FileJob.
template <class Piece>
class PieceOutlet {
 public:
  virtual ~PieceOutlet() = default;
  virtual bool emit(std::size_t file, Piece&& piece, std::size_t bytes) = 0;
  virtual bool halted() const = 0;
};

// One file's task: its file number (from 0), the worker it runs on (from 0 to jobs - 1, so
// that a task can count into its worker's own tables), and where it says what it found.
template <class Piece>
class FileJob {
 public:
  FileJob(std::size_t file, unsigned worker, Messages& messages, RunControl& control, PieceOutlet<Piece>& outlet)
      : file_(file), worker_(worker), messages_(messages), control_(control), outlet_(outlet) {}

  std::size_t file() const { return file_; }
  unsigned worker() const { return worker_; }
  // Messages for the user, shown in file order (a question gets "ok": ask none here).
  Messages& messages() { return messages_; }
  // Stop as the run's control has it (and true once the run was halted).
  RunControl& control() { return control_; }
  // Hands a piece of the file's result to the receiver; bytes is what it holds, for
  // options.held_bytes. May wait for the pieces before it to be delivered. False once the
  // run was halted: the task should then return.
  bool emit(Piece piece, std::size_t bytes = 0) { return outlet_.emit(file_, std::move(piece), bytes); }
  bool halted() const { return outlet_.halted(); }

 private:
  std::size_t file_;
  unsigned worker_;
  Messages& messages_;
  RunControl& control_;
  PieceOutlet<Piece>& outlet_;
};

// Runs task(FileJob<Piece>&) for files 0 to count - 1 on options.jobs threads, the files
// started in order. On the calling thread, in file order: each file's messages go to
// messages and its pieces to piece(file, Piece&&), in the order the task made them, and
// then done(file) follows once its task has returned. piece and done return false to end
// the run (halt): nothing more is delivered and no other file starts; the tasks under way
// see emit return false and control().stop_requested() true. A stop that control asks for
// lets no further file start; the files under way run on (their tasks see the stop in
// control()) and are delivered whole. An exception from a task or from the receiver halts
// the run and comes out of this call once every thread has ended.
template <class Piece, class Task, class OnPiece, class OnDone>
ParallelFilesOutcome run_parallel_files(std::size_t count, const ParallelFilesOptions& options, RunControl& control,
                                        Messages& messages, Task&& task, OnPiece&& piece, OnDone&& done);

// The first of n items that part k of `parts` takes when they are dealt out in order, the
// first n % parts parts taking one more than the others.
inline std::size_t part_start(std::size_t n, std::size_t parts, std::size_t k) {
  return n / parts * k + std::min(k, n % parts);
}

// Runs f(i) for every i from 0 to count - 1 on up to jobs threads, the calling thread
// among them, each taking the next i as it finishes one. For work that is split into parts
// after the files are read (joining what the threads counted). An exception from f comes
// out once every thread has ended. The other threads are kept waiting from one call to the
// next (starting them costs more than many a call's work); a call made while they are in
// use (from inside f, or on another thread at the same time) starts threads of its own.
template <class F>
void parallel_for(std::size_t count, unsigned jobs, F&& f);

// As parallel_for, for work that heeds a stop: f(i, control) runs on up to jobs threads
// other than the calling thread, with a control whose stop comes from a flag that the
// calling thread keeps up to date, asking the run's control every 4 ms meanwhile (as in
// run_parallel_files, so that a RunControl that may only be used on one thread serves
// unchanged). With one job f(i, control) runs here with the run's control itself.
template <class F>
void parallel_for_asking(std::size_t count, unsigned jobs, RunControl& control, F&& f);

// Sorts data[0..n) by less (a strict weak order) on up to jobs threads: elements picked at
// even steps are sorted and cut the order into buckets, each thread deals a block of the
// elements into them, and the buckets are sorted side by side. The result is std::sort's
// for an order without ties; T must be cheap to copy. Fewer than alone_below elements are
// sorted on the calling thread alone (the default suits elements that are cheap to
// compare; elements compared by their texts are worth threads from a few thousand on).
template <class T, class Less>
void parallel_sort(T* data, std::size_t n, Less less, unsigned jobs, std::size_t alone_below = std::size_t{1} << 16);

// ---- implementation ----

namespace parallel_detail {
// Room for n elements of T (trivially copyable), not initialised, in huge pages
// (common/huge_room.h): an array that several threads fill at once, faulted in a small page
// at a time, would have each thread wait for the others' faults.
template <class T>
class HugeRoom {
 public:
  explicit HugeRoom(std::size_t n) : bytes_(n * sizeof(T)), p_(static_cast<T*>(map_huge_room_for_overwrite(bytes_))) {}
  ~HugeRoom() { unmap_huge_room(p_, bytes_); }
  HugeRoom(const HugeRoom&) = delete;
  HugeRoom& operator=(const HugeRoom&) = delete;
  T* data() const { return p_; }
  T& operator[](std::size_t i) const { return p_[i]; }

 private:
  std::size_t bytes_;
  T* p_;
};
}  // namespace parallel_detail

template <class T, class Less>
void parallel_sort(T* data, std::size_t n, Less less, unsigned jobs, std::size_t alone_below) {
  if (jobs <= 1 || n < alone_below || n < 2) {
    std::sort(data, data + n, less);
    return;
  }
  const std::size_t buckets = std::min<std::size_t>(8 * std::size_t{jobs}, 4096);
  constexpr std::size_t kSamples = 32;  // per bucket
  const std::size_t picks = buckets * kSamples;
  std::vector<T> sample;
  sample.reserve(picks);
  for (std::size_t k = 0; k < picks; ++k) sample.push_back(data[k * (n / picks)]);
  std::sort(sample.begin(), sample.end(), less);
  // Bucket b holds the elements from cuts[b - 1] (on) to cuts[b] (before); equal elements
  // share a bucket.
  std::vector<T> cuts;
  cuts.reserve(buckets - 1);
  for (std::size_t b = 1; b < buckets; ++b) cuts.push_back(sample[b * kSamples]);
  const std::size_t blocks = jobs;
  auto start = [&](std::size_t k) { return n / blocks * k + std::min(k, n % blocks); };
  std::vector<std::uint16_t> in_bucket(n);
  std::vector<std::vector<std::size_t>> count(blocks, std::vector<std::size_t>(buckets, 0));
  parallel_for(blocks, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) {
      const auto b = std::upper_bound(cuts.begin(), cuts.end(), data[i], less) - cuts.begin();
      in_bucket[i] = static_cast<std::uint16_t>(b);
      ++count[k][in_bucket[i]];
    }
  });
  // Block k's elements of bucket b go after those of the buckets before b and after those of
  // bucket b from the blocks before k.
  std::vector<std::size_t> bounds(buckets + 1, n);
  std::size_t sum = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    bounds[b] = sum;
    for (std::size_t k = 0; k < blocks; ++k) sum += std::exchange(count[k][b], sum);
  }
  // Written only by the dealing threads, whose pages are then made side by side.
  const parallel_detail::HugeRoom<T> dealt(n);
  parallel_for(blocks, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) dealt[count[k][in_bucket[i]]++] = data[i];
  });
  // The largest buckets first, each sorted and put back where it goes.
  std::vector<std::size_t> by_size(buckets);
  for (std::size_t b = 0; b < buckets; ++b) by_size[b] = b;
  std::sort(by_size.begin(), by_size.end(),
            [&](std::size_t x, std::size_t y) { return bounds[x + 1] - bounds[x] > bounds[y + 1] - bounds[y]; });
  parallel_for(buckets, jobs, [&](std::size_t i) {
    const std::size_t b = by_size[i];
    std::sort(dealt.data() + bounds[b], dealt.data() + bounds[b + 1], less);
    std::copy(dealt.data() + bounds[b], dealt.data() + bounds[b + 1], data + bounds[b]);
  });
}

namespace parallel_detail {
// Runs work (which must not throw) on up to `helpers` threads kept for parallel_for and own
// on the calling thread, and returns once every call has returned; false, with nothing run,
// while the threads are in use.
bool run_on_helpers(unsigned helpers, const std::function<void()>& work, const std::function<void()>& own);
}  // namespace parallel_detail

template <class F>
void parallel_for(std::size_t count, unsigned jobs, F&& f) {
  const auto threads = static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), count));
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) f(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::exception_ptr failure;
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        f(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        next.store(count);
      }
    }
  };
  if (!parallel_detail::run_on_helpers(threads - 1, work, work)) {
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
      for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the ones there are do the work.
    }
    work();
    for (auto& t : helpers) t.join();
  }
  if (failure) std::rethrow_exception(failure);
}

template <class F>
void parallel_for_asking(std::size_t count, unsigned jobs, RunControl& control, F&& f) {
  const auto threads = static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), count));
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) f(i, control);
    return;
  }
  class Flag : public RunControl {
   public:
    std::atomic<bool> stop{false};
    bool stop_requested() override { return stop.load(std::memory_order_relaxed); }
    void progress(double) override {}
  } flag;
  std::atomic<std::size_t> next{0}, left{count};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable all_done;
  std::exception_ptr failure;
  // Every i is taken once and counted off once, run or (after a failure) not.
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      if (!failed.load()) {
        try {
          f(i, static_cast<RunControl&>(flag));
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex);
          if (!failure) failure = std::current_exception();
          failed.store(true);
        }
      }
      if (left.fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> lock(mutex);
        all_done.notify_all();
      }
    }
  };
  constexpr auto kAsk = std::chrono::milliseconds(4);
  auto ask = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (left.load() != 0) {
      all_done.wait_for(lock, kAsk, [&] { return left.load() == 0; });
      if (left.load() == 0 || flag.stop.load()) continue;
      lock.unlock();
      if (control.stop_requested()) flag.stop.store(true);
      lock.lock();
    }
  };
  if (!parallel_detail::run_on_helpers(threads, work, ask)) {
    std::vector<std::thread> helpers;
    helpers.reserve(threads);
    try {
      for (unsigned t = 0; t < threads; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      if (helpers.empty()) work();  // no thread at all: the work is done here, unasked
    }
    ask();
    for (auto& t : helpers) t.join();
  }
  if (failure) std::rethrow_exception(failure);
}

namespace parallel_detail {

// Frees what it is given on a thread of its own, or here when no thread can be had.
template <class T>
void free_beside(T held) {
  try {
    std::thread([gone = std::move(held)]() mutable { T freed = std::move(gone); }).detach();
  } catch (const std::system_error&) {
  }
}

template <class Piece>
class Pool : public PieceOutlet<Piece> {
 public:
  struct Event {
    std::optional<Piece> piece;  // a piece, or else a message
    MessageIcon icon = MessageIcon::warning;
    std::string text;
    std::size_t bytes = 0;
  };
  struct Slot {
    std::vector<Event> events;
    std::size_t held = 0;
    bool finished = false;
  };

  // Messages of a task on a worker: they join the file's events.
  class FileMessages : public Messages {
   public:
    FileMessages(Pool& pool, std::size_t file) : pool_(pool), file_(file) {}
    std::string show(MessageIcon icon, std::string_view text) override {
      Event e;
      e.icon = icon;
      e.text = std::string(text);
      pool_.push(file_, std::move(e));
      return "ok";
    }

   private:
    Pool& pool_;
    std::size_t file_;
  };

  Pool(std::size_t count, const ParallelFilesOptions& options) : slots(count), options(options) {}

  bool emit(std::size_t file, Piece&& piece, std::size_t bytes) override {
    Event e;
    e.piece.emplace(std::move(piece));
    e.bytes = bytes;
    return push(file, std::move(e));
  }
  bool halted() const override { return shared.halt.load(std::memory_order_relaxed); }

  // Adds an event to a file's list, first waiting while the file holds too much.
  bool push(std::size_t file, Event&& e) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    Slot& s = slots[file];
    shared.to_workers.wait(lock,
                           [&] { return shared.halt.load() || s.held == 0 || s.held + e.bytes <= options.held_bytes; });
    if (shared.halt.load()) return false;
    s.held += e.bytes;
    s.events.push_back(std::move(e));
    if (file == shared.head) shared.to_caller.notify_one();
    return true;
  }

  void halt() {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.halt.store(true);
    shared.to_workers.notify_all();
    shared.to_caller.notify_all();
  }

  Shared shared;
  std::vector<Slot> slots;
  ParallelFilesOptions options;
};

// One file after the other on the calling thread, each piece delivered as it is made.
template <class Piece, class OnPiece>
class InlineOutlet : public PieceOutlet<Piece> {
 public:
  explicit InlineOutlet(OnPiece& piece) : piece_(piece) {}
  bool emit(std::size_t file, Piece&& piece, std::size_t) override {
    if (halted_) return false;
    if (!piece_(file, std::move(piece))) halted_ = true;
    return !halted_;
  }
  bool halted() const override { return halted_; }

 private:
  OnPiece& piece_;
  bool halted_ = false;
};

}  // namespace parallel_detail

template <class Piece, class Task, class OnPiece, class OnDone>
ParallelFilesOutcome run_parallel_files(std::size_t count, const ParallelFilesOptions& options, RunControl& control,
                                        Messages& messages, Task&& task, OnPiece&& piece, OnDone&& done) {
  using PoolT = parallel_detail::Pool<Piece>;
  ParallelFilesOutcome outcome;
  if (count == 0) return outcome;
  const auto jobs = static_cast<unsigned>(std::min<std::size_t>(std::max(options.jobs, 1u), count));

  if (jobs == 1) {
    parallel_detail::InlineOutlet<Piece, std::remove_reference_t<OnPiece>> outlet(piece);
    for (std::size_t f = 0; f < count; ++f) {
      if (control.stop_requested()) {
        outcome.stopped = true;
        break;
      }
      ++outcome.started;
      FileJob<Piece> job(f, 0, messages, control, outlet);
      task(job);
      if (outlet.halted() || !done(f)) {
        outcome.halted = true;
        break;
      }
    }
    return outcome;
  }

  PoolT pool(count, options);
  parallel_detail::Shared& shared = pool.shared;
  auto work = [&](unsigned worker) {
    parallel_detail::WorkerControl worker_control(shared);
    for (;;) {
      std::size_t f;
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.to_workers.wait(lock, [&] {
          return shared.halt.load() || shared.stop.load() || shared.next >= count ||
                 shared.next - shared.head <= options.ahead;
        });
        if (shared.halt.load() || shared.stop.load() || shared.next >= count) return;
        f = shared.next++;
      }
      typename PoolT::FileMessages file_messages(pool, f);
      FileJob<Piece> job(f, worker, file_messages, worker_control, pool);
      try {
        task(job);
      } catch (...) {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.failure) shared.failure = std::current_exception();
        shared.halt.store(true);
        shared.to_workers.notify_all();
      }
      std::lock_guard<std::mutex> lock(shared.mutex);
      pool.slots[f].finished = true;
      shared.to_caller.notify_all();
    }
  };

  // The calling thread asks the control after every file and at least this often while it
  // waits, so that a stop reaches the tasks at once (a stop in the window is to take effect
  // within a tenth of a second, all the rest of the run included) and a window that draws
  // in it stays drawn.
  constexpr auto kPoll = std::chrono::milliseconds(4);
  auto last_asked = std::chrono::steady_clock::now();
  auto ask_control = [&] {
    last_asked = std::chrono::steady_clock::now();
    if (shared.stop.load()) return;
    if (control.stop_requested()) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stop.store(true);
      shared.to_workers.notify_all();
    }
  };
  std::vector<typename PoolT::Event> events;
  auto deliver = [&] {
    for (;;) {
      std::size_t f;
      bool finished;
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        f = shared.head;
        // Nothing more comes after the last file, after a failure, or at a file that was not
        // started when no file will start any more.
        if (f >= count || shared.failure || (f >= shared.next && (shared.stop.load() || shared.halt.load()))) break;
        typename PoolT::Slot& slot = pool.slots[f];
        if (slot.events.empty() && !slot.finished) shared.to_caller.wait_for(lock, kPoll);
        events.swap(slot.events);
        finished = slot.finished;
        if (!events.empty()) {
          slot.held = 0;
          shared.to_workers.notify_all();
        }
      }
      if (events.empty() || std::chrono::steady_clock::now() - last_asked >= kPoll) ask_control();
      for (auto& e : events) {
        if (outcome.halted) break;
        if (e.piece) {
          if (!piece(f, std::move(*e.piece))) outcome.halted = true;
        } else {
          messages.show(e.icon, e.text);
        }
      }
      if (outcome.halted) break;
      events.clear();
      if (!finished) continue;
      if (!done(f)) {
        outcome.halted = true;
        break;
      }
      {
        std::lock_guard<std::mutex> lock(shared.mutex);
        ++shared.head;
        shared.to_workers.notify_all();
      }
      // Asked after every file as well, as a run on one thread asks before every file.
      ask_control();
    }
  };

  bool ran = false;
  if (options.kept_threads) {
    std::atomic<unsigned> next_worker{0};
    std::exception_ptr delivery_failure;
    ran = parallel_detail::run_on_helpers(
        jobs, [&] { work(next_worker.fetch_add(1)); },
        [&] {
          try {
            deliver();
          } catch (...) {
            delivery_failure = std::current_exception();
          }
          pool.halt();
        });
    if (delivery_failure) std::rethrow_exception(delivery_failure);
  }
  if (!ran) {
    std::vector<std::thread> threads;
    // Every thread is joined before the pool goes, also when this thread throws.
    struct Joiner {
      PoolT& pool;
      std::vector<std::thread>& threads;
      ~Joiner() {
        pool.halt();
        for (auto& t : threads)
          if (t.joinable()) t.join();
      }
    } joiner{pool, threads};
    threads.reserve(jobs);
    for (unsigned w = 0; w < jobs; ++w) threads.emplace_back(work, w);
    deliver();
    pool.halt();
    for (auto& t : threads) t.join();
  }
  if (outcome.halted && options.free_undelivered_beside) {
    parallel_detail::free_beside(std::move(events));
    parallel_detail::free_beside(std::move(pool.slots));
  }
  outcome.started = shared.next;
  outcome.stopped = shared.stop.load();
  if (shared.failure) std::rethrow_exception(shared.failure);
  return outcome;
}

}  // namespace zindrel
