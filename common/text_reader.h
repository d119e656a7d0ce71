// Reading DOS text files in line pieces. On disk a line ends with CR LF; the
// reader turns each CR LF into one newline, keeps a CR that no LF follows,
// and takes a Ctrl-Z byte as the end of the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform.h"

enum class PieceRead {
  piece,    // a piece was read
  nothing,  // no character was left before the end of the file
  failed,   // the system reported a read error
};

class TextReader {
 public:
  explicit TextReader(platform::File file);

  // Reads the rest of the current line up to and including its newline, but
  // never more than `limit` characters, so that a longer line arrives as
  // several pieces.
  PieceRead read_piece(std::string& piece, size_t limit);

  // Reads a piece as read_piece does, appending it to `text`, so that a
  // piece that is kept needs no copy of its own.
  PieceRead append_piece(std::string& text, size_t limit);

  // True once a read wanted a further character and none was left: after a
  // read that returned nothing, or one that returned a final line without a
  // line end. A read that stopped at a newline or at the limit has not met
  // the end, even when nothing follows.
  bool end_met() const { return end_met_; }

  // True when the piece read last begins a line: the first piece of the
  // file, or one after a piece that ended with its newline. The later
  // pieces of a long line do not.
  bool piece_begins_line() const { return piece_begins_line_; }

  int error() const { return error_; }

  void close();

 private:
  // Moves the unread bytes to the front and reads more behind them. Returns
  // false when no byte was added (end of the file, Ctrl-Z or a failure).
  bool fill();

  platform::File file_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool end_of_data_ = false;
  bool failed_ = false;
  bool end_met_ = false;
  bool at_line_start_ = true;
  bool piece_begins_line_ = true;
  int error_ = 0;
};
