#include "line_scan.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Texts of short and long lines made of the bytes a pass looks for (LF, CR,
// Ctrl-Z, the starts below) among others, so that each lands at every place
// in a width; after a '\n' that stands for the line end before them.
std::string text_of(std::uint32_t seed, size_t size, bool with_ctrl_z) {
  std::uint32_t state = seed;
  auto next = [&state](std::uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % below;
  };
  const std::string plain = "XY.,= \t0";
  const std::string looked_at = std::string("abcz;*;-MA\xc3\xff{\x7f") + "\r";
  std::string text = "\n";
  while (text.size() < size + 1) {
    // Most lines begin plainly; a few begin with what a pass looks for.
    if (next(4) == 0) text.push_back(looked_at[next(static_cast<std::uint32_t>(looked_at.size()))]);
    const std::uint32_t length = next(8) == 0 ? next(400) : next(70);
    for (std::uint32_t k = 0; k < length; ++k) {
      const bool special = next(40) == 0;
      if (special && with_ctrl_z && next(50) == 0) {
        text.push_back('\x1a');
      } else {
        const std::string& from = special ? looked_at : plain;
        text.push_back(from[next(static_cast<std::uint32_t>(from.size()))]);
      }
    }
    text += next(100) == 0 ? "\n" : "\r\n";
  }
  return text;
}

// The lines and pieces of the whole lines in `text` before `end`, read in
// pieces of `limit` characters (a CR LF one).
struct Counted {
  long lines = 0;
  long pieces = 0;
};

Counted count_lines(std::string_view text, size_t end, size_t limit) {
  Counted counted;
  size_t start = 0;
  for (size_t at = 0; at < end; ++at) {
    if (text[at] != '\n') continue;
    const size_t bytes = at + 1 - start;
    const size_t characters = bytes >= 2 && text[at - 1] == '\r' ? bytes - 1 : bytes;
    ++counted.lines;
    counted.pieces += static_cast<long>((characters + limit - 1) / limit);
    start = at + 1;
  }
  return counted;
}

struct Passed {
  WidthPass pass;
  bool operator==(const Passed& other) const {
    return pass.at == other.pass.at && pass.line_start == other.pass.line_start && pass.lines == other.pass.lines &&
           pass.pieces == other.pass.pieces && pass.clear == other.pass.clear;
  }
};

Passed run_pass(bool skipping, std::string_view text, size_t limit, const LineStarts& starts, Vectors vectors) {
  Passed passed;
  if (skipping) {
    pass_skipped_widths(text.data(), text.size(), limit, starts, passed.pass, vectors);
  } else {
    pass_plain_widths(text.data(), text.size(), limit, starts, passed.pass, vectors);
  }
  return passed;
}

// A pass takes only what it may: whole lines of no Ctrl-Z, none starting as
// `starts` takes, and for a plain pass no lone LF, for a skipping one only
// lines of one piece; it counts them right, and stops at a width that needs
// a look (the range is looked at from its lowest byte up to 0x7F where it
// lies below 0x80) or at the end.
void expect_sound(bool skipping, std::string_view text, size_t limit, const LineStarts& starts,
                  const WidthPass& pass) {
  const Counted counted = count_lines(text, pass.line_start, limit);
  EXPECT_EQ(pass.lines, counted.lines);
  EXPECT_EQ(pass.pieces, counted.pieces);
  EXPECT_TRUE(pass.line_start == 0 || text[pass.line_start - 1] == '\n');
  EXPECT_EQ(text.substr(0, pass.clear).find('\x1a'), std::string_view::npos);
  EXPECT_LE(pass.line_start, pass.at);
  EXPECT_EQ(pass.at % kScanWidth, 0u);
  for (size_t at = 0; at < pass.line_start; ++at) {
    if (text[at] == '\n' && !skipping) {
      EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "lone LF at " << at;
    }
    const bool line_start = at == 0 || text[at - 1] == '\n';
    if (line_start) {
      EXPECT_FALSE(starts.takes(text[at], text[at + 1])) << "line taken at " << at;
    }
  }
  if (skipping) {
    EXPECT_EQ(counted.pieces, counted.lines);
  }
  if (pass.at + kScanWidth >= text.size()) return;
  // The width it stopped at holds what stopped it.
  const size_t at = pass.at;
  bool needs_look = false;
  for (size_t k = at; k < at + kScanWidth; ++k) {
    const unsigned char byte = static_cast<unsigned char>(text[k]);
    const bool line_start = k == 0 || text[k - 1] == '\n';
    const bool in_range = starts.range && byte >= static_cast<unsigned char>(starts.lowest) &&
                          (static_cast<unsigned char>(starts.highest) < 0x80
                               ? byte < 0x80
                               : byte <= static_cast<unsigned char>(starts.highest));
    const bool in_pair = starts.pair && text[k] == starts.first && text[k + 1] == starts.second;
    const char before = k > 0 ? text[k - 1] : '\n';
    needs_look = needs_look || byte == 0x1a || (line_start && (in_range || in_pair)) ||
                 (!skipping && byte == '\n' && before != '\r');
  }
  if (skipping && !needs_look) {
    const size_t first_end = text.find('\n', at);
    needs_look = first_end < at + kScanWidth && first_end + 1 - pass.line_start > limit;
  }
  EXPECT_TRUE(needs_look) << "stopped at " << at << " for nothing";
}

