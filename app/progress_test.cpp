/*
 * Checks the progress bar by reading block colours and positions back from a real canvas, and the
 * run control by giving it budgets at both extremes. The stop request is raised from a Tk idle
 * handler, so it is seen only if polling really processes events.
 */
#include "app/progress.h"

#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/tk.h"

namespace zindrel {
namespace {

TEST(ProgressBar, FillsOneBlockPerTenthWithGaps) {
  tk::Tk& tk = test_tk();
  ProgressBar bar(tk, ".bar_test", 112, 14);
  // The drop from 250 to -5 goes from ten blocks to none, so blocks must also be turned white
  // again.
  const std::vector<std::pair<double, int>> cases = {{0, 0}, {9.9, 0}, {10, 1}, {35, 3}, {100, 10}, {250, 10}, {-5, 0}};
  for (const auto& [percent, blocks] : cases) {
    bar.set(percent);
    EXPECT_EQ(bar.filled_blocks(), blocks) << percent;
    for (int i = 0; i < kProgressBlocks; ++i)
      EXPECT_EQ(tk.call({".bar_test", "itemcget", "b" + std::to_string(i), "-fill"}), i < blocks ? "#55c639" : "white");
  }
  EXPECT_EQ(tk.call({".bar_test", "cget", "-background"}), "white");
  std::vector<std::string> first = tk.call_list({".bar_test", "coords", "b0"});
  std::vector<std::string> second = tk.call_list({".bar_test", "coords", "b1"});
  // Right edge of b0 is 3 + 9 = 12 and left edge of b1 is 14.
  EXPECT_EQ(std::stod(second[0]) - std::stod(first[2]), 2.0);
  tk.call({"destroy", ".bar_test"});
}

TEST(TkRunControl, ReadsTheStopRequestAndRefreshesOnlyOnItsBudget) {
  tk::Tk& tk = test_tk();
  bool stop = false;
  // An hour cannot pass during the loop, so no poll may refresh.
  TkRunControl slow(tk, stop, nullptr, std::chrono::hours(1));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(slow.stop_requested());
  EXPECT_EQ(slow.refreshes(), 0);
  TkRunControl eager(tk, stop, nullptr, std::chrono::nanoseconds(0));
  // An event queued by Tk is handled inside stop_requested, which is how Stop is seen.
  tk.command("zdl::test_press_stop", [&](const std::vector<std::string>&) {
    stop = true;
    return std::string();
  });
  tk.call({"after", "idle", "zdl::test_press_stop"});
  EXPECT_TRUE(eager.stop_requested());
  EXPECT_GE(eager.refreshes(), 1);
}

}  // namespace
}  // namespace zindrel
