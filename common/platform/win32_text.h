// What the Windows files of the platform seam share: text converted between
// the tools' UTF-8 and the wide characters of the Windows API, and the Linux
// error number for a Windows error code, since the tools' messages print
// Linux's numbers on every system.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The Linux error numbers that the tools' messages print.
inline constexpr int kNoSuchFile = 2;
inline constexpr int kInputOutput = 5;
inline constexpr int kNotExecutable = 8;
inline constexpr int kNoMemory = 12;
inline constexpr int kAccessDenied = 13;
inline constexpr int kBusy = 16;
inline constexpr int kExists = 17;
inline constexpr int kOtherDevice = 18;
inline constexpr int kNotDirectory = 20;
inline constexpr int kIsDirectory = 21;
inline constexpr int kInvalid = 22;
inline constexpr int kTooManyOpen = 24;
inline constexpr int kNoSpace = 28;
inline constexpr int kReadOnlyFileSystem = 30;
inline constexpr int kBrokenPipe = 32;
inline constexpr int kNameTooLong = 36;
inline constexpr int kNotEmpty = 39;
inline constexpr int kTooManyLinks = 40;

// UTF-8 to wide characters and back. A byte sequence that is not UTF-8
// becomes U+FFFD, as the system's own conversion makes it, so that a name
// is converted the same way wherever it is used.
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& wide);

// The Linux number for the same cause as a Windows error code; 5 (EIO) for
// a code without one.
int linux_error(DWORD code);

// linux_error of GetLastError().
int last_error();

}  // namespace platform
