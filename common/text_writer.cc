#include "text_writer.h"

namespace {
// Each write call costs the file system a fixed amount of bookkeeping, so
// blocks of 256 KiB write a long file markedly faster than blocks of 64 KiB,
// while the whole buffer stays small next to the program itself.
const size_t kBlockSize = 256 * 1024;
}

TextWriter::TextWriter(platform::File file) : file_(std::move(file)) {
  buffer_.reserve(kBlockSize + 2);
}

TextWriter::~TextWriter() {
  // A run that ends early keeps what it wrote: hand it over before closing.
  if (file_.is_open()) {
    flush();
    int ignored = 0;
    platform::close_file(file_, ignored);
  }
}

void TextWriter::write(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    size_t end = newline == std::string_view::npos ? text.size() : newline;
    buffer_.append(text.data() + start, end - start);
    if (newline != std::string_view::npos) {
      buffer_.append("\r\n");
      end = newline + 1;
    }
    start = end;
    if (buffer_.size() >= kBlockSize) flush();
  }
}

bool TextWriter::flush() {
  if (!failed_ && !buffer_.empty()) {
    if (!platform::write_all(file_, buffer_.data(), buffer_.size(), error_)) failed_ = true;
  }
  buffer_.clear();
  return !failed_;
}

bool TextWriter::finish(bool sync, int& error) {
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
