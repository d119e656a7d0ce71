// What a run prints, by its mode: progress in a real run and a dry run,
// nothing of it in a check; the files that are out of date in every mode,
// remembered for a check's exit status; nothing on standard output but
// failures in a quiet run. Warnings go to standard error in every mode.
// Failures are printed by run_tool whatever the mode.
#pragma once

#include <string>

#include "failure.h"
#include "file_comparison.h"
#include "run_mode.h"

class RunOutput {
 public:
  // The output of a run of the tool `tool` ("prando", for warnings that
  // name no file). Code that runs the tools' steps many times over, a fuzz
  // target, may drop the warnings.
  explicit RunOutput(const char* tool = "", RunMode mode = RunMode::write, bool quiet = false,
                     bool show_warnings = true)
      : tool_(tool), mode_(mode), quiet_(quiet), show_warnings_(show_warnings) {}

  RunMode mode() const { return mode_; }

  // True in a real run, which writes files and runs the converter.
  bool writes() const { return mode_ == RunMode::write; }

  // Progress: the banner, the files read, names loaded, "up to date" lines;
  // printed unless the run is a check or quiet.
  void progress(const std::string& text) const;

  // Sends out what the run has printed so far: progress to a file or a
  // pipe waits in standard output's buffer until then (or until the buffer
  // is full, or the run starts another program or ends), so that a part of
  // the run costs one write.
  void send() const;

  // A file that a real run would create or change, or an export it would
  // make again: printed in every mode but a quiet run.
  void out_of_date(const std::string& text);

  // A dry run's verdicts on a file a real run writes: "PATH would be
  // created.", "PATH would be written.", or, from the comparison of the new text with the file,
  // "PATH would change from line N." or "PATH is up to date.".
  void would_create(const std::string& path);
  // "PATH would be written.": a file that is no regular file, written in
  // place whatever it holds (a device, a FIFO).
  void would_write(const std::string& path);
  void compared(const std::string& path, const FileComparison& comparison);

  // "FILE:LINE: warning: TEXT" (or "TOOL: warning: TEXT") on standard error;
  // it never changes the exit status.
  void warning(const Diagnostic& diagnostic) const;

  // The run's answer is what it prints on standard output, as a dry run's
  // is: `what` ("the listing") is lost when standard output cannot be
  // written, and the run fails as a dry run does then.
  void answers_on_output(const char* what) { answer_ = what; }

  // The exit status of a run that completed: 1 for a check that found
  // something out of date, 0 otherwise. A dry run, a check or a run that
  // answers_on_output, whose report is its answer, ends with status 10 when
  // standard output cannot be written.
  int completed_status() const;

 private:
  const char* tool_;
  RunMode mode_;
  bool quiet_;
  bool show_warnings_;
  bool any_out_of_date_ = false;
  const char* answer_ = nullptr;
};
