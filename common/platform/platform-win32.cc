// The platform seam for Windows: wide-character Win32 calls, UTF-8 inside
// the tools, and the error numbers of Linux in every result.
#include "platform.h"
#include "platform_native.h"
#include "replacement.h"

#include "interrupt.h"
#include "win32_text.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace platform {

namespace {

HANDLE as_windows(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle as_handle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(handle);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The start of a path that names a drive, a root or a network share rather
// than a folder entry: "C:", "C:\", "\", "\\server\share\".
size_t root_length(const std::string& path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    size_t server_end = path.find_first_of("/\\", 2);
    if (server_end == std::string::npos) return path.size();
    size_t share_end = path.find_first_of("/\\", server_end + 1);
    return share_end == std::string::npos ? path.size() : share_end + 1;
  }
  size_t length = 0;
  if (path.size() >= 2 && path[1] == ':') length = 2;
  if (length < path.size() && is_separator(path[length])) ++length;
  return length;
}

DWORD attributes_of(const std::string& path) { return GetFileAttributesW(widen(path).c_str()); }

bool is_regular_disk_file(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The file information of `path`, followed through links (`follow`) or of
// the entry itself, with the file's type.
bool information_at(const std::string& path, bool follow, BY_HANDLE_FILE_INFORMATION& info, DWORD& type,
                    DWORD& code) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    return false;
  }
  type = GetFileType(handle);
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  if (!known) code = GetLastError();
  CloseHandle(handle);
  return known || type != FILE_TYPE_DISK;
}

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
const long long kUnixEpochInFileTime = 116444736000000000LL;

// The time in 100-nanosecond ticks since 1601 that Windows gives, as
// seconds and nanoseconds since 1970, as on POSIX systems; no time (0
// ticks, a change time on FAT) stays 0 and 0.
void split_ticks(long long ticks, long long& seconds, long& nanoseconds) {
  if (ticks == 0) return;
  ticks -= kUnixEpochInFileTime;
  seconds = ticks / 10000000;
  long long rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  nanoseconds = static_cast<long>(rest * 100);
}

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.exists = true;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  identity.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  long long ticks = (static_cast<long long>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                     info.ftLastWriteTime.dwLowDateTime);
  split_ticks(ticks, identity.modified_seconds, identity.modified_nanoseconds);
  return identity;
}

// The identity of the open file `handle`, with its change time where the
// file system keeps one (NTFS; FAT gives none, and it stays 0).
FileIdentity identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return FileIdentity();
  FileIdentity identity = identity_from(info);
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    split_ticks(basic.ChangeTime.QuadPart, identity.changed_seconds, identity.changed_nanoseconds);
  }
  return identity;
}

// A reparse point that stands for another name: a symbolic link or a
// junction, rather than a file the system keeps elsewhere (a file in the
// cloud, say), which is read as the file it is.
bool is_name_surrogate(const std::string& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(widen(path).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(entry.dwReserved0);
}

// The byte beyond every file's end that runs lock to keep each other off a
// target: a lock there keeps nobody from reading the file.
const DWORD kLockOffsetLow = 0xFFFFFFFE;
const DWORD kLockOffsetHigh = 0x7FFFFFFF;

// A target held open by another program is waited for this long at most.
const int kMoveAttempts = 200;
const DWORD kMovePauseMilliseconds = 10;

}  // namespace


const char kPathSeparators[] = "/\\:";

void close_handle(Handle handle) noexcept { CloseHandle(as_windows(handle)); }

void begin_run() {
  // Standard output in binary mode: the tools write their CR LF themselves.
  // A process started without standard output has nothing to set.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE) _setmode(_fileno(stdout), _O_BINARY);
  // The diagnostics too: the same bytes as on other systems.
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (errors != nullptr && errors != INVALID_HANDLE_VALUE) _setmode(_fileno(stderr), _O_BINARY);
  install_interrupt_guard();
}

bool writes_to_terminal() {
  static const bool terminal = _isatty(_fileno(stdout)) != 0 || _isatty(_fileno(stderr)) != 0;
  return terminal;
}

