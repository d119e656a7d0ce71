// What a run does to the file it replaces, and to what others made: an edit
// saved during the run is kept and the run fails; runs of both tools on one
// file never mix their texts; a link is followed to the file it leads to,
// which is replaced where it stands, except another user's link in a shared
// folder; a file this user may not write is refused, and one the user may
// write keeps its group, permissions and extended attributes, the owner
// too where the system lets it be given.
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <grp.h>
#include <pwd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "failure.h"
#include "fixtures.h"

namespace reliability {
namespace {

const size_t kSurvivingText = 3 * 1024 * 1024;

const char kMainLevelsHeading[] = ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n";


// The folder of a run, with large files so that a run takes a while: the
// sample export, a level file and a main levels file.
void lay_out(const fs::path& folder) {
  write_bytes(folder / "LEV01-10.TXT", sample_export());
  write_bytes(folder / "LEVEL02.LEV", large_level_file(kSurvivingText));
  write_bytes(folder / "LEVELS.INC", std::string(kMainLevelsHeading) + ";an older main levels file\r\n");
}

const char kEdit[] = "an edit saved while the run was writing; it must be kept\r\n";

#ifndef _WIN32
// What another program does to the target while a run writes it, and the
// files that must hold their texts afterwards.
struct Interference {
  const char* what;
  // Lays the target out as the case needs it (nothing: as lay_out left
  // it); gives the folder the file itself stands in.
  fs::path (*prepare)(const ToolRun& run, const fs::path& folder);
  // Acts while the run is stopped; gives each file and the text it must
  // hold once the run has ended.
  std::vector<std::pair<fs::path, std::string>> (*act)(const ToolRun& run, const fs::path& folder);
};

// The target's name made a link to the file in first/, with a copy of it in
// second/.
fs::path behind_a_link(const ToolRun& run, const fs::path& folder) {
  fs::create_directories(folder / "first");
  fs::create_directories(folder / "second");
  fs::copy_file(folder / run.target, folder / "second" / run.target);
  fs::rename(folder / run.target, folder / "first" / run.target);
  fs::create_symlink(fs::path("first") / run.target, folder / run.target);
  return folder / "first";
}

const Interference kInterferences[] = {
    {"an edit saved as a new file renamed over it", nullptr,
     [](const ToolRun& run, const fs::path& folder) {
       write_bytes(folder / "edit.tmp", kEdit);
       fs::rename(folder / "edit.tmp", folder / run.target);
       return std::vector<std::pair<fs::path, std::string>>{{folder / run.target, kEdit}};
     }},
    {"an edit of the same size saved in place, its time set back", nullptr,
     [](const ToolRun& run, const fs::path& folder) {
       // At a later tick of the file system's clock than the text the run
       // found, as an edit by hand always is: its change time tells.
       std::this_thread::sleep_for(std::chrono::milliseconds(20));
       const fs::path target = folder / run.target;
       const auto time = fs::last_write_time(target);
       std::string text = read_bytes(target);
       text.replace(text.size() - 40, 8, "EDITED!!");
       write_bytes(target, text);
       fs::last_write_time(target, time);
       return std::vector<std::pair<fs::path, std::string>>{{target, text}};
     }},
    {"its link pointed at another file", behind_a_link,
     [](const ToolRun& run, const fs::path& folder) {
       const std::string old_text = read_bytes(folder / "second" / run.target);
       fs::remove(folder / run.target);
       fs::create_symlink(fs::path("second") / run.target, folder / run.target);
       return std::vector<std::pair<fs::path, std::string>>{{folder / "first" / run.target, old_text},
                                                            {folder / "second" / run.target, old_text}};
     }},
};

// Runs `run` in `folder`, held by the preloaded library once its first
// text is in its temporary file, before it looks at its target again;
// calls `act` and lets the run go on.
template <typename Act>
RunResult run_paused_once(const ToolRun& run, const fs::path& folder, Act act) {
  ScratchDirectory signals;
  const fs::path marker = signals.path() / "paused";
  StartedTool started;
  const bool paused =
      start_paused(run.program, run.arguments, folder, "SYNC_SHIM_PAUSE_WRITE=" + run.temporary, marker, started);
  EXPECT_TRUE(paused) << "the run never wrote its temporary file";
  if (paused) act();
  std::error_code ignored;
  fs::remove(marker, ignored);
  return finish_tool(started);
}

void expect_kept_and_failed(const ToolRun& run, const RunResult& result,
                            const std::vector<std::pair<fs::path, std::string>>& kept, const fs::path& temporary) {
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, run.failure_status) << describe(result);
  const std::string message = "Error: " + run.target + " changed while it was being rewritten; it is left as it is!\n";
  EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
  for (const auto& [path, text] : kept) EXPECT_TRUE(read_bytes(path) == text) << path << " was not kept";
  EXPECT_FALSE(fs::exists(temporary));
}

// Stops the run once its temporary file holds text, lets another program
// act on the target, and lets the run go on: it must see that the file it
// read is not what its name leads to now, unchanged, keep what the other
// program made, and fail.
TEST(Target, AnEditSavedDuringTheRunIsKeptAndTheRunFails) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    for (const Interference& interference : kInterferences) {
      SCOPED_TRACE(std::string(run.name) + ", " + interference.what);
      ScratchDirectory scratch;
      const fs::path& folder = scratch.path();
      lay_out(folder);
      const fs::path temporary = (interference.prepare ? interference.prepare(run, folder) : folder) / run.temporary;
      std::vector<std::pair<fs::path, std::string>> kept;
      RunResult result = run_paused_once(run, folder, [&] { kept = interference.act(run, folder); });
      expect_kept_and_failed(run, result, kept, temporary);
    }
  }
}

