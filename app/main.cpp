// The zindrel executable.
#include "app/startup.h"
#include "common/memory_tuning.h"

// Tuning comes before run_zindrel, whose result becomes the exit status.
int main() {
  zindrel::tune_memory_for_large_runs();
  return zindrel::run_zindrel();
}
