// The command lines of both tools: an optional file named by the first
// argument, then level arguments, each a level number, a range of level
// numbers or a name. The tools differ only in the points of LevelListRules.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// One level argument as classified.
struct LevelArgument {
  enum class Kind { numbers, name, rejected };
  Kind kind = Kind::rejected;
  int first = 0;  // numbers: the levels first to last, ascending
  int last = 0;
  std::string name;  // name: the first 8 characters as typed
};

// Reads the decimal digits at the start of `text` ("no digits" gives 0). A
// value too large for 16 bits reads as 32767, so it is rejected like every
// other number above 99 instead of wrapping round to a small one.
int read_level_number(std::string_view text);

LevelArgument classify_level_argument(std::string_view argument);

struct LevelListRules {
  const char* number_format;  // "level%02d" or "LEVEL%02d"
  bool upper_case_names;      // name arguments upper-cased
  const char* extension;      // appended to a named file without '.'
};

// A level argument that asks for no level, and why.
struct RejectedArgument {
  std::string argument;
  bool range;  // a range, rather than a single number
};

struct CommandLine {
  bool file_named = false;
  std::string file_path;  // upper case, with `extension` when it had no '.'
  bool level_arguments_given = false;
  std::vector<std::string> level_list;
  std::array<bool, 10> decade_flags{};  // flag d: a level (n - 1) / 10 == d
  std::vector<RejectedArgument> rejected;  // in command-line order
  // The warnings of the arguments, in command-line order: those that ask
  // for no level (rejection_text) and those read otherwise than typed,
  // most likely typos ("2,3 is read as 2", a name cut to 8 characters).
  std::vector<std::string> warnings;
};

// The warning text for an argument that asks for no level: "100 asks for
// no level: level numbers run from 1 to 99".
std::string rejection_text(const RejectedArgument& rejected);

// `arguments` are the user's arguments, without the program name. When
// `file_may_be_named` is false (the file was named otherwise) every
// argument is a level argument.
CommandLine read_command_line(const std::vector<std::string>& arguments, const LevelListRules& rules,
                              bool file_may_be_named = true);