// A file system with whole-second times (ext4 with small inodes, made on a
// loop device), mounted on a folder for as long as it lives.
class CoarseDisk {
 public:
  explicit CoarseDisk(const fs::path& folder) : folder_(folder) {
    if (!running_as_root()) return;
    image_ = folder.string() + ".img";
    const std::string make = "truncate -s 16M '" + image_ + "' && mkfs.ext4 -q -F -I 128 '" + image_ +
                             "' >/dev/null 2>&1 && mount -o loop '" + image_ + "' '" + folder.string() +
                             "' 2>/dev/null";
    mounted_ = std::system(make.c_str()) == 0;
  }
  ~CoarseDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (!image_.empty()) fs::remove(image_);
  }
  CoarseDisk(const CoarseDisk&) = delete;
  CoarseDisk& operator=(const CoarseDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  std::string image_;
  bool mounted_ = false;
};

// On whole-second times an edit in place of the same size, saved within
// the second the run found the target in, leaves size and times as they
// were: the text itself shows it.
TEST(Target, AnEditInPlaceWithinTheSameSecondIsKeptOnWholeSecondTimes) {
  ScratchDirectory scratch;
  const fs::path folder = scratch.path() / "disk";
  fs::create_directories(folder);
  CoarseDisk disk(folder);
  if (!disk.mounted()) {
    GTEST_SKIP() << "no file system with whole-second times could be mounted (root, mkfs.ext4, loop)";
  }
  const ToolRun run = prando_run();
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // All of it early in one second, on files small enough for the run to
    // reach its first write long before the second ends, even on a busy
    // machine.
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::this_thread::sleep_for(std::chrono::seconds(1) - (now % std::chrono::seconds(1)));
    write_bytes(folder / "LEV01-10.TXT", sample_export());
    write_bytes(folder / run.target, sample_level_file());
    const fs::path target = folder / run.target;
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ASSERT_EQ(before.st_ctim.tv_nsec, 0) << "the times of this file system are not whole seconds";
    std::string edited;
    RunResult result = run_paused_once(run, folder, [&] {
      edited = read_bytes(target);
      edited.replace(edited.size() - 40, 8, "EDITED!!");
      write_bytes(target, edited);
    });
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec) continue;  // the second ran out: the times tell
    expect_kept_and_failed(run, result, {{target, edited}}, folder / run.temporary);
    return;
  }
  FAIL() << "no attempt kept within one second";
}

// The sample export with one object renamed: another version of the same
// size.
std::string other_version_of_the_export() {
  std::string text = sample_export();
  EXPECT_NE(text.find("brick:    "), std::string::npos);
  text.replace(text.find("brick:    "), 10, "brack:    ");
  return text;
}

