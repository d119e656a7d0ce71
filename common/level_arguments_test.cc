/*
 * Exercises read_command_line, mostly through tables of cases run in a loop, under one set of
 * rules that keeps names as typed and one that upper-cases them. A first argument beginning with a
 * letter would be taken as the file, so the tests of level names put a number in front of them.
 * Where the list is compared in a table that number is a rejected "0", which adds no entry; where
 * warnings are compared it is a plain "5", which adds no warning.
 */
#include "level_arguments.h"

#include <gtest/gtest.h>

namespace {

// The rules differ in the case of the level entries only; a named file's path and extension come
// out in upper case under both.
const LevelListRules kLower = {"level%02d", false, ".TXT"};
const LevelListRules kUpper = {"LEVEL%02d", true, ".INC"};

// An empty list and a list holding one empty name both give "", so this text alone cannot tell
// them apart.
std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& entry : list) text += (text.empty() ? "" : " ") + entry;
  return text;
}

TEST(LevelArguments, ClassifiesNumbersRangesAndNames) {
  struct Case {
    const char* argument;
    const char* entries;  // as the lower-case rules list them
  };
  // An empty entries text means the argument is rejected, except in the last row. In "5--7" the
  // second number is -7, below the first; in "5-65543" it is capped at 32767, above 99. "-5"
  // begins with no digit and so counts as a name.
  const Case cases[] = {
      {"5", "level05"},
      {"05", "level05"},
      {"5x", "level05"},
      {"7abc", "level07"},
      {"99", "level99"},
      {"0", ""},
      {"100", ""},
      {"65541", ""},  // must not wrap round to level 5
      {"99999999999999999999", ""},
      {"9-11", "level09 level10 level11"},
      {"1x-3", "level01 level02 level03"},
      {"5-7-9", "level05 level06 level07"},
      {"5-+7", "level05 level06 level07"},
      {"5- \t7", "level05 level06 level07"},
      {"5-5", ""},
      {"21-3", ""},
      {"0-5", ""},
      {"95-100", ""},
      {"5-", ""},
      {"5-x", ""},
      {"5--7", ""},
      {"5-65543", ""},
      {"_x", "_x"},
      {"-5", "-5"},
      {"background1", "backgrou"},
      {"MixedCase", "MixedCas"},
      {"", ""},  // an empty argument is an empty name
  };
  for (const Case& c : cases) {
    // "0" adds nothing and keeps the argument from naming a file.
    CommandLine line = read_command_line({"0", c.argument}, kLower);
    EXPECT_EQ(joined(line.level_list), c.entries) << "argument '" << c.argument << "'";
  }
  // Settles what the joined text leaves open: the empty argument adds one entry, while the "0"
  // before it adds none.
  EXPECT_EQ(read_command_line({"0", ""}, kLower).level_list, std::vector<std::string>{""});
}

TEST(LevelArguments, WarnsOfArgumentsReadOtherwiseThanTyped) {
  struct Case {
    const char* argument;
    const char* warning;  // empty: none
  };
  // A leading zero or a proper range is no misreading, so "05" and "9-11" stay silent. Any other
  // character beside the digits and the one '-' brings a warning, even the '+' or the blank that
  // the reader skips over.
  const Case cases[] = {
      {"5", ""},
      {"05", ""},
      {"9-11", ""},
      {"2,3", "2,3 is read as 2"},
      {"3x", "3x is read as 3"},
      {"1..3", "1..3 is read as 1"},
      {"1x-3", "1x-3 is read as 1-3"},
      {"5-7-9", "5-7-9 is read as 5-7"},
      {"5-+7", "5-+7 is read as 5-7"},
      {"5- 7", "5- 7 is read as 5-7"},
      {"backgrou", ""},
      {"background1", "background1 is cut to 8 characters: backgrou"},
      // Rejected: told once, as asking for no level.
      {"100x", "100x asks for no level: level numbers run from 1 to 99"},
  };
  for (const Case& c : cases) {
    CommandLine line = read_command_line({"5", c.argument}, kLower);
    // One warning at most is expected for each row, so a rejected "100x" must not also be reported
    // as read otherwise.
    std::vector<std::string> expected;
    if (*c.warning != '\0') expected.push_back(c.warning);
    EXPECT_EQ(line.warnings, expected) << "argument '" << c.argument << "'";
  }
  // The argument is quoted as typed, but the cut name appears as it was listed, here in upper
  // case.
  EXPECT_EQ(read_command_line({"3", "background1"}, kUpper).warnings,
            std::vector<std::string>{"background1 is cut to 8 characters: BACKGROU"});
  // In command-line order, whatever their kind.
  EXPECT_EQ(read_command_line({"7abc", "0", "3x"}, kLower).warnings,
            (std::vector<std::string>{"7abc is read as 7", "0 asks for no level: level numbers run from 1 to 99",
                                      "3x is read as 3"}));
}

