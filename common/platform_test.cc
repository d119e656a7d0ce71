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

TEST_F(PlatformTest, ResolvesEachComponentIgnoringCase) {
  EXPECT_EQ(platform::resolve_path(at("LEVELS/FOO.TXT")), at("Levels/foo.txt"));
  EXPECT_EQ(platform::resolve_path(at("levels/SUB/level05.LEV")), at("Levels/sub/Level05.lev"));
  EXPECT_EQ(platform::resolve_path(at("Levels/foo.txt")), at("Levels/foo.txt"));
  // Names that match nothing are kept as given, so a new file gets them.
  EXPECT_EQ(platform::resolve_path(at("LEVELS/NEW.LEV")), at("Levels/NEW.LEV"));
}

TEST_F(PlatformTest, OpensFilesWhateverTheCaseAndRefusesDirectories) {
  int error = 0;
  EXPECT_TRUE(platform::open_for_reading(at("LEVELS/FOO.TXT"), error).is_open());
  EXPECT_FALSE(platform::open_for_reading(at("LEVELS/NONE.TXT"), error).is_open());
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(platform::open_for_reading(at("LEVELS/SUB"), error).is_open());
  EXPECT_EQ(error, EISDIR);
}

TEST_F(PlatformTest, CreatingAnExistingNameInAnotherCaseWritesThatFile) {
  int error = 0;
  platform::File file = platform::create_for_writing(at("LEVELS/FOO.TXT"), error);
  ASSERT_TRUE(file.is_open());
  ASSERT_TRUE(platform::write_all(file, "x", 1, error));
  ASSERT_TRUE(platform::close_file(file, error));
  EXPECT_EQ(fs::file_size(root_ / "Levels" / "foo.txt"), 1u);
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "FOO.TXT"));
}

TEST_F(PlatformTest, ReplaceKeepsTheTargetsNameAndPermissions) {
  fs::permissions(root_ / "Levels" / "foo.txt", fs::perms::owner_read | fs::perms::owner_write);
  touch(root_ / "Levels" / "FOO.$$$");
  int error = 0;
  ASSERT_TRUE(platform::replace_file(at("LEVELS/FOO.$$$"), at("LEVELS/FOO.TXT"), error));
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "FOO.$$$"));
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "FOO.TXT"));
  EXPECT_EQ(fs::status(root_ / "Levels" / "foo.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(platform::same_file(at("levels/FOO.txt"), at("Levels/foo.txt")));
  EXPECT_FALSE(platform::same_file(at("Levels/foo.txt"), at("Levels/sub/Level05.lev")));
}

}  // namespace
