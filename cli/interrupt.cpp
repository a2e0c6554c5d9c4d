/*
 * Ends the process straight from a SIGINT or SIGTERM handler, after unlinking a registered
 * temporary file and ending a drawn bar's line. The other functions keep the handler's fixed
 * buffer and flags current.
 */
#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace zindrel::cli {
namespace {

// Only what a signal handler may touch: a fixed buffer and flags.
char g_temp_path[8192];
volatile sig_atomic_t g_have_temp = 0;
volatile sig_atomic_t g_bar_drawn = 0;

extern "C" void on_interrupt(int) {
  if (g_have_temp) ::unlink(g_temp_path);
  if (g_bar_drawn) (void)!::write(STDERR_FILENO, "\n", 1);
  ::_exit(kExitInterrupted);
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void remove_on_interrupt(const std::string& path) {
  // Lowered before the copy, so a signal midway cannot unlink a half-written path; an empty or too
  // long path leaves it at 0.
  g_have_temp = 0;
  if (path.empty() || path.size() >= sizeof g_temp_path) return;
  std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
  g_have_temp = 1;
}

void set_bar_on_terminal(bool drawn) { g_bar_drawn = drawn ? 1 : 0; }

void block_interrupts() {
  const sigset_t set = stop_signals();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  // Cleared after blocking, so no gap leaves the file unregistered while the handler can still
  // run.
  g_have_temp = 0;
}

}  // namespace zindrel::cli
