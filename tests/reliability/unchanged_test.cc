// A tool run again on inputs that give the text already in the file it
// writes: the file is left as it is, the same file with the same time, so
// that a build that goes by times has nothing to do after it, and the run
// says what any run that writes says. What the file is besides its bytes
// plays no part: one reached through a link, one of two names, or one whose
// owner a replacement could not keep is left as it is all the same. A run
// whose text differs still replaces the file.
//
// On Windows: the plain cases; links, names and owners are those of POSIX
// systems.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>
#endif

#include <chrono>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/platform.h"

namespace reliability {
namespace {

// More than one of the writer's blocks, so that the comparison goes on past
// the first.
const size_t kSurvivingText = 600 * 1024;

void lay_out(const fs::path& folder) {
  write_bytes(folder / "LEV01-10.TXT", sample_export());
  write_bytes(folder / "LEVEL02.LEV", large_level_file(kSurvivingText));
  write_bytes(folder / "LEVELS.INC", ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n;an older one\r\n");
}

// What the case does between the two runs, in the run's folder, with
// `elsewhere` another folder; gives the file the second run writes.
using Prepare = fs::path (*)(const ToolRun& run, const fs::path& folder, const fs::path& elsewhere,
                             RunOptions& options);

struct Rerun {
  const char* what;
  Prepare prepare;
  bool replaced;  // the second run's text differs
  bool needs_root = false;
};

fs::path nothing_changed(const ToolRun& run, const fs::path& folder, const fs::path&, RunOptions&) {
  return folder / run.target;
}

// What the tool reads changes: for prando an object's name in the export,
// for toskaren the level file it joins.
fs::path input_changed(const ToolRun& run, const fs::path& folder, const fs::path&, RunOptions&) {
  if (run.target == "LEVEL02.LEV") {
    std::string text = sample_export();
    const std::string header = "brick:    ";
    for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at)) {
      text.replace(at, header.size(), "brickA:   ");
    }
    write_bytes(folder / "LEV01-10.TXT", text);
  } else {
    write_bytes(folder / "LEVEL02.LEV", large_level_file(kSurvivingText + 100));
  }
  return folder / run.target;
}

#ifndef _WIN32
fs::path through_a_link(const ToolRun& run, const fs::path& folder, const fs::path& elsewhere, RunOptions&) {
  fs::rename(folder / run.target, elsewhere / run.target);
  fs::create_symlink(elsewhere / run.target, folder / run.target);
  return elsewhere / run.target;
}

fs::path of_two_names(const ToolRun& run, const fs::path& folder, const fs::path&, RunOptions&) {
  fs::create_hard_link(folder / run.target, folder / "SECOND.NAME");
  return folder / run.target;
}

// Root's file that the team may write, run by a member: a replacement would
// make it the member's.
fs::path of_another_member(const ToolRun& run, const fs::path& folder, const fs::path&, RunOptions& options) {
  struct group* team = ::getgrnam("users");
  EXPECT_NE(team, nullptr) << "this system has no group 'users' to stand for a team";
  if (team == nullptr) return {};
  EXPECT_EQ(::chown(folder.c_str(), 0, team->gr_gid), 0);
  EXPECT_EQ(::chmod(folder.c_str(), 0775), 0);
  EXPECT_EQ(::chown((folder / run.target).c_str(), 0, team->gr_gid), 0);
  EXPECT_EQ(::chmod((folder / run.target).c_str(), 0664), 0);
  options.drop_rights = true;
  options.extra_group = team->gr_gid;
  return folder / run.target;
}
#endif

struct Look {
  platform::FileIdentity identity;  // the file, its size and its time
  std::string text;
#ifndef _WIN32
  nlink_t names = 0;
  Owner owner{};
#endif
};

Look look_at(const fs::path& file) {
  Look look;
  look.identity = platform::identity_at(file.string());
  look.text = read_bytes(file);
#ifndef _WIN32
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  look.names = info.st_nlink;
  look.owner = owner_of(file);
#endif
  return look;
}

TEST(Rerun, AFileThatWouldGetItsOwnTextKeepsItsTimeAndIdentity) {
  const Rerun reruns[] = {
      {"nothing changed", nothing_changed, false},
      {"its input changed", input_changed, true},
#ifndef _WIN32
      {"reached through a link", through_a_link, false},
      {"a file of two names", of_two_names, false},
      {"another member's file of the team", of_another_member, false, true},
#endif
  };
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    for (const Rerun& rerun : reruns) {
      SCOPED_TRACE(std::string(run.name) + ", " + rerun.what);
      if (rerun.needs_root && !running_as_root()) {
        std::cout << rerun.what << ": not tried, files of other users need root\n";
        continue;
      }
      ScratchDirectory scratch;
      ScratchDirectory elsewhere;
      fs::path folder = scratch.path() / "work";
      fs::create_directory(folder);
      lay_out(folder);
      RunResult first = run_tool(run.program, run.arguments, folder);
      ASSERT_TRUE(first.exited && first.status == 0) << describe(first);
      RunOptions options;
      fs::path file = rerun.prepare(run, folder, elsewhere.path(), options);
      ASSERT_FALSE(file.empty());
      // A day back, so that a file rewritten within the clock's tick would
      // show all the same.
      fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24));
      const Look before = look_at(file);
      const bool link = fs::is_symlink(folder / run.target);
      const std::vector<std::string> names = list_names(folder);

