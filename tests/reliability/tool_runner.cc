#include "tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace reliability {

namespace {

// Exit statuses of the child before exec, told apart from the tools' own.
const int kSetupFailed = 120;
const int kRightsNotDropped = 121;

uid_t nobody_uid() {
  struct passwd* entry = ::getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t nogroup_gid() {
  struct group* entry = ::getgrnam("nogroup");
  return entry != nullptr ? entry->gr_gid : 65534;
}

// Runs in the forked child: no allocation-heavy work, only system calls.
[[noreturn]] void exec_child(const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp,
                             const fs::path& directory, const fs::path& output_path, const RunOptions& options,
                             uid_t uid, gid_t gid) {
  const char* output_name = options.standard_output.empty() ? output_path.c_str() : options.standard_output.c_str();
  int output = ::open(output_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(kSetupFailed);
  ::close(output);
  if (options.close_standard_output) ::close(STDOUT_FILENO);
  if (options.quiet_standard_error) {
    int null_device = ::open("/dev/null", O_WRONLY);
    if (null_device < 0 || ::dup2(null_device, STDERR_FILENO) < 0) ::_exit(kSetupFailed);
    ::close(null_device);
  }
  if (::chdir(directory.c_str()) != 0) ::_exit(kSetupFailed);
  // The test runner may ignore or block signals; the tool starts clean.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
  if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
  if (options.ignore_hangup) ::signal(SIGHUP, SIG_IGN);
  if (options.file_size_limit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
    limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kSetupFailed);
  }
  if (options.memory_limit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = static_cast<rlim_t>(options.memory_limit);
    limit.rlim_max = static_cast<rlim_t>(options.memory_limit);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kSetupFailed);
  }
  if (options.drop_rights) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(kRightsNotDropped);
    if (::geteuid() == 0 || ::setuid(0) == 0) ::_exit(kRightsNotDropped);
  }
  if (options.time_limit_seconds > 0) ::alarm(options.time_limit_seconds);
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(kSetupFailed);
}

}  // namespace

StartedTool start_tool(const std::string& program, const std::vector<std::string>& arguments,
                       const fs::path& directory, const RunOptions& options) {
  std::vector<std::string> copies;
  copies.push_back(program);
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment;
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  StartedTool started;
  // Each start has files of its own, so that runs at once in one folder
  // keep their outputs apart.
  static int starts = 0;
  std::string own = "." + std::to_string(++starts);
  started.output_path = directory.string() + ".stdout" + own;
  std::string to_run = program;
  if (options.drop_rights) {
    // The build may lie in a folder that only its owner may enter (a clone
    // in a mktemp folder, say): the user with lowered rights runs a copy
    // beside the scratch directory instead.
    started.program_copy = directory.string() + ".tool" + own;
    fs::copy_file(program, started.program_copy, fs::copy_options::overwrite_existing);
    fs::permissions(started.program_copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    to_run = started.program_copy.string();
  }
  uid_t uid = nobody_uid();
  gid_t gid = nogroup_gid();
  started.pid = ::fork();
  if (started.pid < 0) throw std::runtime_error("fork failed");
  if (started.pid == 0) exec_child(to_run, argv, envp, directory, started.output_path, options, uid, gid);
  return started;
}

RunResult finish_tool(const StartedTool& started) {
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  RunResult result;
  result.exited = WIFEXITED(status);
  if (result.exited) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
  result.output = read_bytes(started.output_path);
  std::error_code ignored;
  fs::remove(started.output_path, ignored);
  if (!started.program_copy.empty()) fs::remove(started.program_copy, ignored);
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

ScratchDirectory::ScratchDirectory(const fs::path& base) {
  std::string folder = base.string();
  if (folder.empty()) {
    const char* from_environment = std::getenv("TMPDIR");
    folder = from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
  }
  std::string pattern = folder + "/reliability.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = name.data();
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Contents a test made unreadable or unwritable are opened up first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> list_names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool running_as_root() { return ::geteuid() == 0; }

}  // namespace reliability
