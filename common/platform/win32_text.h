// What the Windows files of the platform seam share: text converted between
// the tools' UTF-8 and the wide characters of the Windows API, and the Linux
// error number for a Windows error code, since the tools' messages print
// Linux's numbers on every system.
#pragma once

#include <windows.h>

#include <string>

#include "error_numbers.h"

namespace platform {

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
