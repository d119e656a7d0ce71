// The interrupt guard for POSIX systems.
#include "interrupt-posix.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

const int kSignals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                        SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// The registered path and whether it is armed. These are globals because a
// signal handler can reach nothing else; the handler only reads them, and
// they are written only with the signals held back.
char g_path[4096];
volatile sig_atomic_t g_armed = 0;
bool g_installed = false;
// How many InterruptsHeld are alive: only the outermost changes the mask.
int g_held_depth = 0;
bool g_ignores_file_size_signal = false;
// The running child program, leader of its own process group; 0 when none
// runs.
volatile sig_atomic_t g_child = 0;

// How long a child's group has, after the signal is passed on, before it is
// killed: a converter that ignores the signal must not outlive the run.
const int kChildGraceMilliseconds = 2000;
const int kChildPollMilliseconds = 10;

// Runs inside the signal: passes it on to the child's group and waits,
// within the grace time, until no process of the group is left (the child
// itself reaped); then kills what is left and reaps the child.
void stop_child_group(int signal_number) {
  const pid_t child = static_cast<pid_t>(g_child);
  ::kill(-child, signal_number);
  bool reaped = false;
  for (int waited = 0; waited < kChildGraceMilliseconds; waited += kChildPollMilliseconds) {
    if (!reaped) reaped = ::waitpid(child, nullptr, WNOHANG) == child;
    if (reaped && ::kill(-child, 0) != 0) return;
    ::poll(nullptr, 0, kChildPollMilliseconds);
  }
  ::kill(-child, SIGKILL);
  if (!reaped) ::waitpid(child, nullptr, 0);
}

// Runs inside the signal: only async-signal-safe calls. SA_RESETHAND has
// already put back the default action, so the signal raised again (held
// until the handler returns) ends the process as it would have without us.
void on_interrupt(int signal_number) {
  if (g_child != 0) stop_child_group(signal_number);
  if (g_armed) ::unlink(g_path);
  ::raise(signal_number);
}

sigset_t guarded_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kSignals) sigaddset(&set, signal_number);
  return set;
}

bool ignored_at_start(int signal_number) {
  struct sigaction previous;
  return ::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

}  // namespace

void install_interrupt_guard() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  action.sa_flags = SA_RESETHAND;
  action.sa_mask = guarded_signals();
  for (int signal_number : kSignals) {
    // A signal the caller's parent chose to ignore (nohup) stays ignored.
    if (ignored_at_start(signal_number)) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
  if (!ignored_at_start(SIGXFSZ)) {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    g_ignores_file_size_signal = ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
  }
}

bool interrupt_guard_ignores_file_size_signal() { return g_ignores_file_size_signal; }

void stop_group_on_interrupt(int child) { g_child = child; }

InterruptsHeld::InterruptsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "the saved mask must fit");
  if (g_held_depth++ > 0) return;
  sigset_t held = guarded_signals();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &held, &previous);
  std::memcpy(saved_, &previous, sizeof previous);
}

InterruptsHeld::~InterruptsHeld() {
  if (--g_held_depth > 0) return;
  sigset_t previous;
  std::memcpy(&previous, saved_, sizeof previous);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void remove_on_interrupt(const std::string& path) {
  InterruptsHeld held;
  g_armed = 0;
  if (path.empty() || path.size() >= sizeof g_path || path.find('\0') != std::string::npos) return;
  std::memcpy(g_path, path.c_str(), path.size() + 1);
  g_armed = 1;
}

void clear_remove_on_interrupt() {
  InterruptsHeld held;
  g_armed = 0;
}

void remove_registered_file_now() {
  InterruptsHeld held;
  if (g_armed) ::unlink(g_path);
  g_armed = 0;
}
