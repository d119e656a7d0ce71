#include "drawing_export.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "failure.h"
#include "prando_status.h"

namespace {

using prando_status::kExportNotRead;
using prando_status::kInvalidLevelData;

// Data lines of `values`, `per_line` entries to a line.
std::string data_lines(const std::vector<int>& values, size_t per_line = 16) {
  std::string text;
  for (size_t i = 0; i < values.size(); i += per_line) {
    text += ".DB\t";
    // The first bound lets the last line be shorter when the values do not fill it.
    for (size_t k = i; k < values.size() && k < i + per_line; ++k) {
      // With two digits an entry and its comma take 5 columns, so entry k starts at column 4 + 5k,
      // where the reader looks. A value above 0xFF prints three digits and shifts the entries
      // after it.
      text += formatted("%sH'%02X", k == i ? "" : ",", values[k]);
    }
    text += "\n";
  }
  return text;
}

// The name and its colon fill 10 columns, which puts the three numbers at columns 16, 21 and 26. A
// name of more than 9 characters would push them to the right.
std::string header(const char* name, int first, int width, int height) {
  return formatted("%-10s.DB H'%02X,H'%02X,H'%02X\n", (std::string(name) + ":").c_str(), first, width, height);
}

// A background whose tile at drawing row y, column x is tile(y, x) and whose
// attribute entry i is i + 1.
std::string background(const char* name, int height, const std::function<int(int, int)>& tile) {
  std::vector<int> tiles;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 64; ++x) tiles.push_back(tile(y, x));
  }
  std::vector<int> attributes;
  // Gives 128 entries for height 30 and 112 for height 26, one line of 16 more than the reader
  // takes. It passes over that line while looking for the next header or marker.
  for (int i = 0; i < (height + 3) / 4 * 16; ++i) attributes.push_back((i + 1) & 0xff);
  return header(name, 1, 64, height) + data_lines(tiles) + data_lines(attributes);
}

// The reader wants exactly this split: upper pair, lower pair, then the attribute alone.
std::string object(const char* name, int tl, int tr, int bl, int br, int attribute) {
  return header(name, 1, 2, 2) + data_lines({tl, tr}) + data_lines({bl, br}) + data_lines({attribute});
}

// Status 0 means that no Failure was thrown; outcome has a meaning only then.
struct Result {
  ExportOutcome outcome = ExportOutcome::nothing_requested;
  int status = 0;
  std::string message;
  ExportTables tables;
  std::vector<bool> entry_found;
};

Result read_export(const std::string& text, std::vector<std::string> selection = {}) {
  // One file per process: ctest runs tests side by side.
  std::string path = testing::TempDir() + "EXPORT-" + std::to_string(::getpid()) + ".TXT";
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  Result result;
  CommandLine line;
  line.level_arguments_given = !selection.empty();
  line.level_list = selection;
  RunState run;
  run.output = RunOutput("prando", RunMode::write, false, false);
  ExportState export_state;
  export_state.export_path = path;
  try {
    result.outcome = read_drawing_export(line, run, export_state);
  } catch (const Failure& failure) {
    result.status = failure.status;
    result.message = failure.message;
  }
  result.tables = export_state.tables;
  result.entry_found = run.entry_found;
  std::remove(path.c_str());
  return result;
}

// Two pieces, so a header placed right after it is the third piece of the export.
const std::string kStart = "; preamble\n;*** BACKGROUNDS\n";
const std::string kObjects = ";*** OBJECTS\n";
const std::string kEnd = ";*** PALETTES\n";

// One column changes the code by 1 and one row by 7, so a window that is off by a single row or
// column shows.
int tile_code(int y, int x) { return (y * 7 + x) & 0xff; }

