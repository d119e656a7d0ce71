// The interrupt guard for POSIX systems.
#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The registered path and whether it is armed. These are globals because a
// signal handler can reach nothing else; the handler only reads them, and
// they are written only with the signals blocked.
char g_path[4096];
volatile sig_atomic_t g_armed = 0;
bool g_installed = false;

// Runs inside the signal: only async-signal-safe calls. SA_RESETHAND has
// already put back the default action, so the signal raised again (held
// until the handler returns) ends the process as it would have without us.
void on_interrupt(int signal_number) {
  if (g_armed) ::unlink(g_path);
  ::raise(signal_number);
}

void install_handlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kSignals) {
    struct sigaction previous;
    // A signal the caller's parent chose to ignore stays ignored.
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
  g_installed = true;
}

// Blocks the guarded signals while the registration changes, so that the
// handler never sees a half-copied path.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : kSignals) sigaddset(&blocked, signal_number);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

void remove_on_interrupt(const std::string& path) {
  SignalsBlocked blocked;
  g_armed = 0;
  if (path.empty() || path.size() >= sizeof g_path || path.find('\0') != std::string::npos) return;
  std::memcpy(g_path, path.c_str(), path.size() + 1);
  if (!g_installed) install_handlers();
  g_armed = 1;
}

void clear_remove_on_interrupt() {
  SignalsBlocked blocked;
  g_armed = 0;
}
