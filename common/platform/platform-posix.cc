// The platform seam for POSIX systems.
#include "platform.h"
#include "platform_native.h"
#include "replacement.h"

#include "folder_index-posix.h"
#include "interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

// The seam's error numbers are the host's own here.
static_assert(kNotPermitted == EPERM && kNoSuchFile == ENOENT && kInputOutput == EIO && kWouldBlock == EWOULDBLOCK);
static_assert(kAccessDenied == EACCES && kExists == EEXIST && kIsDirectory == EISDIR && kInvalid == EINVAL);
static_assert(kNoSpace == ENOSPC && kLinkLoop == ELOOP && kIllegalSequence == EILSEQ);

void close_handle(Handle handle) noexcept { ::close(static_cast<int>(handle)); }

namespace {

// The user running, asked of the system once.
uid_t effective_user() {
  static const uid_t user = ::geteuid();
  return user;
}

// What the look at the last part of a path found, as resolve() saw it: the
// lstat of the name as given, where it stands.
struct LastLook {
  bool found = false;
  bool missing = false;  // nothing stands at the name, in any case
  struct stat info {};
};

// resolve_path, keeping the look at the last part for a caller that would
// otherwise look at it again.
bool resolve(const std::string& path, std::string& resolved, LastLook& last, int& error) {
  resolved.clear();
  last = LastLook();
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
    if (!component.empty() && component != "." && component != "..") {
      struct stat info;
      bool found = ::lstat(candidate.c_str(), &info) == 0;
      if (found && slash == std::string::npos) {
        last.found = true;
        last.info = info;
      }
      if (!found) {
        int lstat_error = errno;
        std::string entry_name;
        if (!folder_index().find(directory, component, entry_name, error)) return false;
        candidate = resolved + entry_name;
        last.missing = slash == std::string::npos && lstat_error == ENOENT && entry_name == component;
      }
    }
    resolved = candidate;
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return true;
}

Entry entry_from(const struct stat& info) {
  Entry entry;
  if (S_ISREG(info.st_mode)) {
    entry.kind = Entry::Kind::regular;
  } else if (S_ISDIR(info.st_mode)) {
    entry.kind = Entry::Kind::directory;
  } else if (S_ISLNK(info.st_mode)) {
    entry.kind = Entry::Kind::link;
  } else {
    entry.kind = Entry::Kind::other;
  }
  entry.links = static_cast<unsigned>(info.st_nlink);
  entry.owner = static_cast<long long>(info.st_uid);
  entry.owned_by_user = info.st_uid == effective_user();
  entry.read_only = (info.st_mode & 0222) == 0;
  entry.volume = static_cast<std::uint64_t>(info.st_dev);
  entry.index = static_cast<std::uint64_t>(info.st_ino);
  return entry;
}

// Only regular files are read: a folder is refused with EISDIR, anything
// else that is not a regular file (a FIFO, a device, a socket) with EINVAL.
bool is_readable_kind(const struct stat& info, int& error) {
  if (S_ISREG(info.st_mode)) return true;
  error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  return false;
}

FileIdentity identity_from(const struct stat& info) {
  FileIdentity identity;
  identity.exists = true;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modified_seconds = static_cast<long long>(info.st_mtim.tv_sec);
  identity.modified_nanoseconds = static_cast<long>(info.st_mtim.tv_nsec);
  identity.changed_seconds = static_cast<long long>(info.st_ctim.tv_sec);
  identity.changed_nanoseconds = static_cast<long>(info.st_ctim.tv_nsec);
  return identity;
}

bool is_unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// The extended attributes of `target`, copied onto `handle` one by one. An
// attribute the file already holds with the same value (a label the system
// gives every new file) needs no copy.
bool copy_extended_attributes(const std::string& target, int handle, int& error) {
  ssize_t size = ::listxattr(target.c_str(), nullptr, 0);
  if (size < 0) {
    if (is_unsupported(errno)) return true;
    error = errno;
    return false;
  }
  if (size == 0) return true;
  std::vector<char> names(static_cast<size_t>(size));
  size = ::listxattr(target.c_str(), names.data(), names.size());
  if (size < 0) {
    error = errno;
    return false;
  }
  std::vector<char> value;
  std::vector<char> present;
  for (size_t at = 0; at < static_cast<size_t>(size); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t length = ::getxattr(target.c_str(), name, nullptr, 0);
    if (length >= 0) {
      value.resize(static_cast<size_t>(length));
      length = ::getxattr(target.c_str(), name, value.data(), value.size());
    }
    if (length < 0) {
      error = errno;
      return false;
    }
    if (::fsetxattr(handle, name, value.data(), static_cast<size_t>(length), 0) == 0) continue;
    int set_error = errno;
    present.resize(static_cast<size_t>(length));
    if (::fgetxattr(handle, name, present.data(), present.size()) == length &&
        std::memcmp(present.data(), value.data(), static_cast<size_t>(length)) == 0) {
      continue;
    }
    error = set_error;
    return false;
  }
  return true;
}

// A file system without POSIX permissions (a FAT stick, say) gives every
// file the mode of its mount and may refuse to change it.
bool set_mode(int handle, mode_t mode, int& error) {
  if (::fchmod(handle, mode) == 0 || errno == EPERM || is_unsupported(errno)) return true;
  error = errno;
  return false;
}

// The rule for a link of `owner` in `folder`: in a folder that is sticky and
// writable by every user (/tmp), only a link of the user running or of the
// folder's owner is followed. A folder that cannot be looked at is no shared
// folder.
bool link_may_be_followed(const std::string& folder, uid_t owner) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return true;
  bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || owner == effective_user() || owner == info.st_uid;
}

