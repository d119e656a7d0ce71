#include "text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
const size_t kBufferSize = 64 * 1024;
const char kCtrlZ = 26;
}  // namespace

TextReader::TextReader(platform::File file, CtrlZ ctrl_z)
    : file_(std::move(file)), ctrl_z_(ctrl_z), buffer_(kBufferSize) {}

void TextReader::note_ctrl_z(size_t rest) {
  if (ctrl_z_ == CtrlZ::ends_text) return;
  if (rest == 0) {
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
    error_ = EILSEQ;
  }
}

bool TextReader::fill() {
  if (failed_) return false;
  if (end_of_data_) {
    // The text before a Ctrl-Z is all read; what stood behind it fails the
    // read only now, where the text ends.
    if (fails_at_end_ && position_ == end_) failed_ = true;
    return false;
  }
  size_t unread = end_ - position_;
  if (unread > 0 && position_ > 0) std::memmove(buffer_.data(), buffer_.data() + position_, unread);
  position_ = 0;
  end_ = unread;
  long count = platform::read_some(file_, buffer_.data() + end_, buffer_.size() - end_, error_);
  if (count < 0) {
    failed_ = true;
    return false;
  }
  if (count == 0) {
    end_of_data_ = true;
    return false;
  }
  const char* added = buffer_.data() + end_;
  const void* ctrl_z = std::memchr(added, kCtrlZ, static_cast<size_t>(count));
  if (ctrl_z != nullptr) {
    size_t at = static_cast<size_t>(static_cast<const char*>(ctrl_z) - added);
    note_ctrl_z(static_cast<size_t>(count) - at - 1);
    count = static_cast<long>(at);
    end_of_data_ = true;
    if (count == 0 && fails_at_end_ && position_ == end_) failed_ = true;
  }
  end_ += static_cast<size_t>(count);
  return count > 0;
}

PieceRead TextReader::read_piece(std::string& piece, size_t limit) {
  piece.clear();
  return append_piece(piece, limit);
}

PieceRead TextReader::append_piece(std::string& text, size_t limit) {
  const size_t start = text.size();
  std::string& piece = text;
  piece_begins_line_ = at_line_start_;
  piece_line_ = line_;
  while (piece.size() - start < limit) {
    if (position_ == end_ && !fill()) {
      if (failed_) {
        text.resize(start);
        return PieceRead::failed;
      }
      end_met_ = true;
      break;
    }
    // Copy up to the next line feed, the limit or the end of the buffer in
    // one step. A lone CR is an ordinary character; a CR right before the
    // line feed is dropped with it.
    const char* data = buffer_.data();
    size_t stop = std::min(end_, position_ + (limit - (piece.size() - start)));
    const void* found = std::memchr(data + position_, '\n', stop - position_);
    if (found != nullptr) {
      size_t newline = static_cast<size_t>(static_cast<const char*>(found) - data);
      size_t text_end = newline > position_ && data[newline - 1] == '\r' ? newline - 1 : newline;
      piece.append(data + position_, text_end - position_);
      piece.push_back('\n');
      position_ = newline + 1;
      at_line_start_ = true;
      ++line_;
      return PieceRead::piece;
    }
    if (data[stop - 1] != '\r') {
      piece.append(data + position_, stop - position_);
      position_ = stop;
      continue;
    }
    // The run ends in a CR: whether it ends the line depends on the byte
    // after it, which may have to be read first.
    piece.append(data + position_, stop - 1 - position_);
    position_ = stop - 1;
    if (position_ + 1 == end_ && !fill() && failed_) {
      text.resize(start);
      return PieceRead::failed;
    }
    if (position_ + 1 < end_ && buffer_[position_ + 1] == '\n') {
      piece.push_back('\n');
      position_ += 2;
      at_line_start_ = true;
      ++line_;
      return PieceRead::piece;
    }
    piece.push_back('\r');
    ++position_;
  }
  if (piece.size() == start) return PieceRead::nothing;
  at_line_start_ = false;
  return PieceRead::piece;
}

bool TextReader::unread_text_starts_with(std::string_view marker) {
  while (end_ - position_ < marker.size() &&
         std::memchr(buffer_.data() + position_, '\n', end_ - position_) == nullptr && fill()) {
  }
  std::string_view unread(buffer_.data() + position_, end_ - position_);
  return unread.substr(0, marker.size()) == marker;
}

