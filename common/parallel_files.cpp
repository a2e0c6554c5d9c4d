#include "common/parallel_files.h"

#include <sched.h>
#include <unistd.h>

namespace zindrel {

namespace {
std::atomic<unsigned> chosen_jobs{0};  // 0: every core

// The threads of parallel_for, started as calls need them and then kept waiting for the
// next call. A call hands them its work and does its own part meanwhile; the threads that
// are not needed for it sleep on. Never destroyed: the threads wait until the process ends.
class Helpers {
 public:
  bool run(unsigned helpers, const std::function<void()>& work, const std::function<void()>& own) {
    std::unique_lock<std::mutex> use(use_, std::try_to_lock);
    // In use, or in a forked child, where the threads are not.
    if (!use || pid_ != ::getpid()) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      wanted_ = std::min<std::size_t>(helpers, threads_.size());
      taken_ = 0;
      running_ = wanted_;
      ++round_;
    }
    wake_.notify_all();
    // The threads still missing are started now, each taking up the call as it starts, so
    // that the first ones work while the others are being started.
    while (threads_.size() < helpers) {
      std::lock_guard<std::mutex> lock(mutex_);
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;  // fewer threads than asked for: the ones there are take part
      }
      ++wanted_;
      ++running_;
    }
    if (threads_.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = nullptr;
      return false;
    }
    own();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    work_ = nullptr;
    return true;
  }

 private:
  void serve() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return round_ != seen && taken_ < wanted_; });
      seen = round_;
      ++taken_;
      const std::function<void()>& work = *work_;
      lock.unlock();
      work();
      lock.lock();
      if (--running_ == 0) done_.notify_one();
    }
  }

  const pid_t pid_ = ::getpid();
  std::mutex use_;  // held for the length of a call
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void()>* work_ = nullptr;
  std::uint64_t round_ = 0;
  std::size_t wanted_ = 0;   // threads that take part in the call
  std::size_t taken_ = 0;    // threads that took it up
  std::size_t running_ = 0;  // threads not yet back from it
};

}  // namespace

namespace parallel_detail {

bool run_on_helpers(unsigned helpers, const std::function<void()>& work, const std::function<void()>& own) {
  static Helpers* const pool = new Helpers;
  return pool->run(helpers, work, own);
}
}  // namespace parallel_detail

unsigned available_cores() {
  // The cores this process may run on (a container or taskset may allow fewer than the
  // machine has).
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

unsigned default_jobs() {
  const unsigned n = chosen_jobs.load();
  return n > 0 ? n : available_cores();
}

void set_default_jobs(unsigned jobs) { chosen_jobs.store(jobs); }

ScopedDefaultJobs::ScopedDefaultJobs(unsigned jobs) : before_(chosen_jobs.load()) { set_default_jobs(jobs); }
ScopedDefaultJobs::~ScopedDefaultJobs() { set_default_jobs(before_); }

}  // namespace zindrel
