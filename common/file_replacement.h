// Writing a file anew without ever exposing a half-written one: the new text
// goes to a temporary file beside the target, which is written completely,
// flushed to the disk and closed, each step checked, and then renamed over
// the target; the folder is flushed last. Runs that replace the same target
// at the same time follow each other. A replacement that does not finish
// leaves the target as it was and removes its temporary file.
#pragma once

#include <optional>
#include <string>

#include "platform.h"
#include "text_writer.h"

class FileReplacement {
 public:
  // The step at which finish() failed.
  enum class Step { writing, renaming, flushing_folder };

  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Claims `temp_path` as the temporary file for `target_path` (see
  // platform::open_temporary_file). False with the system's error number
  // when it cannot be had.
  bool open(const std::string& temp_path, const std::string& target_path, int& error);

  // Where the new text goes, as DOS text; valid after a successful open().
  TextWriter& writer() { return *writer_; }

  // Writes out, flushes and closes the temporary file and puts it in the
  // target's place. False with the failed step and the system's error
  // number; the target is then as it was, except after `flushing_folder`,
  // when it holds the new text that the disk may not have yet.
  bool finish(Step& failed, int& error);

 private:
  platform::TemporaryFile temporary_;
  std::optional<TextWriter> writer_;
};
