// Writing DOS text files: every newline goes to disk as CR LF. Writes are
// collected and handed to the system in large blocks; the first failure is
// kept and reported by finish(). In its comparing mode the writer writes
// nothing and hands the same blocks to a FileComparison instead, so that a
// dry run sees exactly the bytes a real run would write; a writer can also
// write and hand its blocks to a comparison, so that a real run learns
// whether its text is the one already on disk.
#pragma once

#include <string>
#include <string_view>
#include <memory>

#include "file_comparison.h"
#include "platform/platform.h"

class TextWriter {
 public:
  // The largest block handed to the system at once.
  static constexpr size_t kBlockSize = 256 * 1024;

  explicit TextWriter(platform::File file);
  // Compares with `comparison` what it would write; `comparison` must
  // outlive the writer.
  explicit TextWriter(FileComparison& comparison);
  // Writes to `file` and hands every block it writes to `comparison` as
  // well. The comparison is its owner's to finish, before finish() here, so
  // that the owner can decide from it whether to push the file to the disk;
  // `comparison` must outlive the writer.
  TextWriter(platform::File file, FileComparison& comparison);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void write(std::string_view text);

  // Writes one newline: CR LF.
  void write_newline() { put("\r\n"); }

  // Writes `bytes` as they stand, without turning newlines into CR LF.
  void write_unchanged(std::string_view bytes) { put(bytes); }

  // Writes out what is collected, pushes it to the disk when `sync` is set,
  // and closes the file. Returns false with the system's error number in
  // `error` when any of it, or any earlier write, failed. A writer that only
  // compares compares the rest and finishes the comparison.
  bool finish(bool sync, int& error);

  // Writes out what is collected, keeping the file open; false once any
  // write has failed.
  bool flush();

  int error() const { return error_; }

 private:
  // Copies `bytes` into the block, writing out each block that fills.
  void put(std::string_view bytes);

  // Makes the block hold `wanted` bytes, up to its full size.
  void grow(size_t wanted);

  platform::File file_;
  bool writes_ = true;
  FileComparison* comparison_ = nullptr;
  size_t block_size_ = kBlockSize;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};
