// The exit statuses both tools share. Each tool's own failures have their
// own names: extractor/prando_status.h, builder/toskaren_status.h.
#pragma once

namespace exit_status {

inline constexpr int kSuccess = 0;
inline constexpr int kUsage = 1;      // the usage text: nothing asked for, or an unknown option
inline constexpr int kOutOfDate = 1;  // a check found a file to make or change
inline constexpr int kAnswerNotWritten = 1;  // the help or version text could not be written
inline constexpr int kOutOfMemory = 9;
inline constexpr int kReportNotWritten = 10;  // a dry run's or a check's report could not be written

}  // namespace exit_status
