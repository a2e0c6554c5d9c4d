// How a long run reports progress and learns that the user asked it to stop. The window
// refreshes the screen on a time budget inside these calls, so an engine may call them
// as often as it likes (before each file, before each hit).
#pragma once

namespace zindrel {

class RunControl {
 public:
  virtual ~RunControl() = default;
  // True once the user asked the run to stop. Also the point at which the window may
  // process pending events, so that the screen is redrawn and Stop can be pressed.
  virtual bool stop_requested() = 0;
  // The run's progress bar, 0 to 100.
  virtual void progress(double percent) = 0;
};

// Never stops and shows nothing.
class NullRunControl : public RunControl {
 public:
  bool stop_requested() override { return false; }
  void progress(double) override {}
};

}  // namespace zindrel