// The folder names of `path` (its last component left out) in reverse
// order, so that the first to walk is at the back.
void push_folders(const std::string& path, bool with_last, std::vector<std::string>& pending) {
  size_t end = with_last ? path.size() : name_start(path);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < end) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos || slash > end) slash = end;
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  for (size_t k = parts.size(); k > 0; --k) pending.push_back(parts[k - 1]);
}

// The most links followed on one way, the system's own limit.
const int kMostFolderLinks = 40;

// Gives the claimed file the owner, group, permissions and extended
// attributes of `target` (see prepare_claimed).
bool copy_attributes(const std::string& target, int handle, bool& owner_kept, int& error) {
  struct stat info;
  if (::stat(target.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  struct stat own;
  if (::fstat(handle, &own) != 0) {
    error = errno;
    return false;
  }
  // Changing the owner needs rights a user seldom has; the group is kept
  // all the same where the user belongs to it. A file system that gives
  // every file its own owner (FAT) makes the owners equal already.
  owner_kept = own.st_uid == info.st_uid;
  if (!owner_kept || own.st_gid != info.st_gid) {
    if (::fchown(handle, info.st_uid, info.st_gid) == 0) {
      owner_kept = true;
    } else {
      // The group alone, where the user belongs to it; the owner's loss is
      // reported by the caller either way. (A result tested, not cast to
      // void, which GCC does not take as a use under _FORTIFY_SOURCE.)
      if (::fchown(handle, static_cast<uid_t>(-1), info.st_gid) != 0) {
      }
    }
  }
  // The access lists are extended attributes; the permissions come after
  // them, which keeps the mode and the list's mask in agreement.
  if (!copy_extended_attributes(target, handle, error)) return false;
  return set_mode(handle, info.st_mode & 07777, error);
}

// The permissions a new file gets (0666 less the umask).
bool give_new_file_permissions(int handle, int& error) {
  // The umask can only be read by setting it: read once, and set back.
  static const mode_t mask = [] {
    mode_t old = ::umask(0);
    ::umask(old);
    return old;
  }();
  return set_mode(handle, 0666 & ~mask, error);
}

}  // namespace

const char kPathSeparators[] = "/";

void begin_run() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one. Standard output is
    // opened for reading only: writing the report then fails (EBADF), as
    // on the closed descriptor, instead of vanishing in silence.
    int opened = ::open("/dev/null", descriptor == STDOUT_FILENO ? O_RDONLY : O_RDWR);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
  install_interrupt_guard();
}

