#include "text_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
const size_t kBufferSize = 64 * 1024;
const char kCtrlZ = 26;

// The bytes of interest among the 64 at `data`, each kind as the bits of a
// word, bit k for data[k]: the line ends (LF), the carriage returns, and
// the bytes equal to `first` (the first byte of a marker), when asked for.
struct ScannedBytes {
  std::uint64_t line_ends = 0;
  std::uint64_t returns = 0;
  std::uint64_t firsts = 0;
};

#if defined(__SSE2__)
// The bits of the 16 bytes at `data` that equal `byte` (a byte set in each
// lane of `byte`).
[[gnu::always_inline]] inline std::uint64_t equal_bits(__m128i bytes, __m128i byte) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, byte)));
}
#endif

template <bool with_first>
[[gnu::always_inline]] inline ScannedBytes scan_width(const char* data, char first) {
  ScannedBytes found;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48));
  found.line_ends = equal_bits(a, lf) | equal_bits(b, lf) << 16 | equal_bits(c, lf) << 32 | equal_bits(d, lf) << 48;
  found.returns = equal_bits(a, cr) | equal_bits(b, cr) << 16 | equal_bits(c, cr) << 32 | equal_bits(d, cr) << 48;
  if constexpr (with_first) {
    const __m128i marker = _mm_set1_epi8(first);
    found.firsts = equal_bits(a, marker) | equal_bits(b, marker) << 16 | equal_bits(c, marker) << 32 |
                   equal_bits(d, marker) << 48;
  }
#else
  for (int k = 0; k < 64; ++k) {
    found.line_ends |= static_cast<std::uint64_t>(data[k] == '\n') << k;
    found.returns |= static_cast<std::uint64_t>(data[k] == '\r') << k;
    if constexpr (with_first) found.firsts |= static_cast<std::uint64_t>(data[k] == first) << k;
  }
#endif
  return found;
}

// Bytes scanned for line ends at once.
const size_t kScanWidth = 64;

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

// The bits set in `bits`, without the library call that std::popcount
// makes on processors before POPCNT.
long bit_count(std::uint64_t bits) {
#if defined(__POPCNT__)
  return std::popcount(bits);
#else
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<long>((bits * 0x0101010101010101u) >> 56);
#endif
}

}  // namespace

