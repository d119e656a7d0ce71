// The platform seam for POSIX systems.
#include "platform.h"

#include "ascii_text.h"
#include "interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

const int kErrorNoSuchFile = ENOENT;

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

File::~File() {
  if (is_open()) ::close(static_cast<int>(handle_));
}

Handle File::release() {
  Handle handle = handle_;
  handle_ = kNoHandle;
  return handle;
}

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Puts in each of the `count` names the entry of `directory` whose name
// equals it ignoring case, the smallest such entry when several do, so that
// the choice is stable; a name that matches no entry stays as it is. One
// listing serves them all. False when the folder cannot be listed.
bool find_entries_ignoring_case(const std::string& directory, std::string* names[], size_t count, int& error) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) {
    error = errno;
    return false;
  }
  std::vector<std::string> found(count);
  errno = 0;
  while (struct dirent* entry = ::readdir(listing)) {
    for (size_t k = 0; k < count; ++k) {
      if (equal_ignoring_case(*names[k], entry->d_name) && (found[k].empty() || found[k] > entry->d_name)) {
        found[k] = entry->d_name;
      }
    }
  }
  int listing_error = errno;
  ::closedir(listing);
  if (listing_error != 0) {
    error = listing_error;
    return false;
  }
  for (size_t k = 0; k < count; ++k) {
    if (!found[k].empty()) *names[k] = found[k];
  }
  return true;
}

bool find_entry_ignoring_case(const std::string& directory, const std::string& name, std::string& entry_name,
                              int& error) {
  entry_name = name;
  std::string* names[] = {&entry_name};
  return find_entries_ignoring_case(directory, names, 1, error);
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a folder's entries durable after a rename. A file system that
// cannot flush folders at all says so with EINVAL or ENOTSUP.
bool sync_directory(const std::string& directory, int& error) {
  int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    error = errno;
    return false;
  }
  bool synced = ::fsync(handle) == 0;
  if (!synced) error = errno;
  ::close(handle);
  if (!synced && (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP)) return true;
  return synced;
}

// Only regular files are read: a folder is refused with EISDIR, anything
// else that is not a regular file (a FIFO, a device, a socket) with EINVAL.
bool is_readable_kind(const struct stat& info, int& error) {
  if (S_ISREG(info.st_mode)) return true;
  error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  return false;
}

bool is_regular_file_with_one_name(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink == 1; }

bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The permissions a new file gets: 0666 less the umask.
mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the claimed temporary file the owner, group and permissions of the
// target, or those of a new file when there is no target. Changing the
// owner needs rights a user seldom has; the group and the permissions are
// kept all the same. A folder where the target should be is refused with
// EISDIR.
bool take_target_attributes(int handle, const std::string& target, int& error) {
  struct stat info;
  mode_t mode = 0;
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
      return false;
    }
    // Failing both, the file keeps this user's owner and group.
    if (::fchown(handle, info.st_uid, info.st_gid) != 0) (void)::fchown(handle, static_cast<uid_t>(-1), info.st_gid);
    mode = info.st_mode & 07777;
  } else {
    mode = new_file_mode();
  }
  // A file system without POSIX permissions (a FAT stick, say) gives every
  // file the mode of its mount and may refuse to change it.
  if (::fchmod(handle, mode) != 0 && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
    error = errno;
    return false;
  }
  return true;
}

// Removes what stands at the temporary name so that the file can be made
// afresh; the name belongs to this tool.
bool remove_entry(const std::string& path, int& error) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = errno;
  return false;
}

// How one attempt at claiming the temporary file ended.
enum class Claim { claimed, try_again, failed };

