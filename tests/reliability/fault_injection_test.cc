// Faults while the tools write: a full disk, a file size limit, a directory
// or file the user may not use, a temporary-file name that is taken, and a
// rename the system refuses. Each run must end with the tool's message and
// failure status, the level file byte for byte as it was and no temporary
// file left behind.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace reliability {
namespace {

const size_t kLargeSurvivingText = 200 * 1024;

// Status of prando when a level file cannot be read or written.
const int kPrandoLevelFileStatus = 8;
// Status of toskaren when the main levels file cannot be opened or written.
const int kToskarenOutputStatus = 2;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void expect_failure(const RunResult& result, int status, const std::string& message_tail) {
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, status) << describe(result);
  EXPECT_TRUE(ends_with(result.output, message_tail)) << "expected the output to end in \"" << message_tail
                                                      << "\", got:\n" << result.output;
}

// A tmpfs mounted on a folder for the length of a test, when the system
// permits it.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const std::string& size) : folder_(folder) {
    fs::create_directory(folder_);
    std::string options = "size=" + size;
    if (!running_as_root()) return;
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) reason_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string reason_ = "not running as root";
};

// Fills the disk holding `path` and then frees `room` bytes again, so that
// a later write runs out of space part of the way through.
void fill_disk_leaving(const fs::path& path, size_t room) {
  std::FILE* filler = std::fopen(path.c_str(), "wb");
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

// A working directory for `prando 2`: the sample export and a level file
// with a large text after its background block.
struct PrandoSetup {
  fs::path directory;
  std::string level_text;

  explicit PrandoSetup(const fs::path& folder) : directory(folder), level_text(large_level_file(kLargeSurvivingText)) {
    write_bytes(directory / "LEV01-10.TXT", sample_export());
    write_bytes(directory / "LEVEL02.LEV", level_text);
  }
  RunResult run(const RunOptions& options = {}) const { return run_tool(prando_path(), {"2"}, directory, options); }
  void expect_level_file_kept() const {
    EXPECT_EQ(read_bytes(directory / "LEVEL02.LEV"), level_text) << "the level file was changed";
  }
};

// A working directory for `toskaren 2`: one large level file.
struct ToskarenSetup {
  fs::path directory;
  std::string level_text;

  explicit ToskarenSetup(const fs::path& folder) : directory(folder), level_text(large_level_file(kLargeSurvivingText)) {
    write_bytes(directory / "LEVEL02.LEV", level_text);
  }
  RunResult run(const RunOptions& options = {}) const { return run_tool(toskaren_path(), {"2"}, directory, options); }
  void expect_level_file_kept() const {
    EXPECT_EQ(read_bytes(directory / "LEVEL02.LEV"), level_text) << "the level file was changed";
  }
};

using Names = std::vector<std::string>;

// Root passes every permission check, so as root the tool runs as nobody; a
// user already meets the checks the file modes set.
RunOptions without_root() {
  RunOptions options;
  options.drop_rights = running_as_root();
  return options;
}

const fs::perms kReadOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

TEST(PrandoFullDisk, TemporaryFileOnFullTmpfs) {
  ScratchDirectory scratch;
  SmallDisk disk(scratch.path() / "disk", "512k");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted: " << disk.reason();
  PrandoSetup setup(scratch.path() / "disk");
  fill_disk_leaving(setup.directory / "FILLER", 16 * 1024);
  RunResult result = setup.run();
  expect_failure(result, kPrandoLevelFileStatus, "Error 28 writing file LEVEL02.$$$!\n");
  setup.expect_level_file_kept();
  EXPECT_EQ(list_names(setup.directory), (Names{"FILLER", "LEV01-10.TXT", "LEVEL02.LEV"}));
}

TEST(PrandoFullDisk, TemporaryFilePastFileSizeLimit) {
  ScratchDirectory scratch;
  PrandoSetup setup(scratch.path());
  RunOptions options;
  options.file_size_limit = 16 * 1024;
  RunResult result = setup.run(options);
  expect_failure(result, kPrandoLevelFileStatus, "Error 27 writing file LEVEL02.$$$!\n");
  setup.expect_level_file_kept();
  EXPECT_EQ(list_names(setup.directory), (Names{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

TEST(PrandoFullDisk, TemporaryFileIsDevFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  ScratchDirectory scratch;
  PrandoSetup setup(scratch.path());
  fs::create_symlink("/dev/full", setup.directory / "LEVEL02.$$$");
  RunResult result = setup.run();
  expect_failure(result, kPrandoLevelFileStatus, "Error 28 writing file LEVEL02.$$$!\n");
  setup.expect_level_file_kept();
  EXPECT_EQ(list_names(setup.directory), (Names{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

TEST(PrandoRights, DirectoryNotWritable) {
  ScratchDirectory scratch;
  PrandoSetup setup(scratch.path());
  fs::permissions(setup.directory, kReadOnlyDirectory);
  RunResult result = setup.run(without_root());
  expect_failure(result, kPrandoLevelFileStatus, "Error 13 opening file LEVEL02.$$$ for write!\n");
  setup.expect_level_file_kept();
  EXPECT_EQ(list_names(setup.directory), (Names{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

TEST(PrandoRights, LevelFileNotReadable) {
  ScratchDirectory scratch;
  PrandoSetup setup(scratch.path());
  fs::permissions(setup.directory, fs::perms::all);
  fs::permissions(setup.directory / "LEVEL02.LEV", fs::perms::none);
  RunResult result = setup.run(without_root());
  expect_failure(result, kPrandoLevelFileStatus, "Error 13 opening file LEVEL02.LEV!\n");
  EXPECT_EQ(fs::status(setup.directory / "LEVEL02.LEV").permissions(), fs::perms::none);
  fs::permissions(setup.directory / "LEVEL02.LEV", fs::perms::owner_read);  // for the comparison
  setup.expect_level_file_kept();
  EXPECT_EQ(list_names(setup.directory), (Names{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

TEST(PrandoTemporaryFile, NameTakenByDirectory) {
  ScratchDirectory scratch;
  PrandoSetup setup(scratch.path());
  fs::create_directory(setup.directory / "LEVEL02.$$$");
  RunResult result = setup.run();
  expect_failure(result, kPrandoLevelFileStatus, "Error 21 opening file LEVEL02.$$$ for write!\n");
  setup.expect_level_file_kept();
  EXPECT_TRUE(fs::is_directory(setup.directory / "LEVEL02.$$$"));
  EXPECT_TRUE(fs::is_empty(setup.directory / "LEVEL02.$$$"));
  EXPECT_EQ(list_names(setup.directory), (Names{"LEV01-10.TXT", "LEVEL02.$$$", "LEVEL02.LEV"}));
}

// In a sticky directory only the owner of a file may replace it: the user
// can create and write the temporary file, but the rename onto root's level
// file is refused with EPERM.
TEST(PrandoTemporaryFile, RenameRefused) {
  if (!running_as_root()) GTEST_SKIP() << "the level file must belong to another user, which needs root";
  ScratchDirectory scratch;
  PrandoSetup setup(scratch.path());
  fs::permissions(setup.directory, fs::perms::all | fs::perms::sticky_bit);
  RunOptions options;
  options.drop_rights = true;
  RunResult result = setup.run(options);
  expect_failure(result, kPrandoLevelFileStatus, "Error 1 renaming file LEVEL02.$$$ to LEVEL02.LEV!\n");
  setup.expect_level_file_kept();
  EXPECT_EQ(list_names(setup.directory), (Names{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

// A file with another file mounted on it cannot be replaced: the rename
// fails with EBUSY, as root too.
TEST(PrandoTemporaryFile, RenameOntoMountPointRefused) {
  if (!running_as_root()) GTEST_SKIP() << "mounting a file on the level file needs root";
  ScratchDirectory scratch;
  ScratchDirectory outside;
  PrandoSetup setup(scratch.path());
  write_bytes(outside.path() / "LEVEL02.LEV", setup.level_text);
  if (::mount((outside.path() / "LEVEL02.LEV").c_str(), (setup.directory / "LEVEL02.LEV").c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
    GTEST_SKIP() << "no file could be mounted on the level file: " << std::strerror(errno);
  }
  RunResult result = setup.run();
  setup.expect_level_file_kept();
  ::umount2((setup.directory / "LEVEL02.LEV").c_str(), MNT_DETACH);
  expect_failure(result, kPrandoLevelFileStatus, "Error 16 renaming file LEVEL02.$$$ to LEVEL02.LEV!\n");
  setup.expect_level_file_kept();
  EXPECT_EQ(read_bytes(outside.path() / "LEVEL02.LEV"), setup.level_text);
  EXPECT_EQ(list_names(setup.directory), (Names{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

TEST(ToskarenFullDisk, MainLevelsFileOnFullTmpfs) {
  ScratchDirectory scratch;
  SmallDisk disk(scratch.path() / "disk", "512k");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted: " << disk.reason();
  ToskarenSetup setup(scratch.path() / "disk");
  fill_disk_leaving(setup.directory / "FILLER", 16 * 1024);
  RunResult result = setup.run();
  expect_failure(result, kToskarenOutputStatus, "\nError 28 writing file LEVELS.INC!\n");
  setup.expect_level_file_kept();
}

TEST(ToskarenFullDisk, MainLevelsFilePastFileSizeLimit) {
  ScratchDirectory scratch;
  ToskarenSetup setup(scratch.path());
  RunOptions options;
  options.file_size_limit = 16 * 1024;
  RunResult result = setup.run(options);
  expect_failure(result, kToskarenOutputStatus, "\nError 27 writing file LEVELS.INC!\n");
  setup.expect_level_file_kept();
  EXPECT_LE(fs::file_size(setup.directory / "LEVELS.INC"), 16u * 1024u);
}

TEST(ToskarenFullDisk, MainLevelsFileIsDevFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  ScratchDirectory scratch;
  ToskarenSetup setup(scratch.path());
  fs::create_symlink("/dev/full", setup.directory / "LEVELS.INC");
  RunResult result = setup.run();
  expect_failure(result, kToskarenOutputStatus, "\nError 28 writing file LEVELS.INC!\n");
  setup.expect_level_file_kept();
}

TEST(ToskarenRights, DirectoryNotWritable) {
  ScratchDirectory scratch;
  ToskarenSetup setup(scratch.path());
  fs::permissions(setup.directory, kReadOnlyDirectory);
  RunResult result = setup.run(without_root());
  expect_failure(result, kToskarenOutputStatus, "Error 13 opening file LEVELS.INC!\n");
  setup.expect_level_file_kept();
  EXPECT_EQ(list_names(setup.directory), (Names{"LEVEL02.LEV"}));
}

TEST(ToskarenRights, LevelFileNotReadable) {
  ScratchDirectory scratch;
  ToskarenSetup setup(scratch.path());
  fs::permissions(setup.directory, fs::perms::all);
  fs::permissions(setup.directory / "LEVEL02.LEV", fs::perms::none);
  RunResult result = setup.run(without_root());
  expect_failure(result, 3, "\nError 13 opening file LEVEL02.LEV!\n");
  fs::permissions(setup.directory / "LEVEL02.LEV", fs::perms::owner_read);  // for the comparison
  setup.expect_level_file_kept();
}

}  // namespace
}  // namespace reliability
