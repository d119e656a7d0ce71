/*
 * Starts a program as a child process with chosen faults in force and gathers how it ended and
 * what it wrote. start_tool picks the file names and fills in the process options, child_faults
 * supplies the steps the child takes before exec, and finish_tool waits, reads the files back and
 * deletes them. Terminal runs bypass that pair and read a pseudo-terminal, while paused runs go
 * through start_tool and leave finish_tool to the caller.
 */
#include "tool_runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <stdexcept>
#include <thread>

namespace reliability {

namespace {

using test_support::kSetupFailed;

// The exit status of a child whose rights could not be lowered, told apart
// from the tools' own.
const int kRightsNotDropped = 121;

#ifndef _WIN32
uid_t nobody_uid() {
  struct passwd* entry = ::getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t nogroup_gid() {
  struct group* entry = ::getgrnam("nogroup");
  return entry != nullptr ? entry->gr_gid : 65534;
}

// The faults set up in the forked child before exec: no allocation-heavy
// work, only system calls.
std::function<bool()> child_faults(const RunOptions& options) {
  // Looked up in the parent, since getpwnam and getgrnam may allocate and read files, which the
  // forked child should not do.
  uid_t uid = nobody_uid();
  gid_t gid = nogroup_gid();
  return [options, uid, gid]() {
    // The test runner may ignore or block signals; the tool starts clean.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across exec, so each is reset here; this must come before
    // SIGHUP is ignored below, or it would undo that.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    if (options.ignore_hangup) ::signal(SIGHUP, SIG_IGN);
    if (options.file_size_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
      // The hard limit is lowered along with the soft one, so that a tool without root's rights
      // cannot raise it again. The limit also covers standard output when that is a regular file.
      limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    }
    if (options.memory_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = static_cast<rlim_t>(options.memory_limit);
      limit.rlim_max = static_cast<rlim_t>(options.memory_limit);
      if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
    }
    if (options.quiet_standard_error) {
      int null_device = ::open("/dev/null", O_WRONLY);
      if (null_device < 0 || ::dup2(null_device, STDERR_FILENO) < 0) return false;
      ::close(null_device);
    }
    if (options.drop_rights) {
      gid_t groups[1] = {static_cast<gid_t>(options.extra_group)};
      // Groups go first and the user last: once setuid has given up root, the other two calls
      // would be refused. With extra_group at -1 the count is 0 and the array is not read.
      if (::setgroups(options.extra_group >= 0 ? 1 : 0, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        ::_exit(kRightsNotDropped);
      }
      // Regaining root must fail; if it succeeds, the rights were not really lowered and the test
      // would prove nothing.
      if (::geteuid() == 0 || ::setuid(0) == 0) ::_exit(kRightsNotDropped);
    }
    // A pending alarm survives exec, and SIGALRM is at its default by now, so a tool that overruns
    // is killed and reported as ended by a signal.
    if (options.time_limit_seconds > 0) ::alarm(options.time_limit_seconds);
    return true;
  };
}
#endif

}  // namespace

StartedTool start_tool(const std::string& program, const std::vector<std::string>& arguments,
                       const fs::path& directory, const RunOptions& options) {
  StartedTool started;
  // Each start has files of its own, so that runs at once in one folder
  // keep their outputs apart.
  static int starts = 0;
  std::string own = "." + std::to_string(++starts);
  // The suffix is joined to the folder's own name: for /tmp/a/work the third start writes
  // /tmp/a/work.stdout.3, a sibling of the folder and not an entry in it.
  started.output_path = directory.string() + ".stdout" + own;
  if (!options.quiet_standard_error) started.errors_path = directory.string() + ".stderr" + own;
  std::string to_run = program;
  if (options.drop_rights) {
    // The build may lie in a folder that only its owner may enter (a clone
    // in a mktemp folder, say): the user with lowered rights runs a copy
    // beside the scratch directory instead.
    started.program_copy = directory.string() + ".tool" + own;
    fs::copy_file(program, started.program_copy, fs::copy_options::overwrite_existing);
    // Set explicitly because the copy must be executable by a user who is neither its owner nor in
    // its group.
    fs::permissions(started.program_copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    to_run = started.program_copy.string();
  }
  test_support::ProcessOptions process_options;
  process_options.directory = directory;
  // output_path stays set even when the output goes elsewhere, so finish_tool never deletes a
  // target the caller named, such as /dev/full.
  process_options.standard_output =
      options.standard_output.empty() ? started.output_path : fs::path(options.standard_output);
  process_options.close_standard_output = options.close_standard_output;
  process_options.standard_error = started.errors_path;
  process_options.environment = options.environment;
#ifdef _WIN32
  if (options.drop_rights || options.extra_group >= 0 || options.file_size_limit >= 0 || options.umask >= 0 ||
      options.time_limit_seconds > 0 || options.ignore_hangup || options.memory_limit >= 0) {
    throw std::logic_error("a fault of POSIX systems asked for on Windows");
  }
#else
  process_options.child_setup = child_faults(options);
#endif
  started.process = test_support::start_process(to_run, arguments, process_options);
  return started;
}

// Call once for each start: the files are read after the child has ended and then removed.
RunResult finish_tool(const StartedTool& started) {
  test_support::Process process = started.process;
  test_support::ProcessResult outcome = test_support::wait_for_process(process);
  RunResult result;
  result.exited = outcome.exited;
  result.status = outcome.status;
  result.signal_number = outcome.signal_number;
  result.output = read_bytes(started.output_path);
  std::error_code ignored;
  fs::remove(started.output_path, ignored);
  if (!started.errors_path.empty()) {
    result.errors = read_bytes(started.errors_path);
    fs::remove(started.errors_path, ignored);
  }
  if (!started.program_copy.empty()) fs::remove(started.program_copy, ignored);
  // Checked after the removals, so that the throw leaves no files behind. A tool that itself exits
  // with 121 would also end up here.
  if (result.exited && (result.status == kSetupFailed || result.status == kRightsNotDropped)) {
    throw std::runtime_error("the child could not be set up to run " + started.output_path.string());
  }
  return result;
}

RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const RunOptions& options) {
  return finish_tool(start_tool(program, arguments, directory, options));
}

std::string describe(const RunResult& result) {
  if (!result.exited) return "signal " + std::to_string(result.signal_number);
  return "exit " + std::to_string(result.status) + ": " + result.output;
}

#ifdef _WIN32
bool running_as_root() { return false; }
#else
bool running_as_root() { return ::geteuid() == 0; }
#endif

#ifndef _WIN32
TerminalRun run_on_a_terminal(int descriptor, const std::string& program, const std::vector<std::string>& arguments,
                              test_support::ProcessOptions options) {
  TerminalRun run;
  int terminal = -1;
  int tool_side = -1;
  if (::openpty(&terminal, &tool_side, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  // Replaces any child_setup the caller put in the options.
  options.child_setup = [tool_side, descriptor]() { return ::dup2(tool_side, descriptor) >= 0; };
  test_support::Process tool = test_support::start_process(program, arguments, options);
  ::close(tool_side);
  char buffer[256];
  // The loop ends on 0 or on an error, as Linux reports EIO once the last holder of the tool's
  // side is gone; the parent's own copy therefore has to be closed first.
  for (ssize_t count; (count = ::read(terminal, buffer, sizeof buffer)) > 0;) run.shown.append(buffer, count);
  ::close(terminal);
  // Waiting comes after reading, because a tool that fills the terminal's buffer would block and
  // never end.
  run.result = test_support::wait_for_process(tool);
  return run;
}
#endif

#ifdef SYNC_SHIM_PATH
bool start_paused(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory,
                  const std::string& pause, const fs::path& marker, StartedTool& started,
                  const std::vector<std::string>& environment) {
  RunOptions options;
  options.environment = {std::string("LD_PRELOAD=") + SYNC_SHIM_PATH, pause + ":" + marker.string(),
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  // Longer than the 20000 waits of a millisecond below, and it bounds the whole run, so a tool
  // left paused does not linger.
  options.time_limit_seconds = 30;
  started = start_tool(program, arguments, directory, options);
  // The marker must not exist beforehand, or the wait ends at once.
  for (int waited = 0; !fs::exists(marker) && waited < 20000 && !test_support::process_has_ended(started.process);
       ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Looks at the marker again, so one made just before the wait ended still counts. On false,
  // `started` is filled in all the same and still has to be finished.
  return fs::exists(marker);
}
#endif

}  // namespace reliability
