/*
 * Each function rests on a plain POSIX call. Those that return a descriptor pass the call's -1 on
 * as their own failure value, and mark the descriptor close-on-exec so that programs started by a
 * test do not inherit it.
 */
#include "test_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

bool set_modification_time(const std::filesystem::path& path, long long seconds, long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = nanoseconds;
  times[1] = times[0];
  // Flag 0 follows a symbolic link, so the times of its target change.
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

void set_environment_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment_variable(const std::string& name) { ::unsetenv(name.c_str()); }

std::FILE* temporary_stream() { return std::tmpfile(); }

// The 0 asks for the lowest free descriptor.
std::intptr_t duplicate_of(std::FILE* stream) { return ::fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0); }

std::intptr_t create_for_writing(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

std::intptr_t open_folder_for_reading(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace test_support
