// Removing an unfinished temporary file when the run is stopped by a signal.
// Unwinding cannot happen inside a signal handler, so the guard that removes
// the file on an early end is not reached then; the handler removes the one
// registered file itself and then ends the process with the signal's
// default action, so the caller still sees the signal.
//
// On Windows the signals are the console's control events (Ctrl+C,
// Ctrl+Break, the console closed, logoff, shutdown), whose handler runs on a
// thread of its own: it removes the file and lets the system's default
// handler end the process. Holding interrupts back there means holding a
// lock that the handler takes too.
#pragma once

#include <string>

// Sets up the guard, once, at the start of a tool's run (platform::begin_run):
// on POSIX systems for every signal that ends a process by default and that
// a user, a build system or the system sends: HUP, INT, QUIT, TERM, PIPE,
// ALRM, USR1, USR2, XCPU, VTALRM and PROF (a signal that was ignored when
// the tool started stays ignored; SIGXFSZ is ignored, so that a file size
// limit shows as a failed write, reported like a full disk); on Windows for
// the console's control events. Nothing else installs it.
void install_interrupt_guard();

// Registers `path` (as it stands on disk) to be removed if one of the
// signals arrives once the guard is installed; replaces any earlier
// registration. A path too long to register is not registered. A program
// that never installs the guard (a test, a fuzz target with signal
// handlers of its own) keeps its own handlers: registering installs
// nothing.
void remove_on_interrupt(const std::string& path);

// Ends the registration; a signal after this has its default action only.
void clear_remove_on_interrupt();

// Removes the registered file at once and ends the registration, as an
// interrupt would: for a run that must end where it stands, without
// unwinding (memory has run out). Allocates nothing.
void remove_registered_file_now();

// Holds the guarded signals back for the life of the object; one that
// arrives meanwhile is handled when the object goes. Used where a file comes
// into being or changes its name, so that the registration and the file
// never disagree.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  unsigned char saved_[256];  // the signal mask before, as the system keeps it
};
