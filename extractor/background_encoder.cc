#include "background_encoder.h"

#include <algorithm>
#include <unordered_map>

#include "level_markers.h"

namespace {

const int kBlockRows = 11;
const int kBlockColumns = 30;
const int kNamesPerLine = 6;
const size_t kNameColumn = 8;

uint64_t object_key(const std::array<uint8_t, 4>& tiles, uint8_t attribute) {
  return static_cast<uint64_t>(tiles[0]) | static_cast<uint64_t>(tiles[1]) << 8 |
         static_cast<uint64_t>(tiles[2]) << 16 | static_cast<uint64_t>(tiles[3]) << 24 |
         static_cast<uint64_t>(attribute) << 32;
}

}  // namespace

ObjectLookup::ObjectLookup(const std::vector<ObjectRecord>& object_table) : object_table_(object_table) {
  first_index_.reserve(object_table.size());
  for (size_t i = 0; i < object_table.size(); ++i) {
    first_index_.emplace_back(object_key(object_table[i].tiles, object_table[i].attribute), i);
  }
  // By key, and of equal keys the first loaded first; only it is kept.
  std::sort(first_index_.begin(), first_index_.end());
  auto same_key = [](const auto& a, const auto& b) { return a.first == b.first; };
  first_index_.erase(std::unique(first_index_.begin(), first_index_.end(), same_key), first_index_.end());
}

const ObjectRecord* ObjectLookup::find(const std::array<uint8_t, 4>& tiles, uint8_t attribute) const {
  const uint64_t key = object_key(tiles, attribute);
  auto found = std::lower_bound(first_index_.begin(), first_index_.end(), key,
                                [](const std::pair<uint64_t, size_t>& entry, uint64_t wanted) { return entry.first < wanted; });
  return found == first_index_.end() || found->first != key ? nullptr : &object_table_[found->second];
}

// Block (r, c) stands at position (r + 1, c + 1) of the attribute grid of
// 2x2 groups; each byte holds its group's four values from bit 0 upwards:
// upper-left, upper-right, lower-left, lower-right.
uint8_t block_attribute(const BackgroundRecord& background, int r, int c) {
  int p = r + 1;
  int q = c + 1;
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
