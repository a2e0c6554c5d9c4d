// Fuzz targets: each takes one input of arbitrary bytes, runs a part of the engine on it and
// checks properties that must hold for every input. The libFuzzer programs (fuzz/*_fuzzer.cpp,
// built by `make fuzz`) and the regression test (fuzz/regressions_test.cpp, which replays the
// seeds and every input that once failed) run the same bodies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindrel::fuzz {

// What went wrong, or nothing when every property held.
using Target = std::optional<std::string> (*)(std::string_view input);

// The settings reader and writer: a file that reads exports, the export reads back, and
// from there reading and exporting give the same record and bytes again.
std::optional<std::string> settings_file(std::string_view input);
// File decoding with tag removal over the offered encodings, and the tokenizer's
// operations on the text.
std::optional<std::string> file_decoding(std::string_view input);
// Search-term compilation and matching: matches ordered, not overlapping, on character
// boundaries; the linear and table forms of a wildcard term find the same.
std::optional<std::string> search_matching(std::string_view input);
// The advanced-search condition against its definition, over the whole split and a
// window of it; the term list.
std::optional<std::string> context_condition(std::string_view input);

struct NamedTarget {
  std::string_view name;  // also the folder of its seeds and regressions
  Target run;
};
const std::vector<NamedTarget>& all_targets();

// A fuzzer's entry point: runs the target and aborts with its report when a property fails.
int run_or_abort(Target target, const std::uint8_t* data, std::size_t size);

}  // namespace zindrel::fuzz
