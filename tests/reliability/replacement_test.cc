// The replacement of a target file through its temporary file, tried as an
// attacker and as an unlucky user would: whatever stands at the temporary
// name is never followed or written through, the target keeps its owner and
// permissions, and runs on one target at the same time follow each other,
// so that the target is at every moment one complete version.
//
// On Windows the owner and the permissions are the read-only attribute, and
// no FIFO can be made.
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "failure.h"
#include "fixtures.h"
#include "platform/platform.h"
#include "platform/replacement.h"

namespace reliability {
namespace {

const size_t kSurvivingText = 200 * 1024;


#ifndef _WIN32
// The append-only flag of a folder (chattr +a), cleared again at the end
// so that the folder can be removed.
class AppendOnly {
 public:
  explicit AppendOnly(const fs::path& folder) : folder_(folder) {}
  ~AppendOnly() { clear(); }
  bool set() { return change(FS_APPEND_FL, 0); }
  void clear() {
    if (set_) change(0, FS_APPEND_FL);
  }

 private:
  bool change(int add, int remove) {
    int handle = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (handle < 0) return false;
    int flags = 0;
    bool changed = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
    flags = (flags | add) & ~remove;
    changed = changed && ::ioctl(handle, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(handle);
    if (changed) set_ = add != 0;
    return changed;
  }
  fs::path folder_;
  bool set_ = false;
};
#endif

// The folder of a run: the sample export, a large level file and an older
// main levels file.
void lay_out(const fs::path& folder) {
  write_bytes(folder / "LEV01-10.TXT", sample_export());
  write_bytes(folder / "LEVEL02.LEV", large_level_file(kSurvivingText));
  write_bytes(folder / "LEVELS.INC",
              ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n;an older main levels file\r\n");
}

// The target's text after a run without any trap.
std::string new_text(const ToolRun& run) {
  ScratchDirectory scratch;
  lay_out(scratch.path());
  RunResult result = run_tool(run.program, run.arguments, scratch.path());
  EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
  return read_bytes(scratch.path() / run.target);
}

// What a trap is set beside: the run's folder, the temporary name in it,
// the target's name, and a file of the user's in another folder.
struct TrapSite {
  fs::path folder;
  fs::path temp;
  std::string target;
  fs::path outside;
};

struct Trap {
  const char* what;
  void (*set)(const TrapSite& site);
};

// (Windows: the C++ library there makes no symbolic links, and wine makes
// none that Windows programs see as reparse points.)
const Trap kTraps[] = {
#ifndef _WIN32
    {"a symbolic link to a file outside the folder",
     [](const TrapSite& site) { fs::create_symlink(site.outside, site.temp); }},
    {"a symbolic link to the target", [](const TrapSite& site) { fs::create_symlink(site.target, site.temp); }},
#endif
    {"a hard link to another file",
     [](const TrapSite& site) { fs::create_hard_link(site.folder / "OTHER.TXT", site.temp); }},
    {"a hard link to a file outside the folder",
     [](const TrapSite& site) { fs::create_hard_link(site.outside, site.temp); }},
#ifndef _WIN32
    {"a FIFO", [](const TrapSite& site) { ASSERT_EQ(::mkfifo(site.temp.c_str(), 0666), 0); }},
#endif
};

const char kOutsideText[] = "a file of the user's outside the folder; no run may change it\n";
const char kOtherText[] = "another file of the folder, with a second name\n";

TEST(HostileTemporaryName, IsNeverFollowedOrWrittenThrough) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    const std::string replaced = new_text(run);
    for (const Trap& trap : kTraps) {
      SCOPED_TRACE(run.target + ", " + trap.what);
      ScratchDirectory scratch;
      ScratchDirectory elsewhere;
      fs::path folder = scratch.path();
      fs::path outside = elsewhere.path() / "PRIVATE.TXT";
      write_bytes(outside, kOutsideText);
      fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
      const fs::perms outside_permissions = fs::status(outside).permissions();
      lay_out(folder);
      write_bytes(folder / "OTHER.TXT", kOtherText);
      fs::path temp = folder / run.temporary;
      trap.set(TrapSite{folder, temp, run.target, outside});
      RunOptions options;
#ifndef _WIN32
      options.time_limit_seconds = 20;  // a FIFO must not be waited on
#endif
      RunResult result = run_tool(run.program, run.arguments, folder, options);
      EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
      if (!result.exited) continue;
      EXPECT_EQ(read_bytes(folder / run.target), replaced);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / run.target))) << "the target is no longer a file";
      EXPECT_FALSE(fs::exists(fs::symlink_status(temp))) << "the temporary name was left behind";
      EXPECT_EQ(read_bytes(outside), kOutsideText);
      EXPECT_EQ(fs::status(outside).permissions(), outside_permissions);
      EXPECT_EQ(read_bytes(folder / "OTHER.TXT"), kOtherText);
    }
  }
}