// Runs prando with `arguments` in `folder`, stops it after its first read
// of the export `export_name`, lets another program write `other_version`
// into that file and lets the run go on; false when the run never read it.
bool run_with_export_rewritten(const fs::path& folder, const std::vector<std::string>& arguments,
                               const std::string& export_name, const std::string& other_version,
                               const fs::path& marker, RunResult& result) {
  StartedTool started;
  if (!start_paused(prando_path(), arguments, folder, "SYNC_SHIM_PAUSE_READ=" + export_name, marker, started)) {
    finish_tool(started);
    return false;
  }
  write_bytes(folder / export_name, other_version);
  fs::remove(marker);
  result = finish_tool(started);
  return true;
}

// The run took nothing from the export that changed while it read it: it
// says so, naming the export as `shown_name`, and the level file is as it was.
void expect_nothing_taken(const RunResult& result, const std::string& shown_name, const fs::path& folder,
                          const std::string& old_level) {
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, prando_status::kExportNotRead) << describe(result);
  EXPECT_NE(result.output.find("Error: " + shown_name + " changed while it was being read; nothing is taken from it!\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.errors.find(shown_name + ": error: another program changed it while it was read"),
            std::string::npos)
      << result.errors;
  EXPECT_TRUE(read_bytes(folder / "LEVEL02.LEV") == old_level) << "the level file was written";
  EXPECT_FALSE(fs::exists(folder / "LEVEL02.$$$"));
}

// An export rewritten by another program while prando reads it, here after
// its first read, with the objects of another version: the run takes
// nothing from it, says so, and leaves the level file as it was; an export
// named with a control character is named escaped.
TEST(Target, AnExportRewrittenWhileItIsReadGivesNothing) {
  struct Named {
    std::vector<std::string> arguments;
    std::string export_name;
    std::string shown_name;
  };
  const Named exports[] = {
      {{"2"}, "LEV01-10.TXT", "LEV01-10.TXT"},
      {{"--export", "a\033]2;X.TXT", "2"}, "a\033]2;X.TXT", "a\\033]2;X.TXT"},
  };
  for (const Named& named : exports) {
    SCOPED_TRACE(named.shown_name);
    ScratchDirectory scratch;
    ScratchDirectory signals;
    const fs::path& folder = scratch.path();
    lay_out(folder);
    const fs::path export_path = folder / named.export_name;
    write_bytes(export_path, sample_export());
    // Written well before the run, so that the rewrite gets a time of its own.
    fs::last_write_time(export_path, fs::last_write_time(export_path) - std::chrono::hours(1));
    const std::string old_level = read_bytes(folder / "LEVEL02.LEV");
    RunResult result;
    ASSERT_TRUE(run_with_export_rewritten(folder, named.arguments, named.export_name, other_version_of_the_export(),
                                          signals.path() / "paused", result))
        << "the run never read the export";
    expect_nothing_taken(result, named.shown_name, folder, old_level);
  }
}

// On whole-second times an export rewritten in place while prando reads
// it, with the same size and within the second the run opened it in,
// leaves size and times as they were: its text shows it, and the run takes
// nothing from it.
TEST(Target, AnExportRewrittenInPlaceWithinTheSameSecondGivesNothingOnWholeSecondTimes) {
  ScratchDirectory scratch;
  ScratchDirectory signals;
  const fs::path folder = scratch.path() / "disk";
  fs::create_directories(folder);
  CoarseDisk disk(folder);
  if (!disk.mounted()) {
    GTEST_SKIP() << "no file system with whole-second times could be mounted (root, mkfs.ext4, loop)";
  }
  const std::string other_version = other_version_of_the_export();
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // All of it early in one second.
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::this_thread::sleep_for(std::chrono::seconds(1) - (now % std::chrono::seconds(1)));
    lay_out(folder);
    const fs::path export_path = folder / "LEV01-10.TXT";
    struct stat before {};
    ASSERT_EQ(::stat(export_path.c_str(), &before), 0);
    ASSERT_EQ(before.st_ctim.tv_nsec, 0) << "the times of this file system are not whole seconds";
    const std::string old_level = read_bytes(folder / "LEVEL02.LEV");
    RunResult result;
    ASSERT_TRUE(run_with_export_rewritten(folder, {"2"}, "LEV01-10.TXT", other_version, signals.path() / "paused",
                                          result))
        << "the run never read the export";
    struct stat after {};
    ASSERT_EQ(::stat(export_path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino) << "the export was not rewritten in place";
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec) continue;  // the second ran out: the times tell
    expect_nothing_taken(result, "LEV01-10.TXT", folder, old_level);
    return;
  }
  FAIL() << "no attempt rewrote the export within one second";
}

