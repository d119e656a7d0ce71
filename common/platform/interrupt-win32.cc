// The interrupt guard for Windows: a console control handler.
#include "interrupt.h"

#include <windows.h>

#include <string>

#include "win32_text.h"

namespace {

// The registered path and whether it is armed, read by the handler thread
// and written by the tool's own thread, each only inside the lock.
struct Guard {
  CRITICAL_SECTION lock;
  std::wstring path;
  bool armed = false;
  bool installed = false;

  Guard() { InitializeCriticalSection(&lock); }
};

Guard& guard() {
  static Guard* the_guard = new Guard();  // never destroyed: the handler may run during exit
  return *the_guard;
}

// Runs on a thread the system starts for the event. The lock is taken and
// kept: the tool's thread cannot make, rename or register a file any more
// while the process ends. FALSE hands the event on to the default handler,
// which ends the process as it would have without the guard.
BOOL WINAPI on_control_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      Guard& g = guard();
      EnterCriticalSection(&g.lock);
      if (g.armed) DeleteFileW(g.path.c_str());
      g.armed = false;
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

void install_interrupt_guard() {
  Guard& g = guard();
  EnterCriticalSection(&g.lock);
  // A process started with Ctrl+C disabled (as a new process group is) does
  // not get the event, so it stays ignored as it was.
  if (!g.installed) g.installed = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
  LeaveCriticalSection(&g.lock);
}

InterruptsHeld::InterruptsHeld() { EnterCriticalSection(&guard().lock); }

InterruptsHeld::~InterruptsHeld() { LeaveCriticalSection(&guard().lock); }

void remove_on_interrupt(const std::string& path) {
  InterruptsHeld held;
  Guard& g = guard();
  g.armed = false;
  if (path.empty() || path.find('\0') != std::string::npos) return;
  // Converted as the file's own name was when it was made.
  g.path = platform::widen(path);
  if (g.path.empty()) return;
  g.armed = true;
}

void clear_remove_on_interrupt() {
  InterruptsHeld held;
  guard().armed = false;
}

void remove_registered_file_now() {
  InterruptsHeld held;
  Guard& g = guard();
  if (g.armed) DeleteFileW(g.path.c_str());
  g.armed = false;
}
