#include "file_replacement.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fault_layer.h"
#include "test_files.h"
#include "test_system.h"

namespace fs = std::filesystem;

namespace {

using Step = ReplacementProblem::Step;

// The test's own words for the steps a test meets, so that it sees where
// the replacement stopped; the others are the shared ones.
const FailureWords kWords[] = {
    {Step::finding_target, "finding {target}: {error}\n"},
    {Step::opening_target, "opening {target}: {error}\n"},
    {Step::own_file, "{target} is {other}\n"},
    {Step::foreign_file, "{target} is somebody's\n"},
    {Step::reading_target, "reading {target} at {line}: {error}\n"},
    {Step::claiming, "{lead}claiming {temp}: {error}\n"},
    {Step::waiting, "waiting for {target}: {error}\n"},
    {Step::target_changed, "{target} changed\n"},
    {Step::none, "writing {target}: {error}\n"},
};

// An output of a fixed text, with hooks that run each time it is made: one
// before the text is handed over (the target is open for judging, nothing
// is claimed), one once it is compared and, where it differs from the
// target, written to the claimed temporary file (`writing`).
class TestText final : public OutputText {
 public:
  explicit TestText(std::string text, RunFiles::Role role = RunFiles::Role::dependency_file)
      : text_(std::move(text)), role_(role) {}
  RunFiles::Role role() const override { return role_; }
  OutputWords words() const override { return {.status = 7, .table = kWords, .lead = "<lead>", .line = 3}; }
  bool checks_kind() const override { return kind_ != nullptr; }
  bool is_own_kind(TextReader& existing) override {
    std::string first;
    existing.read_piece(first, 100);
    return first.rfind(kind_, 0) == 0;
  }
  void make(TargetFile&, TextWriter& out, Making making) override {
    if (before_text) before_text(making);
    out.write_unchanged(text_);
    out.flush();
    makings.push_back(making);
    if (after_text) after_text(out.writes());
  }

  const char* kind_ = nullptr;  // the start of an existing file of the output's kind, where it checks one
  std::function<void(Making)> before_text;
  std::function<void(bool writing)> after_text;
  std::vector<Making> makings;

 private:
  std::string text_;
  RunFiles::Role role_;
};

// What a replacement ended with: the failure's status and message, or
// status 0 when it completed.
struct Ending {
  int status = 0;
  std::string message;
};

Ending replaced(const fs::path& target, TestText& text, const RunFiles& files = RunFiles(),
                RunMode mode = RunMode::write) {
  RunOutput output("test", mode, true, false);
  try {
    replace_file(target.string(), target.stem().string() + ".$$$", text, files, output);
  } catch (const Failure& failure) {
    return {failure.status, failure.message};
  }
  return {};
}

class FileReplacementTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<test_support::ScratchDirectory>();
    root_ = scratch_->path();
    fs::create_directories(root_ / "Levels");
    test_support::write_bytes(root_ / "Levels" / "foo.txt", "the old text");
  }
  fs::path at(const std::string& relative) const { return root_ / relative; }
  std::unique_ptr<test_support::ScratchDirectory> scratch_;
  fs::path root_;
};

TEST_F(FileReplacementTest, KeepsTheTargetsNameAndPermissions) {
  fs::permissions(at("Levels/foo.txt"), fs::perms::owner_read | fs::perms::owner_write);
  test_support::write_bytes(at("Levels/foo.$$$"), "a longer text left by an earlier run");
  fs::permissions(at("Levels/foo.$$$"), fs::perms::all);
  TestText text("x");
  text.after_text = [&](bool writing) {
    if (!writing) return;
    // Claimed: the leftover, found in another case, was emptied, and made
    // as private as the target before any text was in it (on Windows, where
    // permissions are the read-only attribute, see the reliability tests).
    EXPECT_EQ(test_support::list_names(at("Levels")), (std::vector<std::string>{"foo.$$$", "foo.txt"}));
#ifndef _WIN32
    EXPECT_EQ(fs::status(at("Levels/foo.$$$")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  };
  EXPECT_EQ(replaced(at("LEVELS/FOO.TXT"), text).message, "");
  // Made once: the text differed, so the writer turned to writing there.
  EXPECT_EQ(text.makings, (std::vector<Making>{Making::first}));
  // The target kept its name as it stood, and nothing else is left.
  EXPECT_EQ(test_support::list_names(at("Levels")), (std::vector<std::string>{"foo.txt"}));
  EXPECT_EQ(test_support::read_bytes(at("Levels/foo.txt")), "x");
#ifndef _WIN32
  EXPECT_EQ(fs::status(at("Levels/foo.txt")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  // The same text again is judged equal and nothing is claimed.
  TestText same("x");
  EXPECT_EQ(replaced(at("Levels/foo.txt"), same).message, "");
  EXPECT_EQ(same.makings, (std::vector<Making>{Making::first}));
}

// The text is made once however late it first differs: a target longer
// than the writer's blocks whose last line alone changes gets the new text
// whole, the part before the difference copied from the target. A target
// edited in place between the judging and the claim is not copied from:
// the text is made again under the lock.
TEST_F(FileReplacementTest, MakesTheTextOnceUnlessTheTargetChangedBeforeTheClaim) {
  std::string start;
  for (int line = 0; start.size() < 3 * TextWriter::kBlockSize; ++line) start += "line " + std::to_string(line) + "\r\n";
  const std::string new_text = start + "the new last line\r\n";
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited before the claim" : "unchanged until the claim");
    test_support::write_bytes(at("Levels/foo.txt"), start + "the old last line\r\n");
    TestText text(new_text);
    text.before_text = [&](Making making) {
      if (!edited || making != Making::first) return;
      std::fstream target(at("Levels/foo.txt"), std::ios::in | std::ios::out | std::ios::binary);
      target.write("LINE", 4);
    };
    EXPECT_EQ(replaced(at("Levels/foo.txt"), text).message, "");
    EXPECT_EQ(text.makings, edited ? (std::vector<Making>{Making::first, Making::again})
                                   : (std::vector<Making>{Making::first}));
    EXPECT_TRUE(test_support::read_bytes(at("Levels/foo.txt")) == new_text);
    EXPECT_EQ(test_support::list_names(at("Levels")), (std::vector<std::string>{"foo.txt"}));
  }
}

TEST_F(FileReplacementTest, AFailureWhileTheTextIsMadeRemovesTheTemporaryFileOnly) {
  TestText text("never put in place");
  text.after_text = [&](bool) {
    EXPECT_TRUE(fs::exists(at("Levels/NEW.$$$")));
    fatal(3, "the tool's own failure\n");
  };
  Ending ending = replaced(at("Levels/NEW.LEV"), text);
  EXPECT_EQ(ending.status, 3);
  EXPECT_EQ(ending.message, "the tool's own failure\n");
  EXPECT_EQ(test_support::list_names(at("Levels")), (std::vector<std::string>{"foo.txt"}));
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
    test_support::write_bytes(at("Levels/foo.txt"), "the old text");
    fs::remove(at("Levels/NEW.LEV"));
    fs::remove(at("Levels/new.lev"));
    const fs::path target = at(edit.creates ? "Levels/NEW.LEV" : "Levels/foo.txt");
    TestText text("the run's text");
    // The edit is saved once the text is written to the claimed file.
    text.after_text = [&](bool writing) {
      if (writing) edit.make(at("Levels/foo.txt"));
    };
    EXPECT_EQ(replaced(target, text).message, shown(target.string()) + " changed\n");
    const std::vector<std::string> names = test_support::list_names(at("Levels"));
    if (edit.saved_as != nullptr) {
      EXPECT_EQ(test_support::read_bytes(at("Levels") / edit.saved_as), "the edit");
    }
    if (edit.kept == nullptr) {
      // (Looked for by its spelling: on Windows NEW.LEV is new.lev.)
      EXPECT_EQ(std::count(names.begin(), names.end(), target.filename().string()), 0);
    } else {
      EXPECT_EQ(test_support::read_bytes(target), edit.kept);
    }
    EXPECT_FALSE(fs::exists(at("Levels/foo.$$$")));
    EXPECT_FALSE(fs::exists(at("Levels/NEW.$$$")));
  }
}

// A run that finds the target held by another gives up at the limit (here
// at once) with Linux's error number for a wait that gave up, 11, on every
// system: the messages print the seam's numbers, not the host's.
TEST_F(FileReplacementTest, GivesUpOnAHeldTargetWithLinuxsErrorNumber) {
  test_support::set_environment_variable("LEVEL_TOOLS_WAIT_SECONDS", "0");
  const fs::path target = at("Levels/foo.txt");
  TestText holder("the holder's text");
  Ending second;
  holder.after_text = [&](bool writing) {
    if (!writing) return;
    // The holder has claimed its temporary file and locked the target.
    TestText other("the second text");
    second = replaced(target, other);
  };
  EXPECT_EQ(replaced(target, holder).message, "");
  test_support::unset_environment_variable("LEVEL_TOOLS_WAIT_SECONDS");
  EXPECT_EQ(second.status, 7);
  EXPECT_EQ(second.message, "waiting for " + shown(target.string()) + ": 11\n");
  EXPECT_EQ(test_support::read_bytes(target), "the holder's text");
}

// An output is never written over another file of the run, however its
// name reaches that file: in another case, through ./, through a link; nor
// over a file that is none of its kind. Nothing is written then.
TEST_F(FileReplacementTest, RefusesTheRunsOwnFilesAndFilesOfAnotherKind) {
  test_support::write_bytes(at("Levels/LEV01-10.TXT"), "an export\n");
  RunFiles files;
  files.add(at("Levels/LEV01-10.TXT").string(), RunFiles::Role::export_file, "the export X");
  files.add(at("Levels/NEW.LEV").string(), RunFiles::Role::level_file, "the level file Y");
  std::vector<std::string> names = {"Levels/lev01-10.txt", "Levels/./LEV01-10.TXT", "Levels/new.lev"};
#ifndef _WIN32
  fs::create_symlink("LEV01-10.TXT", at("Levels/export-link"));
  names.push_back("Levels/export-link");
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TestText text("rules\n");
    Ending ending = replaced(at(name), text, files);
    EXPECT_EQ(ending.status, 7);
    EXPECT_NE(ending.message.find(std::string(" is the ") + (name.find("new") != std::string::npos ? "level" : "export")),
              std::string::npos)
        << ending.message;
    EXPECT_TRUE(text.makings.empty());
  }
  // A file of the same role is the output's own: two backgrounds of one
  // name write one level file.
  TestText level("level text\n", RunFiles::Role::level_file);
  EXPECT_EQ(replaced(at("Levels/NEW.LEV"), level, files).message, "");
  // A file that is none of the output's kind is kept.
  TestText rules("rules\n");
  rules.kind_ = "rules";
  Ending foreign = replaced(at("Levels/foo.txt"), rules);
  EXPECT_EQ(foreign.message, shown(at("Levels/foo.txt").string()) + " is somebody's\n");
  EXPECT_EQ(test_support::read_bytes(at("Levels/foo.txt")), "the old text");
  EXPECT_TRUE(rules.makings.empty());
  test_support::write_bytes(at("Levels/foo.txt"), "rules of old\n");
  EXPECT_EQ(replaced(at("Levels/foo.txt"), rules).message, "");
  EXPECT_EQ(test_support::read_bytes(at("Levels/foo.txt")), "rules\n");
  EXPECT_EQ(test_support::list_names(at("Levels")),
            names.size() > 3 ? (std::vector<std::string>{"LEV01-10.TXT", "NEW.LEV", "export-link", "foo.txt"})
                             : (std::vector<std::string>{"LEV01-10.TXT", "NEW.LEV", "foo.txt"}));
}

#ifndef _WIN32
// A FIFO or a descriptor's name is written in place: no temporary file, no
// rename, the same file afterwards.
TEST_F(FileReplacementTest, WritesAFileThatIsNoRegularFileInPlace) {
  // A descriptor's name that leads to a regular file: the same inode after.
  const fs::path into = at("Levels/deps.txt");
  test_support::write_bytes(into, "");
  FILE* file = std::fopen(into.string().c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  struct stat before;
  ASSERT_EQ(::stat(into.string().c_str(), &before), 0);
  TestText text("LEVEL02.LEV: LEV01-10.TXT\n");
  EXPECT_EQ(replaced("/dev/fd/" + std::to_string(::fileno(file)), text).message, "");
  std::fclose(file);
  struct stat after;
  ASSERT_EQ(::stat(into.string().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(test_support::read_bytes(into), "LEVEL02.LEV: LEV01-10.TXT\n");
  EXPECT_EQ(text.makings, (std::vector<Making>{Making::first}));

  // A FIFO: what a reader at its other end gets.
  const fs::path fifo = at("Levels/pipe");
  ASSERT_EQ(::mkfifo(fifo.string().c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = test_support::read_bytes(fifo); });
  TestText piped("through the pipe\n");
  EXPECT_EQ(replaced(fifo, piped).message, "");
  reader.join();
  EXPECT_EQ(got, "through the pipe\n");
  EXPECT_EQ(test_support::list_names(at("Levels")), (std::vector<std::string>{"deps.txt", "foo.txt", "pipe"}));
}
#endif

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

// An output's table gives the message of a step, the shared table that of
// a step the output has no row for; the names are put in once, so that a
// name holding a token stays as it is.
TEST_F(FileReplacementTest, ComposesTheTablesMessageAndTheDiagnostic) {
  fs::create_directories(at("Levels/A.$$$"));
  TestText claiming("text");
  Ending claim = replaced(at("Levels/A.LEV"), claiming);
  EXPECT_EQ(claim.message, "<lead>claiming " + shown(at("Levels/A.$$$").string()) + ": 21\n");
  if (platform::faults::plant("call=write,error=28")) {
    TestText writing("text");
    Ending full = replaced(at("Levels/{temp}.LEV"), writing);
    platform::faults::plant("");
    EXPECT_EQ(full.message, "<lead>Error 28 writing file " + shown(at("Levels/{temp}.$$$").string()) + "!\n");
  }
  try {
    TestText text("text");
    RunOutput output;
    replace_file(at("Levels/A.LEV").string(), "A.$$$", text, RunFiles(), output);
    ADD_FAILURE() << "the claim of a folder succeeded";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.diagnostic.file, at("Levels/A.$$$").string());
    EXPECT_EQ(failure.diagnostic.text, "cannot open for writing: Is a directory");
  }
}

}  // namespace
