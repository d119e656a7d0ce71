// Finding another program on the program search path and running it as a
// child process that the tool waits for. The file layer is platform.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The program that `name` stands for, as a path to start, or empty when
// there is none. On POSIX systems: the first folder of PATH (an empty entry
// is the current folder, and without PATH the C library's default path is
// searched) holding an executable regular file of that name; when none
// does, the same for the name in lower case. On Windows: the first folder
// of PATH, never the current folder, holding the name, found ignoring case,
// with an extension of PATHEXT (or as it stands when it has an extension).
// A name with a folder in it is taken as it stands on both.
std::string find_program(const std::string& name);

// How a child program ended.
enum class EndKind {
  exited,       // ended by itself, or on Windows by TerminateProcess
  signalled,    // ended by a signal (POSIX systems only)
  not_started,  // could not be started, or its end could not be learned
};

struct ProgramEnd {
  EndKind kind = EndKind::not_started;
  unsigned long status = 0;  // exited: the exit status, on Windows the whole exit code
  int signal_number = 0;     // signalled
  std::string signal_name;   // signalled: the system's description ("Killed"); empty where it has none
  int error = 0;             // not_started: the Linux error number of the cause
};

// Runs `program`, a path as find_program gives it, with `arguments` as its
// whole argument list (argument 0 included, which need not be the path) and
// no shell in between, and waits for it to end. The child gets the tool's
// environment and standard handles; standard output is flushed first, so
// that what the tool printed stands before what the child prints. A signal
// that the tool ignores for itself alone (SIGXFSZ) has its default action
// in the child. On POSIX systems a SIGCHLD that the tool was started with
// ignored gets its default action first, without which the system would
// reap the child itself and its status would be lost. On Windows a batch
// file runs in the command interpreter, and is not started when an argument
// holds a character that the interpreter would take as a command.
//
// A child that has not ended after a second makes `still_running` (when
// given) be called once, with its process id, so that the tool can say so.
// On POSIX systems the child runs in a process group of its own: a signal
// that ends the tool (see interrupt.h) is passed on to that group, and the
// tool waits for the group to end (at most 2 seconds, then it is killed)
// before it ends itself, so that no child outlives the run.
ProgramEnd run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::function<void(long process_id)>& still_running = {});

}  // namespace platform
