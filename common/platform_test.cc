#include "platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("platform-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Levels" / "sub");
    touch(root_ / "Levels" / "foo.txt");
    touch(root_ / "Levels" / "sub" / "Level05.lev");
  }
  void TearDown() override { fs::remove_all(root_); }
  static void touch(const fs::path& path) { std::fclose(std::fopen(path.c_str(), "w")); }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  fs::path root_;
};

std::string resolved(const std::string& path) {
  std::string result;
  int error = 0;
  EXPECT_TRUE(platform::resolve_path(path, result, error)) << path << ": error " << error;
  return result;
}

TEST_F(PlatformTest, ResolvesEachComponentIgnoringCase) {
  EXPECT_EQ(resolved(at("LEVELS/FOO.TXT")), at("Levels/foo.txt"));
  EXPECT_EQ(resolved(at("levels/SUB/level05.LEV")), at("Levels/sub/Level05.lev"));
  EXPECT_EQ(resolved(at("Levels/foo.txt")), at("Levels/foo.txt"));
  // Names that match nothing are kept as given, so a new file gets them.
  EXPECT_EQ(resolved(at("LEVELS/NEW.LEV")), at("Levels/NEW.LEV"));
}

TEST_F(PlatformTest, OpensRegularFilesWhateverTheCaseAndRefusesTheRest) {
  ASSERT_EQ(::mkfifo(at("Levels/pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", at("Levels/zero.txt").c_str()), 0);
  struct Case {
    std::string path;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {at("LEVELS/FOO.TXT"), 0},
      {at("LEVELS/NONE.TXT"), ENOENT},
      {at("LEVELS/SUB"), EISDIR},
      {at("LEVELS/PIPE.TXT"), EINVAL},  // would wait for a writer
      {at("LEVELS/ZERO.TXT"), EINVAL},  // a device: endless text
  };
  for (const Case& c : cases) {
    int error = 0;
    platform::File file = platform::open_for_reading(c.path, error);
    EXPECT_EQ(file.is_open(), c.error == 0) << c.path;
    if (c.error != 0) {
      EXPECT_EQ(error, c.error) << c.path;
    }
  }
}

TEST_F(PlatformTest, ReplacementKeepsTheTargetsNameAndPermissions) {
  fs::permissions(root_ / "Levels" / "foo.txt", fs::perms::owner_read | fs::perms::owner_write);
  std::FILE* leftover = std::fopen((root_ / "Levels" / "foo.$$$").c_str(), "w");
  std::fputs("a longer text left by an earlier run", leftover);
  std::fclose(leftover);
  fs::permissions(root_ / "Levels" / "foo.$$$", fs::perms::all);
  platform::TemporaryFile temporary;
  platform::File writer;
  int error = 0;
  ASSERT_TRUE(platform::open_temporary_file(at("LEVELS/FOO.$$$"), at("LEVELS/FOO.TXT"), temporary, writer, error));
  EXPECT_EQ(temporary.path, at("Levels/foo.$$$"));
  EXPECT_EQ(temporary.target, at("Levels/foo.txt"));
  // Emptied, and as private as the target before any text is in it.
  EXPECT_EQ(fs::file_size(root_ / "Levels" / "foo.$$$"), 0u);
  EXPECT_EQ(fs::status(root_ / "Levels" / "foo.$$$").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(platform::write_all(writer, "x", 1, error));
  ASSERT_TRUE(platform::close_file(writer, error));
  ASSERT_EQ(platform::put_in_place(temporary, error), platform::PlaceResult::placed);
  platform::discard_temporary_file(temporary);
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "foo.$$$"));
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "FOO.TXT"));
  EXPECT_EQ(fs::file_size(root_ / "Levels" / "foo.txt"), 1u);
  EXPECT_EQ(fs::status(root_ / "Levels" / "foo.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(platform::same_file(at("levels/FOO.txt"), at("Levels/foo.txt")));
  EXPECT_FALSE(platform::same_file(at("Levels/foo.txt"), at("Levels/sub/Level05.lev")));
}

TEST_F(PlatformTest, DiscardedReplacementRemovesItsTemporaryFileOnly) {
  platform::TemporaryFile temporary;
  platform::File writer;
  int error = 0;
  ASSERT_TRUE(platform::open_temporary_file(at("Levels/NEW.$$$"), at("Levels/NEW.LEV"), temporary, writer, error));
  EXPECT_TRUE(fs::exists(root_ / "Levels" / "NEW.$$$"));
  platform::discard_temporary_file(temporary);
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "NEW.$$$"));
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "NEW.LEV"));
}

}  // namespace
