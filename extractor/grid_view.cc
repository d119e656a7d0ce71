#include "grid_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ascii_text.h"
#include "failure.h"

namespace {

const size_t kWidth = 80;
const char kRowIndent[] = "     ";  // the room before the first cell: the row number
const char kReset[] = "\033[0m";

// The columns `text` takes on a terminal: one a character, counting the
// lead byte of each UTF-8 sequence.
size_t columns_of(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The nearest of the 256 colours of a terminal: the 6 x 6 x 6 cube or the
// 24 greys.
int palette_index(const Colour& colour) {
  const int levels[] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [&levels](int value) {
    int best = 0;
    for (int k = 1; k < 6; ++k) {
      if (std::abs(levels[k] - value) < std::abs(levels[best] - value)) best = k;
    }
    return best;
  };
  auto distance = [&colour](int r, int g, int b) {
    return (r - colour.red) * (r - colour.red) + (g - colour.green) * (g - colour.green) +
           (b - colour.blue) * (b - colour.blue);
  };
  int r = nearest_level(colour.red), g = nearest_level(colour.green), b = nearest_level(colour.blue);
  int cube = 16 + 36 * r + 6 * g + b;
  int cube_distance = distance(levels[r], levels[g], levels[b]);
  int grey_step = std::clamp((colour.red + colour.green + colour.blue) / 3 - 8 + 5, 0, 239) / 10;
  int grey = 8 + 10 * grey_step;
  return distance(grey, grey, grey) < cube_distance ? 232 + grey_step : cube;
}

// The escape that starts a cell of `colour`: its background, and dark or
// light text for its key.
std::string cell_escape(const Colour& colour, CellColours style) {
  const char* text = colour.is_light() ? "30" : "97";
  if (style == CellColours::true_colour) {
    return formatted("\033[%s;48;2;%d;%d;%dm", text, colour.red, colour.green, colour.blue);
  }
  return formatted("\033[%s;48;5;%dm", text, palette_index(colour));
}

struct Drawing {
  const ObjectColours& colours;
  const std::map<std::string, char>& keys;
  CellColours style;

  char key_of(const std::string& name) const {
    auto found = keys.find(name);
    return found == keys.end() ? '?' : found->second;
  }

  // A cell: the key and a blank, coloured where colour is taken, with the
  // escape left out where `escape_before` already set it; a coloured EMPTY
  // cell shows its colour alone.
  std::string cell(const std::string& name, std::string& escape_before) const {
    if (style == CellColours::none) return std::string(1, key_of(name)) + ' ';
    const char key = name == "EMPTY" ? ' ' : key_of(name);
    std::string escape = cell_escape(colours.of(name), style);
    std::string text = escape == escape_before ? "" : escape;
    escape_before = escape;
    return text + key + ' ';
  }

  // One row of `grid`, led by its number.
  std::string row(const LevelGrid& grid, int r) const {
    std::string line = formatted("%3d  ", r + 1);
    std::string escape;
    for (int c = 0; c < kLevelColumns; ++c) line += cell(grid.at(r, c), escape);
    if (style == CellColours::none) {
      line.pop_back();  // no blank at the end of a plain line
    } else {
      line += kReset;
    }
    return line + "\n";
  }
};

// "level02  LEVEL02.LEV from LEV01-10.TXT", the export's path cut at its
// start where the line would pass the width.
std::string heading(const LevelGrid& grid) {
  std::string line = shown(grid.name) + "  " + shown(grid.level_path) + " from ";
  std::string source = shown(grid.export_path);
  if (columns_of(line) + columns_of(source) > kWidth) {
    size_t room = kWidth > columns_of(line) + 3 ? kWidth - columns_of(line) - 3 : 0;
    size_t cut = source.size();
    for (size_t kept = 0; cut > 0 && kept < room; --cut) {
      if ((static_cast<unsigned char>(source[cut - 1]) & 0xC0) != 0x80) ++kept;
    }
    while (cut < source.size() && (static_cast<unsigned char>(source[cut]) & 0xC0) == 0x80) ++cut;
    source = "..." + source.substr(cut);
  }
  return line + source + "\n";
}

// The numbers of columns 1, 5, 10, ... 30 over their cells.
std::string column_numbers() {
  std::string line(std::strlen(kRowIndent) + 2 * kLevelColumns, ' ');
  for (int c = 1; c <= kLevelColumns; ++c) {
    if (c != 1 && c % 5 != 0) continue;
    std::string number = std::to_string(c);
    line.replace(std::strlen(kRowIndent) + 2 * static_cast<size_t>(c - 1), number.size(), number);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// The objects of `grid`, EMPTY first and then in byte order, each once.
std::vector<std::string> objects_of(const LevelGrid& grid) {
  std::vector<std::string> names = grid.cells;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  auto empty = std::find(names.begin(), names.end(), "EMPTY");
  if (empty != names.end()) std::rotate(names.begin(), empty, empty + 1);
  return names;
}

// The legend of one grid, its entries "K NAME" two blanks apart, in lines
// that stay within the width.
std::string legend(const LevelGrid& grid, const Drawing& drawing) {
  std::string text;
  std::string line = kRowIndent;
  size_t column = line.size();
  for (const std::string& name : objects_of(grid)) {
    const std::string label = shown(name);
    const size_t width = 2 + columns_of(label);
    if (column > std::strlen(kRowIndent) && column + 2 + width > kWidth) {
      text += line + "\n";
      line = kRowIndent;
      column = line.size();
    } else if (column > std::strlen(kRowIndent)) {
      line += "  ";
      column += 2;
    }
    std::string escape;
    std::string swatch = drawing.cell(name, escape);
    if (drawing.style != CellColours::none) swatch += kReset;
    line += swatch + label;
    column += width;
  }
  return text + line + "\n";
}

bool is_key_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

CellColours cell_colours(bool colour_terminal, const char* no_color, const char* term, const char* colorterm) {
  if (!colour_terminal) return CellColours::none;
  if (no_color != nullptr && no_color[0] != '\0') return CellColours::none;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return CellColours::none;
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return CellColours::true_colour;
  }
  return CellColours::palette;
}

std::map<std::string, char> object_keys(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::map<std::string, char> keys = {{"EMPTY", '.'}};
  std::string taken = ".?";
  const std::string spare =
      "123456789"
      "0abcdefghijklmnopqrstuvwxyz"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "#$%&*+=@^~<>!/|:;_-,()[]{}";
  for (const std::string& name : names) {
    if (keys.count(name) != 0) continue;
    char key = '?';
    for (char c : upper_case(name) + spare) {
      if ((is_key_character(c) || spare.find(c) != std::string::npos) && taken.find(c) == std::string::npos) {
        key = c;
        break;
      }
    }
    if (key != '?') taken += key;
    keys[name] = key;
  }
  return keys;
}

std::string grid_view(const std::vector<LevelGrid>& grids, const ObjectColours& colours, CellColours style) {
  std::vector<std::string> names;
  for (const LevelGrid& grid : grids) names.insert(names.end(), grid.cells.begin(), grid.cells.end());
  const std::map<std::string, char> keys = object_keys(names);
  const Drawing drawing{colours, keys, style};
  std::string text;
  for (const LevelGrid& grid : grids) {
    if (!text.empty()) text += "\n";
    text += heading(grid) + column_numbers();
    for (int r = 0; r < kLevelRows; ++r) text += drawing.row(grid, r);
    text += legend(grid, drawing);
  }
  return text;
}