      RunResult second = run_tool(run.program, run.arguments, folder, options);
      ASSERT_TRUE(second.exited && second.status == 0) << describe(second) << second.errors;
      const Look after = look_at(file);
      if (rerun.replaced) {
        EXPECT_NE(after.text, before.text);
        EXPECT_FALSE(after.identity.same_file(before.identity)) << "the file was written in place";
      } else {
        // The messages of a run that writes, as the first run gave them.
        EXPECT_EQ(second.output, first.output);
        EXPECT_TRUE(after.identity == before.identity) << "the file was replaced or written";
        EXPECT_TRUE(after.text == before.text);
#ifndef _WIN32
        EXPECT_EQ(after.names, before.names);
        EXPECT_EQ(after.owner.uid, before.owner.uid);
        EXPECT_EQ(after.owner.gid, before.owner.gid);
        EXPECT_EQ(after.owner.mode, before.owner.mode);
        EXPECT_EQ(second.errors.find("could not be kept"), std::string::npos) << second.errors;
#endif
      }
      EXPECT_EQ(fs::is_symlink(folder / run.target), link);
      EXPECT_EQ(list_names(folder), names) << "a temporary file was left, or a name lost";
    }
  }
}

// The dependency file of -M is left as it is too when its text is the
// same, so that make and ninja, which go by its time, see nothing new; a
// text that differs replaces it.
TEST(Rerun, ADependencyFileOfTheSameTextKeepsItsTime) {
  for (ToolRun run : {prando_run(), toskaren_run()}) {
    SCOPED_TRACE(run.name);
    ScratchDirectory scratch;
    lay_out(scratch.path());
    run.arguments.insert(run.arguments.begin(), {"-M", "DEP.D"});
    const fs::path file = scratch.path() / "DEP.D";
    RunResult first = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(first.exited && first.status == 0) << describe(first);
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24));
    const Look before = look_at(file);
    RunResult second = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(second.exited && second.status == 0) << describe(second);
    EXPECT_TRUE(look_at(file).identity == before.identity) << "the dependency file was replaced or written";

    write_bytes(file, "OLD: TEXT\n");
    RunResult third = run_tool(run.program, run.arguments, scratch.path());
    ASSERT_TRUE(third.exited && third.status == 0) << describe(third);
    EXPECT_EQ(read_bytes(file), before.text);
  }
}

#ifndef _WIN32
// What a look at a name shows of a change to it: the file, its size, the
// time of its text and the time of its entry.
struct Stamp {
  ino_t inode;
  off_t size;
  struct timespec modified;
  struct timespec changed;
};

bool operator==(const Stamp& a, const Stamp& b) {
  return a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

// The folder's stamp under "." and every entry's under its name.
std::map<std::string, Stamp> stamps_of(const fs::path& folder) {
  std::map<std::string, Stamp> stamps;
  std::vector<std::string> names = list_names(folder);
  names.push_back(".");
  for (const std::string& name : names) {
    struct stat info {};
    EXPECT_EQ(::lstat((folder / name).c_str(), &info), 0) << name;
    stamps[name] = {info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  }
  return stamps;
}

// The road run again on the folder it has just brought up to date, by a
// real run, a dry run and a check of each tool: no entry of the folder is
// made, removed or renamed, and no file is written, its attributes set or
// its time changed, so that nothing that watches the folder sees a change.
TEST(Rerun, TheRoadAgainLeavesTheFolderAndEveryFileAsTheyWere) {
  ScratchDirectory scratch;
  fs::path folder = scratch.path() / "work";
  fs::create_directory(folder);
  lay_out(folder);
  // The drawing beside its export, older, as the converter leaves it.
  write_bytes(folder / "LEV01-10.DRW", "");
  fs::last_write_time(folder / "LEV01-10.DRW", fs::last_write_time(folder / "LEV01-10.TXT") - std::chrono::hours(1));
  for (const ToolRun& run : {prando_run(), toskaren_run()}) {
    RunResult first = run_tool(run.program, run.arguments, folder);
    ASSERT_TRUE(first.exited && first.status == 0) << describe(first);
  }
  const std::map<std::string, Stamp> before = stamps_of(folder);
  ASSERT_EQ(before.size(), 5u);
  for (const char* mode : {"", "--dry-run", "--check"}) {
    for (const ToolRun& run : {prando_run(), toskaren_run()}) {
      SCOPED_TRACE(std::string(run.name) + " " + mode);
      std::vector<std::string> arguments = run.arguments;
      if (*mode != '\0') arguments.insert(arguments.begin(), mode);
      RunResult again = run_tool(run.program, arguments, folder);
      ASSERT_TRUE(again.exited && again.status == 0) << describe(again) << again.errors;
      const std::map<std::string, Stamp> after = stamps_of(folder);
      EXPECT_EQ(after.size(), before.size());
      for (const auto& [name, stamp] : before) {
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == stamp) << name << " changed";
      }
    }
  }
}
#endif

}  // namespace
}  // namespace reliability