bool shows_colours(StandardStream stream) {
  const char* terminal = std::getenv("TERM");
  if (terminal != nullptr && std::strcmp(terminal, "dumb") == 0) return false;
  HANDLE console = GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int k = 1; k < count; ++k) arguments.push_back(narrow(wide[k]));
  LocalFree(wide);
  return arguments;
}

bool resolve_path(const std::string& path, std::string& resolved, int& error) {
  // The file system finds names ignoring case itself; each component that
  // exists is taken as its directory entry spells it, by its long name also
  // where the path gave the short 8.3 name.
  size_t start = root_length(path);
  resolved = path.substr(0, start);
  while (start <= path.size()) {
    size_t separator = path.find_first_of("/\\", start);
    size_t end = separator == std::string::npos ? path.size() : separator;
    std::string component = path.substr(start, end - start);
    std::string candidate = resolved + component;
    if (!component.empty() && component != "." && component != ".." &&
        component.find_first_of("*?") == std::string::npos) {
      WIN32_FIND_DATAW entry;
      HANDLE search = FindFirstFileExW(widen(candidate).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                       nullptr, 0);
      if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        candidate = resolved + narrow(entry.cFileName);
      } else {
        DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) {
          error = linux_error(code);
          return false;
        }
      }
    }
    resolved = candidate;
    if (separator == std::string::npos) break;
    resolved += path[separator];
    start = separator + 1;
  }
  return true;
}

std::string folder_of(const std::string& path) {
  size_t root = root_length(path);
  size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos || separator < root) return root > 0 ? path.substr(0, root) : ".";
  return separator + 1 == root ? path.substr(0, root) : path.substr(0, separator);
}

FileIdentity identity_of(const File& file) { return identity_of_handle(as_windows(file.handle())); }

FileIdentity identity_at(const std::string& path) {
  HANDLE handle = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileIdentity();
  FileIdentity identity = GetFileType(handle) == FILE_TYPE_DISK ? identity_of_handle(handle) : FileIdentity();
  CloseHandle(handle);
  return identity;
}

FileIdentity identity_found(const std::string& path) {
  // A look at the name alone would take a folder or a device too: the
  // file is opened as a reading would open it, and closed.
  int error = 0;
  File file = open_for_reading(path, error);
  return file.is_open() ? identity_of(file) : FileIdentity();
}

bool look_at(const std::string& path, Entry& entry, int& error, Spelling spelling) {
  if (spelling == Spelling::any_case) {
    std::string resolved;
    return resolve_path(path, resolved, error) && look_at(resolved, entry, error, Spelling::exact);
  }
  entry = Entry();
  entry.path = path;
  DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    // Removed by another run and not gone yet: a file, for the claim to find
    // changed.
    if (code == ERROR_DELETE_PENDING) {
      entry.kind = Entry::Kind::regular;
      entry.links = 1;
      return true;
    }
    error = linux_error(code);
    return false;
  }
  entry.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_name_surrogate(path)) {
    entry.kind = Entry::Kind::link;
    return true;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    entry.kind = Entry::Kind::directory;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  DWORD code = 0;
  if (!information_at(path, false, info, type, code)) {
    // Gone or going since the look (another run put it in place): what the
    // claim makes of the name decides.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    if (code == ERROR_DELETE_PENDING || code == ERROR_ACCESS_DENIED) {
      entry.kind = Entry::Kind::regular;
      entry.links = 1;
      return true;
    }
    error = linux_error(code);
    return false;
  }
  entry.kind = type == FILE_TYPE_DISK ? Entry::Kind::regular : Entry::Kind::other;
  entry.links = type == FILE_TYPE_DISK ? info.nNumberOfLinks : 1;
  if (type == FILE_TYPE_DISK) {
    FileIdentity identity = identity_from(info);
    entry.volume = identity.volume;
    entry.index = identity.index;
  }
  return true;
}

bool read_link(const std::string& path, std::string& target, int& error) {
  // The text of a link cannot be had without the reparse data; the file it
  // leads to, followed to its end, serves where the link leads anywhere.
  HANDLE handle = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return false;
  }
  std::vector<wchar_t> name(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
  if (length >= name.size()) {
    name.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
  }
  DWORD code = GetLastError();
  CloseHandle(handle);
  if (length == 0 || length >= name.size()) {
    error = linux_error(code);
    return false;
  }
  target = narrow(std::wstring(name.data(), length));
  // "\\?\C:\..." and "\\?\UNC\server\share\..." as the paths users write.
  if (target.rfind("\\\\?\\UNC\\", 0) == 0) {
    target = "\\\\" + target.substr(8);
  } else if (target.rfind("\\\\?\\", 0) == 0) {
    target = target.substr(4);
  }
  return true;
}

