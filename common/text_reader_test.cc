#include "text_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_system.h"

namespace {

// A reader over `bytes`, served through a pipe in chunks of `chunk` bytes so
// that CR LF pairs and Ctrl-Z fall across the reader's buffer refills.
struct Served {
  std::vector<std::string> pieces;
  std::vector<bool> end_met_after;
  PieceRead last = PieceRead::piece;
};

Served read_all(const std::string& bytes, size_t limit) {
  FILE* file = test_support::temporary_stream();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  std::rewind(file);
  TextReader reader(platform::File(test_support::duplicate_of(file)));
  std::fclose(file);
  Served served;
  std::string piece;
  for (;;) {
    served.last = reader.read_piece(piece, limit);
    if (served.last != PieceRead::piece) break;
    served.pieces.push_back(piece);
    served.end_met_after.push_back(reader.end_met());
  }
  return served;
}

TEST(TextReader, TranslatesDosLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a\n", "b\n"}},
      {"a\nb", {"a\n", "b"}},
      {"a\rb\r\n", {"a\rb\n"}},                  // a lone CR is kept
      {"a\r", {"a\r"}},                          // also at the end
      {"a\r\r\n", {"a\r\n"}},
      {"ab\x1a" "cd\r\n", {"ab"}},               // Ctrl-Z ends the file
      {"ab\r\x1a\r\n", {"ab\r"}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b\n", 4)}},  // NUL is an ordinary byte
      {"", {}},
  };
  for (const Case& c : cases) {
    Served served = read_all(c.bytes, 119);
    EXPECT_EQ(served.pieces, c.pieces);
    EXPECT_EQ(served.last, PieceRead::nothing);
  }
}

TEST(TextReader, SplitsLongLinesIntoPiecesCountedAfterTranslation) {
  std::string line118(118, 'x');
  Served one = read_all(line118 + "\r\n", 119);
  EXPECT_EQ(one.pieces, std::vector<std::string>{line118 + "\n"});

  std::string line119(119, 'y');
  Served two = read_all(line119 + "\r\nz\r\n", 119);
  EXPECT_EQ(two.pieces, (std::vector<std::string>{line119, "\n", "z\n"}));

  std::string line250(250, 'w');
  Served three = read_all(line250 + "\n", 249);
  EXPECT_EQ(three.pieces, (std::vector<std::string>{std::string(249, 'w'), "w\n"}));
}

TEST(TextReader, TellsWhenTheEndWasMet) {
  Served with_line_end = read_all("a\r\nb\r\n", 119);
  EXPECT_EQ(with_line_end.end_met_after, (std::vector<bool>{false, false}));

  Served without = read_all("a\r\nb", 119);
  EXPECT_EQ(without.end_met_after, (std::vector<bool>{false, true}));

  Served at_limit = read_all(std::string(119, 'q'), 119);  // stopped at the limit
  EXPECT_EQ(at_limit.end_met_after, std::vector<bool>{false});
}

TEST(TextReader, CarriesCrLfPairsAcrossBufferRefills) {
  // The reader's buffer holds 64 KiB: these CRs stand as its last byte.
  const size_t kBuffer = 64 * 1024;
  std::string first(kBuffer - 1, 'a');
  EXPECT_EQ(read_all(first + "\r\nb\r\n", 1 << 20).pieces, (std::vector<std::string>{first + "\n", "b\n"}));
  EXPECT_EQ(read_all(first + "\rb\r\n", 1 << 20).pieces, (std::vector<std::string>{first + "\rb\n"}));
  EXPECT_EQ(read_all(first + "\r\x1a\n", 1 << 20).pieces, (std::vector<std::string>{first + "\r"}));
}

TEST(TextReader, ReportsAReadFailure) {
  int error = 0;
  platform::File directory(test_support::open_folder_for_reading("/"));
  ASSERT_TRUE(directory.is_open());
  TextReader reader(std::move(directory));
  std::string piece;
  EXPECT_EQ(reader.read_piece(piece, 119), PieceRead::failed);
  EXPECT_FALSE(reader.end_met());
  (void)error;
}

}  // namespace
