#include "text_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {
const size_t kBufferSize = 64 * 1024;
const char kCtrlZ = 26;
// Bytes looked at for a Ctrl-Z at once, at the least, where the text is
// read otherwise than by a pass over whole widths: a search of a few
// bytes costs nearly as much as one of a few lines.
const size_t kCheckedAhead = 256;

// The pieces that `line`, up to and including its LF, is read as when it
// can go over in a run of whole lines: it ends with CR LF, so that every
// byte of it is written as it stands, and is not the marker line. 0 when it
// cannot. A line of C characters before its CR LF is C + 1 characters
// read, the CR LF one newline, in pieces of `limit`.
long plain_line_pieces(std::string_view line, size_t limit, std::string_view marker) {
  if (line.size() < 2 || line[line.size() - 2] != '\r') return 0;
  if (!marker.empty() && line[0] == marker[0] && line.substr(0, marker.size()) == marker) return 0;
  return static_cast<long>((line.size() - 1 + limit - 1) / limit);
}

// The line starts a pass over plain lines looks at: those that begin with
// the marker's first two bytes, or its only one.
LineStarts starts_of_marker(std::string_view marker) {
  LineStarts starts;
  if (marker.size() == 1) {
    starts.range = true;
    starts.lowest = starts.highest = marker[0];
  } else if (marker.size() >= 2) {
    starts.pair = true;
    starts.first = marker[0];
    starts.second = marker[1];
  }
  return starts;
}

}  // namespace

TextReader::TextReader(platform::File file, CtrlZ ctrl_z)
    : file_(std::move(file)),
      ctrl_z_(ctrl_z),
      buffer_(std::make_unique_for_overwrite<char[]>(1 + kBufferSize)) {
  // The line end before the text, for a scan that reads the byte before
  // each width (line_scan.h).
  buffer_[0] = '\n';
}

void TextReader::note_ctrl_z(size_t rest, bool at_end) {
  if (ctrl_z_ == CtrlZ::ends_text) return;
  if (rest == 0 && !at_end) {
    // The Ctrl-Z was the last byte read: one more read tells.
    char next = 0;
    long count = platform::read_some(file_, &next, 1, error_);
    if (count < 0) {
      fails_at_end_ = true;
      return;
    }
    rest = static_cast<size_t>(count);
  }
  if (rest > 0) {
    text_after_ctrl_z_ = true;
    fails_at_end_ = true;
    error_ = platform::kIllegalSequence;
  }
}

bool TextReader::fill() {
  if (failed_) return false;
  // What is left unread is looked at first, so that a Ctrl-Z found later
  // stands in the bytes of the last read.
  check_ctrl_z();
  if (end_of_data_) {
    // The text before a Ctrl-Z is all read; what stood behind it fails the
    // read only now, where the text ends.
    if (fails_at_end_ && position_ == end_) failed_ = true;
    return false;
  }
  size_t unread = end_ - position_;
  if (unread > 0 && position_ > 0) std::memmove(bytes(), bytes() + position_, unread);
  position_ = 0;
  end_ = unchecked_ = unread;
  const size_t asked = kBufferSize - end_;
  long count = platform::read_some(file_, bytes() + end_, asked, error_);
  if (count < 0) {
    failed_ = true;
    return false;
  }
  if (count == 0) {
    if (copy_to_ != nullptr) copy_to_->existing_ended();
    end_of_data_ = true;
    return false;
  }
  bytes_read_ += static_cast<std::uint64_t>(count);
  // A read that comes short once the whole file as opened is read meets its end.
  read_at_end_ = short_read_ends_ && static_cast<size_t>(count) < asked && bytes_read_ >= known_size_;
  if (copy_to_ != nullptr) copy_to_->existing_read(std::string_view(bytes() + end_, static_cast<size_t>(count)));
  if (read_at_end_) {
    if (copy_to_ != nullptr) copy_to_->existing_ended();
    end_of_data_ = true;
  }
  end_ += static_cast<size_t>(count);
  return true;
}

void TextReader::check_ctrl_z() { check_ctrl_z_to(end_); }

