// The one way a run ends early: a message for standard output, a line for
// standard error, and an exit status. Throwing unwinds the stack, so every
// open file is flushed and closed (and an unfinished temporary file removed)
// before the message is printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format_check.h"

// What a diagnostic on standard error says, in the form editors and build
// logs understand: "FILE:LINE: error: TEXT" where the line is known (the
// line of the file where the fault is, counted from 1 as an editor counts
// them), "FILE: error: TEXT" otherwise, "TOOL: error: TEXT" when no file is
// involved; warnings alike with "warning".
// A diagnostic may be followed by notes that say where the tool looked and
// what to try, a line each: "FILE: note: TEXT" ("TOOL: note: TEXT" when no
// file is involved).
struct Note {
  std::string file;  // empty: the tool itself
  std::string text;
};

struct Diagnostic {
  std::string file;  // empty: the tool itself
  long line = 0;     // 0: no line
  std::string text;
  std::vector<Note> notes = {};
};

// "FILE:LINE: KIND: TEXT\n", "FILE: KIND: TEXT\n" or "TOOL: KIND: TEXT\n",
// then a line for each note. When diagnostics_in_colour() says so, in the
// colours of gcc's diagnostics: the file (or the tool) bold, "error:" bold
// red, "warning:" bold magenta, "note:" bold cyan.
std::string diagnostic_line(const char* tool, const char* kind, const Diagnostic& diagnostic);

// True when diagnostics go out in colour: standard error is a terminal that
// shows colours (platform::shows_colours) and NO_COLOR is unset or
// empty.
bool diagnostics_in_colour();

// The system's description of an error number as the tools print them
// (Linux's, on every system): "No such file or directory" for 2.
std::string error_text(int error);

struct Failure {
  int status;
  std::string message;    // standard output, the tool's own words
  Diagnostic diagnostic;  // standard error; empty text for an end that is no failure (help, version)
  // The diagnostic is a command line's mistake, told as other command-line
  // tools tell it (usage_error_lines) rather than as an error line.
  bool usage_error = false;
  // The message is the run's whole answer ("the help text"): when it cannot
  // be written, the run ends with exit_status::kAnswerNotWritten and says so.
  const char* answer = nullptr;
  // The message goes to standard error, before the diagnostic: the run's
  // standard output holds its answer alone (prando --list).
  bool message_on_standard_error = false;
};

// Ends the run with `message` on standard output, `diagnostic` on standard
// error and exit status `status`.
[[noreturn]] void fatal(int status, std::string message, Diagnostic diagnostic = {});

// Ends the run with `text`, its whole answer, on standard output and exit
// status 0; when the text cannot be written (a full device, a closed
// standard output), with exit_status::kAnswerNotWritten and an error that
// says `what` ("the help text") is lost.
[[noreturn]] void end_with_answer(std::string text, const char* what);

// Ends the run for a mistake in the command line, with nothing on standard
// output: `text` on standard error in the form of usage_error_lines.
[[noreturn]] void fatal_usage_error(int status, std::string text);

// "TOOL: TEXT\nTry 'TOOL --help' for more information.\n".
std::string usage_error_lines(const char* tool, const std::string& text);

// Ends the run because a text file could not be read on: adds 1 to
// `line_number` (the pieces read so far, plus one) and prints
// "\nError reading file PATH on line N!\n", with `diagnostic` saying what
// was wrong where.
[[noreturn]] void fatal_read_error(int status, const std::string& path, long& line_number, Diagnostic diagnostic);

// A name or other outside text as every message and diagnostic shows it:
// escaped_text (ascii_text.h), with the bytes that are not UTF-8 escaped too
// when standard output or standard error is a terminal.
std::string shown(std::string_view text);

// printf-style formatting into a string.
std::string formatted(const char* format, ...) CHECK_PRINTF_FORMAT(1, 2);

// Writes `text` to standard output exactly as it stands.
void print_output(const std::string& text);

// Flushes standard output: 0 when all that was printed is written, else the
// error number of the first failed write of the run (EIO when the system
// gave none).
int flush_output();

// The name of the tool whose run this is ("prando"), as run_tool was given
// it; empty outside a tool's run.
const char* running_tool();

// Writes a diagnostic line to standard error at once, after what standard
// output holds so far, so that the two streams read in order where they
// meet.
void print_diagnostic(const std::string& line);

// Runs the tool named `tool` ("prando"): sets up the process
// (platform::begin_run), hands the user's arguments to `body` and returns
// the body's status when it completes; otherwise prints the failure's
// message (on standard output, or where the failure says) and diagnostic
// and returns its status. Standard
// output is flushed in both cases. A failed write to standard output does
// not change the status, which tells about the files, but a warning on
// standard error says that the report was lost (a dry run, a check or a
// listing fails instead: see RunOutput::completed_status; so does an end
// with an answer, end_with_answer).
//
// Memory that runs out ends the run at once, wherever it happens, with
// "\nOut of memory!\n" (and "TOOL: error: out of memory") and status 9: the run's temporary file is removed
// and standard output flushed, without unwinding, since throwing needs
// memory that may not be there either. Call it first thing in main: nothing
// is allocated before it is set up.
int run_tool(int argc, char** argv, const char* tool, int (*body)(const std::vector<std::string>& arguments));
