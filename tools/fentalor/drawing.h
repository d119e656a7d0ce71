// The drawing file: what fentalor reads and how it is parsed.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fentalor {

constexpr int drawing_width = 64;        // tiles per drawing row
constexpr int attribute_row_bytes = 16;  // 4x4-tile areas per row of areas
constexpr int object_tile_count = 4;     // top-left, top-right, bottom-left, bottom-right

struct Background {
    std::string name;                   // lower case, as written in the drawing
    int height = 0;                     // 30 or 26 tile rows
    std::vector<std::uint8_t> tiles;    // height rows of 64 codes, row by row
    std::vector<std::uint8_t> attributes;  // attribute_rows(height) rows of 16 bytes
};

struct Object {
    std::string name;
    std::array<std::uint8_t, object_tile_count> tiles{};
    std::uint8_t palette = 0;  // 0 to 3
};

struct Drawing {
    std::vector<Background> backgrounds;
    std::vector<Object> objects;
    std::vector<std::vector<std::uint8_t>> palettes;  // one entry per palette line
};

// A drawing that cannot be converted; line is the 1-based line of the drawing
// file where the fault was found.
class DrawingError : public std::runtime_error {
public:
    DrawingError(int line, const std::string& message);
    int line() const { return line_; }

private:
    int line_;
};

// Rows of 4x4-tile attribute areas that cover a background of this height.
int attribute_rows(int height);

// Reads a whole drawing; throws DrawingError on the first fault.
Drawing parse_drawing(std::istream& in);

}  // namespace fentalor
