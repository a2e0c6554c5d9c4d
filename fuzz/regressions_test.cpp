// Every seed of the fuzz corpora and every input that once made a fuzz target fail, run
// through its target again: the properties hold for all of them.
#include <filesystem>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "fuzz/targets.h"

namespace zindrel::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, KeptInputsKeepEveryProperty) {
  const fs::path root = fs::path(ZINDREL_SOURCE_DIR) / "fuzz";
  std::size_t replayed = 0;
  for (const NamedTarget& target : all_targets()) {
    for (const char* kind : {"corpus", "regressions"}) {
      const fs::path dir = root / kind / target.name;
      if (!fs::is_directory(dir)) continue;
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = test_support::slurp(entry.path().string());
        EXPECT_EQ(target.run(bytes), std::nullopt) << entry.path();
        ++replayed;
      }
    }
  }
  EXPECT_GT(replayed, 0u) << "no seeds under " << root;
}

}  // namespace
}  // namespace zindrel::fuzz
