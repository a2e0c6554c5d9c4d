/*
 * Writes messages and a one-line progress bar to the same stream without letting them mix. The
 * bar's text is built in progress and kept in bar_, so message can wipe the line, write and draw
 * the same bar again. Row counts reach the screen through progress too, with the last percentage.
 * After finish the bar stays off, while messages can still be written.
 */
#include "cli/console.h"

#include <algorithm>

#include "cli/interrupt.h"

namespace zindrel::cli {

void Console::message(std::string_view text) {
  clear_bar();
  std::fwrite(text.data(), 1, text.size(), err_);
  // Some message texts have no line break at their end; a terminal line needs one.
  if (text.empty() || text.back() != '\n') std::fputc('\n', err_);
  std::fflush(err_);
  if (!bar_.empty()) draw_bar();
}

void Console::set_phases(std::vector<std::size_t> totals) {
  // An empty list becomes one phase of zero files, so phases_[phase_] in progress has an element
  // to read.
  phases_ = totals.empty() ? std::vector<std::size_t>{0} : std::move(totals);
  phase_ = 0;
  last_percent_ = -1;
}

void Console::progress(double percent) {
  if (!show_progress_ || finished_) return;
  // A fall in the percentage marks a new phase: with totals 5 and 3, 100 followed by 0 goes from
  // 5/5 to 0/3.
  if (percent < last_percent_ && phase_ + 1 < phases_.size()) ++phase_;
  last_percent_ = percent;
  std::string text = progress_bar_text(percent, phases_[phase_]) + rows_text();
  if (text == bar_ && bar_drawn_) return;  // redraw only what changed
  bar_ = std::move(text);
  draw_bar();
}

void Console::rows(std::uint64_t count) {
  if (!show_progress_ || finished_ || count == rows_) return;
  const bool first = rows_ == 0;
  rows_ = count;
  const auto now = std::chrono::steady_clock::now();
  // A count skipped here is still kept in rows_, so the next draw shows it.
  if (!first && now - last_rows_draw_ < std::chrono::milliseconds(100)) return;
  last_rows_draw_ = now;
  progress(last_percent_ < 0 ? 0 : last_percent_);
}

std::string Console::rows_text() const { return ", " + std::to_string(rows_) + (rows_ == 1 ? " row" : " rows"); }

void Console::finish() {
  clear_bar();
  bar_.clear();
  finished_ = true;
}

void Console::clear_bar() {
  if (!bar_drawn_) return;
  std::string blank = "\r" + std::string(drawn_width_, ' ') + "\r";
  std::fwrite(blank.data(), 1, blank.size(), err_);
  std::fflush(err_);
  bar_drawn_ = false;
  set_bar_on_terminal(false);
}

void Console::draw_bar() {
  if (!show_progress_) return;
  std::string line = "\r" + bar_;
  // A shorter bar than the last one also blanks what is left of that one.
  if (bar_drawn_ && drawn_width_ > bar_.size()) {
    const std::size_t extra = drawn_width_ - bar_.size();
    line += std::string(extra, ' ') + std::string(extra, '\b');
  }
  drawn_width_ = bar_.size();
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fflush(err_);
  bar_drawn_ = true;
  set_bar_on_terminal(true);
}

std::string ConsoleMessages::show(MessageIcon icon, std::string_view text) {
  const std::string said = command_wording(text, context);
  if (!said.empty()) console_.message(said);
  // Keeps the engine's text, not the reworded one, even when nothing was printed, because
  // shown_any_of compares with it.
  shown_.emplace_back(text);
  return icon == MessageIcon::question ? "no" : "ok";
}

bool ConsoleMessages::shown_any_of(const std::vector<std::string_view>& texts) const {
  return std::any_of(shown_.begin(), shown_.end(), [&](const std::string& s) {
    return std::find(texts.begin(), texts.end(), s) != texts.end();
  });
}

}  // namespace zindrel::cli
