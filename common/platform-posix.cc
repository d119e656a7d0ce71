// The platform seam for POSIX systems.
#include "platform.h"

#include "ascii_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {

const int kErrorNoSuchFile = ENOENT;

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) ::close(handle_);
}

int File::release() {
  int handle = handle_;
  handle_ = -1;
  return handle;
}

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `name` ignoring case; the
// smallest such name when several do, so that the choice is stable.
std::string find_entry_ignoring_case(const std::string& directory, const std::string& name) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return name;
  std::string found;
  while (struct dirent* entry = ::readdir(listing)) {
    if (equal_ignoring_case(name, entry->d_name) && (found.empty() || found > entry->d_name)) {
      found = entry->d_name;
    }
  }
  ::closedir(listing);
  return found.empty() ? name : found;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Starts `name` through PATH the way the shell's own search does; the
// child's process id, or -1 when no such program could be started.
pid_t start_from_search_path(const std::string& name, std::vector<char*>& argv) {
  pid_t child = -1;
  if (::posix_spawnp(&child, name.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

void wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Makes a directory's entries durable after a rename; a file system that
// cannot sync directories keeps what it has.
void sync_directory(const std::string& directory) {
  int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  ::fsync(handle);
  ::close(handle);
}

}  // namespace

std::string resolve_path(const std::string& path) {
  std::string resolved;
  size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(start, end - start);
    std::string directory = resolved;
    if (!directory.empty() && directory.back() == '/' && directory.size() > 1) directory.pop_back();
    std::string candidate = resolved + component;
    if (!component.empty() && component != "." && component != ".." && !exists(candidate)) {
      candidate = resolved + find_entry_ignoring_case(directory, component);
    }
    resolved = candidate;
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

File open_for_reading(const std::string& path, int& error) {
  int handle = ::open(resolve_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    error = errno;
    return File();
  }
  struct stat info;
  if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(handle);
    error = EISDIR;
    return File();
  }
  return File(handle);
}

File create_for_writing(const std::string& path, int& error) {
  int handle = ::open(resolve_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) {
    error = errno;
    return File();
  }
  return File(handle);
}

long read_some(File& file, char* buffer, size_t size, int& error) {
  for (;;) {
    ssize_t count = ::read(file.handle(), buffer, size);
    if (count >= 0) return static_cast<long>(count);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool write_all(File& file, const char* data, size_t size, int& error) {
  while (size > 0) {
    ssize_t count = ::write(file.handle(), data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

bool sync_to_disk(File& file, int& error) {
  if (::fsync(file.handle()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool close_file(File& file, int& error) {
  if (!file.is_open()) return true;
  if (::close(file.release()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

long file_size(File& file) {
  struct stat info;
  if (::fstat(file.handle(), &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

bool replace_file(const std::string& from, const std::string& to, int& error) {
  std::string source = resolve_path(from);
  std::string target = resolve_path(to);
  struct stat info;
  if (::stat(target.c_str(), &info) == 0) ::chmod(source.c_str(), info.st_mode & 07777);
  if (::rename(source.c_str(), target.c_str()) != 0) {
    error = errno;
    return false;
  }
  sync_directory(directory_of(target));
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (::stat(resolve_path(a).c_str(), &first) != 0 || ::stat(resolve_path(b).c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void remove_file(const std::string& path) {
  ::unlink(resolve_path(path).c_str());
}

FileStamp read_file_stamp(const std::string& path) {
  int error = 0;
  File file = open_for_reading(path, error);
  if (!file.is_open()) return FileStamp();
  struct stat info;
  if (::fstat(file.handle(), &info) != 0) return FileStamp();
  FileStamp stamp;
  stamp.known = true;
  stamp.seconds = static_cast<long long>(info.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<long>(info.st_mtim.tv_nsec);
  return stamp;
}

bool run_program(const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t child = start_from_search_path(name, argv);
  if (child < 0 && lower_case(name) != name) child = start_from_search_path(lower_case(name), argv);
  if (child < 0) return false;
  wait_for(child);
  return true;
}

}  // namespace platform
