// The file a run writes, in every run mode. A real run writes it through a
// FileReplacement; a dry run or a check writes nothing and compares the
// bytes a real run would write with the file on disk, then says whether it
// would be created, would change or is up to date. Both find the target by
// the same rules (find_output_target), so that they judge the same file,
// and both refuse what a real run would refuse.
#pragma once

#include <optional>
#include <string>

#include "file_comparison.h"
#include "file_replacement.h"
#include "run_output.h"
#include "text_writer.h"

class OutputFile {
 public:
  // The output `target_path`, written through a temporary file of the file
  // name of `temp_path` beside the file the target's name leads to.
  OutputFile(RunMode mode, std::string target_path, std::string temp_path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Finds the target and, in a real run, claims its temporary file (see
  // FileReplacement::open); in a dry run readies the comparison. When it
  // stops with finding_target or opening_target, nothing else of the
  // output can be had; after a later step the target is still found and
  // can be read.
  ReplacementProblem open();

  bool target_exists() const { return target_.exists; }

  // A handle of its own on the target found, for reading its text.
  platform::File open_target(int& error) const;

  // Where the new text goes, or null when open() stopped.
  TextWriter* writer();

  // A real run puts the new text in place; a dry run finishes the
  // comparison (a failed read of the target is `reading_target`).
  ReplacementProblem finish();

  // A dry run's verdict, once finish() succeeded: "NAME would be created.",
  // "NAME would change from line N." or "NAME is up to date.", with the
  // target's name as the run names it.
  void report_verdict(RunOutput& output) const;

 private:
  RunMode mode_;
  std::string target_path_;
  std::string temp_path_;
  OutputTarget target_;
  bool opened_ = false;
  FileReplacement replacement_;
  std::optional<FileComparison> comparison_;
  std::optional<TextWriter> comparing_writer_;
};
