#include "platform.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.h"

namespace fs = std::filesystem;

namespace {

class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<test_support::ScratchDirectory>();
    root_ = scratch_->path();
    fs::create_directories(root_ / "Levels" / "sub");
    touch(root_ / "Levels" / "foo.txt");
    touch(root_ / "Levels" / "sub" / "Level05.lev");
  }
  void TearDown() override { scratch_.reset(); }
  static void touch(const fs::path& path) { test_support::write_bytes(path, ""); }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  std::unique_ptr<test_support::ScratchDirectory> scratch_;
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
  struct Case {
    std::string path;
    int error;  // 0: opens
  };
  // The numbers are Linux's on every system.
  std::vector<Case> cases = {
      {at("LEVELS/FOO.TXT"), 0},
      {at("LEVELS/NONE.TXT"), 2},
      {at("LEVELS/NOWHERE/NONE.TXT"), 2},
      {at("LEVELS/SUB"), 21},
  };
#ifdef _WIN32
  cases.push_back({"NUL", 22});  // a device: no text
#else
  ASSERT_EQ(::mkfifo(at("Levels/pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", at("Levels/zero.txt").c_str()), 0);
  cases.push_back({at("LEVELS/PIPE.TXT"), EINVAL});  // would wait for a writer
  cases.push_back({at("LEVELS/ZERO.TXT"), EINVAL});  // a device: endless text
#endif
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
  test_support::write_bytes(root_ / "Levels" / "foo.$$$", "a longer text left by an earlier run");
  fs::permissions(root_ / "Levels" / "foo.$$$", fs::perms::all);
  platform::TemporaryFile temporary;
  platform::File writer;
  int error = 0;
  ASSERT_TRUE(platform::open_temporary_file(at("LEVELS/FOO.$$$"), at("LEVELS/FOO.TXT"), temporary, writer, error));
  EXPECT_EQ(temporary.path, at("Levels/foo.$$$"));
  EXPECT_EQ(temporary.target, at("Levels/foo.txt"));
  // Emptied, and as private as the target before any text is in it (on
  // Windows, where permissions are the read-only attribute, see the
  // reliability tests).
  EXPECT_EQ(fs::file_size(root_ / "Levels" / "foo.$$$"), 0u);
#ifndef _WIN32
  EXPECT_EQ(fs::status(root_ / "Levels" / "foo.$$$").permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  ASSERT_TRUE(platform::write_all(writer, "x", 1, error));
  ASSERT_TRUE(platform::close_file(writer, error));
  ASSERT_EQ(platform::put_in_place(temporary, error), platform::PlaceResult::placed);
  platform::discard_temporary_file(temporary);
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "foo.$$$"));
  // The target kept its name as it stood, and nothing else is left.
  EXPECT_EQ(test_support::list_names(root_ / "Levels"), (std::vector<std::string>{"foo.txt", "sub"}));
  EXPECT_EQ(fs::file_size(root_ / "Levels" / "foo.txt"), 1u);
#ifndef _WIN32
  EXPECT_EQ(fs::status(root_ / "Levels" / "foo.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_TRUE(platform::same_file(at("levels/FOO.txt"), at("Levels/foo.txt")));
  EXPECT_FALSE(platform::same_file(at("Levels/foo.txt"), at("Levels/sub/Level05.lev")));
}

TEST_F(PlatformTest, DiscardedReplacementRemovesItsTemporaryFileOnly) {
  platform::TemporaryFile temporary;
  platform::File writer;
  int error = 0;
  ASSERT_TRUE(platform::open_temporary_file(at("Levels/NEW.$$$"), at("Levels/NEW.LEV"), temporary, writer, error));
  EXPECT_TRUE(fs::exists(root_ / "Levels" / "NEW.$$$"));
  // Closed first, as the replacement does: on Windows a removed file keeps
  // its name while any handle to it is open.
  ASSERT_TRUE(platform::close_file(writer, error));
  platform::discard_temporary_file(temporary);
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "NEW.$$$"));
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "NEW.LEV"));
}

}  // namespace
