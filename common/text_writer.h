// Writing DOS text files: every newline goes to disk as CR LF. Writes are
// collected and handed to the system in large blocks; the first failure is
// kept and reported by finish(). In its comparing mode the writer writes
// nothing and hands the same blocks to a FileComparison instead, so that a
// dry run sees exactly the bytes a real run would write; once the verdict
// is known it drops the rest. A comparing writer given a Turn turns to
// writing at the first difference: the text is made once, compared as far
// as it matches the file and written from there on. A writer can also write
// and hand its blocks to a comparison, so that a real run learns whether
// its text is the one already on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "file_comparison.h"
#include "platform/platform.h"

class TextWriter {
 public:
  // The largest block handed to the system at once.
  static constexpr size_t kBlockSize = 256 * 1024;

  // Where a comparing writer turns to writing, told at the first difference
  // with the number of bytes before it, which the file compared with holds
  // as they are. Gives the file that the rest of the text goes to, those
  // bytes already in it; or a file that is not open, and the rest of the
  // text is dropped.
  class Turn {
   public:
    virtual platform::File start_writing(std::uint64_t same_bytes) = 0;

   protected:
    ~Turn() = default;
  };

  explicit TextWriter(platform::File file);
  // Compares with `comparison` what it would write; `comparison` must
  // outlive the writer.
  explicit TextWriter(FileComparison& comparison);
  // Compares with `comparison`, and turns to writing through `turn` at the
  // first difference; both must outlive the writer.
  TextWriter(FileComparison& comparison, Turn& turn);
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

  // Writes `bytes` as they stand, without turning newlines into CR LF. A
  // comparing writer compares a long run (a reader's buffer of kept lines)
  // where it stands, without a copy into the block.
  void write_unchanged(std::string_view bytes);

  // True while what is written still counts: false once a writer that only
  // compares knows its verdict (or turned to no file), so that a maker may
  // pass over its text cheaply.
  bool wants_text() const { return mode_ != Mode::dropping; }

  // True when the writer writes to a file: made so, or turned to writing.
  bool writes() const { return mode_ == Mode::writing; }

  // Ends the text without closing anything: writes out what is collected;
  // a comparing writer compares it and finishes the comparison, turning to
  // writing when the difference shows only at the end (a text longer or
  // shorter than the file).
  void end_text();

  // Ends the text, pushes it to the disk when `sync` is set, and closes the
  // file. Returns false with the system's error number in `error` when any
  // of it, or any earlier write, failed. A writer that only compares
  // compares the rest and finishes the comparison.
  bool finish(bool sync, int& error);

  // Writes out what is collected, keeping the file open; false once any
  // write has failed.
  bool flush();

  int error() const { return error_; }

 private:
  enum class Mode {
    writing,    // to the file (and to the comparison, when there is one)
    comparing,  // to the comparison only
    dropping,   // nowhere: the verdict is known, or the turn gave no file
  };

  // Copies `bytes` into the block, writing out each block that fills.
  void put(std::string_view bytes);

  // Makes the block hold `wanted` bytes, up to its full size.
  void grow(size_t wanted);

  // A comparing writer whose comparison has settled: turns to writing or
  // drops the rest.
  void settle();

  platform::File file_;
  Mode mode_ = Mode::writing;
  FileComparison* comparison_ = nullptr;
  Turn* turn_ = nullptr;
  bool ended_ = false;
  size_t block_size_ = kBlockSize;
  size_t block_end_ = kBlockSize;  // the bytes in the block at which it is written out
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};
