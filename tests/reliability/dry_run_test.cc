// The dry run and the check against real runs: on many generated folders a
// check's verdict on every file must be what a real run then does to it,
// and no dry run or check may touch any file, whatever stands at the
// temporary names.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "test_system.h"

namespace reliability {
namespace {

const char* const kLevelNames[] = {"LEVEL01.LEV", "LEVEL02.LEV", "LEVEL03.LEV"};

// An export stamped older than any drawing these tests write.
const long long kOldStamp = 1700000000;  // 2023-11-14 22:13:20 UTC

// The converter of these runs makes the export newer than its drawing and
// leaves its bytes as they are: a real run then reads the export that the
// check judged as it stood, and a dry run or a check that ran it would be
// seen to touch the export.
RunOptions with_touching_converter() {
  static ScratchDirectory bin;
  static bool installed = [] {
    write_bytes(bin.path() / "FENTALOR", "#!/bin/sh\ntouch \"$1.TXT\"\n");
    fs::permissions(bin.path() / "FENTALOR", fs::perms::owner_all);
    return true;
  }();
  EXPECT_TRUE(installed);
  RunOptions options;
  options.environment = {"PATH=" + bin.path().string() + ":/usr/bin:/bin"};
  options.time_limit_seconds = 20;
  return options;
}

// A drawing newer than the export beside it.
void write_newer_drawing(const fs::path& folder) {
  ASSERT_TRUE(test_support::set_modification_time(folder / "LEV01-10.TXT", kOldStamp, 0));
  write_bytes(folder / "LEV01-10.DRW", "a drawing made after its export\n");
}

std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : list_names(folder)) files[name] = read_bytes(folder / name);
  return files;
}

// What a check said of one file: nothing (up to date), "created", or the
// line from which it would change.
struct Verdict {
  bool out_of_date = false;
  bool created = false;
  long line = 0;
};

// Reads the lines "NAME would be created." and "NAME would change from line
// N." of a check's output; any other line but the stale-export line fails.
std::map<std::string, Verdict> verdicts_of(const std::string& output) {
  std::map<std::string, Verdict> verdicts;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(" would be regenerated from ") != std::string::npos) continue;
    std::string name = line.substr(0, line.find(' '));
    std::string rest = line.substr(name.size());
    Verdict& verdict = verdicts[name];
    verdict.out_of_date = true;
    if (rest == " would be created.") {
      verdict.created = true;
    } else if (rest.rfind(" would change from line ", 0) == 0) {
      verdict.line = std::stol(rest.substr(std::string(" would change from line ").size()));
    } else {
      ADD_FAILURE() << "a check printed " << line;
    }
  }
  return verdicts;
}

std::string last_line(const std::string& output) {
  size_t end = output.size() > 0 && output.back() == '\n' ? output.size() - 1 : output.size();
  size_t start = output.rfind('\n', end == 0 ? 0 : end - 1);
  return output.substr(start == std::string::npos ? 0 : start + 1);
}

// The line of `after` on which its first byte that differs from `before`
// stands, counted from 1.
long first_difference_line(const std::string& before, const std::string& after) {
  size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  return 1 + static_cast<long>(std::count(after.begin(), after.begin() + static_cast<long>(at), '\n'));
}

// How often each outcome came up, so that a test can tell that it met every
// one of them.
struct Tally {
  int up_to_date = 0;
  int changed = 0;
  int created = 0;
  int failed = 0;
};

// Runs a check, then a real run, in `folder` and holds the check's verdict
// against what the real run did to each of `targets`.
void expect_check_agrees_with_real_run(const std::string& program, const std::vector<std::string>& arguments,
                                       const fs::path& folder, const std::vector<std::string>& targets,
                                       Tally& tally) {
  auto before = files_of(folder);
  std::vector<std::string> check_arguments = arguments;
  check_arguments.insert(check_arguments.begin(), "--check");
  RunResult check = run_tool(program, check_arguments, folder, with_touching_converter());
  ASSERT_TRUE(check.exited) << describe(check);
  EXPECT_EQ(files_of(folder), before) << "the check changed the folder";
  RunResult real = run_tool(program, arguments, folder, with_touching_converter());
  ASSERT_TRUE(real.exited) << describe(real);
  auto after = files_of(folder);

  if (real.status != 0) {
    ++tally.failed;
    // A failure a check can see: the same status, and the same message.
    EXPECT_EQ(check.status, real.status) << describe(check) << "\n" << describe(real);
    EXPECT_EQ(last_line(check.output), last_line(real.output)) << describe(check) << "\n" << describe(real);
    return;
  }
  auto verdicts = verdicts_of(check.output);
  bool any_out_of_date = check.output.find(" would be regenerated from ") != std::string::npos;
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    bool existed = before.count(target) > 0;
    ASSERT_TRUE(after.count(target) > 0) << "the real run left no " << target;
    Verdict verdict = verdicts[target];
    any_out_of_date = any_out_of_date || verdict.out_of_date;
    if (!existed) {
      ++tally.created;
      EXPECT_TRUE(verdict.created) << check.output;
    } else if (before[target] == after[target]) {
      ++tally.up_to_date;
      EXPECT_FALSE(verdict.out_of_date) << check.output;
    } else {
      ++tally.changed;
      EXPECT_TRUE(verdict.out_of_date && !verdict.created) << check.output;
      EXPECT_EQ(verdict.line, first_difference_line(before[target], after[target])) << check.output;
    }
  }
  EXPECT_EQ(check.status, any_out_of_date ? 1 : 0) << describe(check);
}

