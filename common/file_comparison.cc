#include "file_comparison.h"

#include <algorithm>

FileComparison::FileComparison(platform::File existing) : existing_(std::move(existing)) {}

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
  auto mismatch = std::mismatch(bytes.begin(), bytes.begin() + static_cast<long>(available), buffer_.begin());
  size_t same = static_cast<size_t>(mismatch.first - bytes.begin());
  line_ += static_cast<long>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(same), '\n'));
  if (same < bytes.size()) differs_ = true;
}

void FileComparison::finish() {
  if (!differs_ && error_ == 0 && read_existing(1) > 0) differs_ = true;
  int ignored = 0;
  if (existing_.is_open()) platform::close_file(existing_, ignored);
}