bool is_absolute(const std::string& path) {
  return (!path.empty() && is_separator(path[0])) || (path.size() >= 3 && path[1] == ':' && is_separator(path[2]));
}

bool may_follow(const std::string&, const Entry&) { return true; }

FolderLinks check_folder_links(const std::string&, int&) { return FolderLinks::allowed; }

bool may_write(const std::string&, const Entry& entry) { return !entry.read_only; }

bool may_remove(const std::string&, const Entry&) { return true; }

bool remove_name(const std::string& path, int& error) {
  // A link to a folder is removed as a folder entry, never the folder it
  // leads to.
  std::wstring wide = widen(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  if (removed || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  error = last_error();
  // A device name (NUL, CON) is no file to remove.
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = FILE_TYPE_DISK;
  DWORD code = 0;
  if (information_at(path, false, info, type, code) && type != FILE_TYPE_DISK) error = kInvalid;
  return false;
}

bool remove_claimed(const std::string&, File& claim, int& error) {
  // Removed through the claim itself, so that no other file at the name can
  // be hit; gone when the claim is given up.
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = TRUE;
  bool removed =
      SetFileInformationByHandle(as_windows(claim.handle()), FileDispositionInfo, &disposition, sizeof disposition);
  if (!removed) error = last_error();
  int ignored = 0;
  close_file(claim, ignored);
  return removed;
}

std::string name_of_user(long long owner) { return std::to_string(owner); }

// Windows has no names for a process's descriptors.
int descriptor_named(const std::string&) { return -1; }

File writing_descriptor(int, int& error) {
  error = kBadFile;
  return File();
}

File open_special_for_writing(const std::string& path, int& error) {
  HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return File();
  }
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    // Swapped for a file on disk since the look: never written in place.
    CloseHandle(handle);
    error = kInvalid;
    return File();
  }
  return File(as_handle(handle));
}

// The calls that the fault layer can make fail (platform.cc calls them).
bool look_at_open(const File& file, Entry& entry, FileIdentity& identity) {
  HANDLE handle = as_windows(file.handle());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!is_regular_disk_file(handle, info)) {
    entry = Entry();
    entry.kind = Entry::Kind::other;
    return GetFileType(handle) != FILE_TYPE_UNKNOWN;
  }
  entry = Entry();
  entry.kind = Entry::Kind::regular;
  entry.links = info.nNumberOfLinks;
  entry.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  identity = identity_of_handle(handle);
  entry.volume = identity.volume;
  entry.index = identity.index;
  return identity.exists;
}

namespace native {

// A look at the name first: Windows opens through a link unless told, and
// opening a device could act.
File open_no_follow(const std::string& path, int& error) {
  Entry entry;
  if (!look_at(path, entry, error)) return File();
  if (entry.kind != Entry::Kind::regular) {
    error = kNoSuchFile;
    return File();
  }
  return open_for_reading(path, error);
}

long copy_at(const File& from, std::uint64_t offset, File& to, size_t size, int& error) {
  char buffer[64 * 1024];
  DWORD wanted = size < sizeof buffer ? static_cast<DWORD>(size) : static_cast<DWORD>(sizeof buffer);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  if (!ReadFile(as_windows(from.handle()), buffer, wanted, &count, &at)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return 0;
    error = linux_error(code);
    return -1;
  }
  if (count > 0 && !native::write_all(to, buffer, count, error)) return -1;
  return static_cast<long>(count);
}

// The lookup costs nothing worth sparing here: the same as open_for_reading.
File open_found_for_reading(const std::string& path, int& error) { return open_for_reading(path, error); }

File open_for_reading(const std::string& path, int& error) {
  std::string resolved;
  if (!resolve_path(path, resolved, error)) return File();
  DWORD attributes = attributes_of(resolved);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = kIsDirectory;
    return File();
  }
  // Others may go on reading, writing, renaming and removing the file.
  HANDLE handle = CreateFileW(widen(resolved).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return File();
  }
  File file(as_handle(handle));
  // A device (CON, NUL, COM1) or a pipe is not read.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!is_regular_disk_file(handle, info)) {
    error = GetFileType(handle) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kIsDirectory
                                                                                                       : kInvalid;
    return File();
  }
  return file;
}

