/*
 * Turns the tools' arguments into a list of level names, flags for the decades they touch, and
 * warnings. read_command_line first takes off a leading file name where one may stand, then passes
 * each remaining argument to classify_level_argument, which decides by the first character between
 * a name and a number or range. Accepted numbers are expanded through the caller's format. A
 * rejected argument adds no level but leaves a record and a warning, and the arguments after it
 * are still read.
 */
#include "level_arguments.h"

#include "ascii_text.h"
#include "failure.h"
#include "dos_names.h"

namespace {

const int kNumberCeiling = 32767;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number behind a range's '-': blanks and tabs, then one optional sign.
int read_second_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The sign is kept so that "5--7" gives -7, which the caller's order check then rejects; "5-+7"
  // gives 7 and is accepted with a warning.
  int value = read_level_number(text.substr(i));
  return negative ? -value : value;
}

bool is_level_number(int n) { return n >= 1 && n <= 99; }

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// The warning for an accepted number or range that holds more than its
// digits (and the '-' between them), or empty: "2,3 is read as 2".
std::string misreading_of(std::string_view typed, const LevelArgument& argument) {
  size_t dash = typed.find('-');
  // Leading zeros count as plain, so "007" gives no warning. "5-7-9" splits at its first '-', and
  // "7-9" is not all digits, so it is reported as read as 5-7.
  bool plain = dash == std::string_view::npos
                   ? is_digits(typed)
                   : is_digits(typed.substr(0, dash)) && is_digits(typed.substr(dash + 1));
  if (plain) return "";
  std::string reading = argument.first == argument.last ? formatted("%d", argument.first)
                                                        : formatted("%d-%d", argument.first, argument.last);
  return shown(typed) + " is read as " + reading;
}

}  // namespace

int read_level_number(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (!is_digit(c)) break;
    value = value * 10 + (c - '0');
    // Clamping after each digit keeps the next step at 327679 at most, so a digit string of any
    // length cannot overflow the int.
    if (value > kNumberCeiling) value = kNumberCeiling;
  }
  return value;
}

LevelArgument classify_level_argument(std::string_view argument) {
  LevelArgument result;
  // An empty argument counts as a name too, and the test for it must come first because
  // argument[0] needs a character.
  if (argument.empty() || !is_digit(argument[0])) {
    result.kind = LevelArgument::Kind::name;
    result.name = std::string(argument.substr(0, kNameLength));
    return result;
  }
  int first = read_level_number(argument);
  int last = first;
  size_t dash = argument.find('-');
  if (dash != std::string_view::npos) {
    last = read_second_number(argument.substr(dash + 1));
    // The result is still of kind rejected here. Equal ends are refused as well ("5-5"), and so is
    // an open range: "5-" reads its end as 0.
    if (first >= last) return result;
  }
  if (!is_level_number(first) || !is_level_number(last)) return result;
  result.kind = LevelArgument::Kind::numbers;
  result.first = first;
  result.last = last;
  return result;
}

CommandLine read_command_line(const std::vector<std::string>& arguments, const LevelListRules& rules,
                              bool file_may_be_named) {
  CommandLine line;
  size_t next = 0;
  // Only a letter in first place marks a file, so a run that starts with a level number has no
  // file argument.
  if (file_may_be_named && !arguments.empty() && !arguments[0].empty() && is_ascii_letter(arguments[0][0])) {
    line.file_named = true;
    line.file_path = arguments[0];
    if (line.file_path.find('.') == std::string::npos) line.file_path += rules.extension;
    line.file_path = upper_case(line.file_path);
    next = 1;
  }
  line.level_arguments_given = next < arguments.size();
  for (; next < arguments.size(); ++next) {
    LevelArgument argument = classify_level_argument(arguments[next]);
    switch (argument.kind) {
      case LevelArgument::Kind::numbers:
        for (int k = argument.first; k <= argument.last; ++k) {
          line.level_list.push_back(formatted(rules.number_format, k));
          // Taking 1 off puts 10 in flag 0, 11 in flag 1 and 99 in flag 9, so levels 1 to 99 stay
          // inside the ten flags.
          line.decade_flags[static_cast<size_t>((k - 1) / 10)] = true;
        }
        if (std::string misread = misreading_of(arguments[next], argument); !misread.empty()) {
          line.warnings.push_back(misread);
        }
        break;
      case LevelArgument::Kind::name:
        line.level_list.push_back(rules.upper_case_names ? upper_case(argument.name) : argument.name);
        if (arguments[next].size() > kNameLength) {
          line.warnings.push_back(formatted("%s is cut to %zu characters: %s", shown(arguments[next]).c_str(),
                                           kNameLength, shown(line.level_list.back()).c_str()));
        }
        break;
      case LevelArgument::Kind::rejected:
        line.rejected.push_back({arguments[next], arguments[next].find('-') != std::string::npos});
        line.warnings.push_back(rejection_text(line.rejected.back()));
        break;
    }
  }
  return line;
}

std::string rejection_text(const RejectedArgument& rejected) {
  if (rejected.range) {
    return shown(rejected.argument) +
           " asks for no level: a range runs from a lower to a higher level number, both from 1 to 99";
  }
  return shown(rejected.argument) + " asks for no level: level numbers run from 1 to 99";
}
