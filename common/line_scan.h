// Scanning a reader's buffer 64 bytes at a time (a width) for what reading
// DOS text in pieces must look at: the line ends, a lone LF (one that no CR
// comes before), a Ctrl-Z, and the lines whose start a reader must look at
// (a marker's, or a stop's). Each is found for a whole width at once with
// vector instructions: 16 bytes at a time on every x86-64 processor, 32
// where the processor has them (AVX2), chosen when the program runs. The
// passes here take only the widths that need no look of their own;
// TextReader takes the rest line by line.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes scanned at once.
inline constexpr size_t kScanWidth = 64;

// What a pass looks for at a line's start: a byte from `lowest` to `highest`
// (with `range`), or the two bytes `first` and `second` (with `pair`). A
// pass may look at a few lines more: one that begins with a byte from
// `lowest` up to 0x7F, where `highest` is below 0x80.
struct LineStarts {
  bool range = false;
  char lowest = 0;
  char highest = 0;
  bool pair = false;
  char first = 0;
  char second = 0;

  // Whether a line that begins with `byte`, `next` after it, is looked at.
  bool takes(char byte, char next) const {
    const unsigned char value = static_cast<unsigned char>(byte);
    return (range && value >= static_cast<unsigned char>(lowest) && value <= static_cast<unsigned char>(highest)) ||
           (pair && byte == first && next == second);
  }
};

// The line ends (LF) among the 64 bytes at `data`, bit k for data[k], and
// whether a Ctrl-Z is among them.
struct WidthBits {
  std::uint64_t line_ends = 0;
  bool ctrl_z = false;
};
WidthBits scan_width(const char* data);

// Where a pass over whole widths stands, from the start of the bytes
// scanned (`data` below).
struct WidthPass {
  size_t at = 0;          // the next width to scan
  size_t line_start = 0;  // of the line being scanned
  long lines = 0;         // line ends passed
  long pieces = 0;        // the pieces of those lines, as read in pieces of `limit`
  size_t clear = 0;       // the bytes before this hold no Ctrl-Z
};

// The instructions the passes scan with.
enum class Vectors {
  narrow,  // 16 bytes at a time
  wide,    // 32 bytes at a time (AVX2)
};

// The widest that this processor runs.
Vectors widest_vectors();

// From `pass`, at a line's start or inside a line that began in an earlier
// width, passes over every width of the `available` bytes at `data` whose
// lines go over as a run that copy_lines writes unchanged: no lone LF, no
// Ctrl-Z and no line start that `starts` takes. Counts their lines and
// pieces (a piece is at most `limit` characters, a CR LF one; `limit` is no
// less than a width, so that only a width's first line may be longer than
// a piece). Stops at the
// first width that needs a look, with `pass.at` on it, or where fewer than
// a width and a byte are left. The byte before each width is read too: the
// pass must begin where the byte before `data` is an LF, or a '\n' that
// stands for the line end before the text.
void pass_plain_widths(const char* data, size_t available, size_t limit, const LineStarts& starts, WidthPass& pass,
                       Vectors vectors);

// The same for skipping: passes over every width in which no Ctrl-Z stands,
// no line starts as `starts` takes and every line that ends is one piece,
// lone LFs or not.
void pass_skipped_widths(const char* data, size_t available, size_t limit, const LineStarts& starts, WidthPass& pass,
                         Vectors vectors);
