#include "text_reader.h"

#include <algorithm>
#include <cstring>

namespace {
const size_t kBufferSize = 64 * 1024;
const char kCtrlZ = 26;
}  // namespace

TextReader::TextReader(platform::File file) : file_(std::move(file)), buffer_(kBufferSize) {}

bool TextReader::fill() {
  if (end_of_data_ || failed_) return false;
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
    count = static_cast<const char*>(ctrl_z) - added;
    end_of_data_ = true;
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
      return PieceRead::piece;
    }
    piece.push_back('\r');
    ++position_;
  }
  if (piece.size() == start) return PieceRead::nothing;
  at_line_start_ = false;
  return PieceRead::piece;
}

void TextReader::close() {
  int ignored = 0;
  platform::close_file(file_, ignored);
}