TEST(DrawingExport, KeepsTheTileAndAttributeWindowsOfBothHeights) {
  for (int height : {30, 26}) {
    Result result = read_export(kStart + background("level05", height, tile_code) + kObjects + kEnd);
    ASSERT_EQ(result.status, 0) << result.message;
    ASSERT_EQ(result.tables.background_table.size(), 1u);
    const BackgroundRecord& record = result.tables.background_table[0];
    EXPECT_EQ(record.name, "LEVEL05");
    for (int r = 0; r < kGridRows; ++r) {
      for (int c = 0; c < kGridColumns; ++c) {
        // Grid row 0 is drawing row 6 for height 30 and row 2 for height 26; grid column 0 is
        // drawing column 2 for both.
        ASSERT_EQ(record.tile_grid[static_cast<size_t>(60 * r + c)], tile_code(r + height - 24, c + 2))
            << "height " << height << " grid " << r << "," << c;
      }
    }
    // Height 30 drops the first row of 16 areas; entry i holds i + 1.
    int dropped = height == 30 ? 16 : 0;
    for (int i = 0; i < kAttributeCount; ++i) {
      ASSERT_EQ(record.attribute_table[static_cast<size_t>(i)], i + dropped + 1) << "height " << height;
    }
  }
}

TEST(DrawingExport, ReadsNoNumbersOutsideTheWindowsAndLinesOfAnyLength) {
  // Entries outside the windows are "H'" alone; lines of 1 to 23 entries and
  // lines with no entries at all run on.
  std::string tiles;
  std::string line;
  int count = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 64; ++x) {
      // The window for height 30: 22 rows from 6 and 60 columns from 2.
      bool kept = y >= 6 && y <= 27 && x >= 2 && x <= 61;
      line += (line.empty() ? "" : ",") + (kept ? formatted("H'%02X", tile_code(y, x)) : std::string("H'--"));
      ++count;
      // A count divisible by 23 gives the divisor 1 and ends the line, so no line has more than 23
      // entries. Such a line is 4 + 23 * 5 - 1 = 118 characters, the most that fits one piece.
      if (count % (1 + count % 23) == 0) {
        tiles += ".DB\t" + line + "\n.DB no entries here\n";
        line.clear();
      }
    }
  }
  // Entry 1920 has already ended a line (1920 % 23 is 11, and 1920 % 12 is 0), so this adds a .DB
  // line without entries, which the attribute reading has to pass over.
  tiles += ".DB\t" + line + "\n";
  // 16 entries that are dropped and 96 that are kept.
  std::vector<int> attributes(112, 3);
  std::string text = kStart + header("level05", 1, 64, 30) + tiles + data_lines(attributes) + kObjects + kEnd;
  Result result = read_export(text);
  ASSERT_EQ(result.status, 0) << result.message;
  const BackgroundRecord& record = result.tables.background_table[0];
  // The two opposite corners of the window, codes 44 and 250.
  EXPECT_EQ(record.tile_grid[0], tile_code(6, 2));
  EXPECT_EQ(record.tile_grid[60 * 21 + 59], tile_code(27, 61));
}

TEST(DrawingExport, ChecksHeaderNumbersWithTheirOwnWidths) {
  struct Case {
    int first, width, height;
    int status;
  };
  // 0x101 and 0x140 are refused because first and width are compared with all their digits: the
  // low 8 bits of 0x101 alone would be a valid 1. 0x11e cut to 8 bits is 30.
  const Case cases[] = {
      {1, 0x40, 0x1e, 0},
      {1, 0x40, 0x1a, 0},
      {1, 0x40, 0x11e, 0},  // only the height's low 8 bits count
      {1, 0x140, 0x1e, kInvalidLevelData},
      {2, 0x40, 0x1e, kInvalidLevelData},
      {1, 0x40, 0x1c, kInvalidLevelData},
      {0x101, 0x40, 0x1e, kInvalidLevelData},
  };
  for (const Case& c : cases) {
    std::string text = kStart + formatted("level05:  .DB H'%02X,H'%02X,H'%02X\n", c.first, c.width, c.height) +
                       data_lines(std::vector<int>(64 * 30, 0)) + data_lines(std::vector<int>(112, 0)) + kObjects +
                       kEnd;
    Result result = read_export(text);
    EXPECT_EQ(result.status, c.status) << c.first << " " << c.width << " " << c.height;
    if (c.status == kInvalidLevelData) {
      // The header is the third piece, and this message names the pieces read plus one.
      EXPECT_EQ(result.message, "Invalid level data (line 4)!\n");
    }
  }
}

