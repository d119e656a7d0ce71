// The inputs the reliability tests share: the built tools, the sample
// drawing export and level file, and a level file made large by comment
// lines that a rewrite must carry over unchanged.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tool_runner.h"

namespace reliability {

inline std::string prando_path() { return PRANDO_PATH; }
inline std::string toskaren_path() { return TOSKAREN_PATH; }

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
