#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hex_digits {

// The value of each byte as a hexadecimal digit, -1 for a byte that is
// none: one look a digit, as a drawing export holds hundreds of thousands.
struct Table {
  signed char value[256];
  constexpr Table() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
      value['a' + d] = static_cast<signed char>(10 + d);
      value['A' + d] = static_cast<signed char>(10 + d);
    }
  }
};

inline constexpr Table kTable;

inline int value_of(char c) { return kTable.value[static_cast<unsigned char>(c)]; }

}  // namespace hex_digits

// hex_field for any form of the number (see there).
uint16_t hex_field_of_any_form(std::string_view piece, size_t column);

// The hexadecimal number that begins at `column` of `piece`: white space is
// skipped, one '+' or '-' is taken, then hexadecimal digits of either case.
// The value keeps its low 16 bits; no digits give 0, also at a column at or
// beyond the end of the piece. The common field of an export, two digits and
// a byte that is none ("FE,"), is taken at once, where it is read.
inline uint16_t hex_field(std::string_view piece, size_t column) {
  if (column + 2 < piece.size()) {
    const int high = hex_digits::value_of(piece[column]);
    const int low = hex_digits::value_of(piece[column + 1]);
    if (high >= 0 && low >= 0 && hex_digits::value_of(piece[column + 2]) < 0) {
      return static_cast<uint16_t>(high * 16 + low);
    }
  }
  return hex_field_of_any_form(piece, column);
}
