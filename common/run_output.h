// What a run prints on standard output, by its mode: progress in a real run
// and a dry run, nothing of it in a check; the files that are out of date in
// every mode, remembered for a check's exit status. Failures are printed by
// RunTool whatever the mode.
#pragma once

#include <string>

#include "file_comparison.h"
#include "run_mode.h"

class RunOutput {
 public:
  explicit RunOutput(RunMode mode = RunMode::write) : mode_(mode) {}

  RunMode mode() const { return mode_; }

  // True in a real run, which writes files and runs the converter.
  bool writes() const { return mode_ == RunMode::write; }

  // Progress: the banner, the files read, names loaded, "up to date" lines;
  // printed unless the run is a check.
  void progress(const std::string& text) const;

  // A file that a real run would create or change, or an export it would
  // make again: printed in every mode.
  void out_of_date(const std::string& text);

  // A dry run's verdicts on a file a real run writes: "PATH would be
  // created.", or, from the comparison of the new text with the file,
  // "PATH would change from line N." or "PATH is up to date.".
  void would_create(const std::string& path);
  void compared(const std::string& path, const FileComparison& comparison);

  // The exit status of a run that completed: 1 for a check that found
  // something out of date, 0 otherwise.
  int completed_status() const;

 private:
  RunMode mode_;
  bool any_out_of_date_ = false;
};
