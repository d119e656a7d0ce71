#include "text_writer.h"

#include <algorithm>
#include <cstring>

namespace {
// Each write call costs the file system a fixed amount of bookkeeping, so
// blocks of 256 KiB (TextWriter::kBlockSize) write a long file markedly
// faster than blocks of 64 KiB, while the buffer stays small next to the
// program itself. Only full blocks are written before the end, which keeps
// those writes on page boundaries; the file system takes them with less work
// than writes that end mid-page.
// A writer that only compares writes nothing, so its blocks need not be
// large; a comparison fed by a reader holds what runs ahead of them.
const size_t kComparingBlockSize = 64 * 1024;
// A run this long is compared where it stands rather than copied into the
// block first.
const size_t kDirectRun = 16 * 1024;
// The block starts this small and grows as the text comes, so that a short
// file takes a short buffer: a level file is a few KiB.
const size_t kFirstBlockSize = 16 * 1024;
}

TextWriter::TextWriter(platform::File file) : file_(std::move(file)) {}

TextWriter::TextWriter(FileComparison& comparison)
    : mode_(Mode::comparing), comparison_(&comparison), block_size_(kComparingBlockSize), block_end_(block_size_) {}

TextWriter::TextWriter(FileComparison& comparison, Turn& turn)
    : mode_(Mode::comparing),
      comparison_(&comparison),
      turn_(&turn),
      block_size_(kComparingBlockSize),
      block_end_(block_size_) {}

TextWriter::TextWriter(platform::File file, FileComparison& comparison)
    : file_(std::move(file)), comparison_(&comparison) {}

TextWriter::~TextWriter() {
  // A run that ends early keeps what it wrote: hand it over before closing.
  if (mode_ == Mode::writing && file_.is_open()) {
    flush();
    int ignored = 0;
    platform::close_file(file_, ignored);
  }
}

void TextWriter::write(std::string_view text) {
  while (!text.empty() && mode_ != Mode::dropping) {
    size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      put(text);
      return;
    }
    put(text.substr(0, newline));
    write_newline();
    text.remove_prefix(newline + 1);
  }
}

void TextWriter::write_unchanged(std::string_view bytes) {
  if (mode_ != Mode::comparing || bytes.size() < kDirectRun) {
    put(bytes);
    return;
  }
  flush();
  if (mode_ != Mode::comparing) {
    put(bytes);
    return;
  }
  comparison_->compare(bytes);
  if (comparison_->settled()) settle();
}

void TextWriter::put(std::string_view bytes) {
  while (!bytes.empty() && mode_ != Mode::dropping) {
    if (used_ + bytes.size() > capacity_ && capacity_ < block_size_) grow(used_ + bytes.size());
    size_t count = std::min(std::min(capacity_, block_end_) - used_, bytes.size());
    std::memcpy(buffer_.get() + used_, bytes.data(), count);
    used_ += count;
    bytes.remove_prefix(count);
    if (used_ >= block_end_) flush();
  }
}

void TextWriter::grow(size_t wanted) {
  size_t capacity = std::min(block_size_, std::max({kFirstBlockSize, 2 * capacity_, wanted}));
  // Not cleared: only what is copied in is ever written.
  std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

bool TextWriter::flush() {
  const std::string_view block(buffer_.get(), used_);
  switch (mode_) {
    case Mode::dropping:
      break;
    case Mode::comparing:
      comparison_->compare(block);
      used_ = 0;
      if (comparison_->settled()) settle();
      return !failed_;
    case Mode::writing:
      if (comparison_ != nullptr) comparison_->compare(block);
      if (!failed_ && used_ > 0 && !platform::write_all(file_, buffer_.get(), used_, error_)) failed_ = true;
      break;
  }
  used_ = 0;
  block_end_ = block_size_;
  return !failed_;
}

// The text so far matched the file up to the difference: the file given
// gets the rest, starting with what the comparison holds past it.
void TextWriter::settle() {
  mode_ = Mode::dropping;
  FileComparison& comparison = *comparison_;
  platform::File file;
  if (turn_ != nullptr && comparison.differs() && comparison.error() == 0) {
    file = turn_->start_writing(comparison.same_bytes());
  }
  if (!file.is_open()) {
    comparison.drop_unmatched();
    return;
  }
  file_ = std::move(file);
  mode_ = Mode::writing;
  block_size_ = kBlockSize;
  // The first block ends where the file's blocks do, so that every write
  // after it starts and ends on their boundaries.
  block_end_ = kBlockSize - static_cast<size_t>(comparison.same_bytes() % kBlockSize);
  comparison_ = nullptr;
  put(comparison.unmatched());
  comparison.drop_unmatched();
}

void TextWriter::end_text() {
  if (ended_) return;
  ended_ = true;
  flush();
  // A writer that writes leaves its comparison to its owner; one that
  // turned has none.
  if (mode_ == Mode::writing) return;
  comparison_->finish();
  if (mode_ == Mode::comparing && comparison_->settled()) settle();
}

bool TextWriter::finish(bool sync, int& error) {
  end_text();
  if (mode_ != Mode::writing) return true;
  bool ok = flush();
  if (ok && sync && !platform::sync_to_disk(file_, error_)) ok = false;
  int close_error = 0;
  if (!platform::close_file(file_, close_error) && ok) {
    error_ = close_error;
    ok = false;
  }
  if (!ok) {
    failed_ = true;
    error = error_;
  }
  return ok;
}
