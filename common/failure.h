// The one way a run ends early: a message for standard output and an exit
// status. Throwing unwinds the stack, so every open file is flushed and closed
// (and an unfinished temporary file removed) before the message is printed.
#pragma once

#include <string>
#include <vector>

#include "format_check.h"

struct Failure {
  int status;
  std::string message;
};

// Ends the run with `message` on standard output and exit status `status`.
[[noreturn]] void Fatal(int status, std::string message);

// Ends the run because a text file could not be read on: adds 1 to
// `line_number` (the pieces read so far, plus one) and prints
// "\nError reading file PATH on line N!\n".
[[noreturn]] void FatalReadError(int status, const std::string& path, long& line_number);

// printf-style formatting into a string.
std::string Format(const char* format, ...) CHECK_PRINTF_FORMAT(1, 2);

// Writes `text` to standard output exactly as it stands.
void Print(const std::string& text);

// Writes a diagnostic line to standard error at once, after what standard
// output holds so far, so that the two streams read in order where they
// meet.
void PrintDiagnostic(const std::string& line);

// Runs a tool: sets up the process (platform::begin_run), hands the user's
// arguments to `body` and returns the body's status when it completes;
// otherwise prints the failure's message and returns its status. Standard
// output is flushed in both cases. A failed write to standard output does
// not change the status, which tells about the files.
//
// Memory that runs out ends the run at once, wherever it happens, with
// "\nOut of memory!\n" and status 9: the run's temporary file is removed
// and standard output flushed, without unwinding, since throwing needs
// memory that may not be there either. Call it first thing in main: nothing
// is allocated before it is set up.
int RunTool(int argc, char** argv, int (*body)(const std::vector<std::string>& arguments));
