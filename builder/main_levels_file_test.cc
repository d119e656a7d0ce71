#include "main_levels_file.h"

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

using test_support::read_bytes;
using test_support::write_bytes;

const char kLevel05[] = ";-----START OF LEVEL.\r\nlevel05:\r\n\t\t.db\t5\r\n;-----END OF LEVEL.\r\n";
const char kLevel03[] = ";-----START OF LEVEL.\r\nlevel03:\r\n\t\t.db\t3\r\n;-----END OF LEVEL.\r\n";

// Builds the main levels file of `levels` (entries in `folder`) into
// folder/LEVELS.INC; the failure's status, or 0.
int build(const fs::path& folder, const std::vector<std::string>& levels) {
  BuildRequest request{(folder / "LEVELS.INC").string(), {}};
  for (const std::string& level : levels) request.level_list.push_back((folder / level).string());
  RunOutput output("toskaren");
  try {
    write_main_levels_file(request, RunFiles(), output);
  } catch (const Failure& failure) {
    return failure.status;
  }
  return 0;
}

// The levels stand in the order asked for, each relabelled with its place,
// under a count and a pointer table of the same order.
TEST(MainLevelsFile, JoinsTheLevelsInTheOrderAskedForRelabelled) {
  test_support::ScratchDirectory scratch;
  write_bytes(scratch.path() / "LEVEL05.LEV", kLevel05);
  write_bytes(scratch.path() / "LEVEL03.LEV", kLevel03);
  ASSERT_EQ(build(scratch.path(), {"LEVEL05", "LEVEL03"}), 0);
  const std::string text = read_bytes(scratch.path() / "LEVELS.INC");
  EXPECT_EQ(text.rfind(";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\t\t.equ\tLAST_LEV,2\t\t;Highest level in game.\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("lev_list:\t;List of pointers to level data.\r\n\t\t.drw\tlevel01,level02\r\n"),
            std::string::npos)
      << text;
  const size_t first = text.find("LEVEL05.LEV\").\r\nlevel01:\r\n\t\t.db\t5\r\n;-----END OF LEVEL.\r\n");
  const size_t second = text.find("LEVEL03.LEV\").\r\nlevel02:\r\n\t\t.db\t3\r\n;-----END OF LEVEL.\r\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_EQ(text.find("level05:"), std::string::npos) << "a level kept its own label";
}

// A run that fails leaves the main levels file as it stood.
TEST(MainLevelsFile, AFailureKeepsTheFileThatStood) {
  struct Case {
    const char* what;
    const char* level05;  // LEVEL05.LEV's text; null: no such file
    const char* existing;  // LEVELS.INC's text before the run
    int status;
  };
  const std::string earlier = ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\nan earlier build\r\n";
  const Case cases[] = {
      {"a level file that is missing", nullptr, earlier.c_str(), toskaren_status::kLevelFileNotRead},
      {"a level file without its start line", "level05:\r\n", earlier.c_str(), toskaren_status::kNotALevelFile},
      {"an output that is somebody else's file", kLevel05, "somebody's notes\r\n",
       toskaren_status::kMainLevelsFileFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchDirectory scratch;
    write_bytes(scratch.path() / "LEVEL03.LEV", kLevel03);
    if (c.level05 != nullptr) write_bytes(scratch.path() / "LEVEL05.LEV", c.level05);
    write_bytes(scratch.path() / "LEVELS.INC", c.existing);
    EXPECT_EQ(build(scratch.path(), {"LEVEL03", "LEVEL05"}), c.status);
    EXPECT_EQ(read_bytes(scratch.path() / "LEVELS.INC"), c.existing);
    EXPECT_FALSE(fs::exists(scratch.path() / "LEVELS.INC.$$$"));
  }
}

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

// The main levels file is refused, before anything is written, when it is
// one of the level files it is built from, however its name reaches it.
TEST(MainLevelsFile, RefusesAnOutputThatIsOneOfTheLevelFiles) {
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
    RunFiles files;
    for (const std::string& entry : c.level_list) {
      files.add(entry + ".LEV", RunFiles::Role::level_file, "one of the level files");
    }
    RunOutput output("toskaren", RunMode::check, true, false);
    Failure failure = failure_of([&]() { write_main_levels_file(request, files, output); });
    const std::string refusal = "Error: main level file " + c.output_path + " is one of the level files!\n";
    if (c.refused) {
      EXPECT_EQ(failure.status, toskaren_status::kMainLevelsFileFailed) << c.output_path;
      EXPECT_EQ(failure.message, refusal);
    } else {
      EXPECT_NE(failure.message, refusal);
    }
  }
}

}  // namespace
