/*
 * Runs a piece of work on a second thread while the calling thread keeps handling Tk events, and
 * joins the two at the end. The stop request travels to the worker through one atomic and progress
 * travels back through another. Anything that needs the window is queued as a task under the
 * mutex, and the worker sleeps on the condition variable until the loop in run has executed it.
 * That loop is the sole consumer of the queue, so on_window returns only while run is active.
 */
#include "app/background.h"

#include <exception>
#include <thread>

#include "app/progress.h"
#include "app/tk.h"

namespace zindrel {

// The worker's RunControl: the stop request as the window's thread last saw it, and the
// progress handed over for the window's thread to draw.
class BackgroundRun::Control : public RunControl {
 public:
  explicit Control(BackgroundRun& run) : run_(run) {}
  bool stop_requested() override { return run_.stop_.load(std::memory_order_relaxed); }
  void progress(double percent) override { run_.progress_.store(percent, std::memory_order_relaxed); }

 private:
  BackgroundRun& run_;
};

// The worker's Messages: each box is shown by the window's thread while the worker waits.
class BackgroundRun::Proxy : public Messages {
 public:
  explicit Proxy(BackgroundRun& run) : run_(run) {}
  std::string show(MessageIcon icon, std::string_view text) override {
    std::string reply;
    std::string copy(text);
    run_.on_window([&] { reply = run_.messages_.show(icon, copy); });
    return reply;
  }

 private:
  BackgroundRun& run_;
};

BackgroundRun::BackgroundRun(tk::Tk& tk, const bool& stop_flag, Messages& messages, ProgressBar* bar)
    : tk_(tk), stop_flag_(stop_flag), messages_(messages), bar_(bar) {}

void BackgroundRun::on_window(const std::function<void()>& fn) {
  // The task lives in this stack frame and the queue holds its address. That address stays valid
  // because the wait below ends only once done is set.
  Task task{&fn};
  std::unique_lock<std::mutex> lock(mutex_);
  tasks_.push_back(&task);
  wake_.notify_all();
  wake_.wait(lock, [&] { return task.done; });
}

void BackgroundRun::run(const std::function<void(RunControl&, Messages&)>& work) {
  using Clock = std::chrono::steady_clock;
  stop_.store(stop_flag_);
  progress_.store(-1);
  longest_gap_ = std::chrono::milliseconds(0);
  Control control(*this);
  Proxy proxy(*this);
  std::exception_ptr error;
  bool done = false;
  std::thread worker([&] {
    try {
      work(control, proxy);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done = true;
    wake_.notify_all();
  });
  Clock::time_point last = Clock::now();
  auto show_progress = [&] {
    // Taking the value leaves -1, meaning nothing new, so one report is drawn at most once and
    // reports between two rounds collapse into the latest.
    double p = progress_.exchange(-1);
    if (p >= 0 && bar_) bar_->set(p);
  };
  for (;;) {
    tk_.process_pending_events();
    Clock::time_point now = Clock::now();
    longest_gap_ = std::max(longest_gap_, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
    last = now;
    stop_.store(stop_flag_);
    show_progress();
    Task* task = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Sleeps 5 ms at most, so window events are handled again soon even when the worker stays
      // silent.
      if (tasks_.empty() && !done)
        wake_.wait_for(lock, std::chrono::milliseconds(5), [&] { return done || !tasks_.empty(); });
      if (!tasks_.empty()) {
        task = tasks_.front();
        tasks_.pop_front();
      } else if (done) {
        break;
      }
    }
    if (!task) continue;
    (*task->fn)();
    // Restarts the clock so that time spent in the task, such as a box waiting for its answer,
    // does not count in longest_gap_.
    last = Clock::now();
    // Must come before done is set: the worker may read the stop request as soon as it wakes.
    stop_.store(stop_flag_);
    std::lock_guard<std::mutex> lock(mutex_);
    task->done = true;
    wake_.notify_all();
  }
  worker.join();
  // Draws a last value reported between the loop's final look and the worker's end.
  show_progress();
  if (error) std::rethrow_exception(error);
}

}  // namespace zindrel