// prando on a level file and toskaren told to write its output over that
// same file, again and again at the same moment: the level file is always
// prando's complete text, and toskaren refuses the level file.
TEST(Target, BothToolsAtOnceOnOneFileNeverMixTheirTexts) {
  ScratchDirectory scratch;
  const fs::path& folder = scratch.path();
  lay_out(folder);
  write_bytes(folder / "LEVEL01.LEV", sample_level_file());
  const std::string old_text = read_bytes(folder / "LEVEL02.LEV");
  RunResult alone = run_tool(prando_path(), {"2"}, folder);
  ASSERT_TRUE(alone.exited && alone.status == 0) << describe(alone);
  const std::string new_text = read_bytes(folder / "LEVEL02.LEV");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write_bytes(folder / "LEVEL02.LEV", old_text);
    StartedTool extracting = start_tool(prando_path(), {"2"}, folder);
    StartedTool building = start_tool(toskaren_path(), {"LEVEL02.LEV", "1"}, folder);
    RunResult extracted = finish_tool(extracting);
    RunResult built = finish_tool(building);
    ASSERT_TRUE(extracted.exited && extracted.status == 0) << describe(extracted);
    ASSERT_TRUE(built.exited && built.status == toskaren_status::kMainLevelsFileFailed) << describe(built);
    ASSERT_TRUE(read_bytes(folder / "LEVEL02.LEV") == new_text) << "the level file is not prando's text";
    ASSERT_EQ(list_names(folder), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL01.LEV", "LEVEL02.LEV",
                                                             "LEVELS.INC"}));
  }
}

uid_t nobody() {
  struct passwd* entry = ::getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

// A link to the target, and where the runs' texts must end up.
struct LinkCase {
  const char* what;
  // Makes the target's name a link in `folder`, with `elsewhere` another
  // folder; gives the path that must hold the new text, or empty when the
  // run must fail.
  fs::path (*make)(const ToolRun& run, const fs::path& folder, const fs::path& elsewhere);
  bool new_file;  // the link leads nowhere: the run makes a new file
  int error;      // of a failing run: "Error N opening file ..."
};

fs::path move_away(const ToolRun& run, const fs::path& folder, const fs::path& elsewhere) {
  fs::rename(folder / run.target, elsewhere / run.target);
  return elsewhere / run.target;
}

const LinkCase kLinkCases[] = {
    {"a link to a file in another folder",
     [](const ToolRun& run, const fs::path& folder, const fs::path& elsewhere) {
       fs::path file = move_away(run, folder, elsewhere);
       fs::create_symlink(file, folder / run.target);
       return file;
     },
     false, 0},
    {"a relative link through a second link",
     [](const ToolRun& run, const fs::path& folder, const fs::path& elsewhere) {
       fs::path file = move_away(run, folder, elsewhere);
       fs::create_symlink(run.target, elsewhere / "second");
       fs::create_symlink(fs::relative(elsewhere, folder) / "second", folder / run.target);
       return file;
     },
     false, 0},
    {"a link that leads nowhere, in an existing folder",
     [](const ToolRun& run, const fs::path& folder, const fs::path& elsewhere) {
       fs::remove(folder / run.target);
       fs::create_symlink(elsewhere / run.target, folder / run.target);
       return elsewhere / run.target;
     },
     true, 0},
    {"a link that leads into a missing folder",
     [](const ToolRun& run, const fs::path& folder, const fs::path& elsewhere) {
       fs::remove(folder / run.target);
       fs::create_symlink(elsewhere / "gone" / run.target, folder / run.target);
       return fs::path();
     },
     true, ENOENT},
};

TEST(Target, ALinkIsFollowedAndStaysALink) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    for (const LinkCase& link : kLinkCases) {
      SCOPED_TRACE(std::string(run.name) + ", " + link.what);
      ScratchDirectory scratch;
      ScratchDirectory other;
      fs::path folder = scratch.path();
      lay_out(folder);
      ScratchDirectory expected_folder;
      lay_out(expected_folder.path());
      if (link.new_file) fs::remove(expected_folder.path() / run.target);
      RunResult plain = run_tool(run.program, run.arguments, expected_folder.path());
      ASSERT_TRUE(plain.exited && plain.status == 0) << describe(plain);
      const std::string new_text = read_bytes(expected_folder.path() / run.target);
      const fs::path holder = link.make(run, folder, other.path());
      const fs::path link_target = fs::read_symlink(folder / run.target);
      RunResult result = run_tool(run.program, run.arguments, folder);
      ASSERT_TRUE(result.exited) << describe(result);
      EXPECT_TRUE(fs::is_symlink(folder / run.target)) << "the link is no longer a link";
      EXPECT_EQ(fs::read_symlink(folder / run.target), link_target);
      if (holder.empty()) {
        EXPECT_EQ(result.status, run.failure_status) << describe(result);
        std::string message = formatted("Error %d opening file %s", link.error, run.target.c_str());
        EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
      } else {
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_TRUE(read_bytes(holder) == new_text) << "the file the link leads to is not the new text";
      }
      EXPECT_FALSE(fs::exists(folder / run.temporary));
      EXPECT_FALSE(fs::exists(other.path() / run.temporary));
    }
  }
}

