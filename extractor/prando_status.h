// The exit statuses of prando's failures (and those of exit_status.h).
#pragma once

#include "exit_status.h"

namespace prando_status {

inline constexpr int kBackgroundNotFound = 1;    // --check: a background asked for is in no export read
inline constexpr int kExportNotOpened = 2;       // an export cannot be opened
inline constexpr int kExportNotRead = 3;         // an export cannot be read, ends early or is malformed
inline constexpr int kInvalidLevelData = 5;      // a requested background's header is invalid
inline constexpr int kExportNotRegenerated = 6;  // a stale export: the converter missing or failing
inline constexpr int kLevelFileFailed = 8;       // a level file cannot be read, written or put in place

}  // namespace prando_status
