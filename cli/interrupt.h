// Ctrl-C in zindrel-cli: the run stops at once with exit status 130. An --output file is
// written to a temporary file until the run is over, so that temporary file is removed
// and the old file stays as it was; putting the new file in place is never cut short.
#pragma once
#include <string>

namespace zindrel::cli {

inline constexpr int kExitInterrupted = 130;

// Installs the handler of SIGINT (and SIGTERM).
void install_interrupt_handler();
// The temporary file to remove when stopped; "" for none.
void remove_on_interrupt(const std::string& path);
// While a progress bar stands on the terminal, stopping ends its line first.
void set_bar_on_terminal(bool drawn);

// From here on the run is no longer stopped: called when the new file is put in place,
// which is never cut short. The process ends soon after, with the status of the run.
void block_interrupts();

}  // namespace zindrel::cli
