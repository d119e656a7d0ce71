#include "hex_field.h"

#include <gtest/gtest.h>

namespace {

TEST(HexField, ReadsTheNumberAtAColumn) {
  struct Case {
    const char* piece;
    size_t column;
    uint16_t value;
  };
  const Case cases[] = {
      {".DB\tH'1e,H'40", 6, 0x1e},
      {".DB\tH'1e,H'40", 11, 0x40},
      {"xxxx  \t 1F", 4, 0x1f},   // white space skipped
      {"aBcD", 0, 0xabcd},        // either case
      {"11E", 0, 0x11e},
      {"H'fE,", 2, 0xfe},         // two digits and a byte that is none
      {"H'FE", 2, 0xfe},          // two digits that end the piece
      {"H'FE0,", 2, 0xfe0},       // a third digit
      {"12345", 0, 0x2345},       // low 16 bits
      {"-1", 0, 0xffff},
      {"+40", 0, 0x40},
      {"0x1F", 0, 0},             // stops at the first non-digit
      {"G7", 0, 0},
      {"H'", 2, 0},               // column at the end of the piece
      {"H'", 40, 0},              // or beyond it
      {"\n", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex_field(c.piece, c.column), c.value) << c.piece << " @" << c.column;
  }
}

}  // namespace
