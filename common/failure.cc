#include "failure.h"

#include "interrupt.h"
#include "platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

const int kOutOfMemoryStatus = 9;
const char kOutOfMemoryMessage[] = "\nOut of memory!\n";

// The new-handler of the tools: operator new calls it when no memory is
// left, before it would throw. Nothing here allocates: the temporary file
// goes as on an interrupt, what the run printed is flushed behind the
// message, and the process ends.
[[noreturn]] void end_run_out_of_memory() {
  remove_registered_file_now();
  std::fputs(kOutOfMemoryMessage, stdout);
  std::fflush(stdout);
  std::_Exit(kOutOfMemoryStatus);
}

}  // namespace

void Fatal(int status, std::string message) {
  throw Failure{status, std::move(message)};
}

void FatalReadError(int status, const std::string& path, long& line_number) {
  ++line_number;
  Fatal(status, Format("\nError reading file %s on line %ld!\n", path.c_str(), line_number));
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintDiagnostic(const std::string& line) {
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

int RunTool(int argc, char** argv, int (*body)(const std::vector<std::string>& arguments)) {
  std::set_new_handler(end_run_out_of_memory);
  platform::begin_run();
  int status = 0;
  try {
    status = body(platform::command_line_arguments(argc, argv));
  } catch (const Failure& failure) {
    Print(failure.message);
    status = failure.status;
  }
  std::fflush(stdout);
  return status;
}