// A target kept read-only (as a version control system keeps files until
// they are checked out; on Windows its read-only attribute) is refused,
// even the user's own: the folder's rights do not let a run replace it.
TEST(ReplacedFile, AReadOnlyTargetIsRefusedAndKept) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    fs::path target = scratch.path() / run.target;
    const std::string old_text = read_bytes(target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunResult result = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, run.failure_status) << describe(result);
    const std::string message = "Error 13 opening file " + run.target +
                                (run.failure_status == prando_status::kLevelFileFailed ? " for write!" : "!");
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    EXPECT_TRUE(read_bytes(target) == old_text) << "the target was changed";
    EXPECT_FALSE(fs::exists(scratch.path() / run.temporary));
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  }
}

// Another process holding the temporary name, or the target, as a run of
// either tool does while it writes: a later run gives up at the limit with
// the target and the holder's file as they were. With a limit of 2 seconds
// it says after a second that it waits; with 0 it gives up at once, not
// after the default minute.
TEST(HeldName, ARunSaysThatItWaitsAndGivesUpAtTheLimit) {
  struct Hold {
    bool target;          // the target held, or the temporary name
    const char* seconds;  // LEVEL_TOOLS_WAIT_SECONDS
  };
  const Hold holds[] = {{false, "2"}, {true, "2"}, {false, "0"}, {true, "0"}};
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    for (const auto& [hold_target, seconds] : holds) {
      const std::string held_name = hold_target ? run.target : run.temporary;
      SCOPED_TRACE(run.target + ", " + held_name + " held, a limit of " + seconds + " s");
      ScratchDirectory scratch;
      lay_out(scratch.path());
      const std::string old_target = read_bytes(scratch.path() / run.target);
      int error = 0;
      platform::File holder;
      if (hold_target) {
        holder = platform::open_for_reading((scratch.path() / held_name).string(), error);
        ASSERT_EQ(platform::try_lock(holder, error), platform::Lock::locked) << error;
      } else {
        bool created = false;
        ASSERT_EQ(platform::claim_name((scratch.path() / held_name).string(), holder, created, error),
                  platform::Claim::claimed)
            << error;
        ASSERT_TRUE(platform::write_all(holder, "the holder's text", 17, error));
      }
      RunOptions options;
      options.environment = {std::string("LEVEL_TOOLS_WAIT_SECONDS=") + seconds};
#ifndef _WIN32
      options.time_limit_seconds = 20;  // a run that waits past its limit is ended
#endif
      RunResult result = run_tool(run.program, run.arguments, scratch.path(), options);
      ASSERT_TRUE(result.exited) << describe(result);
      EXPECT_EQ(result.status, run.failure_status) << describe(result);
      const std::string message = "Error: " + run.target + " is held by another run; gave up waiting for it!\n";
      EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
      if (std::string(seconds) != "0") {
        const std::string note =
            held_name + ": note: waiting for another run that holds it (at most " + seconds + " s)...";
        EXPECT_NE(result.errors.find(note), std::string::npos) << result.errors;
      }
      EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
      EXPECT_TRUE(read_bytes(scratch.path() / run.target) == old_target) << "the target was changed";
      platform::close_file(holder, error);
      if (hold_target) {
        EXPECT_FALSE(fs::exists(scratch.path() / run.temporary)) << "the run's temporary file was left";
      } else {
        EXPECT_EQ(read_bytes(scratch.path() / run.temporary), "the holder's text");
      }
    }
  }
}

