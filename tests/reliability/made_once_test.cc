// A changed file is made once: judged up to its first difference, then
// written from there as its text is made, the part before the difference
// copied from the file itself. These tests hold the text a run leaves to
// the text a plain run makes of the same file: a difference found only at
// the last line, a file edited between the judging and the lock, and a
// file that grows while it is read.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace reliability {
namespace {

const size_t kSurvivingText = 3 * 1024 * 1024;

void lay_out(const fs::path& folder, const std::string& level_file) {
  write_bytes(folder / "LEV01-10.TXT", sample_export());
  write_bytes(folder / "LEVEL02.LEV", level_file);
}

// The level file a plain run of prando 2 makes of `level_file`.
std::string rewritten(const std::string& level_file) {
  ScratchDirectory scratch;
  lay_out(scratch.path(), level_file);
  RunResult result = run_tool(prando_path(), {"2"}, scratch.path());
  EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
  return read_bytes(scratch.path() / "LEVEL02.LEV");
}

void expect_done(const RunResult& result, const fs::path& folder, const std::string& temporary) {
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_FALSE(fs::exists(folder / temporary));
}

// The text differs from the file only at its last line, past every block
// the writer compares: the run still writes the whole new text, the
// megabytes before the difference as they stood. For prando the last line
// ends with a lone LF, written as CR LF; for toskaren the main levels file's
// last line was edited.
TEST(MadeOnce, ADifferenceOnTheLastLineGivesTheWholeText) {
  ScratchDirectory scratch;
  const fs::path folder = scratch.path();
  const std::string expected_level = rewritten(large_level_file(kSurvivingText));
  ASSERT_EQ(expected_level.substr(expected_level.size() - 2), "\r\n");
  lay_out(folder, expected_level.substr(0, expected_level.size() - 2) + "\n");
  RunResult level = run_tool(prando_path(), {"2"}, folder);
  expect_done(level, folder, "LEVEL02.$$$");
  EXPECT_NE(level.output.find("writing..."), std::string::npos) << level.output;
  EXPECT_TRUE(read_bytes(folder / "LEVEL02.LEV") == expected_level) << "the rewrite lost or changed bytes";

  RunResult first = run_tool(toskaren_path(), {"2"}, folder);
  expect_done(first, folder, "LEVELS.INC.$$$");
  const std::string expected_main = read_bytes(folder / "LEVELS.INC");
  ASSERT_GT(expected_main.size(), kSurvivingText);
  ASSERT_EQ(expected_main.substr(expected_main.size() - 3), ".\r\n");
  write_bytes(folder / "LEVELS.INC", expected_main.substr(0, expected_main.size() - 3) + "!\r\n");
  RunResult main = run_tool(toskaren_path(), {"2"}, folder);
  expect_done(main, folder, "LEVELS.INC.$$$");
  EXPECT_TRUE(read_bytes(folder / "LEVELS.INC") == expected_main) << "the rewrite lost or changed bytes";
}

#ifdef SYNC_SHIM_PATH
// What another program does to the level file while the preloaded library
// holds the run, and the file's text afterwards.
struct Change {
  const char* what;
  const char* pause;  // where the run is held
  std::string (*changed)(const std::string& old_text);
  bool appended;  // the new bytes are appended to the file, as a log grows; otherwise it is rewritten in place
};

const Change kChanges[] = {
    // Between the judging and the lock at the first difference, in place,
    // its inode the same: nothing is copied from the edited file as if it
    // were the one judged; the text is made again from it as locked.
    {"edited in place before the lock", "SYNC_SHIM_PAUSE_LOCK=LEVEL02.LEV",
     [](const std::string& old_text) {
       std::string edited = old_text;
       edited.insert(edited.find("\r\n") + 2, ";\tan edit saved after the run read this line\r\n");
       return edited;
     },
     false},
    // After the run's first read of it: the text of the grown file, never
    // one cut at the size the run first saw, whether that read took the
    // whole file (its end told by the size as opened) or a part.
    {"grown after its first read", "SYNC_SHIM_PAUSE_READ=LEVEL02.LEV",
     [](const std::string& old_text) {
       return old_text + ";\tlines appended while the run read the file\r\n;\tand one more\r\n";
     },
     true},
};

TEST(MadeOnce, ALevelFileChangedWhileItIsJudgedGivesTheTextOfTheChange) {
  for (const Change& change : kChanges) {
    for (size_t surviving : {size_t{0}, kSurvivingText}) {
      SCOPED_TRACE(std::string(change.what) + ", " + (surviving == 0 ? "the sample level file" : "of 3 MiB"));
      ScratchDirectory scratch;
      ScratchDirectory signals;
      const fs::path folder = scratch.path();
      const std::string old_text = large_level_file(surviving);
      lay_out(folder, old_text);
      const std::string changed = change.changed(old_text);
      const std::string expected = rewritten(changed);

      const fs::path marker = signals.path() / "paused";
      StartedTool started;
      ASSERT_TRUE(start_paused(prando_path(), {"2"}, folder, change.pause, marker, started))
          << "the run never came to the pause";
      if (change.appended) {
        std::FILE* file = std::fopen((folder / "LEVEL02.LEV").string().c_str(), "ab");
        ASSERT_NE(file, nullptr);
        const std::string appended = changed.substr(old_text.size());
        EXPECT_EQ(std::fwrite(appended.data(), 1, appended.size(), file), appended.size());
        std::fclose(file);
      } else {
        write_bytes(folder / "LEVEL02.LEV", changed);
      }
      fs::remove(marker);
      RunResult result = finish_tool(started);
      expect_done(result, folder, "LEVEL02.$$$");
      EXPECT_TRUE(read_bytes(folder / "LEVEL02.LEV") == expected) << "the change or the new block is missing";
    }
  }
}
#endif

}  // namespace
}  // namespace reliability