TEST(DrawingExport, SelectsBackgroundsIgnoringCaseAndKeepsFileOrder) {
  std::string text = kStart + background("level07", 26, tile_code) + "; a comment\n" +
                     background("level05", 30, tile_code) + "level09 is not a header here\n" +
                     background("level05", 26, tile_code) + kObjects + kEnd;
  // The stray line has no colon among its first 8 characters, so its name is "level09 " with the
  // space and does not equal the third entry. Both level05 backgrounds are loaded, as a repeated
  // name is not merged.
  Result result = read_export(text, {"LEVEL05", "Level07", "level09"});
  ASSERT_EQ(result.status, 0) << result.message;
  ASSERT_EQ(result.tables.background_table.size(), 3u);
  EXPECT_EQ(result.tables.background_table[0].name, "LEVEL07");
  EXPECT_EQ(result.tables.background_table[1].name, "LEVEL05");
  EXPECT_EQ(result.tables.background_table[2].name, "LEVEL05");
  // The entries that named a background, for the warning of those none did.
  EXPECT_EQ(result.entry_found, (std::vector<bool>{true, true, false}));
  // Without a selection the stray lower-case line is a header, and invalid.
  EXPECT_EQ(read_export(text).status, kInvalidLevelData);
}

// A piece is a header wherever it begins: the second piece of a long line
// too. One that the run asks for is read as one (here an invalid header,
// the fourth piece, after the preamble, the marker and the line's first
// piece: the message names the one after it);
// the others are passed over, counted all the same, with a CR LF or a lone
// LF after their names.
TEST(DrawingExport, ReadsTheHeaderOfARequestedBackgroundInAnyPiece) {
  const std::string before = ";" + std::string(118, 'x');
  struct Case {
    std::string second_piece;
    std::vector<std::string> selection;
    int status;
  };
  const Case cases[] = {
      {"level05: not a header", {"level05"}, kInvalidLevelData},
      {"LEVEL05:", {"level05"}, 0},  // upper case: no header at all
      {"level05: not a header", {}, kInvalidLevelData},
      {"level05: passed over", {"level06"}, 0},
      {"level06", {"level05", "level06"}, 0},  // its name is "level06" and the newline
      {"level0", {"level05"}, 0},
  };
  for (const Case& c : cases) {
    for (const char* line_end : {"\r\n", "\n"}) {
      SCOPED_TRACE(c.second_piece + (c.selection.empty() ? "" : ", asking for " + c.selection.front()));
      std::string text = kStart + before + c.second_piece + line_end + background("level05", 26, tile_code) +
                         background("level06", 26, tile_code) + kObjects + kEnd;
      Result result = read_export(text, c.selection);
      EXPECT_EQ(result.status, c.status) << result.message;
      if (c.status == kInvalidLevelData) {
        EXPECT_EQ(result.message, "Invalid level data (line 5)!\n");
      } else {
        EXPECT_EQ(result.tables.background_table.size(), c.selection.size() == 1 ? 1u : 2u);
      }
    }
  }
}

TEST(DrawingExport, LoadsObjectsAndSkipsHeadersWithOtherNumbers) {
  // "wide" has width 4, so its header is dropped and its .DB lines are passed over. "longname1" is
  // cut to 8 characters, and "gem:x" ends at its first colon.
  std::string text = kStart + background("level05", 26, tile_code) + kObjects + object("brick", 1, 2, 3, 4, 1) +
                     header("wide", 1, 4, 2) + data_lines({9, 9}) + data_lines({9, 9}) + data_lines({0}) +
                     object("longname1", 1, 2, 3, 4, 0x1ff) + "; comment\n" + object("gem:x", 5, 6, 7, 8, 2) +
                     kEnd + "anything: after the palettes\n";
  Result result = read_export(text);
  ASSERT_EQ(result.status, 0) << result.message;
  const auto& objects = result.tables.object_table;
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].name, "BRICK");
  EXPECT_EQ(objects[0].tiles, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(objects[0].attribute, 1);
  EXPECT_EQ(objects[1].name, "LONGNAME");
  EXPECT_EQ(objects[1].attribute, 0xff);  // low 8 bits
  EXPECT_EQ(objects[2].name, "GEM");
}