void TextReader::check_ctrl_z_to(size_t bound) {
  if (bound <= unchecked_ || unchecked_ >= end_) return;
  bound = std::min(std::max(bound, unchecked_ + kCheckedAhead), end_);
  const void* found = std::memchr(bytes() + unchecked_, kCtrlZ, bound - unchecked_);
  if (found == nullptr) {
    unchecked_ = bound;
    return;
  }
  const size_t at = static_cast<size_t>(static_cast<const char*>(found) - bytes());
  note_ctrl_z(end_ - at - 1, read_at_end_);
  end_ = unchecked_ = at;
  end_of_data_ = true;
}

PieceRead TextReader::read_piece(std::string& piece, size_t limit) {
  piece.clear();
  return append_piece(piece, limit);
}

TextReader::PieceExtent TextReader::piece_extent(size_t taken, size_t limit) {
  // It looks at no more than the piece's room and the byte after it.
  check_ctrl_z_to(position_ + (limit - taken) + 1);
  const char* data = bytes() + position_;
  const size_t available = end_ - position_;
  const size_t room = limit - taken;
  // A CR LF in the piece's last place takes one byte more than its room.
  const void* found = std::memchr(data, '\n', std::min(available, room + 1));
  if (found != nullptr) {
    size_t at = static_cast<size_t>(static_cast<const char*>(found) - data);
    size_t characters = at > 0 && data[at - 1] == '\r' ? at : at + 1;
    if (characters <= room) return {at + 1, characters, PieceExtent::at_newline};
  }
  // A CR that the unread bytes end with may begin a CR LF: it stays unread
  // until the byte after it is known, unless the text ends with it.
  bool cr_may_begin_line_end = !end_of_data_ && available > 0 && available <= room && data[available - 1] == '\r';
  if (available >= room && !cr_may_begin_line_end) return {room, room, PieceExtent::at_limit};
  size_t bytes = cr_may_begin_line_end ? available - 1 : available;
  return {bytes, bytes, PieceExtent::open};
}

void TextReader::take(const PieceExtent& extent) {
  position_ += extent.bytes;
  if (extent.end == PieceExtent::at_newline) {
    at_line_start_ = true;
    ++line_;
  } else if (extent.bytes > 0) {
    at_line_start_ = false;
  }
}

PieceRead TextReader::append_piece(std::string& text, size_t limit) {
  const size_t start = text.size();
  piece_begins_line_ = at_line_start_;
  piece_line_ = line_;
  for (;;) {
    PieceExtent extent = piece_extent(text.size() - start, limit);
    const char* data = bytes() + position_;
    if (extent.end == PieceExtent::at_newline) {
      text.append(data, extent.characters - 1);
      text.push_back('\n');
    } else {
      text.append(data, extent.bytes);
    }
    take(extent);
    if (extent.end != PieceExtent::open) return PieceRead::piece;
    if (!fill()) {
      if (failed_) {
        text.resize(start);
        return PieceRead::failed;
      }
      if (position_ == end_) break;
      // Otherwise a CR kept unread is now known to be the text's last byte.
    }
  }
  return text.size() == start ? PieceRead::nothing : PieceRead::piece;
}

void TextReader::take_pass(const WidthPass& pass, long& pieces) {
  unchecked_ = std::max(unchecked_, position_ + pass.clear);
  position_ += pass.line_start;
  line_ += pass.lines;
  pieces += pass.pieces;
}

// Whole widths go by line_scan's pass; a width that needs a look is judged
// here line by line, and a line that starts with the marker's first byte
// and ends in a later width is looked at where it starts.
void TextReader::pass_plain_lines(size_t limit, std::string_view marker, long& pieces) {
  const LineStarts starts = starts_of_marker(marker);
  const size_t available = end_ - position_;
  WidthPass pass;
  // Pieces shorter than a width are taken width by width.
  const bool by_widths = limit >= kScanWidth;
  for (;;) {
    if (by_widths) pass_plain_widths(bytes() + position_, available, limit, starts, pass, vectors_);
    if (pass.at + kScanWidth >= available || !take_plain_lines_of_width(pass, limit, marker)) break;
    pass.at += kScanWidth;
  }
  take_pass(pass, pieces);
}

