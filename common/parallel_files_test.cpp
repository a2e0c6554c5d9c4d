#include "common/parallel_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zindrel {
namespace {

// The engine's tests run every tool on one thread, as the tests of its stops and of memory
// running out at the n-th question expect; the tests that compare the threaded runs with
// that one ask for threads themselves.
class OneJobEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { set_default_jobs(1); }
};
[[maybe_unused]] const auto* const kOneJob = ::testing::AddGlobalTestEnvironment(new OneJobEnvironment);

// Answers from the thread that made it only, and remembers whether another one asked.
class OwnThreadControl : public RunControl {
 public:
  bool stop_requested() override {
    if (std::this_thread::get_id() != owner_) asked_elsewhere = true;
    ++asked;
    return stop;
  }
  void progress(double) override {
    if (std::this_thread::get_id() != owner_) asked_elsewhere = true;
  }
  bool stop = false;
  bool asked_elsewhere = false;
  int asked = 0;

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

struct Delivery {
  std::vector<std::string> log;  // "m:<text>", "p<file>:<piece>", "d<file>" in arrival order
  std::vector<std::string> messages;
};

// Every file f emits pieces f*10 .. f*10 + (f % 3), with a message before the last piece of
// every fourth file, each task taking a different short while.
void sample_task(FileJob<int>& job) {
  thread_local std::mt19937 random(static_cast<unsigned>(job.file()) * 7919u);
  const int f = static_cast<int>(job.file());
  for (int k = 0; k <= f % 3; ++k) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
    if (k == f % 3 && f % 4 == 0) job.messages().warning("Cannot open file " + std::to_string(f) + "\n");
    if (!job.emit(f * 10 + k, 1)) return;
  }
}

// Logs each message as it is shown, beside the pieces.
class LoggingMessages : public Messages {
 public:
  explicit LoggingMessages(Delivery& d) : d_(d) {}
  std::string show(MessageIcon, std::string_view text) override {
    d_.log.push_back("m:" + std::string(text));
    d_.messages.emplace_back(text);
    return "ok";
  }

 private:
  Delivery& d_;
};

ParallelFilesOptions on_kept_threads(ParallelFilesOptions options) {
  options.kept_threads = true;
  return options;
}

Delivery run_sample(std::size_t count, const ParallelFilesOptions& options, RunControl& control,
                    int halt_at_piece = -1) {
  Delivery d;
  LoggingMessages messages(d);
  const std::thread::id caller = std::this_thread::get_id();
  run_parallel_files<int>(
      count, options, control, messages, sample_task,
      [&](std::size_t f, int piece) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        d.log.push_back("p" + std::to_string(f) + ":" + std::to_string(piece));
        return piece != halt_at_piece;
      },
      [&](std::size_t f) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        d.log.push_back("d" + std::to_string(f));
        return true;
      });
  return d;
}

TEST(ParallelFiles, ThreadsDeliverEveryPieceAndMessageInFileOrderOnTheCallingThread) {
  NullRunControl none;
  const Delivery one = run_sample(40, {1}, none);
  ASSERT_EQ(one.log.front(), "m:Cannot open file 0\n");
  ASSERT_EQ(one.messages.size(), 10u);
  for (const ParallelFilesOptions& options :
       {ParallelFilesOptions{4}, ParallelFilesOptions{8, 2}, ParallelFilesOptions{8, 1, 1},
        ParallelFilesOptions{64}, on_kept_threads({4}), on_kept_threads({8, 1, 1}), on_kept_threads({64})}) {
    OwnThreadControl control;
    const Delivery many = run_sample(40, options, control);
    EXPECT_EQ(many.log, one.log) << options.jobs << " jobs, " << options.ahead << " ahead, kept threads "
                                 << options.kept_threads;
    EXPECT_EQ(many.messages, one.messages);
    EXPECT_FALSE(control.asked_elsewhere);
  }
}

TEST(ParallelFiles, AHaltEndsTheDeliveryThere) {
  NullRunControl none;
  for (const ParallelFilesOptions& options : {ParallelFilesOptions{1}, ParallelFilesOptions{6}, on_kept_threads({6})}) {
    const Delivery d = run_sample(40, options, none, 171);  // file 17's second piece
    ASSERT_FALSE(d.log.empty());
    EXPECT_EQ(d.log.back(), "p17:171") << options.jobs;
    const Delivery all = run_sample(40, {1}, none);
    EXPECT_TRUE(std::equal(d.log.begin(), d.log.end(), all.log.begin())) << options.jobs;
  }
}

