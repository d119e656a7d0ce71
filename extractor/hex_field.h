#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The hexadecimal number that begins at `column` of `piece`: white space is
// skipped, one '+' or '-' is taken, then hexadecimal digits of either case.
// The value keeps its low 16 bits; no digits give 0, also at a column at or
// beyond the end of the piece.
uint16_t hex_field(std::string_view piece, size_t column);
