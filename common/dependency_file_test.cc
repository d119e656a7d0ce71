/*
 * Checks how a name gets into a dependency file, from single names up to whole rules. Two tables
 * drive the pure string functions: one pins the exact quoting, the other the exact wording of each
 * refusal, where an empty text means the name is carried. The remaining tests build whole texts
 * with dependency_text, which quotes the prerequisites itself but takes targets as already
 * written. Nothing here touches the disk, so the guards and the replacement of an existing file
 * are not exercised.
 */
#include "dependency_file.h"

#include <gtest/gtest.h>

namespace {

TEST(DependencyFile, QuotesInTheFormMakeAndNinjaBothRead) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  const Case cases[] = {
      {"LEVEL02.LEV", "LEVEL02.LEV"},
      {"my file.TXT", "my\\ file.TXT"},
      {"cost$5", "cost$$5"},
      {"#1.LEV", "\\#1.LEV"},
      {"co:lon/X:Y.LEV", "co\\:lon/X\\:Y.LEV"},
      {"dir\\ x", "dir\\\\\\ x"},  // a backslash before a blank is doubled
      {"dir\\x", "dir\\x"},        // elsewhere it stays as it is
      {"caf\xe9/-x%(1)y", "caf\xe9/-x%(1)y"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_for_make(c.name), c.quoted) << c.name;
}

TEST(DependencyFile, RefusesANameThatMakeAndNinjaWouldNotBothReadBack) {
  using enum RulePlace;
  const char* const special = "it begins with '.' and holds no '/', which make may read as a special target";
  const char* const home = "it begins with '~', which make reads as a home folder";
  struct Case {
    const char* name;
    RulePlace place;
    const char* problem;  // empty: carried
  };
  // The first problem found is the one reported: characters are checked from the left, then '%' in
  // a target, the beginning, the end, and last make's words. A leading "./" is dropped before the
  // beginning is judged, so "./~x" fails like "~x".
  const Case cases[] = {
      {"co:lon/LEV01-10.TXT", prerequisite, ""},
      {"lv cost/lv$cost/lv#cost", target, ""},
      {"-x/a\\b/caf\xe9/(1)/{2}/!@+,~", target, ""},
      {"50%/LEV01-10.TXT", prerequisite, ""},
      {"50%/LEV01-10.TXT", target, "it holds '%', which makes a pattern of a target"},
      {".hidden.TXT", prerequisite, ""},
      {".SILENT", target, special},
      {"./.SILENT", target, special},
      {"sub/.x", target, ""},
      {"st*ar/LEV01-10.TXT", prerequisite, "it holds '*'"},
      {"qu?st", prerequisite, "it holds '?'"},
      {"br[ack]et", prerequisite, "it holds '['"},
      {"semi;colon", prerequisite, "it holds ';'"},
      {"pi|pe", prerequisite, "it holds '|'"},
      {"eq=ual", prerequisite, "it holds '='"},
      {"it's", prerequisite, "it holds '''"},
      {"new\nline", prerequisite, "it holds a newline"},
      {"tab\there", prerequisite, "it holds a tab"},
      {"cr\r", prerequisite, "it holds a carriage return"},
      {"esc\x1b[2J", prerequisite, "it holds the control character 0x1b"},
      {"a\\#b", prerequisite, "it holds '\\' before '#'"},
      {"a\\:b", prerequisite, "it holds '\\' before ':'"},
      {"a\\$b", prerequisite, "it holds '\\' before '$'"},
      {"trailing\\", prerequisite, "it ends in '\\'"},
      {"colon:", prerequisite, "it ends in ':'"},
      {"lib(member)", prerequisite, "it ends in ')', which make reads as a member of an archive"},
      {"blank ", prerequisite, "it ends in a blank"},
      {"~/LEV01-10.TXT", prerequisite, home},
      {"./~x/LEV01-10.TXT", prerequisite, home},
      {"include", prerequisite, "it is make's word include"},
      {"", prerequisite, "it is empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_problem(c.name, c.place), c.problem) << c.name;
}

TEST(DependencyFile, RuleWithEachPrerequisiteOnceAndEmptyRulesOnRequest) {
  EXPECT_EQ(dependency_text({"LEVEL01.LEV", "LEVEL02.LEV"}, {"LEV01-10.DRW", "LEV01-10.TXT", "LEV01-10.TXT"}, false),
            "LEVEL01.LEV LEVEL02.LEV: LEV01-10.DRW LEV01-10.TXT\n");
  // The empty rule reuses the quoted name, so both mentions of the prerequisite read back as the
  // same file.
  EXPECT_EQ(dependency_text({"stamp"}, {"a b.TXT"}, true), "stamp: a\\ b.TXT\n\na\\ b.TXT:\n");
  // No target, no rule; the empty rules still keep a removed file from
  // stopping the build.
  EXPECT_EQ(dependency_text({}, {"X.TXT"}, false), "");
  EXPECT_EQ(dependency_text({}, {"X.TXT"}, true), "\nX.TXT:\n");
}

TEST(DependencyFile, LongLinesAreContinuedWithABackslash) {
  std::vector<std::string> levels;
  // Twenty names need about 240 columns, so the rule must wrap: the first line stops at 66 columns
  // after LEVEL5.LEV, as the next name would reach 77.
  for (int k = 1; k <= 20; ++k) levels.push_back("LEVEL" + std::to_string(k) + ".LEV");
  std::string text = dependency_text({"LEVELS.INC"}, levels, false);
  size_t start = 0;
  std::string joined;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // 76 columns of words, plus the two characters of " \".
    EXPECT_LE(line.size(), 78u) << line;
    bool continued = end + 1 < text.size();
    if (continued) {
      ASSERT_GE(line.size(), 2u);
      EXPECT_EQ(line.substr(line.size() - 2), " \\") << line;
      // Only the mark goes; the blank that opens the next line stays and separates the words once
      // joined.
      line.erase(line.size() - 2);
    }
    joined += line;
    start = end + 1;
  }
  // Without a continuation the checks inside the loop would never have run.
  EXPECT_NE(text.find(" \\\n"), std::string::npos);
  // Joined again, the lines are the one rule.
  std::string expected = "LEVELS.INC:";
  for (const std::string& level : levels) expected += " " + level;
  EXPECT_EQ(joined, expected);
}

}  // namespace
