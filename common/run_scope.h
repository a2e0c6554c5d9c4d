// Running out of memory in a run. Every tool run catches std::bad_alloc, puts back the
// results it had begun to replace and shows kOutOfMemoryMessage; a run made inside
// another (the word list of a keyword or collocate run) leaves that to the outer run,
// which puts back everything it changed. A RunScope marks a run for the time it lasts.
#pragma once
#include <string_view>

namespace zindrel {

inline constexpr std::string_view kOutOfMemoryMessage =
    "There is not enough memory to finish this run; it was stopped.\n";

class RunScope {
 public:
  RunScope() { ++depth(); }
  ~RunScope() { --depth(); }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  // True for a run that no other run holds: the one that reports.
  bool outermost() const { return depth() == 1; }

 private:
  static int& depth() {
    thread_local int runs = 0;
    return runs;
  }
};

}  // namespace zindrel
