#include "failure.h"

#include "ascii_text.h"
#include "exit_status.h"
#include "platform/interrupt.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

const char kOutOfMemoryMessage[] = "\nOut of memory!\n";

// The tool's name for the out-of-memory line, set once as the run starts:
// the new-handler can reach nothing else, and may not allocate.
const char* g_tool = "";

// The error of the first flush of standard output that failed: a stream
// that failed once may discard what it held and report no error later.
int g_output_error = 0;

// The new-handler of the tools: operator new calls it when no memory is
// left, before it would throw. Nothing here allocates: the temporary file
// goes as on an interrupt, what the run printed is flushed behind the
// message, and the process ends.
[[noreturn]] void end_run_out_of_memory() {
  remove_registered_file_now();
  std::fputs(kOutOfMemoryMessage, stdout);
  std::fflush(stdout);
  std::fputs(g_tool, stderr);
  std::fputs(": error: out of memory\n", stderr);
  std::fflush(stderr);
  std::_Exit(exit_status::kOutOfMemory);
}

// The descriptions of the error numbers the tools meet, as Linux words
// them, so that a message reads the same on every system.
struct ErrorText {
  int error;
  const char* text;
};

const ErrorText kErrorTexts[] = {
    {1, "Operation not permitted"},
    {2, "No such file or directory"},
    {5, "Input/output error"},
    {8, "Exec format error"},
    {9, "Bad file descriptor"},
    {11, "Resource temporarily unavailable"},
    {12, "Cannot allocate memory"},
    {13, "Permission denied"},
    {16, "Device or resource busy"},
    {17, "File exists"},
    {18, "Invalid cross-device link"},
    {20, "Not a directory"},
    {21, "Is a directory"},
    {22, "Invalid argument"},
    {23, "Too many open files in system"},
    {24, "Too many open files"},
    {26, "Text file busy"},
    {27, "File too large"},
    {28, "No space left on device"},
    {30, "Read-only file system"},
    {31, "Too many links"},
    {32, "Broken pipe"},
    {36, "File name too long"},
    {37, "No locks available"},
    {39, "Directory not empty"},
    {40, "Too many levels of symbolic links"},
    {61, "No data available"},
    {84, "Invalid or incomplete multibyte or wide character"},
    {95, "Operation not supported"},
    {116, "Stale file handle"},
    {122, "Disk quota exceeded"},
};

// The colour gcc gives each kind of diagnostic (its GCC_COLORS default).
const char* colour_of(std::string_view kind) {
  if (kind == "error") return "01;31";
  if (kind == "warning") return "01;35";
  return "01;36";
}

// "WHERE: KIND: TEXT\n", in colour: WHERE bold, KIND in its colour.
std::string one_diagnostic_line(const std::string& where, const char* kind, const std::string& text, bool in_colour) {
  if (!in_colour) return where + ": " + kind + ": " + text + "\n";
  return "\033[01m" + where + ":\033[m \033[" + colour_of(kind) + "m" + kind + ":\033[m " + text + "\n";
}

}  // namespace

std::string diagnostic_line(const char* tool, const char* kind, const Diagnostic& diagnostic) {
  const bool in_colour = diagnostics_in_colour();
  std::string where = diagnostic.file.empty() ? tool : shown(diagnostic.file);
  if (!diagnostic.file.empty() && diagnostic.line > 0) where += formatted(":%ld", diagnostic.line);
  std::string text = one_diagnostic_line(where, kind, diagnostic.text, in_colour);
  for (const Note& note : diagnostic.notes) {
    text += one_diagnostic_line(note.file.empty() ? tool : shown(note.file), "note", note.text, in_colour);
  }
  return text;
}

bool diagnostics_in_colour() {
  const char* no_colour = std::getenv("NO_COLOR");
  return (no_colour == nullptr || *no_colour == '\0') && platform::shows_colours(platform::StandardStream::errors);
}

std::string shown(std::string_view text) { return escaped_text(text, platform::writes_to_terminal()); }

std::string error_text(int error) {
  for (const ErrorText& known : kErrorTexts) {
    if (known.error == error) return known.text;
  }
  return formatted("error %d", error);
}

void fatal(int status, std::string message, Diagnostic diagnostic) {
  throw Failure{status, std::move(message), std::move(diagnostic)};
}

void end_with_answer(std::string text, const char* what) {
  Failure end{exit_status::kSuccess, std::move(text), {}};
  end.answer = what;
  throw end;
}

void fatal_usage_error(int status, std::string text) {
  throw Failure{status, "", {"", 0, std::move(text)}, true};
}

std::string usage_error_lines(const char* tool, const std::string& text) {
  return formatted("%s: %s\nTry '%s --help' for more information.\n", tool, text.c_str(), tool);
}

void fatal_read_error(int status, const std::string& path, long& line_number, Diagnostic diagnostic) {
  ++line_number;
  fatal(status, formatted("\nError reading file %s on line %ld!\n", shown(path).c_str(), line_number), std::move(diagnostic));
}

std::string formatted(const char* format, ...) {
  // Most texts are short: formatted once into a buffer on the stack, and
  // only a longer one a second time at its length.
  char short_text[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(short_text, sizeof short_text, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0 && static_cast<size_t>(length) < sizeof short_text) {
    text.assign(short_text, static_cast<size_t>(length));
  } else if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}

void print_output(const std::string& text) {
  // A text longer than the stream's buffer is written at once, and its
  // error would be known later only as the stream's error flag.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && g_output_error == 0) {
    g_output_error = errno != 0 ? errno : EIO;
  }
}

const char* running_tool() { return g_tool; }

int flush_output() {
  errno = 0;
  if (std::fflush(stdout) != 0 && g_output_error == 0) g_output_error = errno != 0 ? errno : EIO;
  if (g_output_error == 0 && std::ferror(stdout)) g_output_error = EIO;
  return g_output_error;
}

void print_diagnostic(const std::string& line) {
  flush_output();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

int run_tool(int argc, char** argv, const char* tool, int (*body)(const std::vector<std::string>& arguments)) {
  g_tool = tool;
  std::set_new_handler(end_run_out_of_memory);
  platform::begin_run();
  int status = 0;
  const char* answer = nullptr;
  try {
    status = body(platform::command_line_arguments(argc, argv));
  } catch (const Failure& failure) {
    if (failure.message_on_standard_error) {
      print_diagnostic(failure.message);
    } else {
      print_output(failure.message);
    }
    if (failure.usage_error) {
      print_diagnostic(usage_error_lines(tool, failure.diagnostic.text));
    } else if (!failure.diagnostic.text.empty()) {
      print_diagnostic(diagnostic_line(tool, "error", failure.diagnostic));
    }
    status = failure.status;
    answer = failure.answer;
  }
  int error = flush_output();
  if (error != 0 && answer != nullptr) {
    print_diagnostic(diagnostic_line(
        tool, "error", {"", 0, "standard output cannot be written (" + error_text(error) + "): " + answer + " is lost"}));
    return exit_status::kAnswerNotWritten;
  }
  if (error != 0 && status != exit_status::kReportNotWritten) {
    print_diagnostic(diagnostic_line(
        tool, "warning", {"", 0, "standard output cannot be written (" + error_text(error) + "): the run's report is lost"}));
  }
  return status;
}