void expect_every_outcome(const Tally& tally, const std::string& what) {
  std::cout << what << ": up to date " << tally.up_to_date << ", changed " << tally.changed << ", created "
            << tally.created << ", failed runs " << tally.failed << "\n";
  EXPECT_GT(tally.up_to_date, 0);
  EXPECT_GT(tally.changed, 0);
  EXPECT_GT(tally.created, 0);
  EXPECT_GT(tally.failed, 0);
}

// The text a real run leaves at `name` in a copy of `files`.
std::string real_run_text(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& files, const std::string& name) {
  ScratchDirectory scratch;
  for (const auto& [file, bytes] : files) write_bytes(scratch.path() / file, bytes);
  RunResult result = run_tool(program, arguments, scratch.path(), with_touching_converter());
  EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
  return read_bytes(scratch.path() / name);
}

// A text derived from `current`, the text a real run writes, in one of the
// ways a file on disk comes to differ from it, or not: edits inside and
// outside the background block, line ends, a Ctrl-Z, lengths.
std::string variant_of(const std::string& current, const std::string& block_marker, int kind, std::mt19937& random) {
  std::string text = current;
  size_t block = text.find(block_marker);
  auto anywhere = [&](size_t from) { return from + random() % (text.size() - from); };
  // The first line end at or after `from`, or the first of the text.
  auto line_end_after = [&](size_t from) {
    size_t at = text.find("\r\n", from);
    return at != std::string::npos ? at : text.find("\r\n");
  };
  switch (kind) {
    case 0:  // as a real run writes it
      return text;
    case 1:  // a byte changed after the block marker
      text[anywhere(block)] ^= 0x20;
      return text;
    case 2:  // a line typed by hand before the block, which every rewrite keeps
      return text.insert(text.find("\r\n") + 2, ";\tnote typed by hand\r\n");
    case 3:  // a lone line feed, which a rewrite turns into CR LF
      return text.erase(line_end_after(anywhere(0)), 1);
    case 4:  // a Ctrl-Z after the text, which ends it
      return text + "\x1a";
    case 5:  // cut short
      return text.substr(0, anywhere(block + 1));
    default:  // a line of the block dropped
      size_t line = line_end_after(anywhere(block)) + 2;
      return text.erase(line, line_end_after(line) + 2 - line);
  }
}

TEST(DryRunAgreement, PrandoChecksSayWhatARealRunThenChanges) {
  std::mt19937 random(14);
  const std::string sample = sample_export();
  std::map<std::string, std::string> start = {{"LEV01-10.TXT", sample}};
  std::map<std::string, std::string> current;
  for (const char* name : kLevelNames) {
    current[name] = real_run_text(prando_path(), {"1-3"}, start, name);
  }
  const int kFolders = 100;
  Tally tally;
  for (int folder_number = 0; folder_number < kFolders; ++folder_number) {
    SCOPED_TRACE("folder " + std::to_string(folder_number));
    ScratchDirectory scratch;
    write_bytes(scratch.path() / "LEV01-10.TXT", sample);
    for (const char* name : kLevelNames) {
      int kind = static_cast<int>(random() % 9);
      if (kind == 7) continue;  // no level file
      std::string text =
          kind == 8 ? sample_level_file() : variant_of(current[name], ";-----START OF BACKGROUND", kind, random);
      write_bytes(scratch.path() / name, text);
    }
    // Now and then a drawing newer than the export, and one folder in ten
    // with a level file that cannot be used.
    if (random() % 4 == 0) write_newer_drawing(scratch.path());
    if (folder_number % 10 == 9) write_bytes(scratch.path() / "LEVEL02.LEV", "no start marker\r\n");
    expect_check_agrees_with_real_run(prando_path(), {"1-3"}, scratch.path(),
                                      {kLevelNames[0], kLevelNames[1], kLevelNames[2]}, tally);
  }
  expect_every_outcome(tally, "level files");
}

