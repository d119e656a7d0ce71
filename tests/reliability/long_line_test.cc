// Large inputs made here rather than kept as fixtures. A single line of
// several megabytes, read in pieces, must be carried over byte for byte by
// both tools and cost an export nothing but line numbers; a file whose size
// is far larger than its text must cost no more than its text.
#include <cstdint>
#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "prando_status.h"

namespace reliability {
namespace {

const size_t kLineLength = 6 * 1024 * 1024;

// A comment line of `length` bytes with NUL bytes and lone CRs among its
// characters, with its CR LF.
std::string long_line(size_t length) {
  std::string line = ";";
  for (size_t k = 1; line.size() < length; ++k) {
    line += "long line ";
    if (k % 1000 == 0) line += '\0';
    if (k % 1777 == 0) line += '\r';
  }
  return line + "\r\n";
}

TEST(LongLine, PrandoCarriesItOverBeforeAndAfterTheBlock) {
  ScratchDirectory scratch;
  std::string level = sample_level_file();
  size_t start = level.find(";-----START OF BACKGROUND");
  size_t end_line = level.find(";-----END OF BACKGROUND");
  size_t after = level.find("\r\n", end_line) + 2;
  std::string before_text = level.substr(0, start) + long_line(kLineLength);
  std::string after_text = long_line(kLineLength) + level.substr(after);
  write_bytes(scratch.path() / "LEV01-10.TXT", sample_export());
  write_bytes(scratch.path() / "LEVEL02.LEV", before_text + level.substr(start, after - start) + after_text);

  RunResult result = run_tool(prando_path(), {"2"}, scratch.path());
  ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
  std::string rewritten = read_bytes(scratch.path() / "LEVEL02.LEV");
  ASSERT_GT(rewritten.size(), before_text.size() + after_text.size());
  EXPECT_TRUE(rewritten.compare(0, before_text.size(), before_text) == 0) << "the text before the block changed";
  EXPECT_TRUE(rewritten.compare(rewritten.size() - after_text.size(), after_text.size(), after_text) == 0)
      << "the text after the block changed";
  EXPECT_EQ(rewritten.find(";-----START OF BACKGROUND"), before_text.size());
}

TEST(LongLine, PrandoReadsAnExportWithOne) {
  ScratchDirectory plain;
  ScratchDirectory padded;
  std::string export_text = sample_export();
  size_t backgrounds = export_text.find(";*** BACKGROUNDS");
  write_bytes(plain.path() / "LEV01-10.TXT", export_text);
  write_bytes(padded.path() / "LEV01-10.TXT",
              export_text.substr(0, backgrounds) + long_line(kLineLength) + export_text.substr(backgrounds));
  RunResult plain_result = run_tool(prando_path(), {"1-3"}, plain.path());
  RunResult padded_result = run_tool(prando_path(), {"1-3"}, padded.path());
  ASSERT_TRUE(plain_result.exited && plain_result.status == 0) << describe(plain_result);
  ASSERT_TRUE(padded_result.exited && padded_result.status == 0) << describe(padded_result);
  for (const char* name : {"LEVEL01.LEV", "LEVEL02.LEV", "LEVEL03.LEV"}) {
    EXPECT_EQ(read_bytes(padded.path() / name), read_bytes(plain.path() / name)) << name;
  }
}

TEST(LongLine, ToskarenCopiesItUnchanged) {
  ScratchDirectory scratch;
  std::string level = sample_level_file();
  std::string line = long_line(kLineLength);
  size_t end = level.rfind(";-----END OF LEVEL.");
  write_bytes(scratch.path() / "LEVEL02.LEV", level.substr(0, end) + line + level.substr(end));
  RunResult result = run_tool(toskaren_path(), {"2"}, scratch.path());
  ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
  std::string main_file = read_bytes(scratch.path() / "LEVELS.INC");
  size_t found = main_file.find(line);
  ASSERT_NE(found, std::string::npos) << "the long line is not in the main levels file whole";
  EXPECT_EQ(main_file.compare(found + line.size(), 19, ";-----END OF LEVEL."), 0);
}

// A level file that the system says is 2 TB long (a sparse file) with a
// Ctrl-Z after the sample text: its text ends at the Ctrl-Z, and since a
// rewrite would drop the bytes behind it, it is refused as unreadable at
// once, without reading on, and left as it is.
TEST(LargeFile, SparseLevelFileWithTextAfterItsCtrlZIsRefusedAtOnce) {
  ScratchDirectory sparse;
  write_bytes(sparse.path() / "LEV01-10.TXT", sample_export());
  const std::string text = sample_level_file() + "\x1a";
  write_bytes(sparse.path() / "LEVEL02.LEV", text);
  const std::uintmax_t kSize = std::uintmax_t{2} << 40;
  std::error_code error;
  fs::resize_file(sparse.path() / "LEVEL02.LEV", kSize, error);
  if (error) {
    GTEST_SKIP() << "this file system holds no sparse file of 2 TB";
  }
  RunOptions options;
  options.time_limit_seconds = 20;  // reading 2 TB of zeros would take far longer
  RunResult result = run_tool(prando_path(), {"2"}, sparse.path(), options);
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, prando_status::kLevelFileFailed) << describe(result);
  EXPECT_NE(result.output.find("\nError reading file LEVEL02.LEV on line "), std::string::npos) << result.output;
  EXPECT_EQ(fs::file_size(sparse.path() / "LEVEL02.LEV"), kSize);
  std::ifstream in(sparse.path() / "LEVEL02.LEV", std::ios::binary);
  std::string start(text.size() + 16, '?');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, text + std::string(16, '\0'));
  EXPECT_EQ(list_names(sparse.path()), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

}  // namespace
}  // namespace reliability