bool writes_to_terminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1 || ::isatty(STDERR_FILENO) == 1;
  return terminal;
}

bool shows_colours(StandardStream stream) {
  const char* terminal = std::getenv("TERM");
  const int descriptor = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  return ::isatty(descriptor) == 1 && terminal != nullptr && *terminal != '\0' && std::strcmp(terminal, "dumb") != 0;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool resolve_path(const std::string& path, std::string& resolved, int& error) {
  LastLook last;
  return resolve(path, resolved, last, error);
}

bool look_at(const std::string& path, Entry& entry, int& error, Spelling spelling) {
  if (spelling == Spelling::any_case) {
    std::string resolved;
    LastLook last;
    if (!resolve(path, resolved, last, error)) return false;
    if (!last.found && !last.missing) return look_at(resolved, entry, error, Spelling::exact);
    entry = last.found ? entry_from(last.info) : Entry();
    entry.path = resolved;
    return true;
  }
  entry = Entry();
  entry.path = path;
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = errno;
    return false;
  }
  entry = entry_from(info);
  entry.path = path;
  return true;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileIdentity identity_of(const File& file) {
  struct stat info;
  if (::fstat(static_cast<int>(file.handle()), &info) != 0) return FileIdentity();
  return identity_from(info);
}

FileIdentity identity_at(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return FileIdentity();
  return identity_from(info);
}

FileIdentity identity_found(const std::string& path) {
  std::string resolved;
  LastLook last;
  int error = 0;
  if (!resolve(path, resolved, last, error) || last.missing) return FileIdentity();
  // The look that found the name is the file's own, unless it saw a link.
  struct stat info = last.info;
  if ((!last.found || S_ISLNK(info.st_mode)) && ::stat(resolved.c_str(), &info) != 0) return FileIdentity();
  return S_ISREG(info.st_mode) ? identity_from(info) : FileIdentity();
}

bool read_link(const std::string& path, std::string& target, int& error) {
  std::vector<char> text(256);
  for (;;) {
    ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) {
      error = errno;
      return false;
    }
    if (static_cast<size_t>(length) < text.size()) {
      target.assign(text.data(), static_cast<size_t>(length));
      return true;
    }
    text.resize(text.size() * 2);
  }
}

bool is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

FolderLinks check_folder_links(const std::string& path, int& error) {
  std::vector<std::string> pending;
  push_folders(path, false, pending);
  // The way walked so far holds no link: each link met is replaced by what
  // it leads to, so that every folder is judged where it really stands.
  std::string walked = !path.empty() && path[0] == '/' ? "/" : "";
  int links = 0;
  while (!pending.empty()) {
    std::string part = pending.back();
    pending.pop_back();
    if (part == ".") continue;
    std::string next = walked.empty() ? part : walked.back() == '/' ? walked + part : walked + "/" + part;
    struct stat info;
    if (::lstat(next.c_str(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return FolderLinks::allowed;
      error = errno;
      return FolderLinks::failed;
    }
    if (!S_ISLNK(info.st_mode)) {
      walked = next;
      continue;
    }
    if (++links > kMostFolderLinks) {
      error = ELOOP;
      return FolderLinks::failed;
    }
    if (!link_may_be_followed(walked.empty() ? "." : walked, info.st_uid)) return FolderLinks::refused;
    std::string leads_to;
    if (!read_link(next, leads_to, error)) return FolderLinks::failed;
    if (!leads_to.empty() && leads_to[0] == '/') walked = "/";
    push_folders(leads_to, true, pending);
  }
  return FolderLinks::allowed;
}

bool may_follow(const std::string& path, const Entry& entry) {
  return link_may_be_followed(folder_of(path), static_cast<uid_t>(entry.owner));
}

bool may_write(const std::string& path, const Entry& entry) {
  return !entry.read_only && ::access(path.c_str(), W_OK) == 0;
}

bool may_remove(const std::string& path, const Entry& entry) {
  std::string folder = folder_of(path);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) == 0) return true;
  return entry.owned_by_user || info.st_uid == effective_user() || effective_user() == 0;
}

