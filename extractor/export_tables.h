// The tables a drawing export is loaded into: its requested backgrounds and
// all its objects, which the reader fills and the encoder reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

const int kGridRows = 22;
const int kGridColumns = 60;
const int kAttributeCount = 96;

struct BackgroundRecord {
  // The kept window of tiles: grid row r, column c is element 60 * r + c.
  std::array<uint8_t, kGridRows * kGridColumns> tile_grid{};
  // Six rows of 16 attribute bytes, four 2-bit palette values to a byte.
  std::array<uint8_t, kAttributeCount> attribute_table{};
  std::string name;  // upper case, at most 8 characters
  long header_line = 0;  // the line of its header in the export, for warnings
};

struct ObjectRecord {
  std::array<uint8_t, 4> tiles{};  // top-left, top-right, bottom-left, bottom-right
  uint8_t attribute = 0;
  std::string name;  // upper case, at most 8 characters
};

// What reading one export leaves for the writing stage. The backgrounds
// stand in the order of the export; `background_table.size()` is the
// background count. Every export starts from empty tables.
struct ExportTables {
  std::vector<BackgroundRecord> background_table;
  std::vector<ObjectRecord> object_table;
};