bool TextReader::width_is_clear(WidthPass& pass, size_t reach, std::uint64_t& line_ends) {
  const size_t available = end_ - position_;
  const WidthBits bits = scan_width(bytes() + position_ + pass.at);
  if (bits.ctrl_z) return false;
  // The widths before it are looked at already.
  pass.clear = pass.at + kScanWidth;
  unchecked_ = std::max(unchecked_, position_ + pass.clear);
  check_ctrl_z_to(position_ + pass.clear + reach);
  line_ends = bits.line_ends;
  return end_ - position_ == available;
}

bool TextReader::take_plain_lines_of_width(WidthPass& pass, size_t limit, std::string_view marker) {
  const char* data = bytes() + position_;
  const size_t available = end_ - position_;
  const size_t at = pass.at;
  // The marker may reach past the width.
  std::uint64_t line_ends = 0;
  if (!width_is_clear(pass, marker.size(), line_ends)) return false;
  for (std::uint64_t left = line_ends; left != 0; left &= left - 1) {
    const size_t end = at + static_cast<size_t>(std::countr_zero(left));
    const long line_pieces =
        plain_line_pieces(std::string_view(data + pass.line_start, end + 1 - pass.line_start), limit, marker);
    if (line_pieces == 0) return false;
    pass.line_start = end + 1;
    ++pass.lines;
    pass.pieces += line_pieces;
  }
  if (!marker.empty() && pass.line_start < at + kScanWidth && data[pass.line_start] == marker[0] &&
      (available - pass.line_start < marker.size() ||
       std::string_view(data + pass.line_start, marker.size()) == marker)) {
    return false;
  }
  return true;
}

bool TextReader::unread_text_starts_with(std::string_view marker) {
  for (;;) {
    check_ctrl_z_to(position_ + marker.size());
    if (end_ - position_ >= marker.size() || std::memchr(bytes() + position_, '\n', end_ - position_) != nullptr ||
        !fill()) {
      break;
    }
  }
  std::string_view unread(bytes() + position_, end_ - position_);
  return unread.substr(0, marker.size()) == marker;
}

CopyEnd TextReader::copy_lines(TextWriter* out, size_t limit, std::string_view marker, std::string& marker_piece,
                               long& pieces) {
  size_t taken = 0;  // characters of the piece being passed over
  // The bytes from `span` to the read position are still to be written: the
  // text goes out in long runs, broken only where a lone LF is written as
  // the writer writes a newline, and before the buffer is refilled.
  size_t span = position_;
  auto write_span = [&]() {
    if (out != nullptr && position_ > span)
      out->write_unchanged(std::string_view(bytes() + span, position_ - span));
    span = position_;
  };
  for (;;) {
    if (at_line_start_ && taken == 0) pass_plain_lines(limit, marker, pieces);
    check_ctrl_z_to(position_ + 1);
    // Most lines show at their first byte that they are no marker line.
    if (at_line_start_ && !marker.empty() && (position_ == end_ || bytes()[position_] == marker[0])) {
      bool may_refill = end_ - position_ < marker.size();
      if (may_refill) write_span();
      bool is_marker = unread_text_starts_with(marker);
      if (may_refill) span = position_;
      if (is_marker) {
        write_span();
        marker_piece.clear();
        if (append_piece(marker_piece, limit) == PieceRead::failed) return CopyEnd::failed;
        ++pieces;
        return CopyEnd::marker;
      }
      if (failed_) return CopyEnd::failed;
    }
    PieceExtent extent = piece_extent(taken, limit);
    take(extent);
    if (extent.end != PieceExtent::open) {
      ++pieces;
      taken = 0;
      if (extent.end == PieceExtent::at_newline && extent.bytes == extent.characters && out != nullptr) {
        --position_;
        write_span();
        out->write_newline();
        span = ++position_;
      }
      continue;
    }
    taken += extent.bytes;
    write_span();
    bool filled = fill();
    span = position_;
    if (!filled) {
      if (failed_) return CopyEnd::failed;
      if (position_ == end_) {
        // The end of the text, as a read that finds nothing meets it.
        if (taken > 0) ++pieces;
        piece_begins_line_ = at_line_start_;
        piece_line_ = line_;
        return CopyEnd::end_of_file;
      }
    }
  }
}

