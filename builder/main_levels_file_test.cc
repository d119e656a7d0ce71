#include "main_levels_file.h"

#include <filesystem>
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
    write_main_levels_file(request, output);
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

}  // namespace
