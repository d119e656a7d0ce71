/*
 * Makes the grid of names from a loaded background, and reads such names back from a level file's
 * text. grid_of takes each cell from encode_block; read_block_names gathers the lines between the
 * two markers, and add_names_of_line splits them. Both lists run row by row, so they can be
 * compared index by index.
 */
#include "level_grid.h"

#include "ascii_text.h"
#include "dos_names.h"
#include "level_markers.h"

LevelGrid grid_of(const BackgroundRecord& background, const ObjectLookup& objects, const std::string& export_path) {
  LevelGrid grid{lower_case(background.name), level_file_of(background.name), export_path, {}};
  grid.cells.reserve(kLevelCells);
  for (int r = 0; r < kLevelRows; ++r) {
    for (int c = 0; c < kLevelColumns; ++c) grid.cells.emplace_back(encode_block(background, objects, r, c));
  }
  return grid;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Appends the entries of one line of the block, when it is a ".db" line.
void add_names_of_line(std::string_view line, std::vector<std::string>& names) {
  line = trimmed(line.substr(0, line.find(';')));
  // The size is tested first because line[3] is read last; a blank must follow the directive, so
  // ".dbx" is passed over.
  if (line.size() < 4 || !equal_ignoring_case(line.substr(0, 3), ".db") || !is_blank(line[3])) return;
  line.remove_prefix(4);
  for (;;) {
    size_t comma = line.find(',');
    // An empty entry is kept as an empty name, so "A,,B" gives three and B keeps its position.
    names.emplace_back(trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

bool read_block_names(TextReader& reader, std::vector<std::string>& names) {
  names.clear();
  bool in_block = false;
  std::string piece;
  std::string line;
  for (;;) {
    PieceRead read = reader.read_piece(piece, kPrandoPieceLimit);
    if (read != PieceRead::piece) return false;
    // The markers are looked for where a run looks: at pieces that begin a line.
    if (reader.piece_begins_line()) {
      if (!in_block && begins_with(piece, kBackgroundStart)) {
        in_block = true;
        continue;
      }
      if (in_block && begins_with(piece, kBackgroundEnd)) return true;
    }
    if (!in_block) continue;
    // A long line can come in several pieces; it is split only once its line end has arrived, so
    // no name is cut in two.
    line += piece;
    if (line.back() == '\n') {
      line.pop_back();
      add_names_of_line(line, names);
      line.clear();
    }
  }
}
