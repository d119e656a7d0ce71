// The one way a run ends early: a message for standard output and an exit
// status. Throwing unwinds the stack, so every open file is flushed and closed
// (and an unfinished temporary file removed) before the message is printed.
#pragma once

#include <functional>
#include <string>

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

// Runs a tool's body after platform::begin_run; returns the body's status
// when it completes, otherwise prints the failure's message and returns its
// status.
// Standard output is flushed in both cases. A failed write to standard
// output does not change the status, which tells about the files.
int RunTool(const std::function<int()>& body);
