/*
 * Checks the block encoding on records filled by hand: which attribute bits belong to a block,
 * which object gives it its name, and how the finished text is laid out. Blocks and objects are
 * made by two small helpers, and each test then calls the encoder directly, with no export file.
 */
#include "background_encoder.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The grid is 60 tiles wide, so the lower pair lies 60 entries after the upper: block (1, 1) fills
// entries 122, 123, 182 and 183.
void set_block(BackgroundRecord& background, int r, int c, std::array<uint8_t, 4> tiles) {
  background.tile_grid[static_cast<size_t>(60 * (2 * r) + 2 * c)] = tiles[0];
  background.tile_grid[static_cast<size_t>(60 * (2 * r) + 2 * c + 1)] = tiles[1];
  background.tile_grid[static_cast<size_t>(60 * (2 * r + 1) + 2 * c)] = tiles[2];
  background.tile_grid[static_cast<size_t>(60 * (2 * r + 1) + 2 * c + 1)] = tiles[3];
}

ObjectRecord object(const char* name, std::array<uint8_t, 4> tiles, uint8_t attribute) {
  ObjectRecord record;
  record.name = name;
  record.tiles = tiles;
  record.attribute = attribute;
  return record;
}

TEST(BlockAttribute, ReadsTheBitsOfTheBlocksPosition) {
  struct Case {
    int r, c;
    size_t byte;
    int shift;
  };
  const Case cases[] = {
      {0, 0, 0, 6}, {0, 1, 1, 4}, {1, 0, 16, 2}, {1, 1, 17, 0}, {10, 29, 95, 4}, {9, 0, 80, 2}, {2, 3, 18, 4},
  };
  for (const Case& c : cases) {
    BackgroundRecord background;
    background.attribute_table.fill(0);
    background.attribute_table[c.byte] = static_cast<uint8_t>(2 << c.shift);
    EXPECT_EQ(block_attribute(background, c.r, c.c), 2) << c.r << "," << c.c;
    // Now the block's own two bits are 0 and the other six are 1, so a wrong shift or a missing
    // mask would give a value other than 0.
    background.attribute_table[c.byte] = static_cast<uint8_t>(~(3 << c.shift));
    EXPECT_EQ(block_attribute(background, c.r, c.c), 0) << c.r << "," << c.c;
  }
}

TEST(EncodeBlock, NamesTheFirstObjectMatchingTilesAndPalette) {
  BackgroundRecord background;
  set_block(background, 0, 0, {1, 2, 3, 4});
  set_block(background, 0, 1, {3, 4, 1, 2});
  set_block(background, 1, 1, {9, 9, 9, 9});
  background.attribute_table[17] = 2;  // block (1, 1): bits 0-1
  // HIGHATTR stands before RIGHTPAL and 6 & 3 is 2, so a lookup that compared only the low two
  // bits would return it.
  std::vector<ObjectRecord> table = {
      object("FIRST", {1, 2, 3, 4}, 0),  object("SECOND", {1, 2, 3, 4}, 0),
      object("WRONGPAL", {9, 9, 9, 9}, 1), object("HIGHATTR", {9, 9, 9, 9}, 6),
      object("RIGHTPAL", {9, 9, 9, 9}, 2),
  };
  ObjectLookup objects(table);
  EXPECT_EQ(encode_block(background, objects, 0, 0), "FIRST");
  EXPECT_EQ(encode_block(background, objects, 0, 1), "EMPTY");  // pairs exchanged
  EXPECT_EQ(encode_block(background, objects, 1, 1), "RIGHTPAL");
  EXPECT_EQ(encode_block(background, ObjectLookup({}), 0, 0), "EMPTY");
}

TEST(BackgroundBlock, HasItsFixedShape) {
  BackgroundRecord background;
  set_block(background, 0, 0, {1, 1, 1, 1});
  // Column 5 ends the first .db line, where a name gets neither padding nor a comma.
  set_block(background, 0, 5, {1, 1, 1, 1});
  std::vector<ObjectRecord> table = {object("EIGHTCHR", {1, 1, 1, 1}, 0)};
  std::string block = background_block(background, ObjectLookup(table));
  // One start line, 11 rows of 1 + 5 lines, and one end line.
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 68);
  EXPECT_EQ(block.rfind(";-----START OF BACKGROUND DATA (inserted by PRANDO).\n\t\t;Row 1\n"
                        "\t\t.db\tEIGHTCHR,EMPTY   ,EMPTY   ,EMPTY   ,EMPTY   ,EIGHTCHR\n"
                        "\t\t.db\tEMPTY   ,EMPTY   ,EMPTY   ,EMPTY   ,EMPTY   ,EMPTY\n",
                        0),
            0u);
  EXPECT_NE(block.find("\t\t;Row 11\n"), std::string::npos);
  EXPECT_EQ(block.substr(block.size() - 25), ";-----END OF BACKGROUND.\n");
}

}  // namespace
