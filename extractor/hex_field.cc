/*
 * Reads a hexadecimal number one character at a time, for the fields that the inline hex_field
 * does not settle at once, such as signed ones or those of three digits.
 */
#include "hex_field.h"

namespace {

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

uint16_t hex_field_of_any_form(std::string_view piece, size_t column) {
  size_t i = column;
  while (i < piece.size() && is_white_space(piece[i])) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
    negative = piece[i] == '-';
    ++i;
  }
  uint16_t value = 0;
  for (; i < piece.size(); ++i) {
    int digit = hex_digits::value_of(piece[i]);
    if (digit < 0) break;
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  // The subtraction wraps modulo 65536, so "-1" gives 0xffff.
  return negative ? static_cast<uint16_t>(0u - value) : value;
}
