/*
 * Checks the path from a background to a grid, from block text back to names, and from two sets of
 * names to report lines. The tests share one sample level, built by background_of from sample_tile
 * and matched against kObjects. The reading tests run on text held in memory through reader_over,
 * and the sample grid serves as the expected result as well as the base for altered copies.
 */
#include "level_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_diff.h"
#include "level_file.h"
#include "reader_over.h"

namespace {

using test_support::reader_over;

// A background whose block (r, c) shows tiles {t, t, t, t} with t = `tile(r, c)`,
// every palette value 0.
BackgroundRecord background_of(const char* name, int (*tile)(int r, int c)) {
  BackgroundRecord background;
  background.name = name;
  for (int r = 0; r < kLevelRows; ++r) {
    for (int c = 0; c < kLevelColumns; ++c) {
      for (int k = 0; k < 4; ++k) {
        // The tile grid is 60 tiles wide, and a block covers two tile rows and two tile columns.
        // With k = 3, block (4, 12) reaches its lower right tile: 60 * 9 + 24 + 1 = 565.
        background.tile_grid[static_cast<size_t>(60 * (2 * r + k / 2) + 2 * c + k % 2)] =
            static_cast<uint8_t>(tile(r, c));
      }
    }
  }
  return background;
}

// Four equal tiles and palette 0 match what background_of lays down; no object here has tile 0, so
// those blocks come out as EMPTY.
ObjectRecord object(const char* name, uint8_t tile) { return {{tile, tile, tile, tile}, 0, name}; }

const std::vector<ObjectRecord> kObjects = {object("BRICK", 1), object("LADDER", 2), object("EXITDOOR", 3)};

// Bricks along the bottom row, a ladder in column 7, the door at row 4,
// column 12 (from 0).
int sample_tile(int r, int c) {
  // The bottom row is decided first, so the ladder's column ends in a brick at row 10.
  if (r == 10) return 1;
  if (c == 7 && r >= 3) return 2;
  if (r == 4 && c == 12) return 3;
  return 0;
}

TEST(LevelGrid, NamesEachCellAsTheBlockDoes) {
  const BackgroundRecord background = background_of("LEVEL02", sample_tile);
  const LevelGrid grid = grid_of(background, ObjectLookup(kObjects), "LEV01-10.TXT");
  EXPECT_EQ(grid.name, "level02");
  EXPECT_EQ(grid.level_path, "LEVEL02.LEV");
  ASSERT_EQ(grid.cells.size(), 330u);
  EXPECT_EQ(grid.at(10, 0), "BRICK");
  EXPECT_EQ(grid.at(10, 29), "BRICK");
  EXPECT_EQ(grid.at(3, 7), "LADDER");
  EXPECT_EQ(grid.at(4, 12), "EXITDOOR");
  EXPECT_EQ(grid.at(0, 0), "EMPTY");
}

TEST(ReadBlockNames, GivesBackTheGridOfTheBlockWhereverItStands) {
  const BackgroundRecord background = background_of("LEVEL02", sample_tile);
  const ObjectLookup objects(kObjects);
  const LevelGrid grid = grid_of(background, objects, "LEV01-10.TXT");
  const std::string block = background_block(background, objects);
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"as a new file holds it", template_head("LEVEL02") + block + template_tail()},
      {"after the lists", template_head("LEVEL02") + template_tail() + block},
      {"with CR LF line ends",
       [&block]() {
         std::string crlf;
         // Each line then ends in a '\r' once its '\n' is taken off, which the reader must trim
         // from the last name.
         for (char c : block) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         // The reader must pass over an end marker met before any start marker, instead of taking
         // it as the end of the block.
         return crlf;
       }()},
      {"after an end marker that stands first", ";-----END OF BACKGROUND.\n" + block},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    TextReader reader = reader_over(file.text);
    std::vector<std::string> names;
    ASSERT_TRUE(read_block_names(reader, names));
    EXPECT_EQ(names, grid.cells);
  }
}

TEST(ReadBlockNames, TakesTheEntriesOfDbLinesOnlyAndRefusesABlockNotWhole) {
  // The directive counts in upper case and with spaces around the names. The word EMPTY in the
  // comment, the "db" without its dot and the line behind the end marker must add nothing.
  TextReader hand_made = reader_over(
      ";-----START OF BACKGROUND DATA\n"
      "\t\t;Row 1\n"
      "  .DB  BRICK , STONE,EMPTY   ; the rest is EMPTY\n"
      "\t\tdb\tNOT,THESE\n"
      "\t\t.db\tGEM\n"
      ";-----END OF BACKGROUND\n"
      "\t\t.db\tAFTER\n");
  std::vector<std::string> names;
  ASSERT_TRUE(read_block_names(hand_made, names));
  EXPECT_EQ(names, (std::vector<std::string>{"BRICK", "STONE", "EMPTY", "GEM"}));

  // In turn: no text, no markers, a start without an end, and a start marker behind a space, which
  // does not begin its line and so opens no block.
  for (const char* text : {"", "no block here\n", ";-----START OF BACKGROUND DATA\n\t\t.db\tGEM\n",
                           " ;-----START OF BACKGROUND DATA\n;-----END OF BACKGROUND\n"}) {
    TextReader reader = reader_over(text);
    EXPECT_FALSE(read_block_names(reader, names)) << text;
  }
}

TEST(ChangeLines, NameEachCellThatDiffersWithItsOldAndNewObject) {
  const BackgroundRecord background = background_of("LEVEL02", sample_tile);
  const LevelGrid grid = grid_of(background, ObjectLookup(kObjects), "LEV01-10.TXT");
  EXPECT_EQ(change_lines(grid.cells, grid), "");

  std::vector<std::string> old_names = grid.cells;
  // Index 96 counts from 0, the report from 1. The sample's ladder stands one column further
  // right, so the new name here is EMPTY.
  old_names[3 * 30 + 6] = "STONE";  // row 4, column 7
  old_names[329] = "ROCK";
  EXPECT_EQ(change_lines(old_names, grid),
            "LEVEL02.LEV: row 4, column 7: STONE -> EMPTY\n"
            "LEVEL02.LEV: row 11, column 30: ROCK -> BRICK\n");

  // A block of too few names, and one of too many.
  std::vector<std::string> short_block(grid.cells.begin(), grid.cells.end() - 1);
  // With 329 old names only the last cell, index 329, has no old name to compare.
  EXPECT_EQ(change_lines(short_block, grid), "LEVEL02.LEV: row 11, column 30: (none) -> BRICK\n");
  std::vector<std::string> long_block = grid.cells;
  long_block.insert(long_block.end(), {"GEM", "GEM"});
  // The 330 cells themselves agree, so the line on the surplus stands alone.
  EXPECT_EQ(change_lines(long_block, grid), "LEVEL02.LEV: 2 names after row 11, column 30 dropped\n");
}

}  // namespace
