#include "text_reader.h"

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
  while (piece.size() < limit) {
    if (position_ == end_ && !fill()) {
      if (failed_) return PieceRead::failed;
      end_met_ = true;
      break;
    }
    // Copy the run of ordinary characters in one step.
    const char* data = buffer_.data();
    size_t stop = std::min(end_, position_ + (limit - piece.size()));
    size_t scan = position_;
    while (scan < stop && data[scan] != '\n' && data[scan] != '\r') ++scan;
    piece.append(data + position_, scan - position_);
    position_ = scan;
    if (scan == stop) continue;

    if (data[scan] == '\n') {
      piece.push_back('\n');
      ++position_;
      return PieceRead::piece;
    }
    // A CR: look at the next byte, reading more when the CR ends the buffer.
    if (position_ + 1 == end_ && !fill() && failed_) return PieceRead::failed;
    if (position_ + 1 < end_ && buffer_[position_ + 1] == '\n') {
      piece.push_back('\n');
      position_ += 2;
      return PieceRead::piece;
    }
    piece.push_back('\r');
    ++position_;
  }
  return piece.empty() ? PieceRead::nothing : PieceRead::piece;
}

void TextReader::close() {
  int ignored = 0;
  platform::close_file(file_, ignored);
}
