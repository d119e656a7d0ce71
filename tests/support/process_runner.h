// Running a program as a child process for the tests, on POSIX systems and on
// Windows alike: in a given working directory, with standard input from the
// null device, standard output to a file and entries added to the
// environment; then waiting for it, or ending it at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// The character between the folders of PATH.
extern const char kSearchPathSeparator;

struct ProcessOptions {
  fs::path directory;            // the working directory; empty: this one
  fs::path standard_output;      // a file, made anew; empty: the null device
  fs::path standard_error;       // a file, made anew; empty: this process's own
  bool close_standard_output = false;
  // NAME=value entries that replace or add to the inherited environment.
  std::vector<std::string> environment;
  // POSIX systems only: run in the child between fork and exec, for the
  // setup that only a child can do on itself (limits, rights, signals).
  // Async-signal-safe calls only. False ends the child with kSetupFailed.
  std::function<bool()> child_setup;
};

// The exit status of a child that could not be set up or started.
const int kSetupFailed = 120;

struct ProcessResult {
  bool exited = false;  // ended by exit(); otherwise by `signal_number`
  int status = -1;      // the exit status (on Windows the process's exit code)
  int signal_number = 0;
};

// A started child: a process id on POSIX systems, a process handle on
// Windows.
struct Process {
  std::intptr_t id = -1;
};

// Starts `program` with `arguments` after argument 0, which is `program`.
// Throws std::runtime_error when no child could be made.
Process start_process(const std::string& program, const std::vector<std::string>& arguments,
                      const ProcessOptions& options);

// Waits for the child to end and gives its outcome; the child is gone then.
ProcessResult wait_for_process(Process& process);

// True when the child has ended; wait_for_process still gives its outcome.
bool process_has_ended(const Process& process);

// Ends the child at once, the way nothing can catch: SIGKILL, or on Windows
// TerminateProcess with exit code kKilledExitCode, which wait_for_process
// reports as signal 9 there too.
void kill_process(const Process& process);
const int kKilledExitCode = 137;

}  // namespace test_support
