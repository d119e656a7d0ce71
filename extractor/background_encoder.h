// Turning a loaded background into its background block: 11 rows of 30
// object names, each naming the object whose four tiles and palette value
// equal one 2x2 block of the background, or EMPTY.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export_tables.h"

// The objects of one export, found by tiles and palette value; where several
// objects are alike the one loaded first is found. A flat table of at least
// twice as many places as objects, each key at the place its hash gives or
// the next free one after it: one allocation for the export's objects, and
// a lookup that mostly looks at one place.
class ObjectLookup {
 public:
  explicit ObjectLookup(const std::vector<ObjectRecord>& object_table);
  // The first object with these tiles and attribute, or nullptr.
  const ObjectRecord* find(const std::array<uint8_t, 4>& tiles, uint8_t attribute) const;

 private:
  const std::vector<ObjectRecord>& object_table_;
  // The place of `key`'s first probe.
  size_t home_of(uint64_t key) const;

  struct Place {
    uint64_t key = kFree;
    size_t index = 0;  // of the first object of this key
  };
  static constexpr uint64_t kFree = ~uint64_t{0};  // no key is: a key holds 40 bits
  std::vector<Place> places_;
  int shift_ = 0;  // 64 less the bits of the table's size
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
