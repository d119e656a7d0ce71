// The marker lines of a level file that both tools look for, spelled once:
// each is compared, case counting, with the start of a line.
#pragma once

#include <string_view>

// The first line of every level file, and the line that ends its body.
inline constexpr std::string_view kStartOfLevel = ";-----START OF LEVEL";
inline constexpr std::string_view kEndOfLevel = ";-----END OF LEVEL";

// The lines that open and close the background block inside a level file.
inline constexpr std::string_view kBackgroundStart = ";-----START OF BACKGROUND DATA";
inline constexpr std::string_view kBackgroundEnd = ";-----END OF BACKGROUND";