// In a folder every user may write to and that keeps others' files (sticky,
// as /tmp), a link is followed only when it belongs to the user running or
// to the folder's owner: nobody else can steer a run's writing elsewhere.
TEST(Target, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (!running_as_root()) GTEST_SKIP() << "giving a link another owner needs root";
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    for (bool own : {false, true}) {
      SCOPED_TRACE(std::string(run.name) + (own ? ", the user's own link" : ", another user's link"));
      ScratchDirectory scratch;
      ScratchDirectory other;
      fs::path folder = scratch.path();
      lay_out(folder);
      fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
      fs::path file = move_away(run, folder, other.path());
      const std::string old_text = read_bytes(file);
      fs::create_symlink(file, folder / run.target);
      if (!own) {
        ASSERT_EQ(::lchown((folder / run.target).c_str(), nobody(), static_cast<gid_t>(-1)), 0);
      }
      RunResult result = run_tool(run.program, run.arguments, folder);
      ASSERT_TRUE(result.exited) << describe(result);
      if (own) {
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_TRUE(read_bytes(file) != old_text) << "the file the link leads to is not rewritten";
      } else {
        EXPECT_EQ(result.status, run.failure_status) << describe(result);
        std::string message = formatted("Error %d opening file %s", EACCES, run.target.c_str());
        EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
        EXPECT_TRUE(read_bytes(file) == old_text) << "the file the link leads to was changed";
      }
      EXPECT_TRUE(fs::is_symlink(folder / run.target));
      EXPECT_FALSE(fs::exists(folder / run.temporary));
    }
  }
}

// The same rule for a link to a folder on the way to the target: through a
// link of the user's own that leads into another user's folder link in a
// shared folder, or with the output named through that folder link.
TEST(Target, AnotherUsersFolderLinkInASharedFolderIsNotFollowed) {
  if (!running_as_root()) GTEST_SKIP() << "giving a link another owner needs root";
  struct Way {
    const char* what;
    ToolRun run;
    bool named_through_the_folder_link;
  };
  ToolRun toskaren_named = toskaren_run();
  toskaren_named.arguments = {"shared/elsewhere/LEVELS", "2"};
  const Way ways[] = {
      {"prando, LEVEL02.LEV a link into the folder link", prando_run(), false},
      {"toskaren, LEVELS.INC a link into the folder link", toskaren_run(), false},
      {"toskaren, the output named through the folder link", toskaren_named, true},
  };
  for (const Way& way : ways) {
    for (bool own : {false, true}) {
      SCOPED_TRACE(std::string(way.what) + (own ? ", the user's own folder link" : ", another user's folder link"));
      const ToolRun& run = way.run;
      ScratchDirectory scratch;
      ScratchDirectory other;
      const fs::path& folder = scratch.path();
      lay_out(folder);
      fs::create_directory(folder / "shared");
      fs::permissions(folder / "shared", fs::perms::all | fs::perms::sticky_bit);
      fs::create_symlink(other.path(), folder / "shared" / "elsewhere");
      if (!own) {
        ASSERT_EQ(::lchown((folder / "shared" / "elsewhere").c_str(), nobody(), static_cast<gid_t>(-1)), 0);
      }
      fs::path file = move_away(run, folder, other.path());
      if (!way.named_through_the_folder_link) fs::create_symlink("shared/elsewhere/" + run.target, folder / run.target);
      const std::string old_text = read_bytes(file);
      RunResult result = run_tool(run.program, run.arguments, folder);
      ASSERT_TRUE(result.exited) << describe(result);
      if (own) {
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_TRUE(read_bytes(file) != old_text) << "the file the links lead to is not rewritten";
      } else {
        EXPECT_EQ(result.status, run.failure_status) << describe(result);
        EXPECT_NE(result.output.find(formatted("Error %d opening file ", EACCES)), std::string::npos)
            << result.output;
        EXPECT_TRUE(read_bytes(file) == old_text) << "the file the links lead to was changed";
      }
      EXPECT_EQ(list_names(other.path()), std::vector<std::string>{run.target});
    }
  }
}

