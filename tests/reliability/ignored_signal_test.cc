// A hangup that the user protected the run from. Started with SIGHUP ignored
// (as nohup starts a program), prando must keep ignoring it: a SIGHUP that
// arrives while the level file is being rewritten changes nothing, and the
// run ends normally with the new text in place.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace reliability {
namespace {

// Large enough that writing and syncing the temporary file take a few
// milliseconds, so that the signal can land inside the rewrite.
const size_t kSurvivingText = 3 * 1024 * 1024;

TEST(IgnoredSignalTest, HangupDuringRewriteIsIgnoredWhenItWasIgnoredAtStart) {
  ScratchDirectory scratch;
  const fs::path level_path = scratch.path() / "LEVEL02.LEV";
  const fs::path temp_path = scratch.path() / "LEVEL02.$$$";
  const std::string old_text = large_level_file(kSurvivingText);
  write_bytes(scratch.path() / "LEV01-10.TXT", sample_export());
  write_bytes(level_path, old_text);
  RunResult first = run_tool(prando_path(), {"2"}, scratch.path());
  ASSERT_TRUE(first.exited && first.status == 0) << describe(first);
  const std::string new_text = read_bytes(level_path);
  ASSERT_NE(new_text, old_text);

  RunOptions options;
  options.ignore_hangup = true;
  const int kWantedHits = 10;
  const int kMaxRuns = 100;
  int hits = 0;
  int runs = 0;
  for (int delay_us = 0; runs < kMaxRuns && hits < kWantedHits; delay_us = delay_us * 3 / 2 + 100, ++runs) {
    if (delay_us > 200000) delay_us = 0;
    write_bytes(level_path, old_text);
    StartedTool started = start_tool(prando_path(), {"2"}, scratch.path(), options);
    // Waits for the temporary file, or for the end of a run that was quicker.
    siginfo_t info{};
    while (!fs::exists(temp_path) &&
           !(::waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == started.pid)) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(started.pid, SIGHUP);
    // The temporary file is renamed only after the text is complete: while
    // it is still there, the signal came in the middle of the rewrite.
    if (fs::exists(temp_path)) ++hits;
    RunResult result = finish_tool(started);
    ASSERT_TRUE(result.exited) << "run " << runs << ": ended by " << describe(result);
    ASSERT_EQ(result.status, 0) << "run " << runs << ": " << describe(result);
    ASSERT_TRUE(read_bytes(level_path) == new_text) << "run " << runs << ": the level file is not the new text";
    ASSERT_FALSE(fs::exists(temp_path)) << "run " << runs << ": the temporary file was left behind";
  }
  std::cout << runs << " runs, " << hits << " hangups sent while the temporary file existed\n";
  EXPECT_GE(hits, 1) << "no hangup landed during a rewrite; the test proved nothing";
}

}  // namespace
}  // namespace reliability
