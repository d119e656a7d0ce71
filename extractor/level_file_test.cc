/*
 * Pins the text that template_head and template_tail give for a new level file: the sizes of its
 * parts, the count of line ends and the exact wording from the place of the block onward.
 */
#include "level_file.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(LevelTemplate, HoldsStartAndLabelThenSettingsBeforeTheBlockAndListsAfter) {
  std::string before = template_head("LEVEL05");
  std::string after = template_tail();
  std::string head = ";-----START OF LEVEL.\nlevel05:\n";
  ASSERT_EQ(before.substr(0, head.size()), head);
  EXPECT_EQ(before.size() - head.size(), 474u);  // the difficulty text
  EXPECT_EQ(after.size(), 232u);                 // the lists and end line
  // 2 line ends in the start and label lines, 18 in the settings and 12 in the tail make 32.
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n') + std::count(after.begin(), after.end(), '\n'), 100 - 68);
  EXPECT_EQ(before.substr(before.size() - 2) + after, "\n\n\n;-----HIDDEN OBJECTS LIST.\n"
            ";Format:\t.db\t0,0,0\t\t\t;Object #, X, Y.\n\n\t\t.db\th'ff\t\t\t;End of list marker.\n\n"
            ";-----CREATURE LIST.\n;Format:\t.db\t0,0,0,0\t\t\t;Creature #, X, Y, direction.\n\n"
            "\t\t.db\th'ff\t\t\t;End of list marker.\n\n;-----END OF LEVEL.\n");
}

}  // namespace
