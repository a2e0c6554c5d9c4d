// Engine work that may take seconds (a sort of millions of hits, a count over hundreds of
// megabytes) runs on a worker thread while the window's thread goes on handling events
// every few milliseconds: the screen is redrawn, the progress bar moves and Stop is seen
// at once. The work touches no widget: what it must show (a message, a question, a tab
// raised in the middle of a run) it hands to the window's thread and waits for.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "common/messages.h"
#include "common/run_control.h"

namespace zindrel {

namespace tk {
class Tk;
}
class ProgressBar;

class BackgroundRun {
 public:
  // stop_flag is the program-wide stop request (set by Stop on the window's thread);
  // messages are the window's; bar, when given, shows the work's progress.
  BackgroundRun(tk::Tk& tk, const bool& stop_flag, Messages& messages, ProgressBar* bar = nullptr);

  // Runs work on a worker thread and returns when it has finished (its exceptions are
  // rethrown here). The work reports to and asks through the RunControl and Messages it
  // is given; both are safe to use from the worker.
  void run(const std::function<void(RunControl&, Messages&)>& work);
  // From the worker: runs fn on the window's thread and waits for it. A stop request that
  // fn sets or clears is what the work sees when on_window returns.
  void on_window(const std::function<void()>& fn);

  // Longest time the window's thread went without handling events during the last run.
  std::chrono::milliseconds longest_gap() const { return longest_gap_; }

 private:
  class Control;
  class Proxy;

  tk::Tk& tk_;
  const bool& stop_flag_;
  Messages& messages_;
  ProgressBar* bar_;
  std::mutex mutex_;
  std::condition_variable wake_;
  struct Task {
    const std::function<void()>* fn;
    bool done = false;
  };
  std::deque<Task*> tasks_;
  std::atomic<bool> stop_{false};
  std::atomic<double> progress_{-1};
  std::chrono::milliseconds longest_gap_{0};
};

}  // namespace zindrel
