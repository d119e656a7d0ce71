// The cells a run would change in a level file (prando -n --diff): the
// names of its old background block, as they stand in the file, against
// the new grid, cell by cell.
#pragma once

#include <string>
#include <vector>

#include "level_grid.h"
#include "run_output.h"

struct CellChange {
  int row = 0;       // from 1, at the top
  int column = 0;    // from 1, at the left
  std::string from;  // empty: the old block has no name there
  std::string to;
};

// The cells whose name in `old_names` (row by row, as read_block_names
// gives them) differs from `grid`'s, in row order.
std::vector<CellChange> changed_cells(const std::vector<std::string>& old_names, const LevelGrid& grid);

// One line a change: "LEVEL02.LEV: row 4, column 7: BRICK -> STONE", the
// grid's level file first; a cell that the old block lacks is "(none)".
// Old names past the grid's last cell, which the new block drops, get one
// line of their own.
std::string change_lines(const std::vector<std::string>& old_names, const LevelGrid& grid);

// Prints the lines of change_lines as a report of what is out of date
// (every mode but a quiet run), when there are any.
void tell_changed_cells(RunOutput& output, const std::vector<std::string>& old_names, const LevelGrid& grid);
