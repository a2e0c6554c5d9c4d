// libFuzzer entry point of the decoding target (fuzz/targets.h).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zindrel::fuzz::run_or_abort(zindrel::fuzz::file_decoding, data, size);
}
