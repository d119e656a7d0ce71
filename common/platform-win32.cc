// The platform seam for Windows: wide-character Win32 calls, UTF-8 inside
// the tools, and the error numbers of Linux in every result.
#include "platform.h"

#include "interrupt.h"
#include "win32_text.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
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

// Whether `info` belongs to the file of `path` (followed through links, as
// the tools open files for reading).
bool identity_of(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE handle = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

// Sets or clears the read-only attribute of an open file.
bool set_read_only(HANDLE handle, bool read_only) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
  DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL;
  attributes = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Removes what stands at the temporary name so that the file can be made
// afresh; the name belongs to this tool. A link to a folder is removed as
// a folder entry, never the folder it leads to.
bool remove_entry(const std::string& path, DWORD attributes, int& error) {
  std::wstring wide = widen(path);
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  if (removed || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  error = last_error();
  return false;
}

// How one attempt at claiming the temporary file ended.
enum class Claim { claimed, try_again, failed };

// Opens the temporary file at `path` as it is found. The open shares
// reading, renaming and removal with others, but not writing: a second
// run's open for writing fails with a sharing violation for as long as this
// run holds the file, which serves as the claim; this run can still rename
// the file over its target while it holds it, and readers of the target
// can open it once it is there. A reparse point (a link, a junction) is opened as
// itself, never followed, and then removed, as is a file of other names or
// a device.
Claim open_candidate(const std::string& path, HANDLE& handle, bool& held_by_other, int& error) {
  handle = INVALID_HANDLE_VALUE;
  held_by_other = false;
  DWORD found = attributes_of(path);
  if (found != INVALID_FILE_ATTRIBUTES) {
    if (found & FILE_ATTRIBUTE_REPARSE_POINT) {
      return remove_entry(path, found, error) ? Claim::try_again : Claim::failed;
    }
    if (found & FILE_ATTRIBUTE_DIRECTORY) {
      error = kIsDirectory;
      return Claim::failed;
    }
    // A temporary file left read-only by a run that was killed.
    if (found & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(widen(path).c_str(), found & ~FILE_ATTRIBUTE_READONLY);
  }
  handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    error = linux_error(code);
    // Held by another run, or removed by one and not yet gone; access to a
    // name where no file stands is refused by the folder itself.
    bool exists = attributes_of(path) != INVALID_FILE_ATTRIBUTES;
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_DELETE_PENDING || (code == ERROR_ACCESS_DENIED && exists)) {
      held_by_other = code == ERROR_SHARING_VIOLATION;
      return Claim::try_again;
    }
    return Claim::failed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (is_regular_disk_file(handle, info) && info.nNumberOfLinks == 1) return Claim::claimed;
  bool device = GetFileType(handle) != FILE_TYPE_DISK;
  DWORD attributes = GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : 0;
  CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  if (device) {
    error = kInvalid;
    return Claim::failed;
  }
  return remove_entry(path, attributes, error) ? Claim::try_again : Claim::failed;
}

// A name that keeps changing under the tool is given up after this many
// looks; a file held by another run is waited for as long as it is held.
const int kClaimAttempts = 1000;
const DWORD kClaimPauseMilliseconds = 5;

// A target held open by another program is waited for this long at most.
const int kMoveAttempts = 200;
const DWORD kMovePauseMilliseconds = 10;

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
const long long kUnixEpochInFileTime = 116444736000000000LL;

}  // namespace

const int kErrorNoSuchFile = kNoSuchFile;

const char kPathSeparators[] = "/\\:";

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) CloseHandle(as_windows(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

File::~File() {
  if (is_open()) CloseHandle(as_windows(handle_));
}

Handle File::release() {
  Handle handle = handle_;
  handle_ = kNoHandle;
  return handle;
}

void begin_run() {
  // Standard output in binary mode: the tools write their CR LF themselves.
  // A process started without standard output has nothing to set.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE) _setmode(_fileno(stdout), _O_BINARY);
  install_interrupt_guard();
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

bool open_temporary_file(const std::string& temp_path, const std::string& target_path, TemporaryFile& temporary,
                         File& writer, int& error) {
  if (!resolve_path(temp_path, temporary.path, error) || !resolve_path(target_path, temporary.target, error)) {
    return false;
  }
  // A folder where the target should be cannot be replaced by a file.
  DWORD target_attributes = attributes_of(temporary.target);
  if (target_attributes != INVALID_FILE_ATTRIBUTES && (target_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = kIsDirectory;
    return false;
  }
  int attempts = 0;
  for (;;) {
    error = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool held_by_other = false;
    Claim claim;
    {
      // The claimed file is registered for removal before an interrupt can
      // be handled.
      InterruptsHeld held;
      claim = open_candidate(temporary.path, handle, held_by_other, error);
      if (claim == Claim::claimed) remove_on_interrupt(temporary.path);
    }
    if (claim == Claim::failed) return false;
    if (claim == Claim::try_again) {
      // A sharing violation is another run holding the file: wait for it
      // as long as it takes, as for the lock on POSIX systems.
      // A name that keeps changing, or a file that stays refused, is given
      // up with the last error seen.
      if (!held_by_other && ++attempts >= kClaimAttempts) {
        if (error == 0) error = kExists;
        return false;
      }
      Sleep(kClaimPauseMilliseconds);
      continue;
    }
    temporary.lock = File(as_handle(handle));
    // Emptied before any text is written; the read-only attribute of the
    // target is given when the file is put in place, so that a removal
    // meanwhile is not refused.
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = 0;
    if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
      error = last_error();
      discard_temporary_file(temporary);
      return false;
    }
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      error = last_error();
      discard_temporary_file(temporary);
      return false;
    }
    writer = File(as_handle(duplicate));
    return true;
  }
}

PlaceResult put_in_place(TemporaryFile& temporary, int& error) {
  // The registration ends with the move: from then on the name may be
  // another run's new temporary file.
  InterruptsHeld held;
  HANDLE handle = as_windows(temporary.lock.handle());
  std::wstring target = widen(temporary.target);
  DWORD target_attributes = GetFileAttributesW(target.c_str());
  bool read_only = target_attributes != INVALID_FILE_ATTRIBUTES && (target_attributes & FILE_ATTRIBUTE_READONLY);
  // A read-only target cannot be replaced: its attribute is moved to the
  // new file, and put back when the move fails.
  if (read_only) {
    set_read_only(handle, true);
    SetFileAttributesW(target.c_str(), target_attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  // Written through: the move is on the disk when the call returns, which
  // stands for the flush of the folder of POSIX systems. A program that has
  // the target open without sharing its removal (most readers on Windows)
  // keeps it from being replaced while it holds it: the move is tried again
  // for a while.
  std::wstring source = widen(temporary.path);
  bool moved = false;
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    moved = MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (moved) break;
    DWORD code = GetLastError();
    error = linux_error(code);
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) break;
    Sleep(kMovePauseMilliseconds);
  }
  if (!moved) {
    if (read_only) {
      SetFileAttributesW(target.c_str(), target_attributes);
      set_read_only(handle, false);
    }
    return PlaceResult::rename_failed;
  }
  temporary.in_place = true;
  clear_remove_on_interrupt();
  return PlaceResult::placed;
}

void discard_temporary_file(TemporaryFile& temporary) {
  if (temporary.lock.is_open() && !temporary.in_place) {
    InterruptsHeld held;
    // Removed through the claim itself, so that no other file at the name
    // can be hit; gone when the claim is given up below.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(as_windows(temporary.lock.handle()), FileDispositionInfo, &disposition,
                               sizeof disposition);
    clear_remove_on_interrupt();
  }
  int ignored = 0;
  close_file(temporary.lock, ignored);
}

bool entry_exists(const std::string& path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

bool same_file(const std::string& a, const std::string& b) {
  std::string first_path;
  std::string second_path;
  int error = 0;
  if (!resolve_path(a, first_path, error) || !resolve_path(b, second_path, error)) return false;
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!identity_of(first_path, first) || !identity_of(second_path, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

FileStamp read_file_stamp(const std::string& path) {
  int error = 0;
  File file = open_for_reading(path, error);
  if (!file.is_open()) return FileStamp();
  FILETIME written;
  if (!GetFileTime(as_windows(file.handle()), nullptr, nullptr, &written)) return FileStamp();
  long long ticks = (static_cast<long long>(written.dwHighDateTime) << 32 | written.dwLowDateTime) -
                    kUnixEpochInFileTime;
  long long seconds = ticks / 10000000;
  long long rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  FileStamp stamp;
  stamp.known = true;
  stamp.seconds = seconds;
  stamp.nanoseconds = static_cast<long>(rest * 100);
  return stamp;
}

}  // namespace platform
