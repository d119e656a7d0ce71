/*
 * Does with Win32 and C runtime calls what the tests need from the system. Handles leave as
 * integers, with as_handle turning the Win32 failure value into -1. Variables are written twice,
 * because the C runtime and the process each keep an environment.
 */
#include "test_system.h"

#include <windows.h>
#include <io.h>

#include <cstdlib>

namespace test_support {

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
const long long kUnixEpochInFileTime = 116444736000000000LL;

}  // namespace

bool set_modification_time(const std::filesystem::path& path, long long seconds, long nanoseconds) {
  // Backup semantics let the path name a folder as well as a file.
  HANDLE file = CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Counts in 100-nanosecond ticks and drops the remainder: 1 second and 550 nanoseconds give
  // 10000000 + 5 ticks after the 1970 offset.
  unsigned long long ticks =
      static_cast<unsigned long long>(seconds * 10000000 + nanoseconds / 100 + kUnixEpochInFileTime);
  FILETIME when;
  when.dwLowDateTime = static_cast<DWORD>(ticks);
  when.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // The null leaves the creation time as it is.
  bool set = SetFileTime(file, nullptr, &when, &when) != 0;
  CloseHandle(file);
  return set;
}

// Both copies of the environment: the C runtime's, which getenv reads, and
// the process's own, which GetEnvironmentVariableW and children see (the C
// runtime would remove a variable given an empty value).
void set_environment_variable(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
  // Has to come second: for an empty value the call above removes the variable, and this one puts
  // it back, empty, in the process's copy.
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void unset_environment_variable(const std::string& name) {
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
}

namespace {

std::intptr_t as_handle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

}  // namespace

std::FILE* temporary_stream() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // A length above MAX_PATH means the folder did not fit the buffer. With 0 as its number,
  // GetTempFileNameW picks an unused name and creates the file, which reserves it until _wfopen
  // opens it.
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"tst", 0, name) == 0) return nullptr;
  // "D": removed when the stream is closed.
  return _wfopen(name, L"w+bD");
}

std::intptr_t duplicate_of(std::FILE* stream) {
  HANDLE original = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  // FALSE keeps child processes from inheriting the duplicate.
  if (!DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return -1;
  }
  return as_handle(duplicate);
}

std::intptr_t create_for_writing(const std::filesystem::path& path) {
  // Write sharing is left out, so a second open for writing fails while this handle is open.
  return as_handle(CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::intptr_t open_folder_for_reading(const std::filesystem::path& path) {
  // CreateFileW opens a folder only with the backup semantics flag.
  return as_handle(CreateFileW(path.wstring().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace test_support
