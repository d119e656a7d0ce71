// Reading DOS text files in line pieces. On disk a line ends with CR LF; the
// reader turns each CR LF into one newline, keeps a CR that no LF follows,
// and takes a Ctrl-Z byte as the end of the file. A reader of a file that is
// rewritten from what it reads can refuse bytes after a Ctrl-Z instead, so
// that they are not lost by the rewrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>

#include <string_view>

#include "platform/platform.h"
#include "text_writer.h"

enum class PieceRead {
  piece,    // a piece was read
  nothing,  // no character was left before the end of the file
  failed,   // the system reported a read error
};

// Where copy_lines stopped.
enum class CopyEnd {
  end_of_file,  // the text is used up; the end of the file has been met
  marker,       // at a piece that begins a line with the marker
  failed,       // the system reported a read error
};

class TextReader {
 public:
  // What a Ctrl-Z byte means: the end of the text, whatever follows it; or
  // the end only when nothing follows it, bytes after it making the read
  // fail there.
  enum class CtrlZ { ends_text, ends_text_only_at_end };

  explicit TextReader(platform::File file, CtrlZ ctrl_z = CtrlZ::ends_text);

  // Reads the rest of the current line up to and including its newline, but
  // never more than `limit` characters, so that a longer line arrives as
  // several pieces.
  PieceRead read_piece(std::string& piece, size_t limit);

  // Reads a piece as read_piece does, appending it to `text`, so that a
  // piece that is kept needs no copy of its own.
  PieceRead append_piece(std::string& text, size_t limit);

  // Copies the text from here on to `out` exactly as reading it piece by
  // piece and writing each piece with TextWriter::write would, or passes
  // over it when `out` is null, and adds the number of those pieces to
  // `pieces`; but the text goes over in bulk, with no piece of its own: each
  // buffer is scanned once for its line ends, and the lines that need no
  // look of their own (each a whole piece ending with CR LF, not beginning
  // with the marker) go over as one run. A lone LF, an over-long line, the
  // marker's first byte at a line's start and the end of the buffer are
  // taken line by line. Stops before the first piece that begins a line and starts
  // with `marker` (an empty marker: at the end of the file), reads that
  // piece into `marker_piece` and counts it, without copying it. Pieces
  // after a read failure are not counted.
  CopyEnd copy_lines(TextWriter* out, size_t limit, std::string_view marker, std::string& marker_piece, long& pieces);

  // Passes over pieces, as reading them one by one would, up to the first
  // piece whose start satisfies `is_stop`, and adds the pieces passed to
  // `pieces`. `is_stop` sees the piece's first `lookahead` characters, or
  // fewer where the text ends or a line ends before them. Returns `marker`
  // with that piece still to be read, or how the text ended. Whole lines go
  // by the block, as in copy_lines; `stop_bytes` holds every byte that a
  // piece `is_stop` takes may begin with, so that only the pieces beginning
  // with one of them are shown to it there.
  CopyEnd skip_to_piece(bool (*is_stop)(std::string_view start), std::string_view stop_bytes, size_t lookahead,
                        size_t limit, long& pieces);

  // True when the piece read last begins a line: the first piece of the
  // file, or one after a piece that ended with its newline. The later
  // pieces of a long line do not.
  bool piece_begins_line() const { return piece_begins_line_; }

  int error() const { return error_; }

  // Lines as an editor counts them, from 1, whatever the pieces: the line
  // on which the piece read last (read_piece, or the marker piece of
  // copy_lines) begins, and the line of the next byte to be read.
  long piece_line() const { return piece_line_; }
  long line() const { return line_; }

  // The line of the last byte read, 0 before any: the last line of a file
  // read to its end.
  long last_line() const { return at_line_start_ ? line_ - 1 : line_; }

  // True when the read failed because bytes follow a Ctrl-Z (with
  // CtrlZ::ends_text_only_at_end).
  bool text_after_ctrl_z() const { return text_after_ctrl_z_; }

  // The file held `size` bytes when it was opened: once that many are read,
  // a read that gives fewer bytes than it asked for is taken as the end of
  // the file, and no read is spent on finding the end.
  void end_at_short_read(std::uint64_t size) {
    short_read_ends_ = true;
    known_size_ = size;
  }

  // Hands every byte read from here on to `comparison` as well, as it
  // stands in the file, and the end of the file when a read meets it.
  void copy_reads_to(FileComparison* comparison) { copy_to_ = comparison; }

  void close();

 private:
  // Moves the unread bytes to the front and reads more behind them. Returns
  // false when no byte was added (end of the file, Ctrl-Z or a failure).
  bool fill();

  // At a Ctrl-Z that `rest` bytes of the last read follow: whether the file
  // goes on behind it, as far as the rule of ctrl_z_ cares.
  void note_ctrl_z(size_t rest, bool at_end);

  // True when the unread text starts with `marker`; reads more as long as
  // the buffer holds less than the marker and no line end.
  bool unread_text_starts_with(std::string_view marker);

  // How far the piece that holds `taken` of its `limit` characters so far
  // goes in the unread bytes, as reading it would take them; reads nothing.
  // Every way of passing over pieces goes by it, so that each splits the
  // text where read_piece does.
  struct PieceExtent {
    size_t bytes;       // the unread bytes it takes
    size_t characters;  // the characters they are read as: a CR LF is one newline
    enum End {
      open,        // the unread bytes run out first: the piece goes on after a refill
      at_limit,    // the piece ends with its `limit`th character
      at_newline,  // the piece ends with a line end
    } end;
  };
  PieceExtent piece_extent(size_t taken, size_t limit) const;

  // Passes over the bytes of `extent`, keeping count of the lines.
  void take(const PieceExtent& extent);

  // From a line's start: passes over the whole lines of the unread bytes
  // that copy_lines may take in one run (see there) and adds them to
  // `pieces`. Stops at the first that needs a look of its own.
  void pass_plain_lines(size_t limit, std::string_view marker, long& pieces);

  // From a line's start: passes over the whole lines of the unread bytes
  // none of whose pieces `is_stop` takes, as skip_to_piece would, and adds
  // their pieces to `pieces`; `may_stop` tells the bytes such a piece may
  // begin with. Stops at the first line that holds such a piece, or whose
  // pieces it cannot judge here.
  void pass_skipped_lines(bool (*is_stop)(std::string_view start), const bool (&may_stop)[256], size_t lookahead,
                          size_t limit, long& pieces);

  platform::File file_;
  FileComparison* copy_to_ = nullptr;
  CtrlZ ctrl_z_;
  // Not cleared when made: only what a read fills is ever looked at, so a
  // short file touches no more of it than it needs.
  std::unique_ptr<char[]> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool end_of_data_ = false;
  bool failed_ = false;
  bool at_line_start_ = true;
  bool piece_begins_line_ = true;
  bool text_after_ctrl_z_ = false;
  long line_ = 1;
  long piece_line_ = 1;
  bool fails_at_end_ = false;  // the read fails once the text before a Ctrl-Z is used up
  bool short_read_ends_ = false;
  std::uint64_t known_size_ = 0;
  std::uint64_t bytes_read_ = 0;
  int error_ = 0;
};