TEST(DryRunAgreement, ToskarenChecksSayWhatARealRunThenChanges) {
  std::mt19937 random(41);
  std::map<std::string, std::string> levels;
  for (const char* name : kLevelNames) levels[name] = sample_level_file();
  levels["LEVEL03.LEV"] = large_level_file(300 * 1024);  // the main levels file spans blocks
  const std::string current = real_run_text(toskaren_path(), {"1-3"}, levels, "LEVELS.INC");
  const int kFolders = 80;
  Tally tally;
  for (int folder_number = 0; folder_number < kFolders; ++folder_number) {
    SCOPED_TRACE("folder " + std::to_string(folder_number));
    ScratchDirectory scratch;
    for (const auto& [name, bytes] : levels) write_bytes(scratch.path() / name, bytes);
    int kind = static_cast<int>(random() % 8);
    if (kind != 7) write_bytes(scratch.path() / "LEVELS.INC", variant_of(current, "lev_list:", kind, random));
    if (folder_number % 10 == 9) write_bytes(scratch.path() / "LEVEL02.LEV", "not a level file\r\n");
    expect_check_agrees_with_real_run(toskaren_path(), {"1-3"}, scratch.path(), {"LEVELS.INC"}, tally);
  }
  expect_every_outcome(tally, "main levels files");
}

// Every entry of a folder as lstat sees it: kind, size, link target and
// time of last change, so that a file touched or made anew shows.
std::map<std::string, std::string> entries_of(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const std::string& name : list_names(folder)) {
    struct stat info {};
    EXPECT_EQ(::lstat((folder / name).c_str(), &info), 0) << name;
    std::ostringstream entry;
    entry << std::oct << info.st_mode << std::dec << " ino " << info.st_ino << " size " << info.st_size << " mtime "
          << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec << " ctime " << info.st_ctim.tv_sec << "."
          << info.st_ctim.tv_nsec;
    if (S_ISLNK(info.st_mode)) entry << " -> " << fs::read_symlink(folder / name).string();
    if (S_ISREG(info.st_mode)) entry << " " << read_bytes(folder / name);
    entries[name] = entry.str();
  }
  return entries;
}

struct DryRunTrap {
  const char* what;
  void (*set)(const fs::path& temp, const fs::path& outside);
};

const DryRunTrap kDryRunTraps[] = {
    {"nothing", [](const fs::path&, const fs::path&) {}},
    {"a symbolic link to a file outside the folder",
     [](const fs::path& temp, const fs::path& outside) { fs::create_symlink(outside, temp); }},
    {"a FIFO", [](const fs::path& temp, const fs::path&) { ASSERT_EQ(::mkfifo(temp.c_str(), 0666), 0); }},
    {"a directory", [](const fs::path& temp, const fs::path&) { fs::create_directory(temp); }},
    {"a leftover temporary file", [](const fs::path& temp, const fs::path&) { write_bytes(temp, "left over\r\n"); }},
};