TEST(DrawingExport, NothingRequestedEndsBeforeTheObjects) {
  // There is no palettes marker, so reading on into the objects would end in a read error; status
  // 0 shows that the reader stopped before them.
  std::string text = kStart + background("level05", 26, tile_code) + kObjects + "garbage\n";
  Result result = read_export(text, {"level06"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.outcome, ExportOutcome::nothing_requested);
}

TEST(DrawingExport, ReportsMalformedExportsWithTheLineAfterTheLastPieceRead) {
  std::string level = background("level05", 26, tile_code);
  // No tile line can match first: a line starting with 01 needs 7y + x = 1 or 257 with x = 0, 16,
  // 32 or 48, and the largest such sum is 175 + 48 = 223.
  size_t attribute_start = level.find(".DB\tH'01,H'02");  // the first attribute line
  // The preamble, the marker and this background (height 26: 104 tile lines,
  // 7 attribute lines) are 114 pieces; the message names pieces read + 2.
  struct Case {
    const char* what;
    std::string text;
    int status;
    int line;
  };
  const Case cases[] = {
      {"empty export", "", kExportNotRead, 2},
      {"no backgrounds marker", "; only\n; comments\n", kExportNotRead, 4},
      {"tile line without .DB", kStart + header("level05", 1, 64, 26) + ".db\tH'00\n", kExportNotRead, 6},
      {"comment before the attributes",
       kStart + level.substr(0, attribute_start) + "; attributes\n" + level.substr(attribute_start),
       kExportNotRead, 3 + 1 + 104 + 1 + 1},
      {"24 entries in one line", kStart + header("level05", 1, 64, 26) + data_lines(std::vector<int>(24, 0), 24),
       kExportNotRead, 7},
      {"object line with H' at column 5",
       kStart + level + kObjects + header("rock", 1, 2, 2) + ".DB\t H'01,H'02\n", kExportNotRead, 114 + 3 + 2},
      {"third object line without H'",
       kStart + level + kObjects + header("rock", 1, 2, 2) + data_lines({1, 2}) + data_lines({3, 4}) + ".DB\n",
       kExportNotRead,
       114 + 5 + 2},
      {"no palettes marker", kStart + level + kObjects, kExportNotRead, 114 + 1 + 2},
      {"Ctrl-Z before the palettes", kStart + level + kObjects + "\x1a" + kEnd, kExportNotRead, 114 + 1 + 2},
      {"export ends inside the tiles", kStart + header("level05", 1, 64, 26) + ".DB\tH'00", kExportNotRead, 6},
  };
  // An export that ends after a long comment line: a line of up to 118
  // characters is one piece, of 119 to 237 two, of 238 three (the newline
  // of a line of 119 or 238 is a piece of its own).
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (auto [length, pieces] : {std::pair{118, 1}, {119, 2}, {120, 2}, {237, 2}, {238, 3}, {239, 3}, {240, 3}}) {
    // The leading ';' is part of the length. The expected line is one piece for "; cut short", the
    // pieces of the long line, and 2.
    all.push_back({"an export cut after a long comment line", "; cut short\n;" + std::string(length - 1, 'x') + "\n",
                   kExportNotRead, 1 + pieces + 2});
  }
  for (const Case& c : all) {
    // The generated cases share one description, so the size tells them apart.
    SCOPED_TRACE(std::to_string(c.text.size()) + " bytes");
    Result result = read_export(c.text);
    EXPECT_EQ(result.status, c.status) << c.what;
    if (c.status == kExportNotRead) {
      EXPECT_NE(result.message.find(formatted(" on line %d!\n", c.line)), std::string::npos)
          << c.what << ": " << result.message;
    }
  }
}

TEST(DrawingExport, RefusesRequestedNamesThatAreNoPlainFileNames) {
  // The third name needs its length of 5, or the string would end at the NUL byte.
  for (const std::string& name : {std::string("a/b"), std::string("a\\b"), std::string("lev\0x", 5)}) {
    // The name is joined by hand because formatting it with %s would stop at the NUL. Cutting
    // name.size() + 1 characters from an empty name's header keeps the numbers in their columns,
    // so only the name is at fault.
    std::string text = kStart + name + ":" + header("", 1, 64, 26).substr(name.size() + 1) +
                       data_lines(std::vector<int>(64 * 26, 0)) + data_lines(std::vector<int>(112, 0)) + kObjects +
                       kEnd;
    EXPECT_EQ(read_export(text).status, kInvalidLevelData) << name;
  }
}

}  // namespace
