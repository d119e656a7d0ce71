// A library preloaded into a tool to watch and break the calls that make its
// files durable. With SYNC_SHIM_LOG=PATH every fsync, fdatasync and rename
// is appended to PATH as a line: "fsync file NAME", "fsync folder NAME" or
// "rename FROM TO" (names without their folders). With
// SYNC_SHIM_FAIL_FOLDER=N the flush of a folder fails with error number N
// instead of being done; with SYNC_SHIM_FAIL_FCHMOD=N every fchmod fails
// with N, as on a file system that keeps no permissions. With
// SYNC_SHIM_FAIL_READ=NAME:N:K,... every read through the K-th opening of
// the file NAME (counted from 1) fails with error number N; without the
// list, every opening after the first: the first is the one a tool reads the
// old text through, a later one reads the file once more to compare the new
// text with it. With SYNC_SHIM_LISTINGS=PATH every folder opened for listing
// (opendir, fdopendir) is appended to PATH as a line "list NAME". With
// SYNC_SHIM_PAUSE_LOCK=NAME:MARKER the first lock taken on the file NAME
// waits: the shim makes the file MARKER and locks only once the test has
// removed it, so that the test can act between the tool's opening of the
// file and its lock; with SYNC_SHIM_PAUSE_LOCK_AT=N besides, the N-th lock
// taken on it waits instead, so that the test can act once the tool has
// found the file held N - 1 times. With SYNC_SHIM_PAUSE_READ=NAME:MARKER the
// first read of the file NAME that returns bytes waits after it in the same
// way, so that the test can change the file part of the way through its
// reading. With SYNC_SHIM_PAUSE_WRITE=NAME:MARKER the first write of bytes
// to the file NAME waits after it in the same way: a tool's temporary file
// then holds text, and the tool has yet to look at its target again before
// putting the file in place. With SYNC_SHIM_QUICK_SLEEPS set, every sleep of
// the tool (nanosleep) lasts a hundredth of what it asks, so that a tool
// waiting for another looks again a hundred times as often.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

// Appends `line` to the file that the environment variable `log_variable`
// names, when it is set.
void log_line(const std::string& line, const char* log_variable = "SYNC_SHIM_LOG") {
  const char* log = std::getenv(log_variable);
  if (log == nullptr) return;
  int handle = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (handle < 0) return;
  std::string text = line + "\n";
  ssize_t ignored = ::write(handle, text.data(), text.size());
  (void)ignored;
  ::close(handle);
}

// The error number the flush of this descriptor is to fail with, or 0:
// only a folder's flush fails (the file's fails through the fault layer).
int planted_error(bool folder) {
  const char* value = folder ? std::getenv("SYNC_SHIM_FAIL_FOLDER") : nullptr;
  return value != nullptr ? std::atoi(value) : 0;
}

bool pause_setting(const char* variable, const std::string& name, std::string& marker);
void pause_at(const std::string& marker);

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

// The descriptors whose reads fail, and how often the file was opened.
const int kMostDescriptors = 1024;
bool failing_reads[kMostDescriptors];
int openings = 0;

int read_error() {
  const char* value = std::getenv("SYNC_SHIM_FAIL_READ");
  const char* colon = value != nullptr ? std::strchr(value, ':') : nullptr;
  return colon != nullptr ? std::atoi(colon + 1) : 0;
}

// Whether reads through opening number `opening` (from 1) of the file are
// to fail, by the list after the second colon of `setting`.
bool opening_fails(const std::string& setting, int opening) {
  size_t list = setting.find(':', setting.find(':') + 1);
  if (list == std::string::npos) return opening > 1;
  std::string rest = "," + setting.substr(list + 1) + ",";
  return rest.find("," + std::to_string(opening) + ",") != std::string::npos;
}

// The setting NAME:MARKER of `variable` split, when NAME is `name`.
bool pause_setting(const char* variable, const std::string& name, std::string& marker) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return false;
  std::string setting(value);
  size_t colon = setting.find(':');
  if (colon == std::string::npos || setting.substr(0, colon) != name) return false;
  marker = setting.substr(colon + 1);
  return true;
}

