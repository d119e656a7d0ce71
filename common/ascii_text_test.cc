#include "ascii_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
  std::string text;
  std::string shown_anywhere;     // escaped_text(text, false)
  std::string shown_on_terminal;  // escaped_text(text, true)
};

// Control bytes and DEL are escaped everywhere; bytes that do not make
// valid UTF-8 only where a terminal would take them; everything else,
// ordinary names and backslashes included, is left byte for byte.
TEST(EscapedText, ShowsControlBytesAndBrokenUtf8AsOctalEscapes) {
  const EscapeCase cases[] = {
      {"LEVEL05.LEV", "LEVEL05.LEV", "LEVEL05.LEV"},
      {"C:\\LEVELS\\FOO.TXT", "C:\\LEVELS\\FOO.TXT", "C:\\LEVELS\\FOO.TXT"},
      {"a\033]2;X\007", "a\\033]2;X\\007", "a\\033]2;X\\007"},
      {"A\033[2J.LEV", "A\\033[2J.LEV", "A\\033[2J.LEV"},
      {std::string("\0\001\t\n\r\037 ~\177", 9), "\\000\\001\\011\\012\\015\\037 ~\\177",
       "\\000\\001\\011\\012\\015\\037 ~\\177"},
      {"\b\b\b", "\\010\\010\\010", "\\010\\010\\010"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},                      // two bytes
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80",  // three and four bytes
       "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff\xfe", "\xff\xfe", "\\377\\376"},                 // never in UTF-8
      {"\x80x", "\x80x", "\\200x"},                           // a lone continuation byte
      {"\xc3", "\xc3", "\\303"},                              // cut short at the end
      {"\xc3(", "\xc3(", "\\303("},                           // followed by no continuation
      {"\xc0\xaf", "\xc0\xaf", "\\300\\257"},                 // overlong '/'
      {"\xe0\x80\xaf", "\xe0\x80\xaf", "\\340\\200\\257"},    // overlong, three bytes
      {"\xed\xa0\x80", "\xed\xa0\x80", "\\355\\240\\200"},    // a surrogate
      {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // above U+10FFFF
      {"\xc2\x9b", "\xc2\x9b", "\xc2\x9b"},                   // valid UTF-8 stays, whatever it encodes
  };
  for (const EscapeCase& each : cases) {
    SCOPED_TRACE(each.shown_on_terminal);
    EXPECT_EQ(escaped_text(each.text, false), each.shown_anywhere);
    EXPECT_EQ(escaped_text(each.text, true), each.shown_on_terminal);
    // Shown once is shown for good: a name escaped twice reads the same.
    EXPECT_EQ(escaped_text(escaped_text(each.text, true), true), each.shown_on_terminal);
  }
}

}  // namespace
