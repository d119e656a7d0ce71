// Running the built tools as child processes in a scratch directory, with
// the faults the reliability tests inject: lowered rights, a file size limit
// and a hangup signal ignored from the start. Standard output goes to a file
// beside the directory, so that the directory holds only what the tool leaves
// there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace reliability {

namespace fs = std::filesystem;

struct RunOptions {
  bool drop_rights = false;        // run as nobody:nogroup without groups
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1 leaves it
  long long memory_limit = -1;     // RLIMIT_AS in bytes; -1 leaves it
  bool quiet_standard_error = false;  // standard error to /dev/null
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
};

// A started child, to be waited for with finish_tool.
struct StartedTool {
  pid_t pid = -1;
  fs::path output_path;
  fs::path program_copy;  // removed when the tool has finished; may be empty
};

StartedTool start_tool(const std::string& program, const std::vector<std::string>& arguments,
                       const fs::path& directory, const RunOptions& options = {});
RunResult finish_tool(const StartedTool& started);
RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const RunOptions& options = {});

// Describes a result for failure messages: "exit 8: <output>" or "signal 11".
std::string describe(const RunResult& result);

// A fresh directory under `base` (by default $TMPDIR, or /tmp), open to
// every user so that a child with lowered rights can enter it, removed with
// its contents when the object goes.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const fs::path& base = {});
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::string& bytes);

// The names in `directory`, sorted.
std::vector<std::string> list_names(const fs::path& directory);

// True when the process runs as root and lowered rights can be had.
bool running_as_root();

}  // namespace reliability
