// Where an output may go: never over another file of the run, however its
// name reaches that file (here through a symbolic link); and into a file
// that is no regular file in place, never renamed over: the dependency file
// named /dev/stdout fills the file standard output goes to, is handed to a
// pipe, or is shown on a terminal. (POSIX systems: links, descriptors'
// names and terminals.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "process_runner.h"

namespace reliability {
namespace {

const char kRule[] = "LEVEL02.LEV: LEV01-10.TXT\n";

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

TEST(Outputs, AreNeverWrittenOverAFileOfTheRunThroughALink) {
  const struct {
    const char* what;
    ToolRun run;
    const char* leads_to;  // the file of the run that the link `deps.d` leads to
    int status;
  } cases[] = {
      {"prando's export", prando_run(), "LEV01-10.TXT", prando_status::kLevelFileFailed},
      {"toskaren's level file", toskaren_run(), "LEVEL02.LEV", toskaren_status::kMainLevelsFileFailed},
      {"toskaren's main levels file", toskaren_run(), "LEVELS.INC", toskaren_status::kMainLevelsFileFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    const fs::path folder = scratch.path();
    write_bytes(folder / "LEV01-10.TXT", sample_export());
    write_bytes(folder / "LEVEL02.LEV", sample_level_file());
    write_bytes(folder / "LEVELS.INC", ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n");
    fs::create_symlink(c.leads_to, folder / "deps.d");
    const std::string kept = read_bytes(folder / c.leads_to);
    std::vector<std::string> arguments = {"-M", "deps.d"};
    arguments.insert(arguments.end(), c.run.arguments.begin(), c.run.arguments.end());
    RunResult result = run_tool(c.run.program, arguments, folder);
    EXPECT_TRUE(result.exited && result.status == c.status) << describe(result);
    EXPECT_NE(result.output.find("Error: dependency file deps.d is "), std::string::npos) << result.output;
    // Nothing is written: the file the link leads to, the link, the rest.
    EXPECT_EQ(read_bytes(folder / c.leads_to), kept);
    EXPECT_TRUE(fs::is_symlink(folder / "deps.d"));
    EXPECT_EQ(list_names(folder), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL02.LEV", "LEVELS.INC", "deps.d"}));
    EXPECT_EQ(read_bytes(folder / "LEVEL02.LEV"), sample_level_file());
  }
}

// A folder with the sample export, for prando -q -M /dev/stdout 2.
fs::path lay_out_sample(const ScratchDirectory& scratch) {
  const fs::path folder = scratch.path() / "work";
  fs::create_directory(folder);
  write_bytes(folder / "LEV01-10.TXT", sample_export());
  return folder;
}

TEST(Outputs, ADependencyFileOnStandardOutputFillsTheFileItGoesToInPlace) {
  ScratchDirectory scratch;
  const fs::path folder = lay_out_sample(scratch);
  const fs::path into = scratch.path() / "deps.txt";
  write_bytes(into, "");
  const ino_t before = inode_of(into);
  RunOptions options;
  options.standard_output = into.string();
  RunResult result = run_tool(prando_path(), {"-q", "-M", "/dev/stdout", "2"}, folder, options);
  EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
  EXPECT_EQ(inode_of(into), before);
  EXPECT_EQ(read_bytes(into), kRule);
  // No temporary file beside it, nor in the run's folder.
  EXPECT_EQ(list_names(folder), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL02.LEV"}));
  // Without -q the rules follow the progress that went there first.
  RunResult loud = run_tool(prando_path(), {"-M", "/dev/stdout", "2"}, folder, options);
  EXPECT_TRUE(loud.exited && loud.status == 0) << describe(loud);
  const std::string text = read_bytes(into);
  EXPECT_EQ(text.substr(text.size() - std::string(kRule).size()), kRule);
  EXPECT_NE(text.find("\b\b\b, done.\n" + std::string(kRule)), std::string::npos) << text;
}

TEST(Outputs, ADependencyFileOnStandardOutputGoesDownAPipe) {
  ScratchDirectory scratch;
  const fs::path folder = lay_out_sample(scratch);
  const fs::path got = scratch.path() / "got";
  test_support::ProcessOptions options;
  options.directory = folder;
  test_support::Process shell = test_support::start_process(
      "/bin/sh", {"-c", "\"$0\" -q -M /dev/stdout 2 | cat >\"$1\"", prando_path(), got.string()}, options);
  test_support::ProcessResult result = test_support::wait_for_process(shell);
  EXPECT_TRUE(result.exited && result.status == 0) << result.status;
  EXPECT_EQ(read_bytes(got), kRule);
}

TEST(Outputs, ADependencyFileOnStandardOutputIsShownOnATerminal) {
  ScratchDirectory scratch;
  const fs::path folder = lay_out_sample(scratch);
  test_support::ProcessOptions options;
  options.directory = folder;
  TerminalRun run = run_on_a_terminal(STDOUT_FILENO, prando_path(), {"-q", "-M", "/dev/stdout", "2"}, options);
  EXPECT_TRUE(run.result.exited && run.result.status == 0) << run.result.status;
  // The terminal turns each line end into CR LF.
  EXPECT_EQ(run.shown, "LEVEL02.LEV: LEV01-10.TXT\r\n");
  EXPECT_EQ(list_names(folder), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL02.LEV"}));
}

}  // namespace
}  // namespace reliability