// Takes the lock of an open candidate and checks that the name still leads
// to it: another run may have put it in place or removed it meanwhile. A
// stale file of another owner, left by a run that ended, is removed; a file
// this run made is kept whatever owner the file system gives it.
Claim lock_and_check(int handle, const std::string& path, bool created, int& error) {
  bool wait = !created;
  while (::flock(handle, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (!wait && errno == EWOULDBLOCK) return Claim::try_again;
    // A file system without locks still takes the file: runs there are not
    // kept apart, but each still replaces its target in one step.
    if (errno == ENOLCK || errno == ENOTSUP || errno == EOPNOTSUPP) break;
    error = errno;
    return Claim::failed;
  }
  struct stat opened;
  struct stat named;
  if (::fstat(handle, &opened) != 0) {
    error = errno;
    return Claim::failed;
  }
  if (::lstat(path.c_str(), &named) != 0 || !same_identity(opened, named) || !is_regular_file_with_one_name(named)) {
    return Claim::try_again;
  }
  if (!created && opened.st_uid != ::geteuid()) return remove_entry(path, error) ? Claim::try_again : Claim::failed;
  return Claim::claimed;
}

// Opens the temporary file at `path` as it is found: an existing regular
// file of one name without following a link or waiting on a FIFO, or a new
// file made exclusively. -1 with `claim` telling whether to try again.
int open_candidate(const std::string& path, bool& created, Claim& claim, int& error) {
  created = false;
  struct stat found;
  if (::lstat(path.c_str(), &found) == 0) {
    if (S_ISDIR(found.st_mode)) {
      error = EISDIR;
      claim = Claim::failed;
      return -1;
    }
    if (!is_regular_file_with_one_name(found)) {
      claim = remove_entry(path, error) ? Claim::try_again : Claim::failed;
      return -1;
    }
    int handle = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle >= 0) return handle;
    // Changed since the look: a link or a FIFO put there, or the file gone.
    if (errno == ENOENT || errno == ELOOP || errno == ENXIO) {
      claim = Claim::try_again;
    } else {
      error = errno;
      claim = Claim::failed;
    }
    return -1;
  }
  if (errno != ENOENT) {
    error = errno;
    claim = Claim::failed;
    return -1;
  }
  int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle >= 0) {
    created = true;
    return handle;
  }
  if (errno == EEXIST) {
    claim = Claim::try_again;
  } else {
    error = errno;
    claim = Claim::failed;
  }
  return -1;
}

// Readies a claimed temporary file for the new text: emptied, with the
// target's attributes. (It was opened with O_NONBLOCK, which a regular file
// does not heed.)
bool prepare_claimed(int handle, const std::string& target, int& error) {
  if (::ftruncate(handle, 0) != 0) {
    error = errno;
    return false;
  }
  return take_target_attributes(handle, target, error);
}

// A name that keeps changing under the tool is given up after this many
// looks.
const int kClaimAttempts = 1000;

}  // namespace

const char kPathSeparators[] = "/";

void begin_run() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
  install_interrupt_guard();
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool resolve_path(const std::string& path, std::string& resolved, int& error) {
  resolved.clear();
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
      std::string entry_name;
      if (!find_entry_ignoring_case(directory, component, entry_name, error)) return false;
      candidate = resolved + entry_name;
    }
    resolved = candidate;
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return true;
}

File open_for_reading(const std::string& path, int& error) {
  std::string resolved;
  if (!resolve_path(path, resolved, error)) return File();
  // A FIFO or a device is refused before it is opened, where opening alone
  // could wait or act; the check on the open file below settles it.
  struct stat info;
  if (::stat(resolved.c_str(), &info) == 0 && !is_readable_kind(info, error)) return File();
  int handle = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) {
    error = errno;
    return File();
  }
  File file(handle);
  if (::fstat(handle, &info) != 0) {
    error = errno;
    return File();
  }
  if (!is_readable_kind(info, error)) return File();
  // O_NONBLOCK stays: reading a regular file does not heed it.
  return file;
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