// Claims `name` in `folder` as a run of either tool does while it writes.
void hold_name(const fs::path& folder, const std::string& name, platform::File& holder) {
  int error = 0;
  bool created = false;
  ASSERT_EQ(platform::claim_name((folder / name).string(), holder, created, error), platform::Claim::claimed)
      << error;
}

// Waits until the run's standard error holds `text`, for at most 10 seconds.
std::string errors_once_they_hold(const StartedTool& started, const std::string& text) {
  std::string errors;
  for (int waited = 0; waited < 10000 && errors.find(text) == std::string::npos; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    errors = read_bytes(started.errors_path);
  }
  return errors;
}

// A wait limit that is not a whole number of seconds from 0 to a day is not
// taken on a guess: a warning names the variable, the value and the default
// taken, and the run waits as long as the default says.
TEST(HeldName, AWaitLimitThatIsNoWholeNumberInRangeIsWarnedOfAndTheDefaultTaken) {
  for (const char* value : {"", "-1", "5x", "1e9", "0x10", "86401"}) {
    SCOPED_TRACE(std::string("LEVEL_TOOLS_WAIT_SECONDS=") + value);
    const ToolRun run = prando_run();
    ScratchDirectory scratch;
    lay_out(scratch.path());
    platform::File holder;
    hold_name(scratch.path(), run.temporary, holder);
    RunOptions options;
    options.environment = {std::string("LEVEL_TOOLS_WAIT_SECONDS=") + value};
#ifndef _WIN32
    options.time_limit_seconds = 20;
#endif
    StartedTool started = start_tool(run.program, run.arguments, scratch.path(), options);
    std::string errors = errors_once_they_hold(started, "(at most 60 s)");
    int error = 0;
    platform::close_file(holder, error);
    RunResult result = finish_tool(started);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, 0) << describe(result);
    const std::string warning = formatted("prando: warning: LEVEL_TOOLS_WAIT_SECONDS=\"%s\" is not a whole number of "
                                          "seconds from 0 to 86400; the default, 60, is taken\n", value);
    EXPECT_NE(result.errors.find(warning), std::string::npos) << result.errors;
    EXPECT_NE(errors.find(run.temporary + ": note: waiting for another run that holds it (at most 60 s)..."),
              std::string::npos)
        << errors;
  }
}

#ifndef _WIN32
// A name a run of either tool holds while it puts its file in place: its
// temporary name, claimed, or its target, open and locked.
struct Held {
  ToolRun run;
  bool target;
  std::string name() const { return target ? run.target : run.temporary; }
};

std::vector<Held> every_held_name() {
  return {{prando_run(), false}, {prando_run(), true}, {toskaren_run(), false}, {toskaren_run(), true}};
}

// Lays the run's folder out with the held name of `held` taken by `holder`.
void lay_out_held(const fs::path& folder, const Held& held, platform::File& holder) {
  lay_out(folder);
  if (!held.target) {
    hold_name(folder, held.name(), holder);
    return;
  }
  int error = 0;
  holder = platform::open_for_reading((folder / held.name()).string(), error);
  ASSERT_EQ(platform::try_lock(holder, error), platform::Lock::locked) << error;
}