long read_some(File& file, char* buffer, size_t size, int& error) {
  DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD count = 0;
  if (!ReadFile(as_windows(file.handle()), buffer, wanted, &count, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
    error = linux_error(code);
    return -1;
  }
  return static_cast<long>(count);
}

bool write_all(File& file, const char* data, size_t size, int& error) {
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD count = 0;
    if (!WriteFile(as_windows(file.handle()), data, chunk, &count, nullptr)) {
      error = last_error();
      return false;
    }
    data += count;
    size -= count;
  }
  return true;
}

bool sync_to_disk(File& file, int& error) {
  if (!FlushFileBuffers(as_windows(file.handle()))) {
    error = last_error();
    return false;
  }
  return true;
}

bool close_file(File& file, int& error) {
  if (!file.is_open()) return true;
  if (!CloseHandle(as_windows(file.release()))) {
    error = last_error();
    return false;
  }
  return true;
}

File duplicate(const File& file, int& error) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), as_windows(file.handle()), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    error = last_error();
    return File();
  }
  return File(as_handle(copy));
}

Claim claim_name(const std::string& path, File& claim, bool& created, int& error) {
  // A temporary file left read-only by a run that was killed.
  DWORD found = attributes_of(path);
  if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(widen(path).c_str(), found & ~FILE_ATTRIBUTE_READONLY);
  }
  // The open shares reading, renaming and removal with others, but not
  // writing: a second run's open for writing fails with a sharing
  // violation for as long as this run holds the file, which is the claim;
  // this run can still rename the file over its target while it holds it.
  // A reparse point is opened as itself, never followed.
  HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    error = linux_error(code);
    if (code == ERROR_SHARING_VIOLATION) return Claim::held;
    // Removed by another run and not yet gone; access to a name where no
    // file stands is refused by the folder itself.
    bool exists = attributes_of(path) != INVALID_FILE_ATTRIBUTES;
    if (code == ERROR_DELETE_PENDING || (code == ERROR_ACCESS_DENIED && exists)) return Claim::changed;
    // The file another run renamed away at the moment this one opened it.
    if (code == ERROR_FILE_NOT_FOUND) return Claim::changed;
    return Claim::failed;
  }
  created = GetLastError() != ERROR_ALREADY_EXISTS;
  File file(as_handle(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!is_regular_disk_file(handle, info) || info.nNumberOfLinks != 1) return Claim::changed;
  claim = std::move(file);
  return Claim::claimed;
}

Lock try_lock(File& file, int& error) {
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(as_windows(file.handle()), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    return Lock::locked;
  }
  DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Lock::held;
  if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) return Lock::unsupported;
  error = linux_error(code);
  return Lock::failed;
}

// The new file takes the access list its folder gives it, as every new file
// on Windows does; the target's read-only attribute needs no copy, since a
// read-only target is refused.
bool prepare_claimed(const File& claim, bool created, const std::string&, bool& owner_kept, int& error) {
  owner_kept = true;
  if (created) return true;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = 0;
  if (SetFileInformationByHandle(as_windows(claim.handle()), FileEndOfFileInfo, &end, sizeof end)) return true;
  error = last_error();
  return false;
}

bool replace_name(const std::string& from, const std::string& to, File& held, int& error) {
  // Through the seam's own close, which the fault layer sees.
  int ignored = 0;
  platform::close_file(held, ignored);
  // Written through: the move is on the disk when the call returns, which
  // stands for the flush of the folder of POSIX systems. A program that has
  // the target open without sharing its removal (most readers on Windows)
  // keeps it from being replaced while it holds it: the move is tried again
  // for a while.
  std::wstring source = widen(from);
  std::wstring target = widen(to);
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD code = GetLastError();
    error = linux_error(code);
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return false;
    Sleep(kMovePauseMilliseconds);
  }
  return false;
}

bool flush_folder(const std::string&, int&) { return true; }

}  // namespace native

}  // namespace platform
