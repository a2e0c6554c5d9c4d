// The progress bar of a tool's progress area (10 blocks of "#55c639" with 2-pixel gaps on
// a white trough) and the RunControl that long runs report to: it keeps the screen alive
// by processing pending events on a time budget and reads the program-wide stop request.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "common/run_control.h"

namespace zindrel {

namespace tk {
class Tk;
}

inline constexpr int kProgressBlocks = 10;
inline constexpr const char* kProgressColour = "#55c639";

class ProgressBar {
 public:
  ProgressBar() = default;
  // Creates the canvas (not yet placed) of the given outer size.
  ProgressBar(tk::Tk& tk, std::string canvas, int width, int height);
  // 0 to 100; shows one block per full tenth.
  void set(double percent);
  int filled_blocks() const { return filled_; }
  const std::string& canvas() const { return canvas_; }

 private:
  tk::Tk* tk_ = nullptr;
  std::string canvas_;
  int filled_ = 0;
};

class TkRunControl : public RunControl {
 public:
  using Clock = std::chrono::steady_clock;
  // stop_flag is the program-wide stop request; bar may be null.
  TkRunControl(tk::Tk& tk, const bool& stop_flag, ProgressBar* bar,
               Clock::duration budget = std::chrono::milliseconds(30));
  bool stop_requested() override;
  void progress(double percent) override;
  // Times the screen was refreshed (for benchmarks and tests of the budget).
  long refreshes() const { return refreshes_; }
  // Runs at every refresh, before pending events are handled: a run's panes and counts
  // are brought up to date here rather than after every item.
  std::function<void()> before_refresh;
  // Brings the screen up to date now, whatever the budget says.
  void refresh_now();

 private:
  void refresh_if_due();

  tk::Tk& tk_;
  const bool& stop_;
  ProgressBar* bar_;
  Clock::duration budget_;
  Clock::time_point last_;
  long refreshes_ = 0;
};

}  // namespace zindrel
