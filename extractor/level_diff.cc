/*
 * Compares the names of an old background block with a new grid and words the differences as
 * report lines. tell_changed_cells gets its text from change_lines, which takes the cells from
 * changed_cells and adds the surplus names itself.
 */
#include "level_diff.h"

#include "failure.h"

std::vector<CellChange> changed_cells(const std::vector<std::string>& old_names, const LevelGrid& grid) {
  std::vector<CellChange> changes;
  for (int r = 0; r < kLevelRows; ++r) {
    for (int c = 0; c < kLevelColumns; ++c) {
      const size_t k = static_cast<size_t>(r * kLevelColumns + c);
      // An old block may be short: a cell past its end counts as an empty name, which change_lines
      // shows as "(none)".
      const std::string from = k < old_names.size() ? old_names[k] : "";
      if (from != grid.at(r, c)) changes.push_back({r + 1, c + 1, from, grid.at(r, c)});
    }
  }
  return changes;
}

std::string change_lines(const std::vector<std::string>& old_names, const LevelGrid& grid) {
  const std::string file = shown(grid.level_path);
  std::string lines;
  for (const CellChange& change : changed_cells(old_names, grid)) {
    lines += formatted("%s: row %d, column %d: %s -> %s\n", file.c_str(), change.row, change.column,
                       change.from.empty() ? "(none)" : shown(change.from).c_str(), shown(change.to).c_str());
  }
  // changed_cells stops at the grid's last cell, so names beyond it are counted here: 332 names
  // give 2 dropped.
  if (old_names.size() > static_cast<size_t>(kLevelCells)) {
    const size_t dropped = old_names.size() - static_cast<size_t>(kLevelCells);
    lines += formatted("%s: %zu name%s after row %d, column %d dropped\n", file.c_str(), dropped,
                       dropped == 1 ? "" : "s", kLevelRows, kLevelColumns);
  }
  return lines;
}

void tell_changed_cells(RunOutput& output, const std::vector<std::string>& old_names, const LevelGrid& grid) {
  const std::string lines = change_lines(old_names, grid);
  if (!lines.empty()) output.out_of_date(lines);
}
