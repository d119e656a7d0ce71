#include "file_replacement.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.h"
#include "test_system.h"

namespace fs = std::filesystem;

namespace {

class FileReplacementTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<test_support::ScratchDirectory>();
    root_ = scratch_->path();
    fs::create_directories(root_ / "Levels");
    test_support::write_bytes(root_ / "Levels" / "foo.txt", "the old text");
  }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  std::unique_ptr<test_support::ScratchDirectory> scratch_;
  fs::path root_;
};

TEST_F(FileReplacementTest, KeepsTheTargetsNameAndPermissions) {
  fs::permissions(root_ / "Levels" / "foo.txt", fs::perms::owner_read | fs::perms::owner_write);
  test_support::write_bytes(root_ / "Levels" / "foo.$$$", "a longer text left by an earlier run");
  fs::permissions(root_ / "Levels" / "foo.$$$", fs::perms::all);
  FileReplacement replacement(RunMode::write, at("LEVELS/FOO.TXT"), "FOO.$$$");
  ASSERT_FALSE(replacement.open().failed());
  EXPECT_TRUE(replacement.target_exists());
  // Judged first: a text that differs claims the replacement.
  replacement.writer()->write("x");
  ASSERT_FALSE(replacement.finish().failed());
  ASSERT_TRUE(replacement.text_wanted_again());
  // The leftover, found in another case, is emptied, and as private as the
  // target before any text is in it (on Windows, where permissions are the
  // read-only attribute, see the reliability tests).
  EXPECT_EQ(test_support::list_names(root_ / "Levels"), (std::vector<std::string>{"foo.$$$", "foo.txt"}));
  EXPECT_EQ(fs::file_size(root_ / "Levels" / "foo.$$$"), 0u);
#ifndef _WIN32
  EXPECT_EQ(fs::status(root_ / "Levels" / "foo.$$$").permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  replacement.writer()->write("x");
  ASSERT_FALSE(replacement.finish().failed());
  EXPECT_FALSE(fs::exists(root_ / "Levels" / "foo.$$$"));
  // The target kept its name as it stood, and nothing else is left.
  EXPECT_EQ(test_support::list_names(root_ / "Levels"), (std::vector<std::string>{"foo.txt"}));
  EXPECT_EQ(test_support::read_bytes(root_ / "Levels" / "foo.txt"), "x");
#ifndef _WIN32
  EXPECT_EQ(fs::status(root_ / "Levels" / "foo.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(FileReplacementTest, AnUnfinishedReplacementRemovesItsTemporaryFileOnly) {
  {
    FileReplacement replacement(RunMode::write, at("Levels/NEW.LEV"), "NEW.$$$");
    ASSERT_FALSE(replacement.open().failed());
    EXPECT_FALSE(replacement.target_exists());
    replacement.writer()->write("never put in place");
    EXPECT_TRUE(fs::exists(root_ / "Levels" / "NEW.$$$"));
  }
  EXPECT_EQ(test_support::list_names(root_ / "Levels"), (std::vector<std::string>{"foo.txt"}));
}

// What a run read is what it replaces: a file put at the target's name
// meanwhile, or a change made to the target in place, stops the
// replacement and is kept.
TEST_F(FileReplacementTest, KeepsAnEditSavedDuringTheRun) {
  struct Edit {
    const char* what;
    bool creates;  // the run makes a new file, where the edit makes one too
    void (*make)(const fs::path& target);
    const char* kept;  // the target's text afterwards; null: no target
    const char* saved_as = nullptr;  // the name the edit was saved under, where not the target's
  };
  const Edit edits[] = {
#ifndef _WIN32
      // (On Windows a file that is open, as the run holds the target, is not
      // replaced by a rename.)
      {"saved by writing a new file and renaming it over the target", false,
       [](const fs::path& target) {
         test_support::write_bytes(target.string() + ".new", "the edit");
         fs::rename(target.string() + ".new", target);
       },
       "the edit"},
#endif
      {"written in place", false, [](const fs::path& target) { test_support::write_bytes(target, "the edit, longer"); },
       "the edit, longer"},
      // Size and modification time as they were: the change time tells,
      // at a later tick of the file system's clock, as an edit by hand is.
      {"written in place at the same size, its time set back", false,
       [](const fs::path& target) {
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         const auto time = fs::last_write_time(target);
         test_support::write_bytes(target, "the new text");
         fs::last_write_time(target, time);
       },
       "the new text"},
      // Nothing would need replacing, but what the run found is gone all
      // the same.
      {"written in place, to the run's own text", false,
       [](const fs::path& target) { test_support::write_bytes(target, "the run's text"); }, "the run's text"},
#ifndef _WIN32
      // (On Windows the removal of a file the run holds open waits for the
      // run to close it.)
      {"removed", false, [](const fs::path& target) { fs::remove(target); }, nullptr},
#endif
      {"made where there was none", true,
       [](const fs::path& target) { test_support::write_bytes(target.parent_path() / "NEW.LEV", "the edit"); },
       "the edit"},
      // No second spelling beside the user's file: NEW.LEV is not made.
      {"made where there was none, in another case", true,
       [](const fs::path& target) {
         test_support::write_bytes(target.parent_path() / "new.lev", "the edit");
#ifndef _WIN32
         // The folder's time as a later tick of its clock would leave it.
         fs::last_write_time(target.parent_path(), fs::file_time_type());
#endif
       },
       nullptr, "new.lev"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    test_support::write_bytes(root_ / "Levels" / "foo.txt", "the old text");
    fs::remove(root_ / "Levels" / "NEW.LEV");
    fs::remove(root_ / "Levels" / "new.lev");
    const fs::path target = root_ / "Levels" / (edit.creates ? "NEW.LEV" : "foo.txt");
    FileReplacement replacement(RunMode::write, target.string(), "FOO.$$$");
    ASSERT_FALSE(replacement.open().failed());
    if (!edit.creates) {
      // Judged and claimed; the text is made again under the lock.
      replacement.writer()->write("the run's text");
      ASSERT_FALSE(replacement.finish().failed());
      ASSERT_TRUE(replacement.text_wanted_again());
    }
    replacement.writer()->write("the run's text");
    edit.make(root_ / "Levels" / "foo.txt");
    ReplacementProblem problem = replacement.finish();
    EXPECT_EQ(problem.step, ReplacementProblem::Step::target_changed);
    const std::vector<std::string> names = test_support::list_names(root_ / "Levels");
    if (edit.saved_as != nullptr) {
      EXPECT_EQ(test_support::read_bytes(root_ / "Levels" / edit.saved_as), "the edit");
    }
    if (edit.kept == nullptr) {
      // (Looked for by its spelling: on Windows NEW.LEV is new.lev.)
      EXPECT_EQ(std::count(names.begin(), names.end(), target.filename().string()), 0);
    } else {
      EXPECT_EQ(test_support::read_bytes(target), edit.kept);
    }
    EXPECT_FALSE(fs::exists(root_ / "Levels" / "FOO.$$$"));
  }
}

// A run that finds the target held by another gives up at the limit (here
// at once) with Linux's error number for a wait that gave up, 11, on every
// system: the messages print the seam's numbers, not the host's.
TEST_F(FileReplacementTest, GivesUpOnAHeldTargetWithLinuxsErrorNumber) {
  test_support::set_environment_variable("LEVEL_TOOLS_WAIT_SECONDS", "0");
  FileReplacement holder(RunMode::write, at("Levels/foo.txt"), "FOO.$$$");
  ASSERT_FALSE(holder.open().failed());
  holder.writer()->write("the holder's text");
  ASSERT_FALSE(holder.finish().failed());
  ASSERT_TRUE(holder.text_wanted_again());
  FileReplacement second(RunMode::write, at("Levels/foo.txt"), "FOO.$$$");
  ASSERT_FALSE(second.open().failed());
  second.writer()->write("the second text");
  ReplacementProblem problem = second.finish();
  test_support::unset_environment_variable("LEVEL_TOOLS_WAIT_SECONDS");
  EXPECT_EQ(problem.step, ReplacementProblem::Step::waiting);
  EXPECT_EQ(problem.error, 11);
  EXPECT_EQ(test_support::read_bytes(root_ / "Levels" / "foo.txt"), "the old text");
}

// LEVEL_TOOLS_WAIT_SECONDS: 0 gives up at once, and anything that is not a
// whole number of seconds up to a day takes the default wait.
TEST(WaitLimit, IsTheWholeNumberSetOrTheDefault) {
  struct Setting {
    const char* text;  // null: not set
    int seconds;
  };
  const Setting settings[] = {
      {nullptr, 60}, {"", 60}, {"0", 0}, {"2", 2}, {"86400", 86400},
      // Not a whole number of seconds, or out of range.
      {"2x", 60}, {"2 ", 60}, {"x2", 60}, {"-1", 60}, {"86401", 60}, {"99999999999999999999", 60},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.text == nullptr ? "not set" : std::string("\"") + setting.text + "\"");
    EXPECT_EQ(wait_limit_seconds(setting.text), setting.seconds);
  }
}

// A tool's table gives the message of a step, or its fallback row's; the
// names are put in once, so that a name holding a token stays as it is.
TEST(ReplacementFailure, ComposesTheTablesMessageAndTheDiagnostic) {
  using Step = ReplacementProblem::Step;
  const FailureWords words[] = {
      {Step::claiming, "{lead}Error {error} opening file {temp}!\n"},
      {Step::reading_target, "Error reading file {target} on line {line}!\n"},
      {Step::none, "Error {error} writing file {target}!\n"},
  };
  struct Case {
    ReplacementProblem problem;
    FailureNames names;
    const char* message;
    Diagnostic diagnostic;
  };
  const Case cases[] = {
      {{Step::claiming, 13}, {"L/A.LEV", "L/A.$$$", "\n"}, "\nError 13 opening file L/A.$$$!\n",
       {"L/A.$$$", 0, "cannot open for writing: Permission denied"}},
      {{Step::reading_target, 5}, {"L/A.LEV", "L/A.$$$", "", 7}, "Error reading file L/A.LEV on line 7!\n",
       {"L/A.LEV", 0, "cannot read: Input/output error"}},
      {{Step::writing, 28}, {"L/{temp}.LEV", "L/A.$$$"}, "Error 28 writing file L/{temp}.LEV!\n",
       {"L/A.$$$", 0, "cannot write: No space left on device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      fatal_replacement_failure(9, words, c.problem, c.names);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.status, 9);
      EXPECT_EQ(failure.message, c.message);
      EXPECT_EQ(failure.diagnostic.file, c.diagnostic.file);
      EXPECT_EQ(failure.diagnostic.text, c.diagnostic.text);
    }
  }
}

}  // namespace