// Stops once the n-th file has been delivered.
class StopAtFile : public RunControl {
 public:
  explicit StopAtFile(std::size_t file) : file_(file) {}
  bool stop_requested() override { return done > file_; }
  void progress(double) override {}
  std::size_t done = 0;

 private:
  std::size_t file_;
};

TEST(ParallelFiles, AStopStartsNoFurtherFileAndDeliversTheStartedOnesWhole) {
  for (const ParallelFilesOptions& options :
       {ParallelFilesOptions{1}, ParallelFilesOptions{3}, ParallelFilesOptions{8}, on_kept_threads({8})}) {
    const unsigned jobs = options.jobs;
    StopAtFile control(5);
    RecordingMessages messages;
    std::vector<std::size_t> delivered;
    std::set<std::size_t> ran;
    std::mutex mutex;
    const ParallelFilesOutcome outcome = run_parallel_files<int>(
        200, options, control, messages,
        [&](FileJob<int>& job) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            ran.insert(job.file());
          }
          job.messages().warning("file " + std::to_string(job.file()));
          // A long task gives up once it sees the stop.
          for (int i = 0; i < 200 && !job.control().stop_requested(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          job.emit(static_cast<int>(job.file()));
        },
        [&](std::size_t f, int piece) {
          EXPECT_EQ(static_cast<std::size_t>(piece), f);
          delivered.push_back(f);
          return true;
        },
        [&](std::size_t f) {
          control.done = f + 1;
          return true;
        });
    EXPECT_TRUE(outcome.stopped) << jobs;
    EXPECT_FALSE(outcome.halted);
    EXPECT_LT(outcome.started, 200u) << jobs;
    EXPECT_EQ(ran.size(), outcome.started);
    // Every file that ran was delivered, with its one message, in order.
    ASSERT_EQ(delivered.size(), outcome.started) << jobs;
    ASSERT_EQ(messages.entries.size(), outcome.started);
    for (std::size_t f = 0; f < delivered.size(); ++f) {
      EXPECT_EQ(delivered[f], f);
      EXPECT_EQ(messages.entries[f].text, "file " + std::to_string(f));
    }
    if (jobs == 1) {
      EXPECT_EQ(outcome.started, 6u);
    }
  }
}

// Where the pieces go: counted once each, by the thread that frees them.
struct FreedPieces {
  std::atomic<int> made{0}, freed{0};
  std::atomic<int> beside{0};  // by a thread that is neither the caller nor a worker
};
// Set on the caller and on the workers (a thread made later may get the id of a worker
// that has ended, but not its thread-local values).
thread_local bool runs_the_files = false;

class HeldPiece {
 public:
  explicit HeldPiece(FreedPieces* counts) : counts_(counts) { ++counts_->made; }
  HeldPiece(HeldPiece&& other) noexcept : counts_(std::exchange(other.counts_, nullptr)) {}
  HeldPiece& operator=(HeldPiece&& other) noexcept {
    std::swap(counts_, other.counts_);
    return *this;
  }
  ~HeldPiece() {
    if (!counts_) return;
    if (!runs_the_files) ++counts_->beside;
    ++counts_->freed;
  }

 private:
  FreedPieces* counts_;
};

