// The inputs the reliability tests share: the built tools, the sample
// drawing export and level file, and a level file made large by comment
// lines that a rewrite must carry over unchanged.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "tool_runner.h"
#include "prando_status.h"
#include "toskaren_status.h"

namespace reliability {

inline std::string prando_path() { return PRANDO_PATH; }
inline std::string toskaren_path() { return TOSKAREN_PATH; }

// A run of one tool on the sample: the file it replaces, that file's
// temporary file, and the status of the tool's failures of that file.
struct ToolRun {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  std::string target;
  std::string temporary;
  int failure_status;
};

inline ToolRun prando_run() {
  return {"prando", prando_path(), {"2"}, "LEVEL02.LEV", "LEVEL02.$$$", prando_status::kLevelFileFailed};
}
inline ToolRun toskaren_run() {
  return {"toskaren", toskaren_path(), {"2"}, "LEVELS.INC", "LEVELS.INC.$$$", toskaren_status::kMainLevelsFileFailed};
}

#ifndef _WIN32
struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

inline Owner owner_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}
#endif

inline std::string sample_export() { return read_bytes(fs::path(EXAMPLES_DIR) / "LEV01-10.TXT"); }
inline std::string sample_level_file() { return read_bytes(fs::path(EXAMPLES_DIR) / "LEVEL02.LEV"); }

// The sample level file with comment lines of about `extra_bytes` in all
// before its end line, so that both tools carry them: prando as text after
// the background block, toskaren as part of the body it copies.
inline std::string large_level_file(size_t extra_bytes) {
  std::string level = sample_level_file();
  const std::string end_line = ";-----END OF LEVEL.";
  size_t end = level.rfind(end_line);
  std::string padding;
  padding.reserve(extra_bytes + 100);
  for (size_t k = 0; padding.size() < extra_bytes; ++k) {
    padding += ";\tnote " + std::to_string(k) + ": kept by every rewrite, byte for byte, ";
    padding += "whatever else happens to the file.\r\n";
  }
  return level.substr(0, end) + padding + level.substr(end);
}

// Fills the disk holding `path` and then frees `room` bytes again, so that
// a later write runs out of space part of the way through.
inline void fill_disk_leaving(const fs::path& path, size_t room) {
  std::FILE* filler = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  std::string block(4096, 'x');
  size_t written = 0;
  for (;;) {
    size_t count = std::fwrite(block.data(), 1, block.size(), filler);
    written += count;
    if (count < block.size() || std::fflush(filler) != 0) break;
  }
  std::fclose(filler);
  ASSERT_GT(written, room);
  fs::resize_file(path, written - room);
}

}  // namespace reliability