CopyEnd TextReader::copy_lines(TextWriter* out, size_t limit, std::string_view marker, std::string& marker_piece,
                               long& pieces) {
  // Characters of the current line since the start of its piece being
  // copied, counted as the pieces count them: a CR LF as one.
  size_t line_length = 0;
  // A piece read before ended on a CR only when no LF followed it.
  last_copied_cr_ = false;
  // The bytes from `span` to the read position are still to be written: the
  // text goes out in long runs, broken only where a lone LF gets its CR and
  // before the buffer is refilled.
  size_t span = position_;
  auto write_span = [&]() {
    if (out != nullptr && position_ > span)
      out->write_unchanged(std::string_view(buffer_.data() + span, position_ - span));
    span = position_;
  };
  for (;;) {
    // Most lines show at their first byte that they are no marker line.
    if (at_line_start_ && !marker.empty() && (position_ == end_ || buffer_[position_] == marker[0])) {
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
    if (position_ == end_) {
      write_span();
      if (!fill()) {
        if (failed_) {
          // A piece that ends at the limit in a CR waits for the next byte.
          bool waits = line_length > 0 && line_length % limit == 0 && last_copied_cr_;
          pieces += static_cast<long>(line_length / limit) - (waits ? 1 : 0);
          return CopyEnd::failed;
        }
        end_met_ = true;
        if (line_length > 0) {
          pieces += static_cast<long>((line_length + limit - 1) / limit);
          piece_begins_line_ = false;
        }
        return CopyEnd::end_of_file;
      }
      span = position_;
    }
    const char* data = buffer_.data();
    const void* found = std::memchr(data + position_, '\n', end_ - position_);
    if (found == nullptr) {
      line_length += end_ - position_;
      last_copied_cr_ = data[end_ - 1] == '\r';
      position_ = end_;
      at_line_start_ = false;
      continue;
    }
    size_t newline = static_cast<size_t>(static_cast<const char*>(found) - data);
    size_t count = newline - position_;
    bool after_cr = count > 0 ? data[newline - 1] == '\r' : last_copied_cr_;
    if (!after_cr && out != nullptr) {
      // A lone line feed goes to disk as CR LF, as every newline does.
      position_ = newline;
      write_span();
      out->write_unchanged("\r\n");
      span = newline + 1;
    }
    line_length += count + 1 - (after_cr ? 1 : 0);
    pieces += line_length <= limit ? 1 : static_cast<long>((line_length + limit - 1) / limit);
    line_length = 0;
    last_copied_cr_ = false;
    position_ = newline + 1;
    at_line_start_ = true;
    piece_begins_line_ = true;
    ++line_;
  }
}

CopyEnd TextReader::skip_to_piece(bool (*is_stop)(std::string_view start), size_t lookahead, size_t limit,
                                  long& pieces) {
  size_t into_piece = 0;  // characters of the current piece passed over
  bool line_start = at_line_start_;
  last_copied_cr_ = false;
  for (;;) {
    if (into_piece == 0) {
      // A piece starts here: look at its beginning.
      while (end_ - position_ < lookahead &&
             std::memchr(buffer_.data() + position_, '\n', end_ - position_) == nullptr && fill()) {
      }
      if (failed_) return CopyEnd::failed;
      if (position_ == end_) {
        end_met_ = true;
        return CopyEnd::end_of_file;
      }
      size_t seen = std::min(lookahead, end_ - position_);
      if (is_stop(std::string_view(buffer_.data() + position_, seen))) {
        at_line_start_ = line_start;
        return CopyEnd::marker;
      }
    }
    if (position_ == end_ && !fill()) {
      if (failed_) return CopyEnd::failed;
      // A last piece without a line end.
      if (into_piece > 0) ++pieces;
      end_met_ = true;
      at_line_start_ = false;
      return CopyEnd::end_of_file;
    }
    const char* data = buffer_.data() + position_;
    size_t available = end_ - position_;
    size_t room = limit - into_piece;
    const void* found = std::memchr(data, '\n', std::min(available, room + 1));
    if (found != nullptr) {
      size_t at = static_cast<size_t>(static_cast<const char*>(found) - data);
      bool after_cr = at > 0 ? data[at - 1] == '\r' : last_copied_cr_;
      // A CR LF counts as the one newline character it is read as.
      if (at + 1 - (after_cr ? 1 : 0) <= room) {
        ++pieces;
        position_ += at + 1;
        into_piece = 0;
        line_start = true;
        ++line_;
        last_copied_cr_ = false;
        continue;
      }
    }
    // No line end in the piece: it ends after `room` more characters, once
    // it is known that a CR among them is not the start of a CR LF.
    if (available > room || (available == room && data[room - 1] != '\r')) {
      ++pieces;
      position_ += room;
      into_piece = 0;
      line_start = false;
      last_copied_cr_ = false;
      continue;
    }
    into_piece += available;
    last_copied_cr_ = data[available - 1] == '\r';
    position_ = end_;
  }
}

void TextReader::close() {
  int ignored = 0;
  platform::close_file(file_, ignored);
}
