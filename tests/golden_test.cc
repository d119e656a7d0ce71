// Runs the tools on the cases under tests/cases/<tool>/<case>/ and compares
// what they print, their exit status and the files they leave, byte for byte.
//
// A case folder holds:
//   args    the arguments, one per line (an empty line is an empty argument);
//           no file means no arguments
//   in/     the files of the working directory before the run
//   stdout  the expected standard output
//   stderr  the expected standard error (the diagnostics), empty where the
//           run writes nothing there; every case has one
//   status  the expected exit status (no file means 0)
//   out/    the expected working directory after the run, every file in it;
//           no folder means the directory must be left as in/ made it
//   converter  optional: the converter FENTALOR is the fake of
//           tools/fentalor, put first on PATH, doing what the file's first
//           line asks (FAKE_CONVERTER; empty: it copies the drawing to the
//           export)
//   path    optional: PATH for the run, exactly this one line (an empty line
//           empties it), so that no program of the machine is found
//   stamps  optional modification times to set before the run, one file a
//           line: "PATH SECONDS[.NANOSECONDS]" (seconds since 1970)
//
// With GOLDEN_UPDATE=1 in the environment the actual results are written into
// the case folder instead, for review before they are committed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process_runner.h"
#include "test_files.h"
#include "test_system.h"

namespace fs = std::filesystem;
using test_support::read_bytes;

namespace {

struct GoldenCase {
  std::string tool;
  fs::path folder;
};

// Names a case by its folder in test reports.
void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.folder.string(); }

std::string tool_path(const std::string& tool) {
  if (tool == "prando") return PRANDO_PATH;
  if (tool == "toskaren") return TOSKAREN_PATH;
  return "";
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  test_support::write_bytes(path, bytes);
}

std::vector<std::string> read_arguments(const fs::path& folder) {
  std::vector<std::string> arguments;
  if (!fs::exists(folder / "args")) return arguments;
  std::istringstream lines(read_bytes(folder / "args"));
  std::string line;
  while (std::getline(lines, line)) arguments.push_back(line);
  return arguments;
}

// Every file and folder below `root`, by relative path, with the contents
// of the files ("/" marks a folder).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      files[name + "/"] = "";
    } else {
      files[name] = read_bytes(entry.path());
    }
  }
  return files;
}

// Control characters shown as escapes, so that a difference in backspaces,
// bells or line ends can be seen.
std::string visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 32 || c >= 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// Where two texts first differ, with a few lines around it.
std::string difference(const std::string& expected, const std::string& actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  size_t line = 1 + static_cast<size_t>(std::count(expected.begin(), expected.begin() + static_cast<long>(at), '\n'));
  size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  start = start == std::string::npos ? 0 : start + 1;
  auto excerpt = [start](const std::string& text) { return visible(text.substr(start, 240)); };
  std::ostringstream out;
  out << "first difference at byte " << at << " (line " << line << "); sizes " << expected.size() << " expected, "
      << actual.size() << " actual\n--- expected from that line:\n"
      << excerpt(expected) << "\n--- actual from that line:\n"
      << excerpt(actual) << "\n";
  return out.str();
}

// Sets the times of the case's `stamps` file; false, with a failure said,
// when one cannot be set, so that the case stops there.
bool set_stamps(const fs::path& folder, const fs::path& work) {
  if (!fs::exists(folder / "stamps")) return true;
  std::istringstream lines(read_bytes(folder / "stamps"));
  std::string name;
  std::string when;
  while (lines >> name >> when) {
    size_t dot = when.find('.');
    long long seconds = std::stoll(when.substr(0, dot));
    long nanoseconds = dot == std::string::npos ? 0 : std::stol(when.substr(dot + 1));
    if (!test_support::set_modification_time(work / name, seconds, nanoseconds)) {
      ADD_FAILURE() << "the stamp of " << name << " cannot be set";
      return false;
    }
  }
  return true;
}

struct RunResult {
  std::string output;
  std::string errors;
  int status = -1;
};

// `path` replaces PATH when `replace_path` is set; otherwise a non-empty
// `path` is put in front of it. `environment` adds NAME=value entries.
RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments, const fs::path& work,
                   const std::string& path, bool replace_path, const std::vector<std::string>& environment) {
  test_support::ProcessOptions options;
  options.environment = environment;
  options.directory = work;
  options.standard_output = work.parent_path() / "stdout";
  options.standard_error = work.parent_path() / "stderr";
  if (replace_path) {
    options.environment.push_back("PATH=" + path);
  } else if (!path.empty()) {
    const char* inherited = std::getenv("PATH");
    options.environment.push_back("PATH=" + path + test_support::kSearchPathSeparator +
                                  (inherited != nullptr ? inherited : "/usr/bin:/bin"));
  }
  test_support::Process process = test_support::start_process(program, arguments, options);
  test_support::ProcessResult outcome = test_support::wait_for_process(process);
  RunResult result;
  result.output = read_bytes(options.standard_output);
  fs::remove(options.standard_output);
  result.errors = read_bytes(options.standard_error);
  fs::remove(options.standard_error);
  result.status = outcome.exited ? outcome.status : 128 + outcome.signal_number;
  return result;
}

class GoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, MatchesExpectedOutputStatusAndFiles) {
  const GoldenCase& golden = GetParam();
  std::string program = tool_path(golden.tool);
  ASSERT_FALSE(program.empty()) << "no tool named " << golden.tool;

  test_support::ScratchDirectory scratch_directory;
  const fs::path& scratch = scratch_directory.path();
  fs::path work = scratch / "work";
  fs::create_directories(work);
  if (fs::exists(golden.folder / "in")) fs::copy(golden.folder / "in", work, fs::copy_options::recursive);
  std::string path_prefix;
  std::vector<std::string> environment;
  if (fs::exists(golden.folder / "converter")) {
    fs::create_directories(scratch / "bin");
#ifdef _WIN32
    fs::path converter = scratch / "bin" / "FENTALOR.exe";
#else
    fs::path converter = scratch / "bin" / "FENTALOR";
#endif
    fs::copy_file(FAKE_CONVERTER_PATH, converter);
    fs::permissions(converter, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    path_prefix = (scratch / "bin").string();
    std::string behaviour = read_bytes(golden.folder / "converter");
    environment.push_back("FAKE_CONVERTER=" + behaviour.substr(0, behaviour.find('\n')));
  }
  ASSERT_TRUE(set_stamps(golden.folder, work));
  auto before = snapshot(work);

  bool replace_path = fs::exists(golden.folder / "path");
  if (replace_path) {
    std::string line = read_bytes(golden.folder / "path");
    path_prefix = line.substr(0, line.find('\n'));
  }
  RunResult result = run_tool(program, read_arguments(golden.folder), work, path_prefix, replace_path, environment);
  auto after = snapshot(work);

  if (getenv("GOLDEN_UPDATE") != nullptr) {
    write_bytes(golden.folder / "stdout", result.output);
    write_bytes(golden.folder / "stderr", result.errors);
    if (result.status != 0) {
      write_bytes(golden.folder / "status", std::to_string(result.status) + "\n");
    } else {
      fs::remove(golden.folder / "status");
    }
    fs::remove_all(golden.folder / "out");
    if (after != before) fs::copy(work, golden.folder / "out", fs::copy_options::recursive);
  } else {
    std::string expected_output = read_bytes(golden.folder / "stdout");
    EXPECT_EQ(expected_output, result.output) << "standard output:\n" << difference(expected_output, result.output);
    ASSERT_TRUE(fs::exists(golden.folder / "stderr")) << "the case has no stderr file";
    std::string expected_errors = read_bytes(golden.folder / "stderr");
    EXPECT_EQ(expected_errors, result.errors) << "standard error:\n" << difference(expected_errors, result.errors);
    int expected_status = 0;
    if (fs::exists(golden.folder / "status")) expected_status = std::stoi(read_bytes(golden.folder / "status"));
    EXPECT_EQ(expected_status, result.status) << "exit status";
    auto expected_files = fs::exists(golden.folder / "out") ? snapshot(golden.folder / "out") : before;
    for (const auto& [name, bytes] : expected_files) {
      auto found = after.find(name);
      if (found == after.end()) {
        ADD_FAILURE() << "missing file " << name;
      } else if (found->second != bytes) {
        ADD_FAILURE() << "file " << name << ":\n" << difference(bytes, found->second);
      }
    }
    for (const auto& [name, bytes] : after) {
      if (expected_files.count(name) == 0) ADD_FAILURE() << "unexpected file " << name;
    }
  }
}

std::vector<GoldenCase> list_cases() {
  std::vector<GoldenCase> cases;
  fs::path root = CASES_DIR;
  for (const auto& tool : fs::directory_iterator(root)) {
    if (!tool.is_directory() || tool_path(tool.path().filename().string()).empty()) continue;
    for (const auto& folder : fs::directory_iterator(tool.path())) {
      if (folder.is_directory()) cases.push_back({tool.path().filename().string(), folder.path()});
    }
  }
  std::sort(cases.begin(), cases.end(), [](const GoldenCase& a, const GoldenCase& b) { return a.folder < b.folder; });
  return cases;
}

std::string case_name(const testing::TestParamInfo<GoldenCase>& info) {
  std::string name = info.param.tool + "_" + info.param.folder.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, testing::ValuesIn(list_cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenTest);
