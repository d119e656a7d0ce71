#include "dependency_file.h"

#include <gtest/gtest.h>

namespace {

TEST(DependencyFile, QuotesWhatMakeReadsSpecially) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  const Case cases[] = {
      {"LEVEL02.LEV", "LEVEL02.LEV"},
      {"my file.TXT", "my\\ file.TXT"},
      {"a\tb", "a\\\tb"},
      {"cost$5", "cost$$5"},
      {"#1.LEV", "\\#1.LEV"},
      {"dir\\ x", "dir\\\\\\ x"},  // a backslash before a blank is doubled
      {"dir\\x", "dir\\x"},        // elsewhere it stays as it is
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_for_make(c.name), c.quoted) << c.name;
}

TEST(DependencyFile, RuleWithEachPrerequisiteOnceAndEmptyRulesOnRequest) {
  EXPECT_EQ(dependency_text({"LEVEL01.LEV", "LEVEL02.LEV"}, {"LEV01-10.DRW", "LEV01-10.TXT", "LEV01-10.TXT"}, false),
            "LEVEL01.LEV LEVEL02.LEV: LEV01-10.DRW LEV01-10.TXT\n");
  EXPECT_EQ(dependency_text({"stamp"}, {"a b.TXT"}, true), "stamp: a\\ b.TXT\n\na\\ b.TXT:\n");
  // No target, no rule; the empty rules still keep a removed file from
  // stopping the build.
  EXPECT_EQ(dependency_text({}, {"X.TXT"}, false), "");
  EXPECT_EQ(dependency_text({}, {"X.TXT"}, true), "\nX.TXT:\n");
}

TEST(DependencyFile, LongLinesAreContinuedWithABackslash) {
  std::vector<std::string> levels;
  for (int k = 1; k <= 20; ++k) levels.push_back("LEVEL" + std::to_string(k) + ".LEV");
  std::string text = dependency_text({"LEVELS.INC"}, levels, false);
  size_t start = 0;
  std::string joined;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 78u) << line;
    bool continued = end + 1 < text.size();
    if (continued) {
      ASSERT_GE(line.size(), 2u);
      EXPECT_EQ(line.substr(line.size() - 2), " \\") << line;
      line.erase(line.size() - 2);
    }
    joined += line;
    start = end + 1;
  }
  EXPECT_NE(text.find(" \\\n"), std::string::npos);
  // Joined again, the lines are the one rule.
  std::string expected = "LEVELS.INC:";
  for (const std::string& level : levels) expected += " " + level;
  EXPECT_EQ(joined, expected);
}

}  // namespace
