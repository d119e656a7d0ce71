// The Windows counterpart of the full-disk faults of fault_injection_test.cc:
// a run whose disk fills up while it writes keeps the target as it was,
// removes its temporary file, and reports the failed write with Linux's
// error number, 28. Wine cannot mount a small disk itself, so
// scripts/test-windows.sh mounts one (a tmpfs of 512 KiB, when it runs as
// root) and names it in LEVEL_TOOLS_SMALL_DISK; without one the test is
// skipped.
#include <cstdlib>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "prando_status.h"
#include "toskaren_status.h"

namespace reliability {
namespace {

struct SmallDiskRun {
  std::string program;
  std::vector<std::string> arguments;
  int status;
  std::string message_tail;
  std::string target;
  std::string temporary;
};

TEST(SmallDisk, AFullDiskKeepsTheTargetAndReportsError28) {
  const char* disk = std::getenv("LEVEL_TOOLS_SMALL_DISK");
  if (disk == nullptr || *disk == '\0') GTEST_SKIP() << "no small disk was given in LEVEL_TOOLS_SMALL_DISK";
  const SmallDiskRun runs[] = {
      {prando_path(),
       {"2"},
       prando_status::kLevelFileFailed,
       "Error 28 writing file LEVEL02.$$$!\n",
       "LEVEL02.LEV",
       "LEVEL02.$$$"},
      {toskaren_path(),
       {"2"},
       toskaren_status::kMainLevelsFileFailed,
       "\nError 28 writing file LEVELS.INC!\n",
       "LEVELS.INC",
       "LEVELS.INC.$$$"},
  };
  for (const SmallDiskRun& run : runs) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch(disk);
    const std::string old_level = large_level_file(64 * 1024);
    const std::string old_main = ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n;an older one\r\n";
    write_bytes(scratch.path() / "LEV01-10.TXT", sample_export());
    write_bytes(scratch.path() / "LEVEL02.LEV", old_level);
    write_bytes(scratch.path() / "LEVELS.INC", old_main);
    fill_disk_leaving(scratch.path() / "FILLER", 16 * 1024);
    RunResult result = run_tool(run.program, run.arguments, scratch.path());
    fs::remove(scratch.path() / "FILLER");
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, run.status) << describe(result);
    EXPECT_TRUE(result.output.ends_with(run.message_tail)) << result.output;
    EXPECT_EQ(read_bytes(scratch.path() / "LEVEL02.LEV"), old_level);
    EXPECT_EQ(read_bytes(scratch.path() / "LEVELS.INC"), old_main);
    EXPECT_FALSE(fs::exists(scratch.path() / run.temporary));
  }
}

}  // namespace
}  // namespace reliability
