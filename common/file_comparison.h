// Comparing a new text, handed over block by block as it would be written,
// with the bytes of an existing file, read through a handle of its own. It
// finds the first byte that differs and the line of the new text it stands
// on, so that a dry run can tell exactly whether, and from where, a real run
// would change the file.
#pragma once

#include <cstddef>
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
  FileComparison(const FileComparison&) = delete;
  FileComparison& operator=(const FileComparison&) = delete;

  // Compares the next bytes of the new text with the next bytes of the file.
  // Nothing more is read once a difference is found.
  void compare(std::string_view bytes);

  // Ends the new text: a file that holds more bytes than it differs at the
  // byte after its end. Closes the file.
  void finish();

  bool differs() const { return differs_; }

  // The line of the new text, counted from 1, on which the first differing
  // byte stands (a byte after the end of the new text: the line it would
  // continue). Meaningful once differs() is true, with the lines counted.
  long difference_line() const { return line_; }

  // The system's error number when the file could not be read; 0 if none.
  int error() const { return error_; }

 private:
  // Reads up to `count` bytes into buffer_; returns how many were read.
  size_t read_existing(size_t count);

  platform::File existing_;
  bool counts_lines_;
  std::vector<char> buffer_;
  long line_ = 1;
  bool differs_ = false;
  int error_ = 0;
};
