// Small text helpers both tools use. Only the ASCII letters have a case here:
// names are DOS names, and bytes above 127 are left as they are.
#pragma once

#include <string>
#include <string_view>

// Upper-cases 'a' to 'z' only.
std::string upper_case(std::string text);

// Lower-cases 'A' to 'Z' only.
std::string lower_case(std::string text);

// True for 'a' to 'z' and 'A' to 'Z' (bytes above 127 are no letters).
bool is_ascii_letter(char c);

// True when `a` and `b` differ at most in the case of ASCII letters.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// True when `text` starts with `prefix`, byte for byte, case counting.
bool begins_with(std::string_view text, std::string_view prefix);

// `text` as messages show it: each byte below 32, the byte 127 and, when
// `escape_non_utf8` is set, each byte that is not part of a valid UTF-8
// sequence becomes a backslash and three octal digits ("\033" for ESC), so
// that a name can neither steer a terminal nor hide what it holds. Every
// other byte stays as it is, the backslash too (it separates folders on
// Windows); ordinary names come out unchanged.
std::string escaped_text(std::string_view text, bool escape_non_utf8);
