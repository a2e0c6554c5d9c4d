/*
 * Gives the fuzz programs and the replay test one table of targets, and turns a failed property
 * into a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"

namespace zindrel::fuzz {

const std::vector<NamedTarget>& all_targets() {
  static const std::vector<NamedTarget> targets = {
      {"settings", settings_file},
      {"decoding", file_decoding},
      {"search", search_matching},
      {"context", context_condition},
  };
  return targets;
}

int run_or_abort(Target target, const std::uint8_t* data, std::size_t size) {
  const std::optional<std::string> failed = target(std::string_view(reinterpret_cast<const char*>(data), size));
  if (failed) {
    std::fprintf(stderr, "property failed: %s\n", failed->c_str());
    // libFuzzer treats the abort as a crash and saves the input that caused it.
    std::abort();
  }
  return 0;
}

}  // namespace zindrel::fuzz
