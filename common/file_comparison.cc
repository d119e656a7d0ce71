#include "file_comparison.h"

#include <algorithm>
#include <cstring>

namespace {

// How many of the first `count` bytes of `a` and `b` are the same. Equal
// blocks, the common case, are told by memcmp, which runs far faster than a
// loop that stops at the first difference.
size_t common_length(const char* a, const char* b, size_t count) {
  if (std::memcmp(a, b, count) == 0) return count;
  return static_cast<size_t>(std::mismatch(a, a + count, b).first - a);
}

}  // namespace

FileComparison::FileComparison(platform::File existing, Lines lines)
    : existing_(std::move(existing)), counts_lines_(lines == Lines::counted) {}

size_t FileComparison::read_existing(size_t count) {
  if (buffer_.size() < count) buffer_.resize(count);
  size_t filled = 0;
  if (!existing_.is_open()) return 0;
  while (filled < count) {
    long read = platform::read_some(existing_, buffer_.data() + filled, count - filled, error_);
    if (read <= 0) break;
    filled += static_cast<size_t>(read);
  }
  return filled;
}

void FileComparison::compare(std::string_view bytes) {
  if (differs_ || error_ != 0 || bytes.empty()) return;
  size_t available = read_existing(bytes.size());
  if (error_ != 0) return;
  size_t same = common_length(bytes.data(), buffer_.data(), available);
  if (counts_lines_) {
    line_ += static_cast<long>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(same), '\n'));
  }
  if (same < bytes.size()) differs_ = true;
}

void FileComparison::finish() {
  if (!differs_ && error_ == 0 && read_existing(1) > 0) differs_ = true;
  int ignored = 0;
  if (existing_.is_open()) platform::close_file(existing_, ignored);
}
