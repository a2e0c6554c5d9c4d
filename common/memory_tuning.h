// Process-wide memory settings for the programs (not for the engine library's users):
// large blocks get their own mappings and are backed by huge pages where the system
// allows it. First-touching fresh memory a 4 KiB page at a time costs several times more
// than the work done on it when a run builds tables of hundreds of megabytes.
#pragma once

namespace zindrel {

// Call once at the start of main(). Linking this also replaces the global operator new,
// which then asks for huge pages on every block of several megabytes.
void tune_memory_for_large_runs();

}  // namespace zindrel