void TextReader::pass_skipped_lines(const PieceStop& stop, const LineStarts& stop_starts, size_t lookahead,
                                    size_t limit, long& pieces) {
  const size_t available = end_ - position_;
  WidthPass pass;
  const bool by_widths = limit >= kScanWidth;
  for (;;) {
    if (by_widths) pass_skipped_widths(bytes() + position_, available, limit, stop_starts, pass, vectors_);
    if (pass.at + kScanWidth >= available ||
        !take_skipped_lines_of_width(pass, stop, stop_starts, lookahead, limit)) {
      break;
    }
    pass.at += kScanWidth;
  }
  take_pass(pass, pieces);
}

bool TextReader::take_skipped_lines_of_width(WidthPass& pass, const PieceStop& stop, const LineStarts& stop_starts,
                                             size_t lookahead, size_t limit) {
  const char* data = bytes() + position_;
  const size_t available = end_ - position_;
  const size_t at = pass.at;
  // A piece's start that is shown to the stop may reach past the width.
  std::uint64_t line_ends = 0;
  if (!width_is_clear(pass, lookahead, line_ends)) return false;
  for (std::uint64_t ends = line_ends; ends != 0; ends &= ends - 1) {
    // The line from line_start to its LF at `end` is passed over whole when
    // none of its pieces, which start every `limit` bytes, is taken by the stop.
    const size_t end = at + static_cast<size_t>(std::countr_zero(ends));
    const size_t bytes = end + 1 - pass.line_start;
    const size_t characters = bytes >= 2 && data[end - 1] == '\r' ? bytes - 1 : bytes;
    const size_t count = characters <= limit ? 1 : (characters + limit - 1) / limit;
    for (size_t piece = 0; piece < count; ++piece) {
      const size_t start = pass.line_start + piece * limit;
      if (!stop_starts.takes(data[start], data[start + 1])) continue;
      if (start + lookahead > available || stop.takes(std::string_view(data + start, lookahead))) return false;
    }
    pass.line_start = end + 1;
    ++pass.lines;
    pass.pieces += static_cast<long>(count);
  }
  // A line that starts here and ends in a later width is looked at where
  // it starts: the pass over that width sees only the lines that start in it.
  const size_t start = pass.line_start;
  if (start < at + kScanWidth && stop_starts.takes(data[start], data[start + 1]) &&
      (start + lookahead > available || stop.takes(std::string_view(data + start, lookahead)))) {
    return false;
  }
  return true;
}

CopyEnd TextReader::skip_to_piece(const PieceStop& stop, const LineStarts& stop_starts, size_t lookahead,
                                  size_t limit, long& pieces) {
  size_t taken = 0;  // characters of the piece being passed over
  for (;;) {
    if (taken == 0 && at_line_start_) pass_skipped_lines(stop, stop_starts, lookahead, limit, pieces);
    if (taken == 0) {
      // A piece starts here: look at its beginning.
      for (;;) {
        check_ctrl_z_to(position_ + lookahead);
        if (end_ - position_ >= lookahead || std::memchr(bytes() + position_, '\n', end_ - position_) != nullptr ||
            !fill()) {
          break;
        }
      }
      if (failed_) return CopyEnd::failed;
      if (position_ == end_) return CopyEnd::end_of_file;
      size_t seen = std::min(lookahead, end_ - position_);
      if (stop.takes(std::string_view(bytes() + position_, seen))) return CopyEnd::marker;
    }
    PieceExtent extent = piece_extent(taken, limit);
    take(extent);
    if (extent.end != PieceExtent::open) {
      ++pieces;
      taken = 0;
      continue;
    }
    taken += extent.bytes;
    if (!fill()) {
      if (failed_) return CopyEnd::failed;
      if (position_ == end_) {
        // A last piece without a line end.
        if (taken > 0) ++pieces;
        return CopyEnd::end_of_file;
      }
    }
  }
}

void TextReader::close() {
  int ignored = 0;
  platform::close_file(file_, ignored);
}
