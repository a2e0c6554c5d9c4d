#include "common/parallel_files.h"

#include <sched.h>

namespace zindrel {

namespace {
std::atomic<unsigned> chosen_jobs{0};  // 0: every core
}  // namespace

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
