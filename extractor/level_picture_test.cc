/*
 * Checks the SVG text that level_picture makes of small hand-built grids, and which existing files
 * holds_a_picture lets a picture replace. The grids come from grid_named and are drawn with an
 * ObjectColours; the result is searched as plain text, not parsed as XML. The order and spacing of
 * attributes are therefore pinned too, and a change of markup means changing these strings.
 */
#include "level_picture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "reader_over.h"

namespace {

using test_support::reader_over;

// Cells lie row by row, counted from zero, so 3 * 30 + 6 = 96 is row 4, column 7 counted from one.
// All but two cells stay EMPTY, the last one included, which the tests look for at row 11, column
// 30.
LevelGrid grid_named(const std::string& name, const std::string& object_at_corner) {
  LevelGrid grid{name, "X.LEV", "LEV01-10.TXT", std::vector<std::string>(kLevelCells, "EMPTY")};
  grid.cells[0] = object_at_corner;
  grid.cells[3 * kLevelColumns + 6] = "BRICK";  // row 4, column 7
  return grid;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The text of the group whose id is `id`, up to the next group.
std::string group_text(const std::string& svg, const std::string& id) {
  size_t start = svg.find("<g id=\"" + id + "\">");
  if (start == std::string::npos) return "";
  // Searching from one past `start` keeps this group from being found as its own successor; the
  // last group runs to the end of the text.
  size_t end = svg.find("<g id=", start + 1);
  return svg.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(LevelPicture, DrawsEachBackgroundAsAGroupOf330NamedCells) {
  const std::vector<LevelGrid> grids = {grid_named("level01", "GEM"), grid_named("level02", "ROCK")};
  const ObjectColours colours({"BRICK", "GEM", "ROCK"});
  const std::string svg = level_picture(grids, colours);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "), std::string::npos);
  // The two searches meet at one attribute only if no width stands between the svg tag and the
  // first rect.
  EXPECT_EQ(svg.find(" width=\"", svg.find("<svg")), svg.find(" width=\"", svg.find("<rect")));  // no fixed size
  for (const char* id : {"level01", "level02"}) {
    SCOPED_TRACE(id);
    const std::string group = group_text(svg, id);
    EXPECT_EQ(count_of(group, " data-row=\""), 330u);
    EXPECT_EQ(count_of(group, "<title>"), 330u);
    EXPECT_NE(group.find(">" + std::string(id) + "</text>"), std::string::npos);  // the name above the grid
    // The names and the hex colour hold no character special to a regular expression, so they go
    // in unescaped.
    const std::regex brick("fill=\"" + colours.of("BRICK").hex() +
                           "\" data-row=\"4\" data-column=\"7\" data-object=\"BRICK\"><title>" + id +
                           " row 4 column 7: BRICK</title>");
    EXPECT_TRUE(std::regex_search(group, brick));
    EXPECT_NE(
        group.find("fill=\"" + kEmptyColour.hex() + "\" data-row=\"11\" data-column=\"30\" data-object=\"EMPTY\""),
        std::string::npos);
  }
  // The legend: the objects drawn, each once, with its colour.
  const std::string legend = svg.substr(svg.find("<g id=\"legend\""));
  // BRICK and EMPTY are in both grids, yet get one entry each.
  for (const char* name : {"EMPTY", "BRICK", "GEM", "ROCK"}) {
    EXPECT_EQ(count_of(legend, std::string(">") + name + "</text>"), 1u) << name;
    EXPECT_NE(legend.find(colours.of(name).hex()), std::string::npos) << name;
  }
}

TEST(LevelPicture, KeepsIdsUniqueAndEscapesNames) {
  // The first two grids share a name, so the second id needs the suffix -2. In the third name the
  // escape \x01 ends at the y, which is no hex digit.
  std::vector<LevelGrid> grids = {grid_named("a&b<c", "A\"B"), grid_named("a&b<c", "EMPTY"),
                                  grid_named(std::string("x\x01y\xff"), "EMPTY")};
  const std::string svg = level_picture(grids, ObjectColours({"A\"B", "BRICK"}));
  EXPECT_NE(svg.find("<g id=\"a&amp;b&lt;c\">"), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"a&amp;b&lt;c-2\">"), std::string::npos);
  EXPECT_NE(svg.find("data-object=\"A&quot;B\"><title>a&amp;b&lt;c row 1 column 1: A&quot;B</title>"),
            std::string::npos);
  // A control character and a byte that is no UTF-8 are written as
  // messages show them: no XML parser would take them raw.
  EXPECT_NE(svg.find("<g id=\"x\\001y\\377\">"), std::string::npos);
  EXPECT_EQ(svg.find('\x01'), std::string::npos);
  EXPECT_EQ(svg.find('\xff'), std::string::npos);
}

TEST(LevelPicture, OfNoBackgroundSaysSo) {
  const std::string svg = level_picture({}, ObjectColours({}));
  EXPECT_NE(svg.find("No background asked for is in the exports read."), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(HoldsAPicture, TakesOnlyEmptyFilesAndSvgOrXmlText) {
  // White space alone counts as empty, and a byte order mark or blank lines before the first tag
  // are passed over; a tag cut short is refused.
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"", true},
      {"\n  \r\n", true},
      {"<?xml version=\"1.0\"?>\n<svg/>", true},
      {"\xEF\xBB\xBF<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"\n\n<!-- a comment -->\n<svg/>", true},
      {"<html></html>", false},
      {";-----START OF LEVEL.\n", false},
      {"LEVEL02.LEV: LEV01-10.TXT\n", false},
      {"<sv", false},
  };
  for (const auto& c : cases) {
    TextReader reader = reader_over(c.text);
    EXPECT_EQ(holds_a_picture(reader), c.taken) << c.text;
  }
}

}  // namespace