// A halt while later files' pieces wait: they are freed by the run, or, when asked, on a
// thread of its own after it; either way every piece is freed once.
TEST(ParallelFiles, PiecesAHaltLeavesAreFreedBesideTheRunWhenAsked) {
  for (bool beside : {false, true}) {
    auto* counts = new FreedPieces;  // lives as long as a thread that frees pieces beside the run
    runs_the_files = true;
    ParallelFilesOptions options{6};
    options.free_undelivered_beside = beside;
    NullRunControl none;
    RecordingMessages messages;
    const ParallelFilesOutcome outcome = run_parallel_files<HeldPiece>(
        40, options, none, messages,
        [&](FileJob<HeldPiece>& job) {
          runs_the_files = true;
          for (int k = 0; k < 5; ++k)
            if (!job.emit(HeldPiece(counts))) return;
        },
        [&](std::size_t f, HeldPiece&&) {
          if (f < 3) return true;
          // The halt comes once files 4 to 8 have handed over all their pieces too.
          for (int i = 0; i < 2000 && counts->made < 45; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return false;
        },
        [](std::size_t) { return true; });
    EXPECT_TRUE(outcome.halted);
    for (int i = 0; i < 10000 && counts->freed < counts->made; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(counts->freed.load(), counts->made.load()) << beside;
    if (beside) EXPECT_GE(counts->beside.load(), 4 + 25);  // file 3's last four, files 4 to 8
    else EXPECT_EQ(counts->beside.load(), 0);
    if (counts->freed == counts->made) delete counts;  // no piece is left to count
  }
}

TEST(ParallelFiles, AnExceptionOfATaskOrOfTheReceiverComesOutOfTheRun) {
  NullRunControl none;
  RecordingMessages messages;
  for (const ParallelFilesOptions& options : {ParallelFilesOptions{1}, ParallelFilesOptions{5}, on_kept_threads({5})}) {
    EXPECT_THROW(run_parallel_files<int>(
                     100, options, none, messages,
                     [](FileJob<int>& job) {
                       if (job.file() == 37) throw std::bad_alloc();
                       job.emit(1);
                     },
                     [](std::size_t, int) { return true; }, [](std::size_t) { return true; }),
                 std::bad_alloc);
    EXPECT_THROW(run_parallel_files<int>(
                     100, options, none, messages, [](FileJob<int>& job) { job.emit(1); },
                     [](std::size_t f, int) {
                       if (f == 12) throw std::runtime_error("receiver");
                       return true;
                     },
                     [](std::size_t) { return true; }),
                 std::runtime_error);
    // The threads serve the next run as well.
    NullRunControl again;
    EXPECT_EQ(run_sample(40, options, again).log, run_sample(40, {1}, again).log);
  }
}

// A task runs on a worker numbered below the jobs, and no two tasks of one worker at once
// (a task counts into its worker's own tables), whether the run starts threads of its own,
// takes the kept ones, or finds them busy (called from inside parallel_for) and starts its
// own after all.
TEST(ParallelFiles, EachWorkerRunsOneTaskAtATime) {
  auto run = [](const ParallelFilesOptions& options) {
    std::vector<std::atomic<int>> busy(options.jobs);
    std::atomic<int> faults{0};
    NullRunControl none;
    RecordingMessages messages;
    std::size_t delivered = 0;
    run_parallel_files<int>(
        60, options, none, messages,
        [&](FileJob<int>& job) {
          if (job.worker() >= options.jobs || busy[job.worker()]++ != 0) ++faults;
          std::this_thread::sleep_for(std::chrono::microseconds(100 + job.file() % 7 * 50));
          --busy[job.worker() % options.jobs];
          job.emit(static_cast<int>(job.file()));
        },
        [&](std::size_t f, int piece) {
          if (static_cast<std::size_t>(piece) != f || f != delivered) ++faults;
          return true;
        },
        [&](std::size_t) {
          ++delivered;
          return true;
        });
    return faults == 0 && delivered == 60;
  };
  for (const ParallelFilesOptions& options : {ParallelFilesOptions{3}, on_kept_threads({3}), on_kept_threads({9})})
    EXPECT_TRUE(run(options)) << options.jobs << " jobs, kept threads " << options.kept_threads;
  std::atomic<int> inside{0};
  parallel_for(2, 2, [&](std::size_t) { inside += run(on_kept_threads({4})); });
  EXPECT_EQ(inside, 2);
}

// parallel_for reaches every index once, also when it is called again at once, from inside
// its own work (the kept threads then busy) and on two threads at the same time, and an
// exception of the work comes out of the call.
TEST(ParallelFor, EveryIndexOnceAlsoNestedAndSideBySide) {
  auto each_once = [](std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& also = {}) {
    std::vector<std::atomic<int>> seen(count);
    parallel_for(count, jobs, [&](std::size_t i) {
      ++seen[i];
      if (also) also(i);
    });
    for (std::size_t i = 0; i < count; ++i)
      if (seen[i] != 1) return false;
    return true;
  };
  for (unsigned jobs : {1u, 2u, 7u, 16u})
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs, " + std::to_string(count));
      EXPECT_TRUE(each_once(count, jobs));
    }
  std::atomic<int> inner_ok{0};
  EXPECT_TRUE(each_once(8, 4, [&](std::size_t) { inner_ok += each_once(50, 3); }));
  EXPECT_EQ(inner_ok, 8);
  bool beside = false;
  std::thread other([&] { beside = each_once(2000, 5); });
  EXPECT_TRUE(each_once(2000, 5));
  other.join();
  EXPECT_TRUE(beside);
  EXPECT_THROW(parallel_for(100, 6,
                            [](std::size_t i) {
                              if (i == 37) throw std::runtime_error("part 37");
                            }),
               std::runtime_error);
  EXPECT_TRUE(each_once(100, 6));  // the kept threads serve on after an exception
}

// parallel_for_asking: the work on the other threads sees the stop that the calling thread
// learnt from the run's control, which no other thread asks; with one job the work is given
// the run's control itself; an exception of the work comes out of the call.
TEST(ParallelForAsking, TheWorkSeesTheStopTheCallingThreadAsked) {
  class StopAtTenthQuestion : public OwnThreadControl {
   public:
    bool stop_requested() override { return OwnThreadControl::stop_requested() || asked >= 10; }
  };
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    StopAtTenthQuestion control;
    std::vector<std::atomic<bool>> saw_stop(6);
    parallel_for_asking(6, jobs, control, [&](std::size_t i, RunControl& stop) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!stop.stop_requested() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      saw_stop[i] = stop.stop_requested();
    });
    for (const auto& s : saw_stop) EXPECT_TRUE(s);
    EXPECT_FALSE(control.asked_elsewhere);
  }
  OwnThreadControl control;
  EXPECT_THROW(parallel_for_asking(20, 4, control,
                                   [](std::size_t i, RunControl&) {
                                     if (i == 7) throw std::runtime_error("part 7");
                                   }),
               std::runtime_error);
}

