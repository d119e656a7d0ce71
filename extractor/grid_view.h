// The grids on standard output (prando --show): for each background its
// name, its level file and its export, then its 11 rows, one row of 30
// cells a line under the numbers of the columns, each line led by its row
// number, and a legend of its objects. A cell is two characters: its
// object's key (EMPTY's is '.') and a blank, coloured on a terminal that
// takes colour. No line is wider than 80 columns.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "level_grid.h"
#include "object_colours.h"

// How the cells are drawn.
enum class CellColours {
  none,         // plain characters: into a file or a pipe, or NO_COLOR
  palette,      // the 256 colours nearly every terminal has
  true_colour,  // 24-bit colour, where COLORTERM says the terminal takes it
};

// The colours for standard output: none unless it is a terminal that takes
// colour escapes, nor when NO_COLOR is set to anything but "" or TERM is
// "dumb" (null: not set).
CellColours cell_colours(bool colour_terminal, const char* no_color, const char* term, const char* colorterm);

// A key of one character for each of `names`, EMPTY's '.': the first
// letter or digit of the name that no name before it in byte order took,
// else the first free digit, lower-case letter or other mark. Past the
// ninety or so characters there are, names share '?'.
std::map<std::string, char> object_keys(std::vector<std::string> names);

// The text that --show prints for `grids`.
std::string grid_view(const std::vector<LevelGrid>& grids, const ObjectColours& colours, CellColours style);
