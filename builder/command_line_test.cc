#include "command_line.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failure.h"
#include "test_files.h"
#include "toskaren_status.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder for one test, removed at its end, that names its files
// as the command line does.
class ScratchFolder {
 public:
  std::string path() const { return scratch_.path().string(); }
  std::string operator/(const std::string& name) const { return path() + "/" + name; }

 private:
  test_support::ScratchDirectory scratch_;
};

// Runs `body` and returns the failure it ends with; status 0 when it ends
// without one.
Failure failure_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const Failure& failure) {
    return failure;
  }
  return Failure{0, "", {}};
}

const char kSmallLevel[] = ";-----START OF LEVEL.\r\nlevel05:\r\n\t\t.db\t1\r\n;-----END OF LEVEL.\r\n";

TEST(CommandLine, RefusesAnOutputThatIsOneOfTheLevelFiles) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  test_support::write_bytes(folder / "LEVEL03.LEV", kSmallLevel);
  test_support::write_bytes(folder / "level05.lev", kSmallLevel);
  test_support::write_bytes(folder / "OTHER.INC", "");
  fs::create_hard_link(folder / "level05.lev", folder / "HARD.INC");

  struct Case {
    std::string output_path;
    std::vector<std::string> level_list;
    bool refused;
  };
  std::vector<Case> cases = {
      {folder / "LEVEL05.LEV", {folder / "LEVEL03", folder / "LEVEL05"}, true},  // found ignoring case
      {folder / "HARD.INC", {folder / "LEVEL03", folder / "LEVEL05"}, true},     // another name of it
      {folder / "MISSING.LEV", {folder / "MISSING"}, true},                      // same name, no file yet
      {folder / "OTHER.INC", {folder / "LEVEL03", folder / "LEVEL05"}, false},
      {folder / "LEVELS.INC", {folder / "LEVEL05"}, false},
      {folder / "LEVEL05.LEV", {folder / "LEVEL05.LEV"}, false},  // reads LEVEL05.LEV.LEV
  };
#ifndef _WIN32
  // (On Windows symbolic links need a privilege, and the C++ library there
  // makes none.)
  fs::create_symlink(folder / "level05.lev", folder / "LINK.INC");
  cases.push_back({folder / "LINK.INC", {folder / "LEVEL05"}, true});  // a symbolic link to it
#endif
  for (const Case& c : cases) {
    BuildRequest request{c.output_path, c.level_list};
    Failure failure = failure_of([&request]() { refuse_output_among_level_files(request); });
    if (c.refused) {
      EXPECT_EQ(failure.status, toskaren_status::kMainLevelsFileFailed) << c.output_path;
      EXPECT_EQ(failure.message, "Error: main level file " + c.output_path + " is one of the level files!\n");
    } else {
      EXPECT_EQ(failure.status, 0) << c.output_path;
    }
  }
}

}  // namespace
