// The collocation, keyness and dispersion measures of zindrel-cli over the Brown corpus
// (against the King James Bible for the keywords), checked by bench/measures_check.py,
// which works every value out again from the text itself. Runs when the benchmarks' data
// is there (make bench makes it).
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/bench_support.h"

namespace {

TEST(MeasuresOverBrown, AgreeWithAnIndependentComputation) {
  const std::filesystem::path data = zindrel::bench_support::bench_data_dir();
  const std::filesystem::path brown = data / "brown", kjv = data / "kjv.txt";
  if (!std::filesystem::is_directory(brown) || !std::filesystem::is_regular_file(kjv))
    GTEST_SKIP() << "no Brown corpus or King James Bible in " << data << " (make bench makes them)";
  const std::string command = "cd '" ZINDREL_SOURCE_DIR "/bench' && python3 measures_check.py '" ZINDREL_BINARY_DIR
                              "/zindrel-cli' '" +
                              brown.string() + "' '" + kjv.string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find(" passed, 0 failed\n"), std::string::npos) << output;
  std::printf("%s", output.c_str());
}

}  // namespace
