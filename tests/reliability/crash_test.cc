// Stopping prando while it rewrites a large level file. An interrupt
// (SIGINT, SIGTERM and the other signals a user or the system sends) removes
// the temporary file and leaves the level file as
// it was; a kill that nothing can catch (SIGKILL) may leave the temporary
// file, but the level file is always either its old text or the complete
// new text, and the next run replaces the leftover temporary file.
//
// On Windows the kill is TerminateProcess; the signals have no counterpart
// that a test can send to a child without a console of its own.
#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;

// Several megabytes, so that reading, writing and syncing the temporary file
// take long enough for a signal to land inside them.
const size_t kSurvivingText = 3 * 1024 * 1024;

// The old and the new text of the large level file, and a directory to run
// prando in.
class RewriteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old_text_ = large_level_file(kSurvivingText);
    write_bytes(directory() / "LEV01-10.TXT", sample_export());
    // The shortest of three full runs sets the range of the kill moments.
    for (int run = 0; run < 3; ++run) {
      reset_level_file();
      Clock::time_point start = Clock::now();
      RunResult result = run_tool(prando_path(), {"2"}, directory());
      Clock::duration took = Clock::now() - start;
      if (run == 0 || took < full_run_) full_run_ = took;
      ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    }
    new_text_ = read_bytes(level_path());
    ASSERT_NE(new_text_, old_text_);
    ASSERT_EQ(list_names(directory()), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL02.LEV"}));
  }

  const fs::path& directory() const { return scratch_.path(); }
  fs::path level_path() const { return directory() / "LEVEL02.LEV"; }
  fs::path temp_path() const { return directory() / "LEVEL02.$$$"; }
  void reset_level_file() { write_bytes(level_path(), old_text_); }

  // Which text the level file holds: 'o'ld, 'n'ew or 'x' for anything else.
  char level_state() const {
    std::string text = read_bytes(level_path());
    if (text == old_text_) return 'o';
    if (text == new_text_) return 'n';
    return 'x';
  }

  // Waits until the temporary file exists or prando has ended; true in the
  // first case.
  bool wait_for_temp_file(const StartedTool& started) const {
    for (;;) {
      if (fs::exists(temp_path())) return true;
      if (test_support::process_has_ended(started.process)) return fs::exists(temp_path());
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  ScratchDirectory scratch_;
  std::string old_text_;
  std::string new_text_;
  Clock::duration full_run_{};
};

#ifndef _WIN32
class InterruptTest : public RewriteFixture, public ::testing::WithParamInterface<int> {};

// The signal is sent a growing delay after the temporary file appears, until
// enough runs were stopped while the file was there.
TEST_P(InterruptTest, RemovesTemporaryFileAndKeepsLevelFile) {
  const int signal_number = GetParam();
  const int kWantedHits = 10;
  const int kMaxRuns = 300;
  int hits = 0;
  int runs = 0;
  for (int delay_us = 0; runs < kMaxRuns && hits < kWantedHits; delay_us = delay_us * 3 / 2 + 100, ++runs) {
    if (delay_us > 2000000) delay_us = 0;
    reset_level_file();
    StartedTool started = start_tool(prando_path(), {"2"}, directory());
    bool temp_seen = wait_for_temp_file(started);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(static_cast<pid_t>(started.process.id), signal_number);
    RunResult result = finish_tool(started);
    char state = level_state();
    ASSERT_NE(state, 'x') << "run " << runs << ": the level file is neither the old nor the new text";
    ASSERT_FALSE(fs::exists(temp_path())) << "run " << runs << ": the temporary file was left behind";
    if (result.exited) {
      ASSERT_EQ(result.status, 0) << describe(result);
      ASSERT_EQ(state, 'n');
    } else {
      ASSERT_EQ(result.signal_number, signal_number) << "the tool must end with the signal it got";
      if (temp_seen && state == 'o') ++hits;
    }
  }
  std::cout << "signal " << signal_number << ": " << runs << " runs, " << hits
            << " stopped while the temporary file existed\n";
  EXPECT_GE(hits, 1) << "no signal landed while the temporary file existed; the test proved nothing";
}

// Every signal that ends a process by default and that a user, a build
// system or the system sends. (A file size limit, SIGXFSZ, is a write
// failure instead: see the fault table.)
INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                           SIGXCPU, SIGVTALRM, SIGPROF),
                         [](const ::testing::TestParamInfo<int>& signal_info) {
                           return std::string(sigabbrev_np(signal_info.param));
                         });

