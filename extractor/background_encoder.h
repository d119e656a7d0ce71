// Turning a loaded background into its background block: 11 rows of 30
// object names, each naming the object whose four tiles and palette value
// equal one 2x2 block of the background, or EMPTY.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export_tables.h"

// The objects of one export, found by tiles and palette value; where several
// objects are alike the one loaded first is found. A flat table, sorted by
// key: one allocation for the export's objects, searched by halves.
class ObjectLookup {
 public:
  explicit ObjectLookup(const std::vector<ObjectRecord>& object_table);
  // The first object with these tiles and attribute, or nullptr.
  const ObjectRecord* find(const std::array<uint8_t, 4>& tiles, uint8_t attribute) const;

 private:
  const std::vector<ObjectRecord>& object_table_;
  std::vector<std::pair<uint64_t, size_t>> first_index_;  // (key, index of its first object), by key
};

// The palette value (0 to 3) of block (r, c).
uint8_t block_attribute(const BackgroundRecord& background, int r, int c);

// The name of block (r, c): the first matching object's, or "EMPTY".
std::string_view encode_block(const BackgroundRecord& background, const ObjectLookup& objects, int r, int c);

// The 68-line background block, with "\n" line ends.
std::string background_block(const BackgroundRecord& background, const ObjectLookup& objects);

// Blocks of one pattern (four tiles and a palette value) that match no
// object, and so are EMPTY in the block.
struct UnmatchedBlocks {
  std::array<uint8_t, 4> tiles{};
  uint8_t attribute = 0;
  int count = 0;
  int first_row = 0;  // of the first such block, from 0
  int first_column = 0;
};

// Every pattern of `background` that matches no object, in the order of its
// first block (rows top to bottom, each left to right).
std::vector<UnmatchedBlocks> unmatched_blocks(const BackgroundRecord& background, const ObjectLookup& objects);