// A run waits for another that holds its temporary name or its target for
// as long as the other holds it, within the limit, however often it looks
// meanwhile: here its pauses are cut to a hundredth by the preloaded
// library, so that it looks a hundred times as often, and the holder lets
// go once the run has said that it waits, after a second.
TEST(HeldName, ARunWaitsAsLongAsTheHolderHoldsWithinTheLimit) {
  for (const Held& held : every_held_name()) {
    const ToolRun& run = held.run;
    SCOPED_TRACE(run.target + ", " + held.name() + " held");
    const std::string replaced = new_text(run);
    ScratchDirectory scratch;
    platform::File holder;
    lay_out_held(scratch.path(), held, holder);
    RunOptions options;
    options.environment = {std::string("LD_PRELOAD=") + SYNC_SHIM_PATH, "SYNC_SHIM_QUICK_SLEEPS=1",
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    options.time_limit_seconds = 30;
    StartedTool started = start_tool(run.program, run.arguments, scratch.path(), options);
    const std::string note = held.name() + ": note: waiting for another run that holds it";
    std::string errors;
    while (errors.find(note) == std::string::npos && !test_support::process_has_ended(started.process)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      errors = read_bytes(started.errors_path);
    }
    int error = 0;
    platform::close_file(holder, error);
    RunResult result = finish_tool(started);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, 0) << describe(result) << result.errors;
    EXPECT_NE(result.errors.find(note), std::string::npos) << "the run ended before it said that it waits\n"
                                                           << result.errors;
    EXPECT_TRUE(read_bytes(scratch.path() / run.target) == replaced) << "the target is not the new text";
  }
}

// A wait too short to notice is not told: a run that finds its temporary
// name or its target held, and has it on its next look, says nothing on
// standard error.
TEST(HeldName, AWaitTooShortToNoticeIsNotTold) {
  for (const Held& held : every_held_name()) {
    const ToolRun& run = held.run;
    SCOPED_TRACE(run.target + ", " + held.name() + " held");
    ScratchDirectory scratch;
    ScratchDirectory signals;
    platform::File holder;
    lay_out_held(scratch.path(), held, holder);
    // Paused before its second look, when it has found the name held once.
    const fs::path marker = signals.path() / "paused";
    StartedTool started;
    ASSERT_TRUE(start_paused(run.program, run.arguments, scratch.path(), "SYNC_SHIM_PAUSE_LOCK=" + held.name(), marker,
                             started, {"SYNC_SHIM_PAUSE_LOCK_AT=2"}))
        << "the run never looked at " << held.name() << " twice";
    int error = 0;
    platform::close_file(holder, error);
    fs::remove(marker);
    RunResult result = finish_tool(started);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.errors, "");
  }
}