// A temporary file left by a killed run, taken over by the next run, is
// that run's own from then on: an interrupt removes it too.
TEST_F(RewriteFixture, AnInterruptRemovesATakenOverLeftover) {
  const std::string leftover(1000, 'L');
  const int kWantedHits = 10;
  const int kMaxRuns = 300;
  int hits = 0;
  int runs = 0;
  for (int delay_us = 0; runs < kMaxRuns && hits < kWantedHits; delay_us = delay_us * 3 / 2 + 100, ++runs) {
    if (delay_us > 2000000) delay_us = 0;
    reset_level_file();
    write_bytes(temp_path(), leftover);
    StartedTool started = start_tool(prando_path(), {"2"}, directory());
    // Taken over once it is emptied for the new text.
    bool taken_over = false;
    while (!taken_over && !test_support::process_has_ended(started.process)) {
      std::error_code error;
      taken_over = fs::file_size(temp_path(), error) != leftover.size() || error;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(static_cast<pid_t>(started.process.id), SIGTERM);
    RunResult result = finish_tool(started);
    char state = level_state();
    ASSERT_NE(state, 'x') << "run " << runs << ": the level file is neither the old nor the new text";
    ASSERT_FALSE(fs::exists(temp_path())) << "run " << runs << ": the taken-over temporary file was left behind";
    if (!result.exited && taken_over && state == 'o') ++hits;
  }
  std::cout << runs << " runs, " << hits << " stopped while the taken-over file was the run's\n";
  EXPECT_GE(hits, 1) << "no signal landed while the run held the leftover; the test proved nothing";
}

// A hangup that the user protected the run from. Started with SIGHUP
// ignored (as nohup starts a program), prando keeps ignoring it: a SIGHUP
// during the rewrite changes nothing, and the run ends normally with the new
// text in place.
class IgnoredSignalTest : public RewriteFixture {};

TEST_F(IgnoredSignalTest, HangupDuringRewriteIsIgnoredWhenItWasIgnoredAtStart) {
  RunOptions options;
  options.ignore_hangup = true;
  const int kWantedHits = 10;
  const int kMaxRuns = 100;
  int hits = 0;
  int runs = 0;
  for (int delay_us = 0; runs < kMaxRuns && hits < kWantedHits; delay_us = delay_us * 3 / 2 + 100, ++runs) {
    if (delay_us > 200000) delay_us = 0;
    reset_level_file();
    StartedTool started = start_tool(prando_path(), {"2"}, directory(), options);
    wait_for_temp_file(started);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(static_cast<pid_t>(started.process.id), SIGHUP);
    // The temporary file is renamed only after the text is complete: while
    // it is still there, the signal came in the middle of the rewrite.
    if (fs::exists(temp_path())) ++hits;
    RunResult result = finish_tool(started);
    ASSERT_TRUE(result.exited) << "run " << runs << ": ended by " << describe(result);
    ASSERT_EQ(result.status, 0) << "run " << runs << ": " << describe(result);
    ASSERT_EQ(level_state(), 'n') << "run " << runs << ": the level file is not the new text";
    ASSERT_FALSE(fs::exists(temp_path())) << "run " << runs << ": the temporary file was left behind";
  }
  std::cout << runs << " runs, " << hits << " hangups sent while the temporary file existed\n";
  EXPECT_GE(hits, 1) << "no hangup landed during a rewrite; the test proved nothing";
}

#endif

unsigned kill_seed() {
  const char* seed = std::getenv("RELIABILITY_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
}

// The kills of the test: RELIABILITY_KILL_RUNS of them; without that
// setting 200, or as many as 45 seconds take once 20 are done, so that a
// busy machine, on which every run is slow (under wine, many times slower),
// gives fewer kills rather than a test that runs out of time.
struct KillRuns {
  int wanted = 200;
  bool set = false;
  static constexpr int kFewest = 20;
  static constexpr std::chrono::seconds kTime{45};
  bool more(int done, Clock::time_point start) const {
    if (done >= wanted) return false;
    return set || done < kFewest || Clock::now() - start < kTime;
  }
};

KillRuns kill_runs() {
  KillRuns runs;
  const char* setting = std::getenv("RELIABILITY_KILL_RUNS");
  if (setting != nullptr) {
    runs.wanted = std::atoi(setting);
    runs.set = true;
  }
  return runs;
}

class KillTest : public RewriteFixture {};

// SIGKILL (TerminateProcess) at random moments of the whole run, reading
// included. The level
// file is reset to the old text before each run; a leftover temporary file
// is not removed, so the following run has to replace it.
TEST_F(KillTest, LevelFileIsOldOrNewAfterEveryKill) {
  unsigned seed = kill_seed();
  std::mt19937 random(seed);
  long long longest_us = std::chrono::duration_cast<std::chrono::microseconds>(full_run_).count() + 1;
  std::uniform_int_distribution<long long> delay(0, longest_us);
  const KillRuns kills = kill_runs();
  const Clock::time_point start = Clock::now();
  int runs = 0;
  int old_count = 0, new_count = 0, leftovers = 0, leftovers_replaced = 0;
  bool leftover_before = false;
  while (kills.more(runs, start)) {
    const int run = runs++;
    reset_level_file();
    StartedTool started = start_tool(prando_path(), {"2"}, directory());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    test_support::kill_process(started.process);
    RunResult result = finish_tool(started);
    char state = level_state();
    ASSERT_NE(state, 'x') << "seed " << seed << ", run " << run << ": the level file is neither old nor new";
    if (result.exited) {
      ASSERT_EQ(result.status, 0) << describe(result);
      ASSERT_EQ(state, 'n');
      ASSERT_FALSE(fs::exists(temp_path())) << "a finished run left the temporary file";
      if (leftover_before) ++leftovers_replaced;
    }
    state == 'o' ? ++old_count : ++new_count;
    leftover_before = fs::exists(temp_path());
    if (leftover_before) ++leftovers;
  }
  // A last run over whatever is left ends the story: new text, no leftover.
  if (!fs::exists(temp_path())) write_bytes(temp_path(), "a temporary file left by a killed run");
  reset_level_file();
  RunResult last = run_tool(prando_path(), {"2"}, directory());
  ASSERT_TRUE(last.exited && last.status == 0) << describe(last);
  EXPECT_EQ(level_state(), 'n');
  EXPECT_FALSE(fs::exists(temp_path()));
  std::cout << "seed " << seed << ": " << runs << " kills within " << longest_us << " us; old text " << old_count
            << ", new text " << new_count << ", other 0; temporary file left " << leftovers
            << " times, replaced by a finished next run " << leftovers_replaced << " times\n";
  EXPECT_GT(old_count, 0) << "no kill landed before the rename";
}

}  // namespace
}  // namespace reliability