TEST(LevelArguments, NamesUpperCasedOnlyUnderUpperCaseRules) {
  // The dot counts towards the 8 characters, so "back1.lev" loses its last letter, and the
  // extension of the rules is not applied to level names.
  CommandLine line = read_command_line({"3", "background", "back1.lev", "-x"}, kUpper);
  EXPECT_FALSE(line.file_named);
  EXPECT_EQ(joined(line.level_list), "LEVEL03 BACKGROU BACK1.LE -X");
}

TEST(LevelArguments, FirstArgumentBeginningWithALetterNamesTheFile) {
  struct Case {
    std::vector<std::string> arguments;
    bool file_named;
    const char* file_path;
    bool level_arguments_given;
  };
  // The first character alone decides: "lev01-10" is a file despite looking like a range, and
  // "back1" in second place is a level name. "Foo." already has its '.', so nothing is appended.
  const Case cases[] = {
      {{"foo"}, true, "FOO.TXT", false},
      {{"foo.dat", "5"}, true, "FOO.DAT", true},
      {{"Foo."}, true, "FOO.", false},
      {{"lev01-10", "5"}, true, "LEV01-10.TXT", true},
      {{"levels/foo"}, true, "LEVELS/FOO.TXT", false},
      {{"5", "back1"}, false, "", true},
      {{"_x"}, false, "", true},
      {{"\xe9t\xe9"}, false, "", true},  // bytes above 127 are no letters
  };
  // Every row has at least one argument, which the failure messages rely on when they print the
  // first.
  for (const Case& c : cases) {
    CommandLine line = read_command_line(c.arguments, kLower);
    EXPECT_EQ(line.file_named, c.file_named) << c.arguments[0];
    EXPECT_EQ(line.file_path, c.file_path) << c.arguments[0];
    EXPECT_EQ(line.level_arguments_given, c.level_arguments_given) << c.arguments[0];
  }
  EXPECT_EQ(read_command_line({"Out.Asm", "3"}, kUpper).file_path, "OUT.ASM");
  EXPECT_EQ(read_command_line({"Levels", "3"}, kUpper).file_path, "LEVELS.INC");
}

TEST(LevelArguments, KeepsOrderAndDuplicatesAndFlagsDecades) {
  CommandLine line = read_command_line({"35", "5", "5", "90-91", "99", "name"}, kLower);
  EXPECT_EQ(joined(line.level_list), "level35 level05 level05 level90 level91 level99 name");
  // By (n - 1) / 10, level 5 sets flag 0, 35 sets flag 3, 90 sets flag 8, and 91 and 99 set flag
  // 9; the name sets none.
  std::array<bool, 10> expected = {true, false, false, true, false, false, false, false, true, true};
  EXPECT_EQ(line.decade_flags, expected);
}

TEST(LevelArguments, HoldsMoreEntriesThanTheOriginalTables) {
  CommandLine line = read_command_line({"1-99", "1-99"}, kUpper);
  // Two ranges of 99 levels make 198 entries, repeats included. The check must stop the test on
  // failure, as the next line reads index 197, the last entry.
  ASSERT_EQ(line.level_list.size(), 198u);
  EXPECT_EQ(line.level_list[197], "LEVEL99");
}

}  // namespace
