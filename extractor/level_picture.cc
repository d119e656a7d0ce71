#include "level_picture.h"

#include <algorithm>

#include "ascii_text.h"
#include "dos_names.h"
#include "failure.h"
#include "file_replacement.h"
#include "prando_status.h"

namespace {

// The picture's measures, in its own units: a cell is kCell square, and
// the grids stand one under another.
const int kMargin = 28;
const int kCell = 24;
const int kCellGap = 2;
const int kRowLabels = 26;  // the room left of a grid for its row numbers
const int kHeading = 40;    // the name above a grid, and its column numbers
const int kBetweenGrids = 30;
const int kGridWidth = kLevelColumns * kCell;
const int kGridHeight = kLevelRows * kCell;
const int kWidth = kMargin + kRowLabels + kGridWidth + kMargin;
const int kLegendLine = 24;
const int kLegendSwatch = 22;    // a swatch and the room after it
const int kLegendSpacing = 28;   // between an entry's name and the next swatch
const int kLegendCharacter = 9;  // wide enough for a character of the legend's type

const char kTextColour[] = "#2b2b2b";
const char kQuietColour[] = "#77736b";

// Outside text, as an XML document may hold it: the control characters and
// the bytes that are not UTF-8 escaped as messages show them, then the
// characters that XML gives a meaning.
std::string xml_text(std::string_view text) {
  std::string escaped;
  for (char c : escaped_text(text, true)) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The ids of the grids: each background's name, made unique with "-2",
// "-3" ... where a run takes a name more than once.
std::vector<std::string> group_ids(const std::vector<LevelGrid>& grids) {
  std::vector<std::string> ids;
  for (const LevelGrid& grid : grids) {
    std::string id = grid.name;
    for (int again = 2; std::find(ids.begin(), ids.end(), id) != ids.end(); ++again) {
      id = grid.name + "-" + std::to_string(again);
    }
    ids.push_back(id);
  }
  return ids;
}

// The objects drawn, EMPTY first and then in byte order, each once.
std::vector<std::string> objects_drawn(const std::vector<LevelGrid>& grids) {
  std::vector<std::string> names;
  for (const LevelGrid& grid : grids) names.insert(names.end(), grid.cells.begin(), grid.cells.end());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  auto empty = std::find(names.begin(), names.end(), "EMPTY");
  if (empty != names.end()) std::rotate(names.begin(), empty, empty + 1);
  return names;
}

// One background: its name and where it comes from, the column and row
// numbers, and its 330 cells; its top at `top`.
std::string grid_group(const LevelGrid& grid, const std::string& id, const ObjectColours& colours, int top) {
  const int left = kMargin + kRowLabels;
  const std::string name = xml_text(grid.name);
  std::string text = formatted("<g id=\"%s\">\n", xml_text(id).c_str());
  text += formatted("<text x=\"%d\" y=\"%d\" font-size=\"18\" font-weight=\"bold\" fill=\"%s\">%s</text>\n", left,
                    top + 16, kTextColour, name.c_str());
  text += formatted("<text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"end\" fill=\"%s\">%s from %s</text>\n",
                    left + kGridWidth, top + 16, kQuietColour, xml_text(grid.level_path).c_str(),
                    xml_text(grid.export_path).c_str());
  const int grid_top = top + kHeading;
  text += formatted("<g font-size=\"11\" fill=\"%s\" text-anchor=\"middle\">\n", kQuietColour);
  for (int c = 0; c < kLevelColumns; ++c) {
    if (c == 0 || (c + 1) % 5 == 0) {
      text += formatted("<text x=\"%d\" y=\"%d\">%d</text>\n", left + c * kCell + kCell / 2, grid_top - 5, c + 1);
    }
  }
  for (int r = 0; r < kLevelRows; ++r) {
    text +=
        formatted("<text x=\"%d\" y=\"%d\">%d</text>\n", kMargin + kRowLabels / 2, grid_top + r * kCell + 16, r + 1);
  }
  text += "</g>\n";
  for (int r = 0; r < kLevelRows; ++r) {
    for (int c = 0; c < kLevelColumns; ++c) {
      const std::string& object = grid.at(r, c);
      const std::string shown_object = xml_text(object);
      text += formatted(
          "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"3\" fill=\"%s\" data-row=\"%d\" "
          "data-column=\"%d\" data-object=\"%s\"><title>%s row %d column %d: %s</title></rect>\n",
          left + c * kCell + kCellGap / 2, grid_top + r * kCell + kCellGap / 2, kCell - kCellGap, kCell - kCellGap,
          colours.of(object).hex().c_str(), r + 1, c + 1, shown_object.c_str(), name.c_str(), r + 1, c + 1,
          shown_object.c_str());
    }
  }
  text += "</g>\n";
  return text;
}

// The legend: a swatch and the name of each object drawn, in lines across
// the width of the grids; its top at `top`. Gives its height in `height`.
std::string legend(const std::vector<std::string>& objects, const ObjectColours& colours, int top, int& height) {
  const int left = kMargin + kRowLabels;
  std::string text = formatted("<g id=\"legend\" font-size=\"13\" fill=\"%s\">\n", kTextColour);
  int x = left;
  int y = top;
  for (const std::string& object : objects) {
    const std::string name = xml_text(object);
    const int width = kLegendSwatch + kLegendCharacter * static_cast<int>(escaped_text(object, true).size());
    if (x > left && x + width > left + kGridWidth) {
      x = left;
      y += kLegendLine;
    }
    text += formatted("<rect x=\"%d\" y=\"%d\" width=\"16\" height=\"16\" rx=\"3\" fill=\"%s\"/>", x, y,
                      colours.of(object).hex().c_str());
    text += formatted("<text x=\"%d\" y=\"%d\">%s</text>\n", x + kLegendSwatch, y + 13, name.c_str());
    x += width + kLegendSpacing;
  }
  text += "</g>\n";
  height = objects.empty() ? 0 : y - top + kLegendLine;
  return text;
}

}  // namespace

std::string level_picture(const std::vector<LevelGrid>& grids, const ObjectColours& colours) {
  const std::vector<std::string> ids = group_ids(grids);
  std::string names;
  for (const LevelGrid& grid : grids) names += (names.empty() ? "" : ", ") + xml_text(grid.name);
  std::string body;
  int top = kMargin;
  for (size_t k = 0; k < grids.size(); ++k) {
    body += grid_group(grids[k], ids[k], colours, top);
    top += kHeading + kGridHeight + kBetweenGrids;
  }
  if (grids.empty()) {
    body += formatted(
        "<text x=\"%d\" y=\"%d\" font-size=\"14\" fill=\"%s\">No background asked for is in the "
        "exports read.</text>\n",
        kMargin, top + 14, kQuietColour);
    top += 14 + kBetweenGrids;
  }
  int legend_height = 0;
  body += legend(objects_drawn(grids), colours, top, legend_height);
  const int height = top + legend_height + kMargin - kBetweenGrids / 2;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<!-- The level backgrounds a run of prando would write: 11 rows of 30 blocks each. -->\n";
  text += formatted(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" "
      "font-family=\"DejaVu Sans, Verdana, Arial, Helvetica, sans-serif\">\n",
      kWidth, height);
  text +=
      "<title>" + (names.empty() ? std::string("No level backgrounds") : "Level backgrounds: " + names) + "</title>\n";
  text += formatted("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", kWidth, height);
  return text + body + "</svg>\n";
}

bool holds_a_picture(TextReader& existing) {
  std::string start;
  for (std::string piece; start.size() < 8;) {
    if (existing.read_piece(piece, kPrandoPieceLimit) != PieceRead::piece) break;
    for (char c : piece) {
      if (!start.empty() || (c != ' ' && c != '\t' && c != '\n' && c != '\r')) start += c;
    }
  }
  if (existing.error() != 0) return false;
  // A byte order mark may stand before the text.
  if (begins_with(start, "\xEF\xBB\xBF")) start.erase(0, 3);
  return start.empty() || begins_with(start, "<?xml") || begins_with(start, "<svg") || begins_with(start, "<!--");
}

namespace {

// The messages of a picture's failures (status 8) where they are its own
// (file_replacement.cc has the others).
const FailureWords kPictureFailures[] = {
    {ReplacementProblem::Step::own_file, "Error: picture {target} is {other}!\n"},
    {ReplacementProblem::Step::foreign_file, "Error: {target} is not a picture; it is left as it is!\n"},
};

// The picture as an output: its SVG text, written as it stands (an SVG
// file needs no CR LF); it replaces only an empty file or an SVG or XML one.
class PictureText final : public OutputText {
 public:
  explicit PictureText(const std::string& text) : text_(text) {}

  RunFiles::Role role() const override { return RunFiles::Role::picture; }
  OutputWords words() const override {
    return {.status = prando_status::kLevelFileFailed,
            .table = kPictureFailures,
            .not_its_kind = {"", 0, "not a picture: it holds no SVG or XML text; it is left as it is"}};
  }
  bool checks_kind() const override { return true; }
  bool is_own_kind(TextReader& existing) override { return holds_a_picture(existing); }
  void make(TargetFile&, TextWriter& out, Making) override { out.write_unchanged(text_); }

 private:
  const std::string& text_;
};

}  // namespace

void write_level_picture(const std::string& path, const std::string& text, const RunFiles& files, RunOutput& output) {
  PictureText picture(text);
  replace_file(path, temporary_file_of(path), picture, files, output);
}