namespace {

// Resolves the temporary file's name and its target's, which stand in one
// folder: when neither exists as given, one listing serves both.
bool resolve_beside(const std::string& temp_path, const std::string& target_path, std::string& temp,
                    std::string& target, int& error) {
  std::string folder = directory_of(temp_path);
  if (folder != directory_of(target_path) || exists(temp_path) || exists(target_path)) {
    return resolve_path(temp_path, temp, error) && resolve_path(target_path, target, error);
  }
  std::string resolved_folder;
  if (!resolve_path(folder, resolved_folder, error)) return false;
  std::string prefix;
  if (temp_path.find('/') != std::string::npos) {
    prefix = resolved_folder.back() == '/' ? resolved_folder : resolved_folder + "/";
  }
  temp = temp_path.substr(temp_path.rfind('/') + 1);
  target = target_path.substr(target_path.rfind('/') + 1);
  std::string* names[] = {&temp, &target};
  if (!find_entries_ignoring_case(resolved_folder, names, 2, error)) return false;
  temp = prefix + temp;
  target = prefix + target;
  return true;
}

}  // namespace

bool open_temporary_file(const std::string& temp_path, const std::string& target_path, TemporaryFile& temporary,
                         File& writer, int& error) {
  if (!resolve_beside(temp_path, target_path, temporary.path, temporary.target, error)) return false;
  const std::string& path = temporary.path;
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    Claim claim = Claim::failed;
    bool created = false;
    File candidate;
    {
      // A file made here is registered for removal before an interrupt
      // can be handled, unless another run claims it first.
      InterruptsHeld held;
      candidate = File(open_candidate(path, created, claim, error));
      if (!candidate.is_open()) {
        if (claim == Claim::failed) return false;
        continue;
      }
      if (created) {
        claim = lock_and_check(candidate.handle(), path, true, error);
        if (claim == Claim::claimed) remove_on_interrupt(path);
      }
    }
    if (!created) claim = lock_and_check(candidate.handle(), path, false, error);
    if (claim == Claim::failed) return false;
    if (claim == Claim::try_again) continue;
    if (!created) remove_on_interrupt(path);
    temporary.lock = std::move(candidate);
    if (!prepare_claimed(temporary.lock.handle(), temporary.target, error)) {
      discard_temporary_file(temporary);
      return false;
    }
    int handle = ::fcntl(temporary.lock.handle(), F_DUPFD_CLOEXEC, 0);
    if (handle < 0) {
      error = errno;
      discard_temporary_file(temporary);
      return false;
    }
    writer = File(handle);
    return true;
  }
  error = EEXIST;
  return false;
}

PlaceResult put_in_place(TemporaryFile& temporary, int& error) {
  {
    // The registration ends with the rename: from then on the name may be
    // another run's new temporary file.
    InterruptsHeld held;
    if (::rename(temporary.path.c_str(), temporary.target.c_str()) != 0) {
      error = errno;
      return PlaceResult::rename_failed;
    }
    temporary.in_place = true;
    clear_remove_on_interrupt();
  }
  if (!sync_directory(directory_of(temporary.target), error)) return PlaceResult::folder_flush_failed;
  return PlaceResult::placed;
}

void discard_temporary_file(TemporaryFile& temporary) {
  if (temporary.lock.is_open() && !temporary.in_place) {
    InterruptsHeld held;
    ::unlink(temporary.path.c_str());
    clear_remove_on_interrupt();
  }
  // Closing the last descriptor of the file gives up the lock.
  int ignored = 0;
  close_file(temporary.lock, ignored);
}

bool entry_exists(const std::string& path) { return exists(path); }

bool same_file(const std::string& a, const std::string& b) {
  std::string first_path;
  std::string second_path;
  int error = 0;
  if (!resolve_path(a, first_path, error) || !resolve_path(b, second_path, error)) return false;
  struct stat first;
  struct stat second;
  if (::stat(first_path.c_str(), &first) != 0 || ::stat(second_path.c_str(), &second) != 0) return false;
  return same_identity(first, second);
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

}  // namespace platform