// parallel_sort gives std::sort's order, for values with ties (by a key that leaves them
// equal) and without, on any number of threads.
TEST(ParallelSort, TheOrderOfStdSort) {
  std::mt19937 rng(11);
  // Sizes sorted on threads by default and, with no size left to one thread, sizes below
  // the samples the buckets are cut by (all of them then the same element).
  for (std::size_t alone_below : {std::size_t{1} << 16, std::size_t{0}})
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{5000}, std::size_t{100000}})
    for (std::uint32_t range : {7u, 0xffffffffu}) {
      std::vector<std::uint32_t> values(n);
      for (auto& v : values) v = rng() % range;
      std::vector<std::uint32_t> want = values;
      std::sort(want.begin(), want.end());
      for (unsigned jobs : {1u, 3u, 16u}) {
        SCOPED_TRACE(std::to_string(n) + " values below " + std::to_string(range) + ", " + std::to_string(jobs) +
                     " jobs, alone below " + std::to_string(alone_below));
        std::vector<std::uint32_t> got = values;
        parallel_sort(got.data(), got.size(), std::less<std::uint32_t>(), jobs, alone_below);
        EXPECT_TRUE(got == want);
        // By the low bits alone: equal keys stay together, every value is kept.
        std::vector<std::uint32_t> by_low = values;
        auto low = [](std::uint32_t a, std::uint32_t b) { return (a & 0xff) < (b & 0xff); };
        parallel_sort(by_low.data(), by_low.size(), low, jobs, alone_below);
        EXPECT_TRUE(std::is_sorted(by_low.begin(), by_low.end(), low));
        std::sort(by_low.begin(), by_low.end());
        EXPECT_TRUE(by_low == want);
      }
    }
}

TEST(ParallelFiles, TheDefaultJobCountIsEveryCoreUnlessSet) {
  {
    ScopedDefaultJobs all(0);
    EXPECT_EQ(default_jobs(), available_cores());
    EXPECT_GE(available_cores(), 1u);
  }
  ScopedDefaultJobs three(3);
  EXPECT_EQ(default_jobs(), 3u);
}

}  // namespace
}  // namespace zindrel