TEST(DryRun, TouchesNoFileWhateverStandsAtTheTemporaryNames) {
  struct ToolCase {
    std::string program;
    std::vector<std::string> arguments;
    std::string temporary;
  };
  const ToolCase tools[] = {
      {prando_path(), {"1-3"}, "LEVEL02.$$$"},
      {toskaren_path(), {"2"}, "LEVELS.INC.$$$"},
  };
  for (const ToolCase& tool : tools) {
    for (const DryRunTrap& trap : kDryRunTraps) {
      for (const char* mode : {"-n", "--dry-run", "--check"}) {
        SCOPED_TRACE(tool.temporary + ", " + trap.what + ", " + mode);
        ScratchDirectory scratch;
        ScratchDirectory elsewhere;
        fs::path outside = elsewhere.path() / "PRIVATE.TXT";
        write_bytes(outside, "a file of the user's outside the folder\n");
        // Every state at once: a level file to change, one to create, an
        // old main levels file, a drawing newer than its export.
        write_bytes(scratch.path() / "LEV01-10.TXT", sample_export());
        write_newer_drawing(scratch.path());
        write_bytes(scratch.path() / "LEVEL02.LEV", large_level_file(300 * 1024));
        write_bytes(scratch.path() / "LEVELS.INC",
                    ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n;an older one\r\n");
        trap.set(scratch.path() / tool.temporary, outside);
        auto before = entries_of(scratch.path());
        auto outside_before = entries_of(elsewhere.path());
        struct stat folder_before {};
        ASSERT_EQ(::stat(scratch.path().c_str(), &folder_before), 0);
        // Later changes get later times, even on a coarse clock.
        ::usleep(20000);
        std::vector<std::string> arguments = tool.arguments;
        arguments.insert(arguments.begin(), mode);
        RunResult result = run_tool(tool.program, arguments, scratch.path(), with_touching_converter());
        ASSERT_TRUE(result.exited) << describe(result);
        EXPECT_EQ(result.status, std::string(mode) == "--check" ? 1 : 0) << describe(result);
        EXPECT_NE(result.output.find(" would "), std::string::npos) << result.output;
        EXPECT_EQ(entries_of(scratch.path()), before);
        EXPECT_EQ(entries_of(elsewhere.path()), outside_before);
        struct stat folder_after {};
        ASSERT_EQ(::stat(scratch.path().c_str(), &folder_after), 0);
        EXPECT_EQ(folder_after.st_mtim.tv_nsec, folder_before.st_mtim.tv_nsec) << "an entry was made or removed";
        EXPECT_EQ(folder_after.st_mtim.tv_sec, folder_before.st_mtim.tv_sec) << "an entry was made or removed";
      }
    }
  }
}

struct LostReportCase {
  const char* what;
  ToolRun tool;
  const char* mode;  // empty: a real run
  bool closed;       // standard output closed; otherwise /dev/full
  int status;
  std::string errors;  // the whole of standard error
};

// The whole answer of a dry run, a check or a listing is its report: one
// that cannot be written (a full device, a closed standard output) ends the
// run with status 10 and says so, once; help and version text that cannot
// be written end it with status 1. A real run's status tells about its
// files, as before, and a warning says that the report was lost.
TEST(LostReport, ADryRunOrCheckWhoseReportCannotBeWrittenFailsARealRunWarns) {
  const std::string full = "standard output cannot be written (No space left on device)";
  const std::string closed = "standard output cannot be written (Bad file descriptor)";
  const std::vector<LostReportCase> cases = {
      {"prando -n, full", prando_run(), "-n", false, 10,
       "prando: error: " + full + ": the report of the dry run is lost\n"},
      {"prando -n, closed", prando_run(), "-n", true, 10,
       "prando: error: " + closed + ": the report of the dry run is lost\n"},
      {"toskaren --check, full", toskaren_run(), "--check", false, 10,
       "toskaren: error: " + full + ": the report of the check is lost\n"},
      {"prando, full", prando_run(), "", false, 0, "prando: warning: " + full + ": the run's report is lost\n"},
      {"toskaren, closed", toskaren_run(), "", true, 0,
       "toskaren: warning: " + closed + ": the run's report is lost\n"},
      // A listing's lines are its answer, as a dry run's report is.
      {"prando --list, full", prando_run(), "--list", false, 10,
       "prando: error: " + full + ": the listing is lost\n"},
      // So are the help and the version text: status 1, as other tools end.
      // (A closed standard output for them: lost_answer_test.cc.)
      {"prando --help, full", prando_run(), "--help", false, 1,
       "prando: error: " + full + ": the help text is lost\n"},
      {"toskaren --version, full", toskaren_run(), "--version", false, 1,
       "toskaren: error: " + full + ": the version text is lost\n"},
  };
  for (const LostReportCase& each : cases) {
    SCOPED_TRACE(each.what);
    ScratchDirectory scratch;
    write_bytes(scratch.path() / "LEV01-10.TXT", sample_export());
    write_bytes(scratch.path() / "LEVEL02.LEV", sample_level_file());
    RunOptions options;
    options.close_standard_output = each.closed;
    if (!each.closed) options.standard_output = "/dev/full";
    std::vector<std::string> arguments = each.tool.arguments;
    if (*each.mode != '\0') arguments.insert(arguments.begin(), each.mode);
    RunResult result = run_tool(each.tool.program, arguments, scratch.path(), options);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, each.status) << describe(result);
    EXPECT_EQ(result.errors, each.errors);
  }
}

// A listing of an export older than its drawing lists it as it stands and
// warns of it, the names in the warning escaped as in every message; the
// list itself, read by a makefile, holds the name as it is.
TEST(Listing, AStaleExportIsListedAndWarnedOfWithItsNamesEscaped) {
  ScratchDirectory scratch;
  const std::string name = "a\033]2;X";
  write_bytes(scratch.path() / (name + ".TXT"), sample_export());
  ASSERT_TRUE(test_support::set_modification_time(scratch.path() / (name + ".TXT"), kOldStamp, 0));
  write_bytes(scratch.path() / (name + ".DRW"), "a drawing made after its export\n");
  RunResult result = run_tool(prando_path(), {"--list", "--export", name + ".TXT", "2"}, scratch.path());
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.output, "level02\tLEVEL02.LEV\t" + name + ".TXT\n");
  EXPECT_EQ(result.errors, "a\\033]2;X.TXT: warning: older than a\\033]2;X.DRW; listed as it stands, not regenerated\n");
}

}  // namespace
}  // namespace reliability
