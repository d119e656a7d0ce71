// The command lines of both tools on any argument list: the input split at
// NUL bytes into arguments (so an argument may be empty). Every classified
// level lies in 1 to 99, every list entry is a level name of at most 8
// characters, and every decade flag belongs to a listed level.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "failure.h"
#include "fuzz_support.h"
#include "level_arguments.h"
#include "exit_status.h"

namespace {

// N NUL bytes give N + 1 arguments, since each NUL closes one even when nothing precedes it: the
// bytes "a", NUL, NUL, "b" become "a", "" and "b".
std::vector<std::string> split_arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  // The text after the last NUL is an argument too, so input that ends in NUL ends in an empty
  // one. Input of no bytes gives an empty list, not a list of one empty argument.
  if (size > 0) arguments.push_back(current);
  return arguments;
}

// Only the number and name kinds carry a property to check; an argument of any other kind passes.
void check_classification(const std::string& argument) {
  LevelArgument classified = classify_level_argument(argument);
  if (classified.kind == LevelArgument::Kind::numbers) {
    fuzz::require(classified.first >= 1 && classified.last <= 99 && classified.first <= classified.last,
                  "a number range lies in 1 to 99, ascending");
  }
  if (classified.kind == LevelArgument::Kind::name) {
    fuzz::require(classified.name == argument.substr(0, 8), "a name is the first 8 characters as typed");
  }
}

// Nothing here catches a Failure, so one thrown by read_command_line for any argument list counts
// as a finding.
void check_command_line(const std::vector<std::string>& arguments, const LevelListRules& rules) {
  CommandLine line = read_command_line(arguments, rules);
  std::set<std::string> listed(line.level_list.begin(), line.level_list.end());
  for (const std::string& entry : listed) {
    fuzz::require(entry.size() <= 8, "a level list entry holds at most 8 characters");
  }
  for (size_t k = 0; k < line.decade_flags.size(); ++k) {
    if (!line.decade_flags[k]) continue;
    bool found = false;
    // Flag k stands for levels 10k + 1 to 10k + 10, so flag 0 covers 1 to 10 and flag 1 covers 11
    // to 20.
    for (int n = static_cast<int>(10 * k + 1); n <= static_cast<int>(10 * k + 10); ++n) {
      // The number is spelled with the rules' own format, as the lookup is exact: 7 is sought as
      // "level07" under the first rules and "LEVEL07" under the second.
      if (listed.count(formatted(rules.number_format, n)) == 1) found = true;
    }
    fuzz::require(found, "a decade flag belongs to a listed level");
  }
  if (line.file_named) fuzz::require(line.file_path.find('.') != std::string::npos, "a named file has a '.'");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments = split_arguments(data, size);
  for (const std::string& argument : arguments) check_classification(argument);
  check_command_line(arguments, LevelListRules{"level%02d", false, ".TXT"});
  check_command_line(arguments, LevelListRules{"LEVEL%02d", true, ".INC"});
  try {
    ToolArguments command;
    command.arguments = arguments;
    BuildRequest request = build_level_list(command, RunOutput("toskaren", RunMode::write, false, false));
    fuzz::require(!request.level_list.empty(), "a build request lists a level");
  } catch (const Failure& failure) {
    // A Failure is an accepted end here, but only with the usage status.
    fuzz::require(failure.status == exit_status::kUsage, "a command line without levels ends with the usage, status 1");
  }
  return 0;
}
