#include "hex_field.h"

namespace {

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The value of each byte as a hexadecimal digit, -1 for a byte that is
// none: one look a digit, as a drawing export holds hundreds of thousands.
struct HexDigits {
  signed char value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
      value['a' + d] = static_cast<signed char>(10 + d);
      value['A' + d] = static_cast<signed char>(10 + d);
    }
  }
};

constexpr HexDigits kHexDigits;

int hex_digit_value(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }

}  // namespace

uint16_t hex_field(std::string_view piece, size_t column) {
  // The common field of an export, two digits and a byte that is none
  // ("FE,"), taken at once.
  if (column + 2 < piece.size()) {
    int high = hex_digit_value(piece[column]);
    int low = hex_digit_value(piece[column + 1]);
    if (high >= 0 && low >= 0 && hex_digit_value(piece[column + 2]) < 0) return static_cast<uint16_t>(high * 16 + low);
  }
  size_t i = column;
  while (i < piece.size() && is_white_space(piece[i])) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
    negative = piece[i] == '-';
    ++i;
  }
  uint16_t value = 0;
  for (; i < piece.size(); ++i) {
    int digit = hex_digit_value(piece[i]);
    if (digit < 0) break;
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return negative ? static_cast<uint16_t>(0u - value) : value;
}