bool remove_name(const std::string& path, int& error) {
  folder_index().before_change(path);
  if (::unlink(path.c_str()) == 0) {
    folder_index().note_removed(path);
    return true;
  }
  if (errno == ENOENT) return true;
  error = errno;
  return false;
}

bool remove_claimed(const std::string& path, File& claim, int& error) {
  // The claim is held: the name is this run's file.
  folder_index().before_change(path);
  bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (removed) {
    folder_index().note_removed(path);
  } else {
    error = errno;
  }
  int ignored = 0;
  close_file(claim, ignored);
  return removed;
}

std::string name_of_user(long long owner) {
  struct passwd* entry = ::getpwuid(static_cast<uid_t>(owner));
  if (entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
  return std::to_string(owner);
}

// The folders whose entries are this process's open descriptors: /dev/fd
// and /proc/self/fd lead to /proc/PID/fd on Linux; /dev/fd is a folder of
// its own on the BSDs.
int descriptor_named(const std::string& path) {
  size_t start = name_start(path);
  if (start == 0 || start == path.size()) return -1;
  std::string name = path.substr(start);
  if (name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) return -1;
  char real[PATH_MAX];
  if (::realpath(path.substr(0, start - 1).c_str(), real) == nullptr) return -1;
  std::string folder = real;
  if (folder != "/dev/fd" && folder != "/proc/self/fd" && folder != "/proc/" + std::to_string(::getpid()) + "/fd") {
    return -1;
  }
  int descriptor = std::stoi(name);
  return ::fcntl(descriptor, F_GETFD) == -1 ? -1 : descriptor;
}

File writing_descriptor(int descriptor, int& error) {
  int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) error = errno;
  return File(copy < 0 ? kNoHandle : copy);
}

File open_special_for_writing(const std::string& path, int& error) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return File();
  }
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    // Swapped for a regular file since the look: never written in place.
    error = EINVAL;
    ::close(descriptor);
    return File();
  }
  return File(descriptor);
}

bool look_at_open(const File& file, Entry& entry, FileIdentity& identity) {
  struct stat info;
  if (::fstat(static_cast<int>(file.handle()), &info) != 0) return false;
  entry = entry_from(info);
  identity = identity_from(info);
  return true;
}

// The calls that the fault layer can make fail (platform.cc calls them).
namespace native {

File open_no_follow(const std::string& path, int& error) {
  int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) error = errno;
  return File(handle);
}

long copy_at(const File& from, std::uint64_t offset, File& to, size_t size, int& error) {
  const int in = static_cast<int>(from.handle());
  const int out = static_cast<int>(to.handle());
  for (;;) {
    off_t at = static_cast<off_t>(offset);
    ssize_t count = ::copy_file_range(in, &at, out, nullptr, size, 0);
    if (count >= 0) return static_cast<long>(count);
    if (errno == EINTR) continue;
    // A file system or kernel that cannot copy between these files: the
    // bytes go through this process.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
      error = errno;
      return -1;
    }
    break;
  }
  char buffer[64 * 1024];
  size_t wanted = size < sizeof buffer ? size : sizeof buffer;
  ssize_t count;
  do {
    count = ::pread(in, buffer, wanted, static_cast<off_t>(offset));
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    error = errno;
    return -1;
  }
  if (count > 0 && !native::write_all(to, buffer, static_cast<size_t>(count), error)) return -1;
  return static_cast<long>(count);
}

