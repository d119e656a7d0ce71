// The compiler's check of printf-style format strings against their
// arguments. MinGW's plain `printf` archetype checks against the old
// Windows C library, which lacks %zu and %lld; the tools format through
// the C99 functions of MinGW's own stdio, which the `gnu_printf` archetype
// describes.
#pragma once

#if defined(__MINGW32__)
#define CHECK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define CHECK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif
