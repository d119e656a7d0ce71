#include "level_file.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(LevelTemplate, HoldsStartAndLabelThenSettingsBeforeTheBlockAndListsAfter) {
  LevelText text = make_level_template("LEVEL05");
  std::string head = ";-----START OF LEVEL.\nlevel05:\n";
  ASSERT_EQ(text.level_text.substr(0, head.size()), head);
  EXPECT_EQ(text.split_point - head.size(), 474u);                  // the difficulty text
  EXPECT_EQ(text.level_text.size() - text.split_point, 232u);       // the lists and end line
  EXPECT_EQ(std::count(text.level_text.begin(), text.level_text.end(), '\n'), 100 - 68);
  EXPECT_EQ(text.level_text.substr(text.split_point - 2), "\n\n\n;-----HIDDEN OBJECTS LIST.\n"
            ";Format:\t.db\t0,0,0\t\t\t;Object #, X, Y.\n\n\t\t.db\th'ff\t\t\t;End of list marker.\n\n"
            ";-----CREATURE LIST.\n;Format:\t.db\t0,0,0,0\t\t\t;Creature #, X, Y, direction.\n\n"
            "\t\t.db\th'ff\t\t\t;End of list marker.\n\n;-----END OF LEVEL.\n");
}

}  // namespace
