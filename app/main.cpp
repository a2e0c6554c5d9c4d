// The zindrel executable.
#include "app/startup.h"

int main() { return zindrel::run_zindrel(); }
