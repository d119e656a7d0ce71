/*
 * Tests the text that grid_view draws, the one-character keys it shares with the legend, and the
 * choice of colour style. The view tests build small grids with sample_grid, render them, and
 * split the text into lines to compare or measure. Coloured output is measured only after its
 * escapes are stripped, since they take bytes but no columns. The key and style tests call
 * object_keys and cell_colours directly, with no grid.
 */
#include "grid_view.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "failure.h"

namespace {

// Four objects in known places: GEM in the first cell, BLOCK alone in row 4, BRICK filling row 11
// and EMPTY elsewhere. The expected lines and legends below depend on this layout.
LevelGrid sample_grid(const std::string& name, const std::string& export_path = "LEV01-10.TXT") {
  LevelGrid grid{name, "LEVEL02.LEV", export_path, std::vector<std::string>(kLevelCells, "EMPTY")};
  for (int c = 0; c < kLevelColumns; ++c) grid.cells[static_cast<size_t>(10 * kLevelColumns + c)] = "BRICK";
  grid.cells[3 * kLevelColumns + 6] = "BLOCK";  // row 4, column 7
  grid.cells[0] = "GEM";
  return grid;
}

// The newline that ends the text adds no empty last element, so the size is the number of printed
// lines; the blank line between two grids does count.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string without_escapes(const std::string& text) {
  return std::regex_replace(text, std::regex("\033\\[[0-9;]*m"), "");
}

TEST(GridView, DrawsOneRowOf30CellsALineInPlainCharacters) {
  const std::vector<LevelGrid> grids = {sample_grid("level02")};
  const std::string text = grid_view(grids, ObjectColours({"BRICK", "BLOCK", "GEM"}), CellColours::none);
  const std::vector<std::string> lines = lines_of(text);
  // Heading, column numbers, 11 rows and a single legend line, as four objects fit within the
  // width.
  ASSERT_EQ(lines.size(), 1u + 1u + 11u + 1u);
  EXPECT_EQ(lines[0], "level02  LEVEL02.LEV from LEV01-10.TXT");
  EXPECT_EQ(lines[1], "     1       5         10        15        20        25        30");
  EXPECT_EQ(lines[2], "  1  G . . . . . . . . . . . . . . . . . . . . . . . . . . . . .");
  // BLOCK and BRICK begin alike: the second in byte order takes its next letter.
  EXPECT_EQ(lines[5], "  4  . . . . . . B . . . . . . . . . . . . . . . . . . . . . . .");
  EXPECT_EQ(lines[12], " 11  R R R R R R R R R R R R R R R R R R R R R R R R R R R R R R");
  EXPECT_EQ(lines[13], "     . EMPTY  B BLOCK  R BRICK  G GEM");
  EXPECT_EQ(text.find('\033'), std::string::npos);
}

TEST(GridView, ColoursCellsAndStaysWithin80Columns) {
  // A long export path, and more objects than one legend line holds.
  LevelGrid grid = sample_grid("level02", "/a/very/long/path/to/the/folder/of/the/drawings/of/the/game/LEV01-10.TXT");
  // Fills row 2 and brings the legend to 34 entries. Its first line ends with OBJ12 at exactly
  // column 80, so the wrap is tried at its limit.
  for (int k = 0; k < 30; ++k) grid.cells[static_cast<size_t>(kLevelColumns + k)] = "OBJ" + std::to_string(k);
  const std::vector<LevelGrid> grids = {grid, sample_grid("level03")};
  std::vector<std::string> names(grid.cells.begin(), grid.cells.end());
  const ObjectColours colours(names);
  for (CellColours style : {CellColours::none, CellColours::palette, CellColours::true_colour}) {
    const std::string text = grid_view(grids, colours, style);
    for (const std::string& line : lines_of(without_escapes(text))) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_EQ(style != CellColours::none, text.find('\033') != std::string::npos);
  }
  const std::string palette = grid_view(grids, colours, CellColours::palette);
  // The text before the path takes 26 columns and the dots 3, which leaves 51 for the end of the
  // path: the heading is exactly 80 wide.
  EXPECT_NE(palette.find("from ...the/folder/of/the/drawings/of/the/game/LEV01-10.TXT\n"), std::string::npos);
  // Each row ends by resetting the colours.
  EXPECT_NE(palette.find("\033[0m\n"), std::string::npos);
  const std::string true_colour = grid_view(grids, colours, CellColours::true_colour);
  const Colour brick = colours.of("BRICK");
  EXPECT_NE(true_colour.find(formatted("48;2;%d;%d;%dm", brick.red, brick.green, brick.blue)), std::string::npos);
}

TEST(ObjectKeys, AreOneCharacterEachAndDistinct) {
  std::vector<std::string> names = {"EMPTY", "BRICK", "BLOCK", "BRICK", "B", "9LIVES"};
  // Names run out of characters of their own: X0 takes X, X1 takes 1, X10 takes 0, and X11 has to
  // fall back to the spare 2.
  for (int k = 0; k < 60; ++k) names.push_back("X" + std::to_string(k));
  const std::map<std::string, char> keys = object_keys(names);
  EXPECT_EQ(keys.at("EMPTY"), '.');
  EXPECT_EQ(keys.at("9LIVES"), '9');
  EXPECT_EQ(keys.at("B"), 'B');
  // B sorts before BLOCK and has its letter already, so BLOCK moves on to L.
  EXPECT_EQ(keys.at("BLOCK"), 'L');
  EXPECT_EQ(keys.at("BRICK"), 'R');
  std::set<char> seen;
  for (const auto& [name, key] : keys) EXPECT_TRUE(seen.insert(key).second) << name << " shares " << key;
}

TEST(CellColours, FollowTheTerminalAndTheSettings) {
  const struct {
    bool terminal;
    const char* no_color;
    const char* term;
    const char* colorterm;
    CellColours colours;
  } cases[] = {
      {false, nullptr, "xterm-256color", "truecolor", CellColours::none},
      {true, nullptr, "xterm-256color", nullptr, CellColours::palette},
      {true, "", "xterm", nullptr, CellColours::palette},
      {true, "1", "xterm", "truecolor", CellColours::none},
      {true, nullptr, "dumb", nullptr, CellColours::none},
      {true, nullptr, nullptr, "24bit", CellColours::true_colour},
      {true, nullptr, "xterm", "yes", CellColours::palette},
  };
  // The rows also fix the precedence: no terminal, a non-empty NO_COLOR or a dumb TERM each win
  // over COLORTERM.
  for (const auto& c : cases) {
    EXPECT_EQ(cell_colours(c.terminal, c.no_color, c.term, c.colorterm), c.colours)
        << c.terminal << " " << (c.no_color ? c.no_color : "-") << " " << (c.term ? c.term : "-");
  }
}

}  // namespace
