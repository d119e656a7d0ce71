// Comparing a new text, handed over block by block as it would be written,
// with the bytes of an existing file, read through a handle of its own or
// handed over by the reader that reads the file to make the new text. It
// finds the first byte that differs and the line of the new text it stands
// on, so that a dry run can tell exactly whether, and from where, a real run
// would change the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

class FileComparison {
 public:
  // Whether the lines of the new text are counted, for difference_line():
  // a dry run tells the line, a real run needs only to know whether the
  // text differs and is spared counting them.
  enum class Lines { counted, not_counted };

  // Compares with `existing`; a File that is not open stands for no file,
  // which differs from any text at its first byte.
  explicit FileComparison(platform::File existing, Lines lines = Lines::counted);

  // Compares with the bytes of the existing file that existing_read() hands
  // over, in the file's order, as another reader reads them, so that the
  // file is read once for both. Whichever side runs ahead is held, up to a
  // limit; a comparison that would hold more, or whose file was not read to
  // its end (existing_ended()), cannot tell (decided() is false).
  struct FedByReads {};
  FileComparison(FedByReads, Lines lines);
  FileComparison(const FileComparison&) = delete;
  FileComparison& operator=(const FileComparison&) = delete;

  // Compares the next bytes of the new text with the next bytes of the file.
  // Nothing more is read once a difference is found: from there on the new
  // text's bytes are only kept (unmatched()), for a writer that goes on to
  // write them.
  void compare(std::string_view bytes);

  // Ends the new text: a file that holds more bytes than it differs at the
  // byte after its end. Closes the file.
  void finish();

  // The next bytes of the existing file, as read; the file read to its end.
  void existing_read(std::string_view bytes);
  void existing_ended() { existing_ended_ = true; }

  bool differs() const { return differs_; }

  // True once the verdict is known before the end of the new text: a
  // difference, a comparison that cannot tell, or a file that cannot be
  // read. Nothing the rest of the text holds changes it.
  bool settled() const { return differs_ || undecided_ || error_ != 0; }

  // How many of the first bytes of the new text the file holds as well: up
  // to the first difference once there is one, all the bytes compared
  // otherwise.
  std::uint64_t same_bytes() const { return same_bytes_; }

  // The new text from its first differing byte on, as far as it was handed
  // over: what a writer that turns from comparing to writing at the
  // difference still has to write. Empty while nothing differs.
  std::string_view unmatched() const { return new_held_ ? held() : std::string_view(); }
  // Lets go of what unmatched() gave, once it is written.
  void drop_unmatched();

  // False when a comparison fed by reads could not tell: a verdict of
  // differs() or not only counts when this is true.
  bool decided() const { return !undecided_; }

  // The line of the new text, counted from 1, on which the first differing
  // byte stands (a byte after the end of the new text: the line it would
  // continue). Meaningful once differs() is true, with the lines counted.
  long difference_line() const { return line_; }

  // The system's error number when the file could not be read; 0 if none.
  int error() const { return error_; }

 private:
  // Reads up to `count` bytes into buffer_; returns how many were read.
  size_t read_existing(size_t count);

  // Compares the new `text` with the bytes of the file in `existing`, as
  // far as both go, counting the lines of the part that is the same; a byte
  // that differs sets differs_. Returns the length of that part.
  size_t match(std::string_view text, std::string_view existing);
  // A comparison fed by reads: the new text's bytes against the held ones.
  void compare_fed(std::string_view bytes);
  // What is held, of the side that ran ahead.
  std::string_view held() const;
  // Keeps `bytes` of one side (the new text's when `new_text`) until the
  // other side's come, within the limit; held bytes are all of one side.
  void hold(std::string_view bytes, bool new_text);
  // At a difference: keeps the new text's `bytes` from it on, in place of
  // anything held.
  void keep_unmatched(std::string_view bytes);

  platform::File existing_;
  bool fed_ = false;
  bool existing_ended_ = false;
  bool undecided_ = false;
  // The bytes of the side that ran ahead, from held_start_ on: the existing
  // file's when new_held_ is false, the new text's otherwise.
  std::string held_;
  size_t held_start_ = 0;
  bool new_held_ = false;
  bool counts_lines_;
  std::vector<char> buffer_;
  long line_ = 1;
  std::uint64_t same_bytes_ = 0;
  bool differs_ = false;
  int error_ = 0;
};
