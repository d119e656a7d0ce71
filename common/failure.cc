#include "failure.h"

#include "platform.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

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

int RunTool(const std::function<int()>& body) {
  platform::begin_run();
  int status = 0;
  try {
    status = body();
  } catch (const Failure& failure) {
    Print(failure.message);
    status = failure.status;
  } catch (const std::bad_alloc&) {
    Print("\nOut of memory!\n");
    status = 9;
  }
  std::fflush(stdout);
  return status;
}
