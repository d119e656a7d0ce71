#include "text_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fault_layer.h"
#include "test_system.h"

namespace {

// A reader over `bytes`, held in a temporary file.
TextReader reader_over(const std::string& bytes, TextReader::CtrlZ ctrl_z = TextReader::CtrlZ::ends_text) {
  FILE* file = test_support::temporary_stream();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  std::rewind(file);
  TextReader reader(platform::File(test_support::duplicate_of(file)), ctrl_z);
  std::fclose(file);
  return reader;
}

// Reads all of `bytes`, from a temporary file, piece by piece.
struct Served {
  std::vector<std::string> pieces;
  PieceRead last = PieceRead::piece;
};

Served read_all(const std::string& bytes, size_t limit, TextReader::CtrlZ ctrl_z = TextReader::CtrlZ::ends_text) {
  TextReader reader = reader_over(bytes, ctrl_z);
  Served served;
  std::string piece;
  for (;;) {
    served.last = reader.read_piece(piece, limit);
    if (served.last != PieceRead::piece) break;
    served.pieces.push_back(piece);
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

// Lines as an editor shows them: a long line read in several pieces is one
// line, a lone CR ends none, a lone LF ends one.
TEST(TextReader, CountsLinesAsTheyStandInTheFile) {
  TextReader reader = reader_over(std::string(130, 'x') + "\r\nb\rc\nd\r\n");
  std::string piece;
  std::vector<long> lines;
  while (reader.read_piece(piece, 119) == PieceRead::piece) lines.push_back(reader.piece_line());
  EXPECT_EQ(lines, (std::vector<long>{1, 1, 2, 3}));
  EXPECT_EQ(reader.line(), 4);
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
  platform::File directory(test_support::open_folder_for_reading("/"));
  ASSERT_TRUE(directory.is_open());
  TextReader reader(std::move(directory));
  std::string piece;
  EXPECT_EQ(reader.read_piece(piece, 119), PieceRead::failed);
}

// What reading `bytes` gives when `first` pieces are read one by one and the
// rest is copied up to `marker`: the bytes written, the pieces counted, how
// the copy ended and the marker piece. `bulk` chooses copy_lines; otherwise
// the same is done piece by piece, the way the copy must behave.
struct Copied {
  std::string written;
  long pieces = 0;
  CopyEnd end = CopyEnd::failed;
  std::string marker_piece;
  long line = 0;         // the line of the next byte, afterwards
  long marker_line = 0;  // the line the marker piece begins on
  bool operator==(const Copied&) const = default;
};

std::string file_text(FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

Copied copy(const std::string& bytes, size_t limit, const std::string& marker, int first, bool bulk,
            TextReader::CtrlZ ctrl_z = TextReader::CtrlZ::ends_text) {
  TextReader reader = reader_over(bytes, ctrl_z);
  FILE* output = test_support::temporary_stream();
  Copied copied;
  {
    TextWriter writer(platform::File(test_support::duplicate_of(output)));
    std::string piece;
    for (int k = 0; k < first && reader.read_piece(piece, limit) == PieceRead::piece; ++k) ++copied.pieces;
    if (bulk) {
      copied.end = reader.copy_lines(&writer, limit, marker, copied.marker_piece, copied.pieces);
    } else {
      for (;;) {
        PieceRead read = reader.read_piece(piece, limit);
        if (read != PieceRead::piece) {
          copied.end = read == PieceRead::nothing ? CopyEnd::end_of_file : CopyEnd::failed;
          break;
        }
        ++copied.pieces;
        if (!marker.empty() && reader.piece_begins_line() && piece.compare(0, marker.size(), marker) == 0) {
          copied.marker_piece = piece;
          copied.end = CopyEnd::marker;
          break;
        }
        writer.write(piece);
      }
    }
    copied.line = reader.line();
    if (copied.end == CopyEnd::marker) copied.marker_line = reader.piece_line();
    int error = 0;
    EXPECT_TRUE(writer.finish(false, error));
  }
  copied.written = file_text(output);
  std::fclose(output);
  return copied;
}

// Lines of every length about a piece's limit and about the widths the
// bulk copy scans at once (64 bytes), mostly ending with CR LF, some with a
// lone LF or a lone CR, many starting with the marker's first letters, and
// after `shift` bytes of a first line and some 200 KiB one marker line:
// each kind lands at every place in a width and across buffer refills.
std::string mixed_lines(size_t shift) {
  std::uint32_t state = 12345;
  auto next = [&state](std::uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % below;
  };
  std::string text(shift, 's');
  text += "\r\n";
  bool marked = false;
  while (text.size() < 300 * 1024) {
    if (!marked && text.size() > 200 * 1024) {
      text += "MARK";
      marked = true;
    } else if (next(8) == 0) {
      text += next(2) == 0 ? "M" : "MAR";
    }
    // Most lines short, some long, some just about one or two pieces' limit.
    const std::uint32_t kind = next(8);
    const std::uint32_t about_limits[] = {116, 235, 246, 495};
    const std::uint32_t length = kind == 0   ? next(260)
                                 : kind == 1 ? about_limits[next(4)] + next(6)
                                             : next(40);
    for (std::uint32_t k = 0; k < length; ++k) text.push_back(static_cast<char>('a' + next(26)));
    switch (next(32)) {
      case 0:
        text += "\n";
        break;
      case 1:
        text += "\r";
        break;
      default:
        text += "\r\n";
        break;
    }
  }
  return text;
}

TEST(TextReader, CopiesLinesInBulkExactlyAsPieceByPiece) {
  const size_t kBuffer = 64 * 1024;
  const std::string x118(118, 'x');
  const std::string x119(119, 'x');
  const std::string lots(kBuffer - 1, 'a');
  const std::string inputs[] = {
      "",
      "a\r\nb\r\n",
      "a\nb\nc",                                   // lone line feeds, no final line end
      "a\rb\r\r\n\r",                              // lone CRs, also last
      "ab\x1a" "cd\r\n",                           // Ctrl-Z ends the text
      x118 + "\r\n" + x119 + "\r\n" + x119 + "y\r\n" + x119 + x119 + "\n",
      x118 + "\r\r\n" + x118 + "\ry\r\n",          // a CR as the 119th character
      lots + "\r\nb\r\n" + lots + "\rb\n" + lots + "\r\x1a\n",  // across buffer refills
      "one\r\nMARK two\r\n" + x119 + "MARK inside a line\r\nMARK three\r\n",
      "MARK at the start\r\nrest\r\n",
      "MAR\r\nMA",                                 // shorter than the marker
      x119 + x119 + "MARK\r\n" + lots + "\r\nMARK" + x119 + "tail\r\n",
  };
  std::vector<std::string> all(std::begin(inputs), std::end(inputs));
  for (size_t shift = 0; shift < 70; shift += 9) all.push_back(mixed_lines(shift));
  for (const std::string& bytes : all) {
    for (size_t limit : {size_t{119}, size_t{249}}) {
      for (const std::string& marker : {std::string(), std::string("MARK")}) {
        for (int first : {0, 1, 2}) {
          SCOPED_TRACE("input of " + std::to_string(bytes.size()) + " bytes, limit " + std::to_string(limit) +
                       ", marker \"" + marker + "\", " + std::to_string(first) + " pieces first");
          Copied piece_by_piece = copy(bytes, limit, marker, first, false);
          Copied bulk = copy(bytes, limit, marker, first, true);
          EXPECT_EQ(bulk.written, piece_by_piece.written);
          EXPECT_EQ(bulk.pieces, piece_by_piece.pieces);
          EXPECT_EQ(bulk.end, piece_by_piece.end);
          EXPECT_EQ(bulk.marker_piece, piece_by_piece.marker_piece);
          EXPECT_EQ(bulk.line, piece_by_piece.line);
          EXPECT_EQ(bulk.marker_line, piece_by_piece.marker_line);
        }
      }
    }
  }
}

// A file that is rewritten from what is read of it may not lose what stands
// behind a Ctrl-Z: only a Ctrl-Z that ends the file ends its text; with any
// byte behind it the read fails where the text before it ends, read piece
// by piece or in bulk.
TEST(TextReader, RefusesBytesAfterACtrlZWhenAskedTo) {
  const size_t kBuffer = 64 * 1024;
  const std::string lots(kBuffer - 1, 'a');  // the Ctrl-Z as the buffer's last byte
  struct Case {
    std::string bytes;
    std::vector<std::string> pieces;
    PieceRead last;
  };
  const Case cases[] = {
      {"ab\r\n\x1a", {"ab\n"}, PieceRead::nothing},
      {"ab\r\ncd\x1a", {"ab\n", "cd"}, PieceRead::nothing},
      {"\x1a", {}, PieceRead::nothing},
      {"ab\r\n\x1a\r\n", {"ab\n"}, PieceRead::failed},
      {"ab\r\n\x1a\x1a", {"ab\n"}, PieceRead::failed},
      {"ab\x1a" "cd\r\n", {}, PieceRead::failed},
      {"ab\r\x1a\n", {}, PieceRead::failed},
      {lots + "\x1a", {lots}, PieceRead::nothing},
      {lots + "\x1a" "b", {}, PieceRead::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input of " + std::to_string(c.bytes.size()) + " bytes");
    Served served = read_all(c.bytes, 1 << 20, TextReader::CtrlZ::ends_text_only_at_end);
    EXPECT_EQ(served.pieces, c.pieces);
    EXPECT_EQ(served.last, c.last);
    for (size_t limit : {size_t{119}, size_t{249}}) {
      for (const std::string& marker : {std::string(), std::string("cd")}) {
        Copied piece_by_piece = copy(c.bytes, limit, marker, 0, false, TextReader::CtrlZ::ends_text_only_at_end);
        Copied bulk = copy(c.bytes, limit, marker, 0, true, TextReader::CtrlZ::ends_text_only_at_end);
        SCOPED_TRACE("limit " + std::to_string(limit) + ", marker \"" + marker + "\"");
        EXPECT_EQ(bulk.end, piece_by_piece.end);
        EXPECT_EQ(bulk.pieces, piece_by_piece.pieces);
        EXPECT_EQ(bulk.end == CopyEnd::failed, c.last == PieceRead::failed);
        // What a failed copy wrote is thrown away with its temporary file.
        if (bulk.end != CopyEnd::failed) {
          EXPECT_EQ(bulk.written, piece_by_piece.written);
        }
      }
    }
  }
}

// A read that fails while a piece that ends at the limit in a CR waits for
// the byte after it: that piece is not counted, in bulk as piece by piece.
TEST(TextReader, CountsNoWaitingPieceWhenAReadFails) {
  const std::string waiting = std::string(118, 'x') + "\r";
  for (const std::string& before : {std::string(), std::string("a\r\n")}) {
    for (bool bulk : {false, true}) {
      SCOPED_TRACE(std::string(bulk ? "bulk" : "piece by piece") + (before.empty() ? "" : ", after a line"));
      if (!platform::faults::plant("call=read,after=" + std::to_string(before.size() + waiting.size()) +
                                   ",error=5")) {
        GTEST_SKIP() << "built without the fault layer (LEVEL_TOOLS_FAULT_LAYER)";
      }
      Copied copied = copy(before + waiting + "\nmore\r\n", 119, "", 0, bulk);
      platform::faults::plant("");
      EXPECT_EQ(copied.end, CopyEnd::failed);
      EXPECT_EQ(copied.pieces, before.empty() ? 0 : 1);
    }
  }
}

bool starts_header_or_mark(std::string_view start) {
  return !start.empty() && ((start[0] >= 'a' && start[0] <= 'z') || start.substr(0, 4) == "MARK");
}

// The pieces passed over before the first that starts a header or "MARK",
// then every piece from that one on, with the end as read.
struct Skipped {
  long passed = 0;
  long stop_line = 0;  // the line the first piece after the skip begins on
  std::vector<std::string> rest;
  PieceRead last = PieceRead::piece;
  bool operator==(const Skipped&) const = default;
};

Skipped skip(const std::string& bytes, size_t limit, int first, bool bulk) {
  TextReader reader = reader_over(bytes);
  Skipped skipped;
  std::string piece;
  for (int k = 0; k < first && reader.read_piece(piece, limit) == PieceRead::piece; ++k) ++skipped.passed;
  if (bulk) {
    reader.skip_to_piece(starts_header_or_mark, "abcdefghijklmnopqrstuvwxyzM", 4, limit, skipped.passed);
    skipped.stop_line = reader.line();
  } else {
    for (;;) {
      skipped.stop_line = reader.line();
      skipped.last = reader.read_piece(piece, limit);
      if (skipped.last != PieceRead::piece) return skipped;
      if (starts_header_or_mark(std::string_view(piece).substr(0, 4))) {
        skipped.rest.push_back(piece + (reader.piece_begins_line() ? "|line" : ""));
        break;
      }
      ++skipped.passed;
    }
  }
  for (;;) {
    skipped.last = reader.read_piece(piece, limit);
    if (skipped.last != PieceRead::piece) break;
    skipped.rest.push_back(piece + (reader.piece_begins_line() ? "|line" : ""));
  }
  return skipped;
}

TEST(TextReader, SkipsPiecesInBulkExactlyAsPieceByPiece) {
  const size_t kBuffer = 64 * 1024;
  const std::string x(119, 'X');
  const std::string lots(kBuffer - 2, 'A');
  const std::string inputs[] = {
      "",
      "A\r\nB\r\nheader\r\nC\r\n",
      "NONE\r\nOF\r\nTHEM",
      x + "header inside a line\r\n" + x + x + "MARK\r\n",
      x + "\r\n" + x + "\rmark?\r\n" + std::string(118, 'X') + "\r\r\nheader\r\n",
      lots + "\r\nMARK across a refill\r\n",
      lots + "MA" + "RK\r\n",
      lots + "\r" + "\nheader\r\n",
      std::string(kBuffer - 1, 'A') + "\r" + "header\r\n",
      "MA\r\nRK\r\nMAR\nK\n" + x + "\x1a" + "header\r\n",
      ".DB 1\r\n.DB 2\nlast header",
      std::string(118, 'X') + "\r\nheader\r\n",  // a CR LF right at the piece limit
      // A CR that ends a piece of 119 as the buffer's last byte, its LF after
      // the refill.
      std::string(84, 'X') + "\r\n" + std::string(65449, 'X') + "\r\nheader\r\n",
      // Lines of 120 characters, a lone LF or CR LF their last, in bulk.
      "A\r\n" + std::string(119, 'X') + "\n" + std::string(118, 'Y') + "\r\r\n" + std::string(100, 'Z') + "\r\nheader\r\n",
  };
  std::vector<std::string> all(std::begin(inputs), std::end(inputs));
  // Long texts of mixed lines, made upper case, whose first piece that is
  // taken lies deep in, at every place in a width: a line beginning "mark",
  // or one whose second piece begins with a lower-case letter; "M" and
  // "MAR" begin many lines before it.
  for (size_t shift = 0; shift < 70; shift += 9) {
    std::string text = mixed_lines(shift);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t deep = text.find("\r\nMARK") + 2;
    text.insert(deep, shift % 2 == 0 ? "mark\r\n" : std::string(119, 'X') + "h" + std::string(200, 'X') + "\r\n");
    all.push_back(text);
  }
  for (const std::string& bytes : all) {
    for (size_t limit : {size_t{119}, size_t{249}}) {
      for (int first : {0, 1, 2}) {
        SCOPED_TRACE("input of " + std::to_string(bytes.size()) + " bytes, limit " + std::to_string(limit) + ", " +
                     std::to_string(first) + " pieces first");
        Skipped piece_by_piece = skip(bytes, limit, first, false);
        Skipped bulk = skip(bytes, limit, first, true);
        EXPECT_EQ(bulk.passed, piece_by_piece.passed);
        EXPECT_EQ(bulk.stop_line, piece_by_piece.stop_line);
        EXPECT_EQ(bulk.rest, piece_by_piece.rest);
        EXPECT_EQ(bulk.last, piece_by_piece.last);
      }
    }
  }
}

}  // namespace