// A member of a team, running with the team's group besides its own, on a
// file of another member that the group may write: the file keeps its
// group and permissions, and since a user cannot give a file away, a
// warning names the owner that changed. In a setgid folder the folder gives
// new files its group; in a plain one the run must keep it itself.
TEST(Target, AGroupFileOfAnotherMemberKeepsItsGroupAndSaysWhoseItIsNow) {
  if (!running_as_root()) GTEST_SKIP() << "files of other users need root";
  struct group* team = ::getgrnam("users");
  if (team == nullptr) GTEST_SKIP() << "this system has no group 'users' to stand for a team";
  const gid_t kTeam = team->gr_gid;
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    for (bool setgid_folder : {true, false}) {
      SCOPED_TRACE(std::string(run.name) + (setgid_folder ? ", setgid folder" : ", plain group folder"));
      ScratchDirectory scratch;
      fs::path folder = scratch.path() / "team";
      fs::create_directory(folder);
      lay_out(folder);
      ASSERT_EQ(::chown(folder.c_str(), 0, kTeam), 0);
      ASSERT_EQ(::chmod(folder.c_str(), setgid_folder ? 02775 : 0775), 0);
      fs::path target = folder / run.target;
      ASSERT_EQ(::chown(target.c_str(), 0, kTeam), 0);
      ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
      RunOptions options;
      options.drop_rights = true;
      options.extra_group = kTeam;
      RunResult result = run_tool(run.program, run.arguments, folder, options);
      ASSERT_TRUE(result.exited && result.status == 0) << describe(result) << result.errors;
      Owner after = owner_of(target);
      EXPECT_EQ(after.uid, nobody());
      EXPECT_EQ(after.gid, kTeam);
      EXPECT_EQ(after.mode, 0664u);
      EXPECT_NE(
          result.errors.find(run.target + ": warning: its owner root could not be kept; it now belongs to nobody"),
          std::string::npos)
          << result.errors;
      EXPECT_FALSE(fs::exists(folder / run.temporary));
    }
  }
}

// An access list, in the form the system keeps it as an extended attribute:
// the owner may read and write, the user nobody may read, the group and
// others may read.
std::string access_list_granting_nobody() {
  struct Entry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
  };
  const uint32_t kVersion = 2;
  const Entry entries[] = {
      {0x01, 6, 0xffffffff},  // the owner
      {0x02, 4, nobody()},    // the user nobody
      {0x04, 4, 0xffffffff},  // the group
      {0x10, 4, 0xffffffff},  // the mask
      {0x20, 4, 0xffffffff},  // others
  };
  std::string value(reinterpret_cast<const char*>(&kVersion), sizeof kVersion);
  value.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return value;
}

std::string attribute_of(const fs::path& path, const char* name) {
  char value[256];
  ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(length));
}

TEST(Target, ExtendedAttributesAndAccessListsAreKept) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.name);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    fs::path target = scratch.path() / run.target;
    if (::setxattr(target.c_str(), "user.origin", "drawn by hand", 13, 0) != 0) {
      GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    }
    const std::string list = access_list_granting_nobody();
    bool has_list = ::setxattr(target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
    const std::string list_before = attribute_of(target, "system.posix_acl_access");
    RunResult result = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_EQ(attribute_of(target, "user.origin"), "drawn by hand");
    if (has_list) {
      EXPECT_EQ(attribute_of(target, "system.posix_acl_access"), list_before);
    } else {
      std::cout << "no access list could be set here; the attribute alone was checked\n";
    }
  }
}
#endif

}  // namespace
}  // namespace reliability