// A target that did not exist, saved meanwhile by somebody under its name
// in another case while the run waited for another run: the run leaves
// that file alone and says what stands there.
TEST(HeldName, AFileSavedInAnotherCaseWhileTheRunWaitsIsLeftAndNamed) {
  for (ToolRun run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    fs::remove(scratch.path() / run.target);
    std::string variant = run.target;
    std::transform(variant.begin(), variant.end(), variant.begin(), [](char c) { return std::tolower(c); });
    platform::File holder;
    hold_name(scratch.path(), run.temporary, holder);
    RunOptions options;
    options.environment = {"LEVEL_TOOLS_WAIT_SECONDS=20"};
    options.time_limit_seconds = 30;
    StartedTool started = start_tool(run.program, run.arguments, scratch.path(), options);
    // Saved only once the run waits: before, the run would find it.
    const std::string waiting = "note: waiting for another run";
    const bool waited = errors_once_they_hold(started, waiting).find(waiting) != std::string::npos;
    if (waited) write_bytes(scratch.path() / variant, "saved in another case meanwhile\r\n");
    int error = 0;
    platform::close_file(holder, error);
    RunResult result = finish_tool(started);
    ASSERT_TRUE(waited) << "the run never said that it waits: " << result.errors;
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, run.failure_status) << describe(result);
    EXPECT_NE(result.output.find("Error: " + run.target + " changed while it was being rewritten; it is left as it is!"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.errors.find(run.target + ": error: " + variant +
                                 " was made in its place, its name in another case, during the run; it is left as it is"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(read_bytes(scratch.path() / variant), "saved in another case meanwhile\r\n");
    EXPECT_FALSE(fs::exists(scratch.path() / run.target));
  }
}

// A root run over a user's files leaves them the user's, as private as they
// were; the new text is never readable by more people than the old.
TEST(ReplacedFile, KeepsTheOwnerGroupAndPermissionsOfTheTarget) {
  if (!running_as_root()) GTEST_SKIP() << "giving the target another owner needs root";
  const uid_t kUser = 65534;  // nobody
  const gid_t kGroup = 65534;
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    fs::path target = scratch.path() / run.target;
    ASSERT_EQ(::chown(target.c_str(), kUser, kGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A leftover temporary file of root's, open to everybody.
    write_bytes(scratch.path() / run.temporary, "left by an earlier run");
    ASSERT_EQ(::chmod((scratch.path() / run.temporary).c_str(), 0666), 0);
    RunResult result = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    Owner after = owner_of(target);
    EXPECT_EQ(after.uid, kUser);
    EXPECT_EQ(after.gid, kGroup);
    EXPECT_EQ(after.mode, 0640u);
  }
}

// A new file gets 0666 less the umask, even when a leftover temporary file
// of another mode is taken for it.
TEST(ReplacedFile, ANewFileGetsTheUmasksPermissions) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    fs::path target = scratch.path() / run.target;
    fs::remove(target);
    write_bytes(scratch.path() / run.temporary, "left by an earlier run");
    ASSERT_EQ(::chmod((scratch.path() / run.temporary).c_str(), 0666), 0);
    RunOptions options;
    options.umask = 027;
    if (run.target == "LEVELS.INC") {
      write_bytes(scratch.path() / "LEVEL02.LEV", sample_level_file());
    }
    RunResult result = run_tool(run.program, run.arguments, scratch.path(), options);
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_EQ(owner_of(target).mode, 0640u);
    EXPECT_FALSE(fs::exists(scratch.path() / run.temporary));
  }
}

// Another user's leftover at the temporary name that this user could not
// remove (a sticky folder), held by its owner: reported at once, not waited
// for, and nothing is touched.
TEST(HeldName, AnotherUsersLeftoverThatCannotBeRemovedIsReportedAtOnce) {
  if (!running_as_root()) GTEST_SKIP() << "files of other users need root";
  const uid_t kOtherUser = 1;  // daemon: neither root nor nobody
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    fs::permissions(scratch.path(), fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(scratch.path() / run.target, fs::perms::all);
    fs::path leftover = scratch.path() / run.temporary;
    int error = 0;
    platform::File holder;
    bool created = false;
    ASSERT_EQ(platform::claim_name(leftover.string(), holder, created, error), platform::Claim::claimed);
    ASSERT_EQ(::fchown(static_cast<int>(holder.handle()), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::fchmod(static_cast<int>(holder.handle()), 0666), 0);
    RunOptions options;
    options.drop_rights = true;
    options.environment = {"LEVEL_TOOLS_WAIT_SECONDS=60"};
    options.time_limit_seconds = 20;  // a run that waits for the holder is ended
    const std::string old_target = read_bytes(scratch.path() / run.target);
    RunResult result = run_tool(run.program, run.arguments, scratch.path(), options);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, run.failure_status) << describe(result);
    const std::string message = run.target == "LEVELS.INC"
                                    ? formatted("Error %d opening file LEVELS.INC!\n", EPERM)
                                    : formatted("Error %d opening file LEVEL02.$$$ for write!\n", EPERM);
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    EXPECT_EQ(result.errors.find("waiting"), std::string::npos) << result.errors;
    EXPECT_TRUE(read_bytes(scratch.path() / run.target) == old_target) << "the target was changed";
    EXPECT_TRUE(fs::exists(leftover));
  }
}

// A leftover of another user that nobody holds is not written through: the
// run makes its temporary file afresh, so that the owner of the leftover,
// keeping it open, cannot write into the new target.
TEST(HeldName, AnotherUsersLeftoverIsMadeAfreshNotReused) {
  if (!running_as_root()) GTEST_SKIP() << "files of other users need root";
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    fs::path leftover = scratch.path() / run.temporary;
    write_bytes(leftover, "left by another user");
    ASSERT_EQ(::chown(leftover.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(leftover.c_str(), 0666), 0);
    int held = ::open(leftover.c_str(), O_WRONLY);
    ASSERT_GE(held, 0);
    struct stat leftover_file {};
    ASSERT_EQ(::fstat(held, &leftover_file), 0);
    RunResult result = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    const std::string replaced = read_bytes(scratch.path() / run.target);
    ASSERT_EQ(::pwrite(held, "PLANTED", 7, 0), 7);
    ::close(held);
    struct stat target {};
    ASSERT_EQ(::stat((scratch.path() / run.target).c_str(), &target), 0);
    EXPECT_NE(target.st_ino, leftover_file.st_ino) << "the leftover became the target";
    EXPECT_TRUE(read_bytes(scratch.path() / run.target) == replaced) << "the leftover's owner wrote into the target";
    EXPECT_FALSE(fs::exists(leftover));
  }
}

// A lock holder that puts an edited target in place and then lets go,
// between the run's opening of the target and its lock: the run locks the
// file that is no longer the target's, sees that, opens the new one and goes
// on, keeping the edit and putting the new block in.
TEST(HeldName, ATargetReplacedByItsLockHolderIsOpenedAnew) {
  ScratchDirectory scratch;
  ScratchDirectory signals;
  const fs::path folder = scratch.path();
  lay_out(folder);
  std::string edited = sample_level_file();
  edited.insert(edited.rfind(";-----END OF LEVEL."), ";\tan edit saved while the run waited for the lock\r\n");
  ScratchDirectory expected_folder;
  lay_out(expected_folder.path());
  write_bytes(expected_folder.path() / "LEVEL02.LEV", edited);
  RunResult plain = run_tool(prando_path(), {"2"}, expected_folder.path());
  ASSERT_TRUE(plain.exited && plain.status == 0) << describe(plain);
  const std::string expected = read_bytes(expected_folder.path() / "LEVEL02.LEV");
  ASSERT_NE(expected.find("an edit saved"), std::string::npos);
  ASSERT_NE(expected, edited) << "the run puts no new block in: the case shows nothing";

  int error = 0;
  platform::File holder = platform::open_for_reading((folder / "LEVEL02.LEV").string(), error);
  ASSERT_EQ(platform::try_lock(holder, error), platform::Lock::locked) << error;
  const fs::path marker = signals.path() / "paused";
  StartedTool started;
  ASSERT_TRUE(start_paused(prando_path(), {"2"}, folder, "SYNC_SHIM_PAUSE_LOCK=LEVEL02.LEV", marker, started))
      << "the run never came to lock the target";
  write_bytes(folder / "edit.tmp", edited);
  fs::rename(folder / "edit.tmp", folder / "LEVEL02.LEV");
  platform::close_file(holder, error);
  fs::remove(marker);
  RunResult result = finish_tool(started);
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_NE(result.output.find("done."), std::string::npos) << result.output;
  EXPECT_TRUE(read_bytes(folder / "LEVEL02.LEV") == expected) << "the edit or the new block is missing";
  EXPECT_FALSE(fs::exists(folder / "LEVEL02.$$$"));
}

// A folder that only takes new entries (chattr +a): the rename fails, and
// so does the removal of the temporary file, which the run names for the
// user to remove; the next run takes it over as any leftover.
TEST(ReplacedFile, ATemporaryFileThatCannotBeRemovedIsNamed) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.target);
    ScratchDirectory scratch;
    const fs::path folder = scratch.path();
    lay_out(folder);
    const std::string old_text = read_bytes(folder / run.target);
    AppendOnly append_only(folder);
    if (!append_only.set()) GTEST_SKIP() << "this file system or user cannot make a folder append-only";
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt == 0 ? "first run" : "a run after it");
      RunResult result = run_tool(run.program, run.arguments, folder);
      ASSERT_TRUE(result.exited) << describe(result);
      EXPECT_EQ(result.status, run.failure_status) << describe(result);
      EXPECT_NE(result.errors.find(run.temporary + ": warning: cannot be removed: "), std::string::npos)
          << result.errors;
      EXPECT_NE(result.errors.find("remove it by hand"), std::string::npos) << result.errors;
      EXPECT_TRUE(read_bytes(folder / run.target) == old_text) << "the target was changed";
      EXPECT_TRUE(fs::exists(folder / run.temporary));
    }
    append_only.clear();
    RunResult result = run_tool(run.program, run.arguments, folder);
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_FALSE(fs::exists(folder / run.temporary));
  }
}

