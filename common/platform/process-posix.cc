// Finding and running programs on POSIX systems: PATH searched as the shell
// searches it, the child started with posix_spawn.
#include "process.h"

#include "ascii_text.h"
#include "interrupt-posix.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// An executable regular file (followed through links).
bool is_runnable(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// PATH, or the C library's default path when there is no PATH, as the
// library's own search takes it then.
std::string search_path() {
  const char* path = std::getenv("PATH");
  if (path != nullptr) return path;
  size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string fallback(size, '\0');
  ::confstr(_CS_PATH, fallback.data(), size);
  fallback.resize(size - 1);
  return fallback;
}

// The first folder of the search path holding a program `name`; empty when
// none does.
std::string find_on_search_path(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return is_runnable(name) ? name : "";
  std::string folders = search_path();
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    // An empty entry stands for the current folder, as for the shell.
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (is_runnable(candidate)) return candidate;
  }
  return "";
}

// Starts `program` in a process group of its own and puts the child's
// process id in `child`; 0, or the error number when it could not be
// started. The child starts with the signal mask `mask` (the tool's own,
// before it held interrupts back); a signal that the tool ignores only for
// itself has its default action in the child.
int start(const std::string& program, std::vector<char*>& argv, const sigset_t& mask, pid_t& child) {
  posix_spawnattr_t attributes;
  int error = ::posix_spawnattr_init(&attributes);
  if (error != 0) return error;
  short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK;
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setsigmask(&attributes, &mask);
  if (interrupt_guard_ignores_file_size_signal()) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  ::posix_spawnattr_setflags(&attributes, flags);
  error = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  return error;
}

// A child's end can be learned only while SIGCHLD is not ignored: with it
// ignored, as a parent may leave it to the tool, the system reaps the child
// itself and waitpid fails with ECHILD. Its default action does nothing,
// and the child starts with it as well.
void let_children_be_waited_for() {
  struct sigaction current;
  if (::sigaction(SIGCHLD, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) return;
  struct sigaction defaults;
  std::memset(&defaults, 0, sizeof defaults);
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  ::sigaction(SIGCHLD, &defaults, nullptr);
}

// How long a child runs before the tool says so.
const auto kQuietRun = std::chrono::seconds(1);

// Waits until `child` has ended, without reaping it, so that its process id
// stays its own until the tool has let go of it; after a second of waiting
// `still_running` is called once. False with `error` set when the end cannot
// be learned.
bool wait_until_ended(pid_t child, const std::function<void(long)>& still_running, int& error) {
  const auto start = std::chrono::steady_clock::now();
  bool said = !still_running;
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int options = WEXITED | WNOWAIT | (said ? 0 : WNOHANG);
    if (::waitid(P_PID, static_cast<id_t>(child), &info, options) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (info.si_pid != 0) return true;
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= kQuietRun) {
      said = true;
      still_running(static_cast<long>(child));
      continue;
    }
    // Short pauses at first: most conversions end within moments.
    std::this_thread::sleep_for(waited < std::chrono::milliseconds(50) ? std::chrono::milliseconds(1)
                                                                       : std::chrono::milliseconds(10));
  }
}

// Reaps the ended `child` and tells how it ended.
ProgramEnd reap(pid_t child) {
  ProgramEnd end;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno == EINTR) continue;
    end.error = errno;
    return end;
  }
  if (WIFEXITED(status)) {
    end.kind = EndKind::exited;
    end.status = static_cast<unsigned long>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    end.kind = EndKind::signalled;
    end.signal_number = WTERMSIG(status);
    const char* name = ::strsignal(end.signal_number);
    if (name != nullptr) end.signal_name = name;
  }
  return end;
}

}  // namespace

std::string find_program(const std::string& name) {
  std::string found = find_on_search_path(name);
  if (found.empty() && lower_case(name) != name) found = find_on_search_path(lower_case(name));
  return found;
}

ProgramEnd run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::function<void(long)>& still_running) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  let_children_be_waited_for();
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  pid_t child = -1;
  int error = 0;
  {
    // The child is registered before a signal can be handled.
    InterruptsHeld held;
    error = start(program, argv, mask, child);
    if (error == 0) stop_group_on_interrupt(child);
  }
  ProgramEnd end;
  if (error != 0) {
    end.error = error;
    return end;
  }
  bool ended = wait_until_ended(child, still_running, end.error);
  {
    InterruptsHeld held;
    stop_group_on_interrupt(0);
  }
  return ended ? reap(child) : end;
}

}  // namespace platform
