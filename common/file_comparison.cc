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

// The most a comparison fed by reads holds of the side that runs ahead:
// the reader's buffer and the comparing writer's block, with room to spare.
const size_t kMostHeld = 512 * 1024;

}  // namespace

FileComparison::FileComparison(platform::File existing, Lines lines)
    : existing_(std::move(existing)), counts_lines_(lines == Lines::counted) {}

FileComparison::FileComparison(FedByReads, Lines lines) : fed_(true), counts_lines_(lines == Lines::counted) {}

size_t FileComparison::match(std::string_view text, std::string_view existing) {
  size_t available = std::min(text.size(), existing.size());
  size_t same = common_length(text.data(), existing.data(), available);
  if (counts_lines_) {
    line_ += static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(same), '\n'));
  }
  same_bytes_ += same;
  if (same < available) differs_ = true;
  return same;
}

std::string_view FileComparison::held() const {
  return std::string_view(held_).substr(held_start_);
}

void FileComparison::hold(std::string_view bytes, bool new_text) {
  if (held().empty()) {
    held_.clear();
    held_start_ = 0;
    new_held_ = new_text;
  }
  if (bytes.empty()) return;
  if (held().size() + bytes.size() > kMostHeld) {
    undecided_ = true;
    held_.clear();
    held_start_ = 0;
    return;
  }
  if (held_start_ >= held_.size() / 2) {
    held_.erase(0, held_start_);
    held_start_ = 0;
  }
  held_.append(bytes);
}

void FileComparison::keep_unmatched(std::string_view bytes) {
  held_.assign(bytes);
  held_start_ = 0;
  new_held_ = true;
}

void FileComparison::drop_unmatched() {
  held_.clear();
  held_.shrink_to_fit();
  held_start_ = 0;
  new_held_ = false;
}

// The side that runs ahead is held; bytes of the other side are compared
// with it first, and what is left of them is held in turn. At a difference
// the new text held from it on stays held: it is unmatched().
void FileComparison::existing_read(std::string_view bytes) {
  if (!fed_ || differs_ || undecided_ || bytes.empty()) return;
  if (new_held_) {
    size_t same = match(held(), bytes);
    held_start_ += same;
    if (differs_) return;
    bytes.remove_prefix(same);
  }
  hold(bytes, false);
}

void FileComparison::compare_fed(std::string_view bytes) {
  if (!new_held_) {
    size_t same = match(bytes, held());
    if (differs_) {
      keep_unmatched(bytes.substr(same));
      return;
    }
    held_start_ += same;
    bytes.remove_prefix(same);
  }
  hold(bytes, true);
}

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
  if (bytes.empty()) return;
  if (differs_) {
    // Past the difference: kept for the writer that turns to writing.
    if (new_held_) held_.append(bytes);
    return;
  }
  if (undecided_ || error_ != 0) return;
  if (fed_) {
    compare_fed(bytes);
    return;
  }
  size_t available = read_existing(bytes.size());
  if (error_ != 0) return;
  size_t same = match(bytes, std::string_view(buffer_.data(), available));
  if (same < bytes.size()) {
    differs_ = true;
    keep_unmatched(bytes.substr(same));
  }
}

void FileComparison::finish() {
  if (fed_) {
    // What is left held of either side is a difference at its first byte.
    if (!differs_ && !undecided_) {
      if (!existing_ended_) {
        undecided_ = true;
      } else if (!held().empty()) {
        differs_ = true;
      }
    }
    // The new text held past a difference is the writer's to take.
    if (!(differs_ && new_held_)) {
      held_.clear();
      held_.shrink_to_fit();
      held_start_ = 0;
      new_held_ = false;
    }
    return;
  }
  if (!differs_ && error_ == 0 && read_existing(1) > 0) differs_ = true;
  int ignored = 0;
  if (existing_.is_open()) platform::close_file(existing_, ignored);
}
