// The error numbers that the seam reports and the tools' messages print:
// Linux's, on every system. The Windows files translate their own codes to
// these (win32_text.h); the POSIX files check that the host's names agree.
// Code above the seam uses these names, never the host's <cerrno> macros,
// whose values differ under MinGW (ELOOP is 114 there, EWOULDBLOCK 140).
#pragma once

namespace platform {

inline constexpr int kNotPermitted = 1;
inline constexpr int kNoSuchFile = 2;
inline constexpr int kInputOutput = 5;
inline constexpr int kNotExecutable = 8;
inline constexpr int kBadFile = 9;
inline constexpr int kWouldBlock = 11;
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
inline constexpr int kLinkLoop = 40;
inline constexpr int kIllegalSequence = 84;

}  // namespace platform