TextReader::TextReader(platform::File file, CtrlZ ctrl_z)
    : file_(std::move(file)), ctrl_z_(ctrl_z), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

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
  if (end_of_data_) {
    // The text before a Ctrl-Z is all read; what stood behind it fails the
    // read only now, where the text ends.
    if (fails_at_end_ && position_ == end_) failed_ = true;
    return false;
  }
  size_t unread = end_ - position_;
  if (unread > 0 && position_ > 0) std::memmove(buffer_.get(), buffer_.get() + position_, unread);
  position_ = 0;
  end_ = unread;
  const size_t asked = kBufferSize - end_;
  long count = platform::read_some(file_, buffer_.get() + end_, asked, error_);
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
  const bool at_end = short_read_ends_ && static_cast<size_t>(count) < asked && bytes_read_ >= known_size_;
  const char* added = buffer_.get() + end_;
  if (copy_to_ != nullptr) copy_to_->existing_read(std::string_view(added, static_cast<size_t>(count)));
  if (at_end) {
    if (copy_to_ != nullptr) copy_to_->existing_ended();
    end_of_data_ = true;
  }
  const void* ctrl_z = std::memchr(added, kCtrlZ, static_cast<size_t>(count));
  if (ctrl_z != nullptr) {
    size_t at = static_cast<size_t>(static_cast<const char*>(ctrl_z) - added);
    note_ctrl_z(static_cast<size_t>(count) - at - 1, at_end);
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

TextReader::PieceExtent TextReader::piece_extent(size_t taken, size_t limit) const {
  const char* data = buffer_.get() + position_;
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
    const char* data = buffer_.get() + position_;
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

// Each width of 64 bytes is judged whole from its bits where it can be: a
// width in which every LF follows a CR and no line starts with the marker's
// first byte holds only plain lines, each one piece but the first, which
// may have begun in an earlier width. A width that fails either is judged
// line by line, and a line that starts with the marker's first byte and
// ends in a later width is looked at where it starts.
void TextReader::pass_plain_lines(size_t limit, std::string_view marker, long& pieces) {
  const char* data = buffer_.get() + position_;
  const size_t available = end_ - position_;
  const bool with_first = !marker.empty();
  size_t line_start = 0;  // of the line being scanned, from data
  long lines = 0;
  long passed = 0;  // the pieces of those lines
  bool after_return = false;  // the byte before the width is a CR
  for (size_t at = 0; at + kScanWidth <= available; at += kScanWidth) {
    const ScannedBytes bytes = with_first ? scan_width<true>(data + at, marker[0]) : scan_width<false>(data + at, '\0');
    const std::uint64_t ends = bytes.line_ends;
    const std::uint64_t starts = (ends << 1) | (line_start == at ? 1 : 0);
    const std::uint64_t lone = ends & ~((bytes.returns << 1) | (after_return ? 1 : 0));
    if (lone == 0 && (bytes.firsts & starts) == 0) {
      if (ends != 0) {
        const size_t first_end = at + static_cast<size_t>(std::countr_zero(ends));
        const long count = bit_count(ends);
        lines += count;
        const size_t characters = first_end - line_start;  // of the first line, its CR LF one
        passed += count - 1 + (characters <= limit ? 1 : static_cast<long>((characters + limit - 1) / limit));
        line_start = at + kScanWidth - static_cast<size_t>(std::countl_zero(ends));
      }
    } else {
      bool plain = true;
      for (std::uint64_t left = ends; plain && left != 0; left &= left - 1) {
        const size_t end = at + static_cast<size_t>(std::countr_zero(left));
        const long line_pieces =
            plain_line_pieces(std::string_view(data + line_start, end + 1 - line_start), limit, marker);
        plain = line_pieces > 0;
        if (plain) {
          line_start = end + 1;
          ++lines;
          passed += line_pieces;
        }
      }
      if (!plain || (with_first && line_start < at + kScanWidth && data[line_start] == marker[0] &&
                     (available - line_start < marker.size() ||
                      std::string_view(data + line_start, marker.size()) == marker))) {
        break;
      }
    }
    after_return = (bytes.returns >> 63) != 0;
  }
  position_ += line_start;
  line_ += lines;
  pieces += passed;
}

bool TextReader::unread_text_starts_with(std::string_view marker) {
  while (end_ - position_ < marker.size() &&
         std::memchr(buffer_.get() + position_, '\n', end_ - position_) == nullptr && fill()) {
  }
  std::string_view unread(buffer_.get() + position_, end_ - position_);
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
      out->write_unchanged(std::string_view(buffer_.get() + span, position_ - span));
    span = position_;
  };
  for (;;) {
    if (at_line_start_ && taken == 0) pass_plain_lines(limit, marker, pieces);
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

void TextReader::pass_skipped_lines(bool (*is_stop)(std::string_view start), const bool (&may_stop)[256],
                                    size_t lookahead, size_t limit, long& pieces) {
  const char* data = buffer_.get() + position_;
  const size_t available = end_ - position_;
  size_t line_start = 0;  // of the line being scanned, from data
  long lines = 0;
  long passed = 0;  // the pieces of those lines
  // Whether the line from line_start to its LF at `end` is passed over
  // whole: its pieces start every `limit` bytes, none taken by is_stop.
  auto passes = [&](size_t end) {
    const size_t bytes = end + 1 - line_start;
    const size_t characters = bytes >= 2 && data[end - 1] == '\r' ? bytes - 1 : bytes;
    const size_t count = characters <= limit ? 1 : (characters + limit - 1) / limit;
    for (size_t piece = 0; piece < count; ++piece) {
      const size_t start = line_start + piece * limit;
      if (!may_stop[static_cast<unsigned char>(data[start])]) continue;
      if (start + lookahead > available || is_stop(std::string_view(data + start, lookahead))) return false;
    }
    passed += static_cast<long>(count);
    return true;
  };
  for (size_t at = 0; at + kScanWidth <= available; at += kScanWidth) {
    for (std::uint64_t ends = scan_width<false>(data + at, '\0').line_ends; ends != 0; ends &= ends - 1) {
      const size_t end = at + static_cast<size_t>(std::countr_zero(ends));
      if (!passes(end)) {
        position_ += line_start;
        line_ += lines;
        pieces += passed;
        return;
      }
      line_start = end + 1;
      ++lines;
    }
  }
  position_ += line_start;
  line_ += lines;
  pieces += passed;
}

CopyEnd TextReader::skip_to_piece(bool (*is_stop)(std::string_view start), std::string_view stop_bytes,
                                  size_t lookahead, size_t limit, long& pieces) {
  bool may_stop[256] = {};
  for (char byte : stop_bytes) may_stop[static_cast<unsigned char>(byte)] = true;
  size_t taken = 0;  // characters of the piece being passed over
  for (;;) {
    if (taken == 0 && at_line_start_) pass_skipped_lines(is_stop, may_stop, lookahead, limit, pieces);
    if (taken == 0) {
      // A piece starts here: look at its beginning.
      while (end_ - position_ < lookahead &&
             std::memchr(buffer_.get() + position_, '\n', end_ - position_) == nullptr && fill()) {
      }
      if (failed_) return CopyEnd::failed;
      if (position_ == end_) return CopyEnd::end_of_file;
      size_t seen = std::min(lookahead, end_ - position_);
      if (is_stop(std::string_view(buffer_.get() + position_, seen))) return CopyEnd::marker;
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
