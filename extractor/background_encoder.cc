/*
 * Turns a loaded background into assembler text by looking up each 2x2 block of tiles, with its
 * palette value, among the export's objects. The tiles and the palette value are packed into one
 * integer key, and ObjectLookup hashes that key into a table built once and only read afterwards.
 * Writing the names and listing the unmatched patterns both walk the blocks row by row through the
 * same lookup, so a block written as EMPTY for want of an object is also counted as unmatched.
 */
#include "background_encoder.h"

#include <unordered_map>

#include "level_markers.h"

namespace {

const int kBlockRows = 11;
const int kBlockColumns = 30;
const int kNamesPerLine = 6;
const size_t kNameColumn = 8;

// The tiles fill bits 0 to 31 and the attribute bits 32 to 39, so no key can equal kFree, which
// has all 64 bits set.
uint64_t object_key(const std::array<uint8_t, 4>& tiles, uint8_t attribute) {
  return static_cast<uint64_t>(tiles[0]) | static_cast<uint64_t>(tiles[1]) << 8 |
         static_cast<uint64_t>(tiles[2]) << 16 | static_cast<uint64_t>(tiles[3]) << 24 |
         static_cast<uint64_t>(attribute) << 32;
}

}  // namespace

ObjectLookup::ObjectLookup(const std::vector<ObjectRecord>& object_table) : object_table_(object_table) {
  // At least 16 places, and never more than half of them taken: 20 objects need 40, so bits stops
  // at 6 with 64 places and a shift of 58. The free places are what ends a probe for an absent
  // key.
  int bits = 4;
  while ((size_t{1} << bits) < 2 * object_table.size()) ++bits;
  places_.resize(size_t{1} << bits);
  shift_ = 64 - bits;
  for (size_t i = 0; i < object_table.size(); ++i) {
    const uint64_t key = object_key(object_table[i].tiles, object_table[i].attribute);
    size_t at = home_of(key);
    // Of objects alike, the first loaded keeps the place.
    while (places_[at].key != kFree && places_[at].key != key) at = (at + 1) & (places_.size() - 1);
    if (places_[at].key == kFree) places_[at] = {key, i};
  }
}

size_t ObjectLookup::home_of(uint64_t key) const {
  // The product wraps modulo 2^64 and its top bits become the index, so the result is always below
  // the table's size.
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);
}

const ObjectRecord* ObjectLookup::find(const std::array<uint8_t, 4>& tiles, uint8_t attribute) const {
  const uint64_t key = object_key(tiles, attribute);
  for (size_t at = home_of(key);; at = (at + 1) & (places_.size() - 1)) {
    // Points into the caller's vector, which must outlive the lookup and stay unchanged.
    if (places_[at].key == key) return &object_table_[places_[at].index];
    if (places_[at].key == kFree) return nullptr;
  }
}

// Block (r, c) stands at position (r + 1, c + 1) of the attribute grid of
// 2x2 groups; each byte holds its group's four values from bit 0 upwards:
// upper-left, upper-right, lower-left, lower-right.
uint8_t block_attribute(const BackgroundRecord& background, int r, int c) {
  int p = r + 1;
  int q = c + 1;
  // Block (0, 0) gives p = q = 1, so byte 0 and shift 6; block (10, 29) gives byte 95 and shift 4.
  int index = (p / 2) * 16 + (q / 2);
  int shift = (p % 2) * 4 + (q % 2) * 2;
  return static_cast<uint8_t>((background.attribute_table[static_cast<size_t>(index)] >> shift) & 3);
}

namespace {

// The four tile codes of block (r, c): top-left, top-right, bottom-left,
// bottom-right.
std::array<uint8_t, 4> block_tiles(const BackgroundRecord& background, int r, int c) {
  auto tile = [&background](int row, int column) {
    return background.tile_grid[static_cast<size_t>(kGridColumns * row + column)];
  };
  return {tile(2 * r, 2 * c), tile(2 * r, 2 * c + 1), tile(2 * r + 1, 2 * c), tile(2 * r + 1, 2 * c + 1)};
}

}  // namespace

std::string_view encode_block(const BackgroundRecord& background, const ObjectLookup& objects, int r, int c) {
  const ObjectRecord* object = objects.find(block_tiles(background, r, c), block_attribute(background, r, c));
  return object == nullptr ? std::string_view("EMPTY") : std::string_view(object->name);
}

std::vector<UnmatchedBlocks> unmatched_blocks(const BackgroundRecord& background, const ObjectLookup& objects) {
  std::vector<UnmatchedBlocks> patterns;
  std::unordered_map<uint64_t, size_t> index;
  for (int r = 0; r < kBlockRows; ++r) {
    for (int c = 0; c < kBlockColumns; ++c) {
      std::array<uint8_t, 4> tiles = block_tiles(background, r, c);
      uint8_t attribute = block_attribute(background, r, c);
      if (objects.find(tiles, attribute) != nullptr) continue;
      // For a pattern seen before, emplace keeps the old index; a new one gets the position that
      // push_back fills next.
      auto [found, added] = index.emplace(object_key(tiles, attribute), patterns.size());
      if (added) patterns.push_back({tiles, attribute, 0, r, c});
      ++patterns[found->second].count;
    }
  }
  return patterns;
}

std::string background_block(const BackgroundRecord& background, const ObjectLookup& objects) {
  std::string block = std::string(kBackgroundStart) + " (inserted by PRANDO).\n";
  for (int r = 0; r < kBlockRows; ++r) {
    block += "\t\t;Row " + std::to_string(r + 1) + "\n";
    for (int c = 0; c < kBlockColumns; ++c) {
      std::string_view name = encode_block(background, objects, r, c);
      if (c % kNamesPerLine == 0) block += "\t\t.db\t";
      block += name;
      // 30 is a multiple of 6, so each row ends with a full line.
      if (c % kNamesPerLine == kNamesPerLine - 1) {
        block += '\n';
      } else {
        // Each name but a line's last padded to a column of 8, then a comma.
        if (name.size() < kNameColumn) block.append(kNameColumn - name.size(), ' ');
        block += ',';
      }
    }
  }
  block += std::string(kBackgroundEnd) + ".\n";
  return block;
}