#endif

// The target's text as the watcher of concurrent runs reads it. On Windows
// it reads as the tools do, sharing the file's removal with others: a
// reader that does not share it keeps the target from being replaced for as
// long as it holds it open, which a watcher reading in a loop always does.
std::string read_watched(const fs::path& path) {
#ifdef _WIN32
  int error = 0;
  platform::File file = platform::open_for_reading(path.string(), error);
  std::string text;
  char buffer[65536];
  long count = 0;
  while (file.is_open() && (count = platform::read_some(file, buffer, sizeof buffer, error)) > 0) {
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
#else
  return read_bytes(path);
#endif
}

int concurrent_rounds() {
  const char* rounds = std::getenv("RELIABILITY_CONCURRENT_ROUNDS");
  return rounds != nullptr ? std::atoi(rounds) : 40;
}

// What the runs of a round leave of the target file.
enum class Target { replaced, left_in_place };

// Runs `runs` at once on one target, `rounds` times, with the target reset
// to `old_text` before each round, while the test reads the target over
// and over. Every text read must be the old one or one run's complete text,
// every run must say "done.", and the last text must be one of theirs; a
// target `left_in_place` must be the same file with the same time after
// the round.
void expect_runs_follow_each_other(const fs::path& folder, const std::string& target,
                                   const std::vector<std::vector<std::string>>& runs, const std::string& program,
                                   const std::string& old_text, const std::vector<std::string>& versions,
                                   const std::string& temporary, Target left = Target::replaced) {
  std::set<std::string> complete(versions.begin(), versions.end());
  complete.insert(old_text);
  int rounds = concurrent_rounds();
  long reads = 0;
  std::map<size_t, int> finals;  // rounds by the version left in place
  for (int round = 0; round < rounds; ++round) {
    write_bytes(folder / target, old_text);
    const platform::FileIdentity placed = platform::identity_at((folder / target).string());
    std::atomic<bool> running{true};
    std::atomic<long> broken{0};
    std::atomic<long> seen{0};
    std::thread watcher([&]() {
      while (running) {
        std::string text = read_watched(folder / target);
        ++seen;
        if (complete.count(text) == 0) ++broken;
      }
    });
    std::vector<StartedTool> started;
    for (const std::vector<std::string>& arguments : runs) started.push_back(start_tool(program, arguments, folder));
    std::vector<RunResult> results;
    for (const StartedTool& each : started) results.push_back(finish_tool(each));
    running = false;
    watcher.join();
    reads += seen;
    ASSERT_EQ(broken, 0) << "round " << round << ": " << broken << " reads found a text that is no complete version";
    for (const RunResult& result : results) {
      ASSERT_TRUE(result.exited && result.status == 0) << "round " << round << ": " << describe(result);
      ASSERT_NE(result.output.find("done."), std::string::npos) << result.output;
    }
    std::string final_text = read_bytes(folder / target);
    size_t version = static_cast<size_t>(std::find(versions.begin(), versions.end(), final_text) - versions.begin());
    ASSERT_LT(version, versions.size()) << "round " << round << ": the target is not the text of any run";
    ++finals[version];
    ASSERT_FALSE(fs::exists(folder / temporary)) << "round " << round << ": the temporary file was left";
    if (left == Target::left_in_place) {
      ASSERT_TRUE(platform::identity_at((folder / target).string()) == placed)
          << "round " << round << ": the target was replaced or written";
    }
  }
  std::cout << target << ": " << rounds << " rounds of " << runs.size() << " runs at once, " << reads
            << " reads of the target, every one a complete version; last run's text by version:";
  for (const auto& [version, count] : finals) std::cout << " #" << version << " " << count;
  std::cout << "\n";
}

// Four exports whose backgrounds LEVEL02 differ in the name of one object,
// so that each run writes a text of its own.
std::string export_variant(char letter) {
  std::string text = sample_export();
  const std::string header = "brick:    ";
  std::string renamed = std::string("brick") + letter + ":   ";
  for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at)) {
    text.replace(at, header.size(), renamed);
  }
  return text;
}

