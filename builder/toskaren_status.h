// The exit statuses of toskaren's failures (and those of exit_status.h).
#pragma once

#include "exit_status.h"

namespace toskaren_status {

inline constexpr int kMainLevelsFileFailed = 2;  // the main levels file cannot be opened, written or put in place
inline constexpr int kLevelFileNotRead = 3;      // a level file cannot be opened or read
inline constexpr int kNotALevelFile = 4;         // a level file lacks its start line

}  // namespace toskaren_status
