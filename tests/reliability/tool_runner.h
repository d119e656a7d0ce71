// Running the built tools as child processes in a scratch directory, with
// the faults the reliability tests inject: lowered rights, a file size limit
// and a hangup signal ignored from the start. Standard output goes to a file
// beside the directory, so that the directory holds only what the tool leaves
// there.
//
// The faults are those of POSIX systems; on Windows a run takes none of
// them, and asking for one is an error.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"

namespace reliability {

namespace fs = std::filesystem;

using test_support::list_names;
using test_support::read_bytes;
using test_support::ScratchDirectory;
using test_support::write_bytes;

struct RunOptions {
  bool drop_rights = false;        // run as nobody:nogroup without groups
  long long extra_group = -1;      // with drop_rights: this group besides, as a team member has
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1 leaves it
  long long memory_limit = -1;     // RLIMIT_AS in bytes; -1 leaves it
  bool quiet_standard_error = false;  // standard error to /dev/null, not read back
  // Standard output: a file beside the directory that the result reads
  // back (the default), another file such as /dev/full, or closed.
  std::string standard_output;     // empty: the file beside the directory
  bool close_standard_output = false;
  int umask = -1;                  // -1 leaves it
  unsigned time_limit_seconds = 0; // SIGALRM after this long; 0: none
  // NAME=value entries added to the tool's environment.
  std::vector<std::string> environment;
  bool ignore_hangup = false;       // start with SIGHUP ignored, as nohup does
};

struct RunResult {
  bool exited = false;  // ended by exit(); otherwise by `signal_number`
  int status = -1;
  int signal_number = 0;
  std::string output;
  std::string errors;  // what it wrote to standard error
};

// A started child, to be waited for with finish_tool.
struct StartedTool {
  test_support::Process process;
  fs::path output_path;
  fs::path errors_path;  // empty when standard error is not read back
  fs::path program_copy;  // removed when the tool has finished; may be empty
};

StartedTool start_tool(const std::string& program, const std::vector<std::string>& arguments,
                       const fs::path& directory, const RunOptions& options = {});
RunResult finish_tool(const StartedTool& started);
RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const RunOptions& options = {});

// Describes a result for failure messages: "exit 8: <output>" or "signal 11".
std::string describe(const RunResult& result);

// True when the process runs as root and lowered rights can be had.
bool running_as_root();

#ifndef _WIN32
// What a program shows on a terminal that its descriptor `descriptor`
// (standard output or standard error) is, until it ends; the terminal
// turns each line end into CR LF. `options` gives the rest of its setup.
struct TerminalRun {
  std::string shown;
  test_support::ProcessResult result;
};
TerminalRun run_on_a_terminal(int descriptor, const std::string& program, const std::vector<std::string>& arguments,
                              test_support::ProcessOptions options);
#endif

#ifdef SYNC_SHIM_PATH
// Starts `program` with the preloaded library pausing it as `pause` says
// ("SYNC_SHIM_PAUSE_LOCK=NAME", "SYNC_SHIM_PAUSE_READ=NAME" or
// "SYNC_SHIM_PAUSE_WRITE=NAME"), with the NAME=value entries of
// `environment` besides, and waits up to 20 seconds for it to stand paused,
// shown by the file `marker`; the run goes on once the test removes
// `marker`. False when it never paused (or ended first).
bool start_paused(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory,
                  const std::string& pause, const fs::path& marker, StartedTool& started,
                  const std::vector<std::string>& environment = {});
#endif

}  // namespace reliability
