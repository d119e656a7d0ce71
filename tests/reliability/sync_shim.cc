// A library preloaded into a tool to watch and break the calls that make its
// files durable. With SYNC_SHIM_LOG=PATH every fsync, fdatasync and rename
// is appended to PATH as a line: "fsync file NAME", "fsync folder NAME" or
// "rename FROM TO" (names without their folders). With
// SYNC_SHIM_FAIL_FILE=N or SYNC_SHIM_FAIL_FOLDER=N the flush of a regular
// file or of a folder fails with error number N instead of being done; with
// SYNC_SHIM_FAIL_FCHMOD=N every fchmod fails with N, as on a file system
// that keeps no permissions.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string name_of_descriptor(int handle) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
  char target[4096];
  ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length < 0) return "?";
  return base_name(std::string(target, static_cast<size_t>(length)));
}

void log_line(const std::string& line) {
  const char* log = std::getenv("SYNC_SHIM_LOG");
  if (log == nullptr) return;
  int handle = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (handle < 0) return;
  std::string text = line + "\n";
  ssize_t ignored = ::write(handle, text.data(), text.size());
  (void)ignored;
  ::close(handle);
}

// The error number the flush of this descriptor is to fail with, or 0.
int planted_error(bool folder) {
  const char* value = std::getenv(folder ? "SYNC_SHIM_FAIL_FOLDER" : "SYNC_SHIM_FAIL_FILE");
  return value != nullptr ? std::atoi(value) : 0;
}

int flush(int handle, const char* call) {
  struct stat info;
  bool folder = ::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode);
  log_line(std::string("fsync ") + (folder ? "folder " : "file ") + name_of_descriptor(handle));
  int error = planted_error(folder);
  if (error != 0) {
    errno = error;
    return -1;
  }
  using Flush = int (*)(int);
  Flush real = reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, call));
  return real(handle);
}

}  // namespace

extern "C" int fsync(int handle) { return flush(handle, "fsync"); }

extern "C" int fdatasync(int handle) { return flush(handle, "fdatasync"); }

extern "C" int fchmod(int handle, mode_t mode) {
  const char* value = std::getenv("SYNC_SHIM_FAIL_FCHMOD");
  if (value != nullptr) {
    errno = std::atoi(value);
    return -1;
  }
  using Change = int (*)(int, mode_t);
  Change real = reinterpret_cast<Change>(::dlsym(RTLD_NEXT, "fchmod"));
  return real(handle, mode);
}

extern "C" int rename(const char* from, const char* to) {
  log_line("rename " + base_name(from) + " " + base_name(to));
  using Rename = int (*)(const char*, const char*);
  Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}
