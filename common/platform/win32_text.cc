/*
 * Converts strings between UTF-8 and the UTF-16 of Windows calls, and turns Windows error codes
 * into the project's own error constants. Both conversions call the system twice, first to measure
 * and then to fill a string of that size. If measuring fails, the result is an empty string, with
 * no error reported.
 */
#include "win32_text.h"

namespace platform {

std::wstring widen(const std::string& text) {
  // The system call rejects a length of zero as an error, so empty text is answered here.
  if (text.empty()) return std::wstring();
  // With no output buffer the call only returns the wide characters needed: the two bytes C3 A9
  // give 1. As the byte count is passed, no terminating null is included.
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
  }
  return text;
}

int linux_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return kNoSuchFile;
    case ERROR_ACCESS_DENIED:
    // A file that another process holds open or has locked counts as access denied, not as busy.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE:
      return kAccessDenied;
    case ERROR_DELETE_PENDING:
    case ERROR_BUSY:
      return kBusy;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kExists;
    case ERROR_NOT_SAME_DEVICE:
      return kOtherDevice;
    case ERROR_DIRECTORY:
      return kNotDirectory;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return kInvalid;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpen;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kNoSpace;
    case ERROR_WRITE_PROTECT:
      return kReadOnlyFileSystem;
    case ERROR_BROKEN_PIPE:
    // A write to a pipe that is being closed reports ERROR_NO_DATA.
    case ERROR_NO_DATA:
      return kBrokenPipe;
    case ERROR_FILENAME_EXCED_RANGE:
      return kNameTooLong;
    case ERROR_DIR_NOT_EMPTY:
      return kNotEmpty;
    case ERROR_CANT_RESOLVE_FILENAME:
      return kLinkLoop;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return kNotExecutable;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kNoMemory;
    default:
      return kInputOutput;
  }
}

// Call this straight after the failure: a later Windows call on the same thread, even a cleanup,
// may overwrite the code.
int last_error() { return linux_error(GetLastError()); }

}  // namespace platform
