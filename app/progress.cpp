/*
 * Draws progress as a row of ten blocks on a canvas and lets long runs keep the screen alive while
 * they work. A run reports its percentage or polls for a stop, and either call processes pending
 * Tk events once the time budget has passed. Handlers run there can set the stop flag, which is
 * held by reference and read after the events.
 */
#include "app/progress.h"

#include <cmath>

#include "app/tk.h"

namespace zindrel {

namespace {
constexpr int kGap = 2;
}

ProgressBar::ProgressBar(tk::Tk& tk, std::string canvas, int width, int height)
    : tk_(&tk), canvas_(std::move(canvas)) {
  tk.call({"canvas", canvas_, "-width", width, "-height", height, "-background", "white", "-borderwidth", 1,
           "-relief", "sunken", "-highlightthickness", 0});
  // Integer division: a width of 112 gives (112 - 2 * 11) / 10 = 9 pixels a block.
  int block = (width - kGap * (kProgressBlocks + 1)) / kProgressBlocks;
  for (int i = 0; i < kProgressBlocks; ++i) {
    int x0 = kGap + i * (block + kGap) + 1;
    tk.call({canvas_, "create", "rectangle", x0, kGap + 1, x0 + block, height - kGap + 1, "-fill", "white",
             "-outline", "", "-tags", tk::Obj::list({"block", "b" + std::to_string(i)})});
  }
}

void ProgressBar::set(double percent) {
  if (!tk_) return;
  // The negated test also turns NaN into 0.
  if (!(percent >= 0)) percent = 0;
  if (percent > 100) percent = 100;
  int filled = static_cast<int>(std::floor(percent / 10.0 + 1e-9));
  if (filled == filled_) return;
  filled_ = filled;
  if (!tk_->exists(canvas_)) return;
  for (int i = 0; i < kProgressBlocks; ++i)
    tk_->call({canvas_, "itemconfigure", "b" + std::to_string(i), "-fill", i < filled ? kProgressColour : "white"});
}

TkRunControl::TkRunControl(tk::Tk& tk, const bool& stop_flag, ProgressBar* bar, Clock::duration budget)
    : tk_(tk), stop_(stop_flag), bar_(bar), budget_(budget), last_(Clock::now()) {}

void TkRunControl::refresh_if_due() {
  Clock::time_point now = Clock::now();
  if (now - last_ < budget_) return;
  refresh_now();
}

void TkRunControl::refresh_now() {
  if (before_refresh) before_refresh();
  tk_.process_pending_events();
  // Timed after the events, so a slow refresh does not eat into the next budget.
  last_ = Clock::now();
  ++refreshes_;
}

bool TkRunControl::stop_requested() {
  refresh_if_due();
  return stop_;
}

void TkRunControl::progress(double percent) {
  if (bar_) bar_->set(percent);
  refresh_if_due();
}

}  // namespace zindrel
