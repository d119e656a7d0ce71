#include "platform.h"
#include "replacement.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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

TEST_F(PlatformTest, SameFileThroughNamesInAnyCase) {
  // Each name found ignoring case, then the file it leads to.
  auto identity = [](const std::string& path) {
    std::string resolved;
    int error = 0;
    EXPECT_TRUE(platform::resolve_path(path, resolved, error)) << path;
    return platform::identity_at(resolved);
  };
  EXPECT_TRUE(identity(at("levels/FOO.txt")).same_file(identity(at("Levels/foo.txt"))));
  EXPECT_FALSE(identity(at("Levels/foo.txt")).same_file(identity(at("Levels/sub/Level05.lev"))));
}

}  // namespace

#ifndef _WIN32
// The listing a run keeps of a folder answers as a fresh one would: the
// smallest entry equal ignoring case, a file another process made since (at
// a later tick of the file system's clock), and the run's own changes.
TEST_F(PlatformTest, NamesAreFoundIgnoringCaseAsAFreshListingWouldFindThem) {
  touch(root_ / "Levels" / "FOO.txt");  // beside foo.txt: the smaller name is taken
  EXPECT_EQ(resolved(at("levels/FOO.TXT")), at("Levels/FOO.txt"));
  EXPECT_EQ(resolved(at("levels/BAR.TXT")), at("Levels/BAR.TXT"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  touch(root_ / "Levels" / "bar.txt");
  EXPECT_EQ(resolved(at("levels/BAR.TXT")), at("Levels/bar.txt"));

  // The run's own changes, through the seam.
  platform::File claim;
  bool created = false;
  int error = 0;
  ASSERT_EQ(platform::claim_name(at("Levels/New.$$$"), claim, created, error), platform::Claim::claimed);
  EXPECT_EQ(resolved(at("LEVELS/NEW.$$$")), at("Levels/New.$$$"));
  platform::File none;
  ASSERT_TRUE(platform::replace_name(at("Levels/New.$$$"), at("Levels/New.lev"), none, error));
  EXPECT_EQ(resolved(at("LEVELS/NEW.$$$")), at("Levels/NEW.$$$"));
  EXPECT_EQ(resolved(at("LEVELS/NEW.LEV")), at("Levels/New.lev"));
  ASSERT_TRUE(platform::remove_name(at("Levels/New.lev"), error));
  EXPECT_EQ(resolved(at("LEVELS/NEW.LEV")), at("Levels/NEW.LEV"));
}

// A file another process saves in another case while the run's listing is
// kept, followed by a change of the run's own in that folder: the run's
// change does not make the listing current again, and the file is found.
TEST_F(PlatformTest, AFileSavedBeforeTheRunsOwnChangeIsNotHidden) {
  struct OwnChange {
    const char* what;
    void (*make)(const std::string& folder);
  };
  const OwnChange changes[] = {
      {"a temporary file made",
       [](const std::string& folder) {
         platform::File claim;
         bool created = false;
         int error = 0;
         ASSERT_EQ(platform::claim_name(folder + "/LEVEL02.$$$", claim, created, error), platform::Claim::claimed);
       }},
      {"a temporary file renamed",
       [](const std::string& folder) {
         int error = 0;
         test_support::write_bytes(folder + "/LEVEL02.$$$", "");
         platform::File none;
         ASSERT_TRUE(platform::replace_name(folder + "/LEVEL02.$$$", folder + "/LEVEL02.LEV", none, error));
       }},
      {"a file removed",
       [](const std::string& folder) {
         int error = 0;
         ASSERT_TRUE(platform::remove_name(folder + "/foo.txt", error));
       }},
  };
  for (const OwnChange& change : changes) {
    SCOPED_TRACE(change.what);
    const fs::path folder = root_ / change.what;
    fs::create_directories(folder);
    touch(folder / "foo.txt");
    // Listed at a time of its own, so that the save below changes the
    // folder's time at any tick of its clock.
    fs::last_write_time(folder, fs::file_time_type());
    EXPECT_EQ(resolved(folder.string() + "/LEVEL03.LEV"), folder.string() + "/LEVEL03.LEV");
    // Saved well after the run's look, as a user saves while a run writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    touch(folder / "level03.lev");
    change.make(folder.string());
    EXPECT_EQ(resolved(folder.string() + "/LEVEL03.LEV"), folder.string() + "/level03.lev");
  }
}
#endif

#ifndef _WIN32
// A claim looks at the name itself, never through a link put there: a link
// to a file that another process holds is a changed name to look at again,
// not a held file to wait for.
TEST_F(PlatformTest, AClaimNeverFollowsALinkAtTheName) {
  fs::path held = root_ / "Levels" / "held.txt";
  test_support::write_bytes(held, "another process's file");
  int error = 0;
  platform::File holder = platform::open_for_reading(held.string(), error);
  ASSERT_EQ(platform::try_lock(holder, error), platform::Lock::locked);
  fs::create_symlink(held, root_ / "Levels" / "X.$$$");
  platform::File claim;
  bool created = false;
  EXPECT_EQ(platform::claim_name(at("Levels/X.$$$"), claim, created, error), platform::Claim::changed);
  EXPECT_FALSE(claim.is_open());
  EXPECT_EQ(test_support::read_bytes(held), "another process's file");
}
#endif