TEST(LineScan, PassesOverWidthsAlikeWithEitherVectorsAndTakesOnlyWhatItMay) {
  const LineStarts kinds[] = {
      {},
      {.pair = true, .first = ';', .second = '-'},
      {.range = true, .lowest = 'a', .highest = 'z', .pair = true, .first = ';', .second = '*'},
      {.range = true, .lowest = 'M', .highest = 'M'},
      {.range = true, .lowest = '\xc0', .highest = '\xff'},
  };
  const bool wide = widest_vectors() == Vectors::wide;
  size_t passed_bytes = 0;
  if (!wide) std::cout << "this processor has no AVX2: the narrow scan alone is tested\n";
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const std::string whole = text_of(seed, 6000, seed % 4 == 0);
    // From the '\n' before the text on, as a reader's buffer stands.
    const std::string_view text = std::string_view(whole).substr(1);
    for (size_t limit : {kScanWidth, size_t{119}, size_t{249}}) {
      for (const LineStarts& starts : kinds) {
        for (bool skipping : {false, true}) {
          SCOPED_TRACE("seed " + std::to_string(seed) + ", limit " + std::to_string(limit) +
                       (skipping ? ", skipping" : ", plain") + ", starts " + std::to_string(&starts - kinds));
          // Each stop taken as the reader would go on: from the line start
          // after the width it stopped at, to the end.
          size_t offset = 0;
          while (offset + 1 < text.size()) {
            const std::string_view rest = text.substr(offset);
            const Passed narrow = run_pass(skipping, rest, limit, starts, Vectors::narrow);
            expect_sound(skipping, rest, limit, starts, narrow.pass);
            if (wide) {
              EXPECT_TRUE(run_pass(skipping, rest, limit, starts, Vectors::wide) == narrow);
            }
            passed_bytes += narrow.pass.line_start;
            offset = text.find('\n', offset + narrow.pass.at + kScanWidth);
            if (offset == std::string_view::npos) break;
            ++offset;
          }
        }
      }
    }
  }
  // The texts go mostly by whole widths.
  EXPECT_GT(passed_bytes, 40u * 3 * 5 * 2 * 6000 / 2);
}

TEST(LineScan, ScansAWidthForLineEndsAndCtrlZ) {
  std::string width(kScanWidth, 'x');
  width[0] = '\n';
  width[17] = '\n';
  width[63] = '\n';
  WidthBits bits = scan_width(width.data());
  EXPECT_EQ(bits.line_ends, (std::uint64_t{1} << 63) | (std::uint64_t{1} << 17) | 1u);
  EXPECT_FALSE(bits.ctrl_z);
  width[40] = '\x1a';
  EXPECT_TRUE(scan_width(width.data()).ctrl_z);
}

}  // namespace