// Makes the file `marker` and waits until the test removes it.
void pause_at(const std::string& marker) {
  using Open = int (*)(const char*, int, ...);
  Open real_open = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
  int made = real_open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (made >= 0) ::close(made);
  struct stat info;
  while (::stat(marker.c_str(), &info) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The descriptor whose first read pauses after it, once; -1 when none.
int pausing_read = -1;
bool read_paused = false;

// Marks `handle`, just opened at `path`, when its reads are to fail or to
// pause.
void note_opening(const char* path, int handle) {
  std::string marker;
  if (!read_paused && pausing_read < 0 && handle >= 0 &&
      pause_setting("SYNC_SHIM_PAUSE_READ", base_name(path), marker)) {
    pausing_read = handle;
  }
  const char* value = std::getenv("SYNC_SHIM_FAIL_READ");
  if (value == nullptr || handle < 0 || handle >= kMostDescriptors) return;
  std::string setting(value);
  if (base_name(path) != setting.substr(0, setting.find(':'))) return;
  if (opening_fails(setting, ++openings)) failing_reads[handle] = true;
}

template <typename Open>
int open_and_note(const char* call, const char* path, int flags, mode_t mode) {
  Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, call));
  int handle = real(path, flags, mode);
  note_opening(path, handle);
  return handle;
}

// Notes the listing of the folder `listing` reads, when there is one.
DIR* note_listing(DIR* listing) {
  if (listing != nullptr) log_line("list " + name_of_descriptor(::dirfd(listing)), "SYNC_SHIM_LISTINGS");
  return listing;
}

// Whether `handle` is the file the first write of bytes pauses after, by
// SYNC_SHIM_PAUSE_WRITE; the name is looked up only when it is set.
bool write_pauses(int handle, std::string& marker) {
  static bool write_paused = false;
  if (write_paused || std::getenv("SYNC_SHIM_PAUSE_WRITE") == nullptr) return false;
  if (!pause_setting("SYNC_SHIM_PAUSE_WRITE", name_of_descriptor(handle), marker)) return false;
  write_paused = true;
  return true;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return open_and_note<int (*)(const char*, int, ...)>("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return open_and_note<int (*)(const char*, int, ...)>("open64", path, flags, mode);
}

extern "C" ssize_t read(int handle, void* buffer, size_t size) {
  if (handle >= 0 && handle < kMostDescriptors && failing_reads[handle]) {
    errno = read_error();
    return -1;
  }
  using Read = ssize_t (*)(int, void*, size_t);
  Read real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
  ssize_t count = real(handle, buffer, size);
  std::string marker;
  if (handle == pausing_read && count > 0 && !read_paused &&
      pause_setting("SYNC_SHIM_PAUSE_READ", name_of_descriptor(handle), marker)) {
    read_paused = true;
    pause_at(marker);
  }
  return count;
}

extern "C" ssize_t write(int handle, const void* buffer, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  Write real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  ssize_t count = real(handle, buffer, size);
  std::string marker;
  if (count > 0 && write_pauses(handle, marker)) pause_at(marker);
  return count;
}

extern "C" int close(int handle) {
  if (handle >= 0 && handle < kMostDescriptors) failing_reads[handle] = false;
  if (handle == pausing_read) pausing_read = -1;
  using Close = int (*)(int);
  Close real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
  return real(handle);
}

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

extern "C" DIR* opendir(const char* path) {
  using Open = DIR* (*)(const char*);
  Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "opendir"));
  return note_listing(real(path));
}

extern "C" DIR* fdopendir(int handle) {
  using Open = DIR* (*)(int);
  Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "fdopendir"));
  return note_listing(real(handle));
}

extern "C" int rename(const char* from, const char* to) {
  log_line("rename " + base_name(from) + " " + base_name(to));
  using Rename = int (*)(const char*, const char*);
  Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

extern "C" int flock(int handle, int operation) {
  static bool paused = false;
  static int locks = 0;
  std::string marker;
  if (!paused && pause_setting("SYNC_SHIM_PAUSE_LOCK", name_of_descriptor(handle), marker)) {
    const char* at = std::getenv("SYNC_SHIM_PAUSE_LOCK_AT");
    if (++locks >= (at != nullptr ? std::atoi(at) : 1)) {
      paused = true;
      pause_at(marker);
    }
  }
  using Lock = int (*)(int, int);
  Lock real = reinterpret_cast<Lock>(::dlsym(RTLD_NEXT, "flock"));
  return real(handle, operation);
}

extern "C" int nanosleep(const struct timespec* wanted, struct timespec* left) {
  using Sleep = int (*)(const struct timespec*, struct timespec*);
  Sleep real = reinterpret_cast<Sleep>(::dlsym(RTLD_NEXT, "nanosleep"));
  if (std::getenv("SYNC_SHIM_QUICK_SLEEPS") == nullptr || wanted == nullptr) return real(wanted, left);
  long long nanoseconds = (static_cast<long long>(wanted->tv_sec) * 1000000000LL + wanted->tv_nsec) / 100;
  struct timespec quick;
  quick.tv_sec = static_cast<time_t>(nanoseconds / 1000000000LL);
  quick.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
  return real(&quick, nullptr);
}
