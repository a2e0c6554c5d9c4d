// The window's benchmarks: the real main window under the display (Xvfb in make bench),
// driven as a person would (Start, Sort, keys), timed from the press to the moment the
// window is idle again with every row available on screen. Besides the times they print
// the longest stretch in which the window handled no events (measured by a 10 ms timer
// that records how late it fires) and the peak memory of the process.
//
// Each bench/gui_bench_*.cpp registers its sections with ZINDREL_GUI_BENCH; the program
// runs one section per process, so that the peak memory belongs to that section:
//   zindrel_gui_bench DATA_DIR SECTION [--shots DIR]
#pragma once
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/progress.h"
#include "app/tk.h"

namespace zindrel::gui_bench {

using Clock = std::chrono::steady_clock;


inline double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

inline long peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// A 10 ms timer that notes how much later than due it ran: the longest stretch without
// event handling while it is armed.
class EventGapProbe {
 public:
  explicit EventGapProbe(tk::Tk& tk) : tk_(tk) {
    tk_.command("zdl::bench_tick", [this](const std::vector<std::string>&) {
      Clock::time_point now = Clock::now();
      double late = std::chrono::duration<double, std::milli>(now - due_).count();
      if (armed_ && late > worst_ms_) worst_ms_ = late;
      if (armed_ && late > 40 && std::getenv("ZINDREL_BENCH_GAPS"))
        std::fprintf(stderr, "gap %.0f ms at %.3f s\n", late,
                     std::chrono::duration<double>(now - started_).count());
      if (armed_) arm();
      return std::string();
    });
  }
  void start() {
    started_ = Clock::now();
    worst_ms_ = 0;
    armed_ = true;
    arm();
  }
  double stop() {
    armed_ = false;
    return worst_ms_;
  }

 private:
  void arm() {
    due_ = Clock::now() + std::chrono::milliseconds(10);
    tk_.call({"after", 10, "zdl::bench_tick"});
  }
  tk::Tk& tk_;
  Clock::time_point due_, started_;
  bool armed_ = false;
  double worst_ms_ = 0;
};

inline void row(const std::string& name, const std::string& value) { std::printf("  %-58s %s\n", name.c_str(), value.c_str()); }
inline std::string secs(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f s", s);
  return b;
}
inline std::string ms(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f ms", v);
  return b;
}

inline std::vector<std::string> files_of(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

struct Bench {
  GuiHarness h;
  EventGapProbe probe{h.tk()};
  std::string shots;

  Bench() {
    h.start();
    h.state.settings.set("font_encoding", "utf8");
  }
  void corpus(const std::vector<std::string>& files) {
    h.state.settings.files = files;
    h.window.show_files_list();
    h.update();
  }
  // Times one action from its start to the moment the window has handled every event it caused.
  double timed(const std::function<void()>& action, double* worst_gap_ms = nullptr) {
    probe.start();
    Clock::time_point t = Clock::now();
    action();
    h.update();
    double s = seconds_since(t);
    double gap = probe.stop();
    if (worst_gap_ms) *worst_gap_ms = gap;
    return s;
  }
  void shot(const std::string& name) {
    if (shots.empty()) return;
    std::filesystem::create_directories(shots);
    h.screenshot(kMainWindow, shots + "/" + name + ".png");
  }
  void search(const std::string& page, const std::string& term) {
    h.window.raise_page(page);
    h.set_entry(h.page(page).entry, term);
  }
};

// A Stop pressed while a run is under way: `due` is asked every millisecond the window
// handles events (from Start on) and the Stop button of `page` is pressed the first time it
// holds. free_after: from the press to the moment the window is free again, every event
// handled; into: from Start to the press. pressed is false when the run ended first.
struct StopTimes {
  bool pressed = false;
  double into = 0;
  double free_after = 0;
};
inline StopTimes stop_during(Bench& b, const std::string& page, const std::function<bool(double since_start)>& due) {
  StopTimes times;
  const Clock::time_point start = Clock::now();
  Clock::time_point pressed{};
  bool watching = true;
  b.h.tk().command("zdl::bench_watch", [&](const std::vector<std::string>&) {
    if (!watching) return std::string();
    if (due(seconds_since(start))) {
      watching = false;
      pressed = Clock::now();
      times.pressed = true;
      times.into = std::chrono::duration<double>(pressed - start).count();
      b.h.tk().call({b.h.page(page).stop, "invoke"});
    } else {
      b.h.tk().call({"after", 1, "zdl::bench_watch"});
    }
    return std::string();
  });
  b.h.tk().call({"after", 1, "zdl::bench_watch"});
  b.h.invoke(b.h.page(page).start);
  b.h.update();
  watching = false;
  if (times.pressed) times.free_after = seconds_since(pressed);
  return times;
}
// The moment `ms` into the run.
inline std::function<bool(double)> after_ms(int millis) {
  return [millis](double since) { return since * 1000 >= millis; };
}
// The moment the page's progress bar shows its first block, a tenth of the run done, after
// the run emptied it (it may show the last run's end at first).
inline std::function<bool(double)> first_block(Bench& b, const std::string& page) {
  ProgressBar* bar = b.h.window.progress_bar(page);
  auto emptied = std::make_shared<bool>(false);
  return [bar, emptied](double) {
    if (!bar) return false;
    if (bar->filled_blocks() == 0) *emptied = true;
    return *emptied && bar->filled_blocks() >= 1;
  };
}
// The row of a stop: "<what>: window free again after" and the time, or that the run ended
// first.
inline void stop_row(const std::string& what, const StopTimes& t) {
  if (!t.pressed) {
    row(what + ": the run ended before the Stop", "-");
    return;
  }
  row(what + ": window free again after", secs(t.free_after));
}

// Sections, by name: each gets the data directory and the directory for screenshots
// ("" for none).
using Section = void (*)(const std::string& data, const std::string& shots);
inline std::map<std::string, Section>& sections() {
  static std::map<std::string, Section> s;
  return s;
}
struct Register {
  Register(const char* name, Section section) { sections()[name] = section; }
};

}  // namespace zindrel::gui_bench

#define ZINDREL_GUI_BENCH(name) \
  static void name(const std::string& data, const std::string& shots); \
  static const ::zindrel::gui_bench::Register register_##name(#name, name); \
  static void name(const std::string& data, const std::string& shots)
