// The test process runner for POSIX systems: fork and exec.
#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Starts a child by fork and execve, and lets the caller poll, kill and reap it. Strings, argument
// and environment arrays are built in the parent before the fork, so the child's own steps are
// system calls, plus the caller's child_setup. A setup step that fails ends the child with
// kSetupFailed, which the parent learns from wait_for_process and not from an exception. Process
// carries the pid from start_process to the other functions, and waiting ends its use.
extern char** environ;

namespace test_support {

const char kSearchPathSeparator = ':';

namespace {

// The inherited environment with the entries of `added` put in place of
// those of the same name.
std::vector<std::string> merged_environment(const std::vector<std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    // The name is compared up to the first '=': with PATH=/b added, an inherited PATH=/a is
    // dropped and a PATHEXT entry stays.
    for (const std::string& other : added) replaced = replaced || other.substr(0, other.find('=')) == name;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

}  // namespace

Process start_process(const std::string& program, const std::vector<std::string>& arguments,
                      const ProcessOptions& options) {
  std::vector<std::string> argument_copies;
  argument_copies.push_back(program);
  argument_copies.insert(argument_copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argument_copies, so that vector must be complete
  // before this loop and unchanged until execve.
  for (std::string& argument : argument_copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = merged_environment(options.environment);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string output_name = options.standard_output.empty() ? "/dev/null" : options.standard_output.string();
  std::string error_name = options.standard_error.string();
  std::string directory = options.directory.string();

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (child == 0) {
    // In the child: system calls only.
    int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) ::_exit(kSetupFailed);
    // If descriptor 0 was closed in the parent, open may return 0 itself; closing it then would
    // undo the redirection.
    if (input != STDIN_FILENO) ::close(input);
    int output = ::open(output_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(kSetupFailed);
    if (output != STDOUT_FILENO) ::close(output);
    // The output file has been made or emptied by now, so it exists even though the child starts
    // with descriptor 1 closed.
    if (options.close_standard_output) ::close(STDOUT_FILENO);
    if (!error_name.empty()) {
      int errors = ::open(error_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0) ::_exit(kSetupFailed);
      if (errors != STDERR_FILENO) ::close(errors);
    }
    // Comes after the opens, so relative output names count from the parent's directory, while a
    // relative program path counts from the new one.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(kSetupFailed);
    // Runs last before execve, so limits or dropped rights do not affect the redirections above.
    if (options.child_setup && !options.child_setup()) ::_exit(kSetupFailed);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(kSetupFailed);
  }
  return Process{child};
}

ProcessResult wait_for_process(Process& process) {
  int status = 0;
  while (::waitpid(static_cast<pid_t>(process.id), &status, 0) < 0) {
    // A signal handler in this process can interrupt the wait, which is then simply repeated.
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  process.id = -1;
  ProcessResult result;
  result.exited = WIFEXITED(status);
  if (result.exited) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
  return result;
}

bool process_has_ended(const Process& process) {
  siginfo_t info{};
  // Looks without reaping, so that wait_for_process still gets the status.
  pid_t pid = static_cast<pid_t>(process.id);
  // With WNOHANG a child still running also gives 0, but si_pid then stays 0, so the pid
  // comparison tells the two apart.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The child must not have been waited for yet, since the id is only its own until then.
void kill_process(const Process& process) { ::kill(static_cast<pid_t>(process.id), SIGKILL); }

}  // namespace test_support
