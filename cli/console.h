// Standard error as zindrel-cli's message box and progress bar. Messages are written as
// they come; on a terminal a progress bar like the window's (10 blocks, files done of
// files, then the rows written so far) is redrawn in place with a carriage return, and
// cleared before each message so the two never run into one line. Piped, no bar is drawn.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/wording.h"
#include "common/messages.h"
#include "common/run_control.h"

namespace zindrel::cli {

// The bar's text for a percentage (0 to 100) of a phase of total files:
// "Files Processed [#####.....] 5/10". Files done are the whole files the percentage
// stands for (a tiny allowance absorbs the rounding of fractions such as 100/3).
inline std::string progress_bar_text(double percent, std::size_t total) {
  if (!(percent >= 0)) percent = 0;  // also catches NaN
  if (percent > 100) percent = 100;
  auto blocks = static_cast<std::size_t>(percent / 10);
  auto done = static_cast<std::size_t>(percent * static_cast<double>(total) / 100 + 1e-6);
  std::string text = "Files Processed [";
  text.append(blocks, '#');
  text.append(10 - blocks, '.');
  text += "] " + std::to_string(done) + "/" + std::to_string(total);
  return text;
}

class Console {
 public:
  // Draws the bar only when show_progress is set (normally isatty(fileno(err))).
  Console(std::FILE* err, bool show_progress) : err_(err), show_progress_(show_progress) {}

  void message(std::string_view text);
  // A run goes through phases (the corpus, then the reference corpus); the percentage
  // starts again from a lower value at each new phase.
  void set_phases(std::vector<std::size_t> totals);
  void progress(double percent);
  // The rows written so far; the bar shows them at most ten times a second.
  void rows(std::uint64_t count);
  // Clears the bar at the end of the run; it is not drawn again.
  void finish();
  // Whether a bar is drawn at all (rows need not be counted for one that is not).
  bool shows_progress() const { return show_progress_; }

 private:
  void clear_bar();
  void draw_bar();
  std::string rows_text() const;

  std::FILE* err_;
  bool show_progress_;
  std::vector<std::size_t> phases_{0};
  std::size_t phase_ = 0;
  double last_percent_ = -1;
  std::string bar_;
  bool bar_drawn_ = false;
  std::size_t drawn_width_ = 0;
  bool finished_ = false;
  std::uint64_t rows_ = 0;
  std::chrono::steady_clock::time_point last_rows_draw_{};
};

// Messages written to the console in the command's own terms (cli/wording.h). Questions are
// answered "no": nobody is there to answer.
class ConsoleMessages : public Messages {
 public:
  explicit ConsoleMessages(Console& console) : console_(console) {}
  std::string show(MessageIcon icon, std::string_view text) override;
  // What the run's messages refer to.
  WordingContext context;
  // True once a message was shown whose text (the engine's) is one of these.
  bool shown_any_of(const std::vector<std::string_view>& texts) const;

 private:
  Console& console_;
  std::vector<std::string> shown_;
};

// Progress to the console; a batch run is never asked to stop.
class ConsoleRunControl : public RunControl {
 public:
  explicit ConsoleRunControl(Console& console) : console_(console) {}
  bool stop_requested() override { return false; }
  void progress(double percent) override { console_.progress(percent); }

 private:
  Console& console_;
};

}  // namespace zindrel::cli