File open_for_reading(const std::string& path, int& error) {
  std::string resolved;
  LastLook last;
  if (!resolve(path, resolved, last, error)) return File();
  if (last.missing) {
    // Nothing at the name in any case, as the lookup just saw.
    error = ENOENT;
    return File();
  }
  // A FIFO or a device is refused before it is opened, where opening alone
  // could wait or act; the check on the open file below settles it. A name
  // just seen as a regular file needs no second look.
  struct stat info;
  bool seen_regular = last.found && S_ISREG(last.info.st_mode);
  if (!seen_regular && ::stat(resolved.c_str(), &info) == 0 && !is_readable_kind(info, error)) return File();
  return open_found_for_reading(resolved, error);
}

File open_found_for_reading(const std::string& path, int& error) {
  struct stat info;
  int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

File duplicate(const File& file, int& error) {
  int handle = ::fcntl(static_cast<int>(file.handle()), F_DUPFD_CLOEXEC, 0);
  if (handle < 0) error = errno;
  return File(handle);
}

Lock try_lock(File& file, int& error) {
  while (::flock(static_cast<int>(file.handle()), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Lock::held;
    // A file system without locks (some network mounts, which also refuse
    // an exclusive lock on a file open for reading).
    if (errno == ENOLCK || errno == EBADF || is_unsupported(errno)) return Lock::unsupported;
    error = errno;
    return Lock::failed;
  }
  return Lock::locked;
}

Claim claim_name(const std::string& path, File& claim, bool& created, int& error) {
  created = false;
  // An existing file is opened without following a link or waiting on a
  // FIFO (O_NONBLOCK, which a regular file does not heed); otherwise the
  // file is made, only if nothing stands there.
  // The file is made first, since the name is free on almost every run.
  folder_index().before_change(path);
  int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle >= 0) {
    created = true;
    folder_index().note_created(path);
  } else if (errno == EEXIST) {
    handle = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (handle < 0) {
    // A link or a FIFO put there since the look, or the file gone.
    if (errno == ELOOP || errno == ENXIO || errno == ENOENT) return Claim::changed;
    error = errno;
    return Claim::failed;
  }
  File file(handle);
  switch (native::try_lock(file, error)) {
    case Lock::locked:
    case Lock::unsupported:
      break;
    case Lock::held:
      return Claim::held;
    case Lock::failed:
      return Claim::failed;
  }
  // Another run may have put the file in place or removed it meanwhile.
  struct stat opened;
  struct stat named;
  if (::fstat(handle, &opened) != 0) {
    error = errno;
    return Claim::failed;
  }
  if (::lstat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
      !S_ISREG(named.st_mode) || named.st_nlink != 1) {
    return Claim::changed;
  }
  claim = std::move(file);
  return Claim::claimed;
}

bool prepare_claimed(const File& claim, bool created, const std::string& like, bool& owner_kept, int& error) {
  int handle = static_cast<int>(claim.handle());
  if (!created && ::ftruncate(handle, 0) != 0) {
    error = errno;
    return false;
  }
  owner_kept = true;
  return like.empty() ? give_new_file_permissions(handle, error) : copy_attributes(like, handle, owner_kept, error);
}

bool replace_name(const std::string& from, const std::string& to, File&, int& error) {
  folder_index().before_change(from);
  if (folder_of(to) != folder_of(from)) folder_index().before_change(to);
  if (::rename(from.c_str(), to.c_str()) == 0) {
    folder_index().note_renamed(from, to);
    return true;
  }
  error = errno;
  return false;
}

bool flush_folder(const std::string& folder, int& error) {
  int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    error = errno;
    return false;
  }
  bool synced = ::fsync(handle) == 0;
  if (!synced) error = errno;
  ::close(handle);
  return synced || error == EINVAL || is_unsupported(error);
}

}  // namespace native

}  // namespace platform
