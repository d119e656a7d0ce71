#include "object_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "failure.h"

namespace {

std::tuple<int, int, int> rgb(const Colour& colour) { return {colour.red, colour.green, colour.blue}; }

TEST(ObjectColours, GiveEveryObjectOfAPictureAColourOfItsOwn) {
  // Far more names than the palette holds, so that names meet in it and
  // colours are made past it.
  std::vector<std::string> names;
  for (int k = 0; k < 300; ++k) names.push_back(formatted("OBJ%03d", k));
  names.push_back("EMPTY");
  const ObjectColours colours(names);
  std::set<std::tuple<int, int, int>> seen = {rgb(kEmptyColour)};
  for (const std::string& name : names) {
    if (name == "EMPTY") continue;
    EXPECT_TRUE(seen.insert(rgb(colours.of(name))).second) << name << " shares " << colours.of(name).hex();
  }
  EXPECT_EQ(colours.of("EMPTY"), kEmptyColour);
  EXPECT_EQ(colours.of("NOTGIVEN"), kEmptyColour);
}

TEST(ObjectColours, ComeFromTheNamesAloneWhereNoTwoMeet) {
  // The same colours in every picture, whatever the order or the repeats.
  const ObjectColours first({"BRICK", "LADDER", "GEM", "ROCK", "EXITDOOR"});
  const ObjectColours again({"EXITDOOR", "ROCK", "ROCK", "GEM", "LADDER", "BRICK", "EMPTY"});
  for (const char* name : {"BRICK", "LADDER", "GEM", "ROCK", "EXITDOOR"}) {
    EXPECT_EQ(first.of(name), again.of(name)) << name;
  }
  // Names that lead to different colours keep them together: each as it
  // is alone in a picture.
  const std::vector<std::string> apart = {"LADDER", "GEM", "ROCK", "STONE", "WATER"};
  std::set<std::string> alone;
  for (const std::string& name : apart) alone.insert(ObjectColours({name}).of(name).hex());
  ASSERT_EQ(alone.size(), apart.size()) << "these names no longer lead to different colours";
  const ObjectColours together(apart);
  for (const std::string& name : apart) EXPECT_EQ(together.of(name), ObjectColours({name}).of(name)) << name;
}

TEST(ObjectColours, LetTheLaterOfTwoNamesThatMeetMoveOn) {
  // Two names that lead to one colour: the first in byte order keeps it.
  std::string meeting;
  const Colour a_colour = ObjectColours({"A"}).of("A");
  for (int k = 0; k < 1000 && meeting.empty(); ++k) {
    std::string name = formatted("B%d", k);
    if (ObjectColours({name}).of(name) == a_colour) meeting = name;
  }
  ASSERT_FALSE(meeting.empty());
  const ObjectColours both({meeting, "A"});
  EXPECT_EQ(both.of("A"), a_colour);
  EXPECT_NE(both.of(meeting), a_colour);
  EXPECT_NE(both.of(meeting), kEmptyColour);
}

TEST(Colour, IsWrittenAsHexAndTellsLightFromDark) {
  EXPECT_EQ((Colour{0xE6, 0x19, 0x4B}).hex(), "#e6194b");
  EXPECT_TRUE(kEmptyColour.is_light());
  EXPECT_FALSE((Colour{0x00, 0x00, 0x75}).is_light());
}

}  // namespace
