// The grid of one background as its level file holds it: 11 rows of 30
// object names, row 1 at the top and column 1 at the left; made from a
// loaded background, or read back from a level file's background block.
#pragma once

#include <string>
#include <vector>

#include "background_encoder.h"
#include "export_tables.h"
#include "text_reader.h"

inline constexpr int kLevelRows = 11;
inline constexpr int kLevelColumns = 30;
inline constexpr int kLevelCells = kLevelRows * kLevelColumns;

struct LevelGrid {
  std::string name;                // as the level file's label has it: the background's name in lower case
  std::string level_path;          // NAME.LEV
  std::string export_path;         // the export it was read from
  std::vector<std::string> cells;  // kLevelCells object names, row by row, each as the level file holds it

  // The name at `row` and `column`, both counted from 0.
  const std::string& at(int row, int column) const { return cells[static_cast<size_t>(row * kLevelColumns + column)]; }
};

// The grid that the background block of `background` names.
LevelGrid grid_of(const BackgroundRecord& background, const ObjectLookup& objects, const std::string& export_path);

// The names of a level file's background block, as read back from the
// file: `read` is false when there was no file to read them from.
struct BlockNames {
  bool read = false;
  std::vector<std::string> names;
};

// The names of the first background block of a level file, in the order
// they stand: the entries of its ".db" lines, each trimmed of blanks, up to
// a ';' that starts a comment. The block is found as a run finds it, from
// the first line that begins with the start marker to the next that begins
// with the end marker. False when the file cannot be read or holds no
// whole block; `names` then holds what was read.
bool read_block_names(TextReader& reader, std::vector<std::string>& names);