TEST(ConcurrentRuns, PrandoRunsOnOneLevelFileFollowEachOther) {
  ScratchDirectory scratch;
  const std::string old_text = large_level_file(kSurvivingText);
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> versions;
  for (char letter : {'A', 'B', 'C', 'D'}) {
    std::string name = std::string(1, letter) + ".TXT";
    write_bytes(scratch.path() / name, export_variant(letter));
    runs.push_back({name, "level02"});
    // Each export's own text, from a run alone.
    write_bytes(scratch.path() / "LEVEL02.LEV", old_text);
    RunResult alone = run_tool(prando_path(), runs.back(), scratch.path());
    ASSERT_TRUE(alone.exited && alone.status == 0) << describe(alone);
    versions.push_back(read_bytes(scratch.path() / "LEVEL02.LEV"));
  }
  ASSERT_EQ(std::set<std::string>(versions.begin(), versions.end()).size(), 4u) << "the versions must differ";
  expect_runs_follow_each_other(scratch.path(), "LEVEL02.LEV", runs, prando_path(), old_text, versions,
                                "LEVEL02.$$$");
}

TEST(ConcurrentRuns, ToskarenRunsOnOneOutputFollowEachOther) {
  ScratchDirectory scratch;
  write_bytes(scratch.path() / "LEVEL01.LEV", large_level_file(kSurvivingText));
  write_bytes(scratch.path() / "LEVEL02.LEV", large_level_file(2 * kSurvivingText));
  const std::vector<std::vector<std::string>> runs = {{"1"}, {"2"}};
  std::vector<std::string> versions;
  for (const std::vector<std::string>& arguments : runs) {
    RunResult alone = run_tool(toskaren_path(), arguments, scratch.path());
    ASSERT_TRUE(alone.exited && alone.status == 0) << describe(alone);
    versions.push_back(read_bytes(scratch.path() / "LEVELS.INC"));
  }
  expect_runs_follow_each_other(scratch.path(), "LEVELS.INC", runs, toskaren_path(),
                                ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n;an older main levels file\r\n",
                                versions, "LEVELS.INC.$$$");
}

// Runs that each find their own text in place, four at once on one target:
// they follow each other as runs that write do, each says "done.", and the
// target stays the very file it was.
TEST(ConcurrentRuns, RunsThatFindTheirTextInPlaceLeaveTheFile) {
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.name);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    RunResult alone = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(alone.exited && alone.status == 0) << describe(alone);
    const std::string text = read_bytes(scratch.path() / run.target);
    const std::vector<std::vector<std::string>> runs(4, run.arguments);
    expect_runs_follow_each_other(scratch.path(), run.target, runs, run.program, text, {text}, run.temporary,
                                  Target::left_in_place);
  }
}

}  // namespace
}  // namespace reliability
