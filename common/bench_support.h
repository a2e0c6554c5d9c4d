// Where the benchmarks find their corpora (made by bench/make_corpus.sh).
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zindrel::bench_support {

// $ZINDREL_BENCH_DATA, or bench/data of the source tree.
inline std::filesystem::path bench_data_dir() {
  if (const char* env = std::getenv("ZINDREL_BENCH_DATA")) return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "bench" / "data";
}

// The .txt files below dir, sorted; none when it is missing.
inline std::vector<std::string> text_files_in(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".txt") files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace zindrel::bench_support
