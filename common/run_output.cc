/*
 * Sorts a run's messages by mode and quietness, and remembers whether anything was out of date
 * until completed_status turns that into the exit status.
 */
#include "run_output.h"

#include "ascii_text.h"
#include "exit_status.h"

void RunOutput::progress(const std::string& text) const {
  if (mode_ != RunMode::check && !quiet_) print_output(text);
}

void RunOutput::send() const { flush_output(); }

// The flag is set before the quiet test, so a quiet check still ends with kOutOfDate.
void RunOutput::out_of_date(const std::string& text) {
  any_out_of_date_ = true;
  if (!quiet_) print_output(text);
}

void RunOutput::would_create(const std::string& path) {
  out_of_date(formatted("%s would be created.\n", shown(path).c_str()));
}

void RunOutput::would_write(const std::string& path) {
  out_of_date(formatted("%s would be written.\n", shown(path).c_str()));
}

// An unchanged file goes through progress, so a check stays silent about it and its status is
// unaffected.
void RunOutput::compared(const std::string& path, const FileComparison& comparison) {
  if (comparison.differs()) {
    out_of_date(formatted("%s would change from line %ld.\n", shown(path).c_str(), comparison.difference_line()));
  } else {
    progress(formatted("%s is up to date.\n", shown(path).c_str()));
  }
}

void RunOutput::warning(const Diagnostic& diagnostic) const {
  if (show_warnings_) print_diagnostic(diagnostic_line(tool_, "warning", diagnostic));
}

// A real run without an answer skips the flush here. Otherwise the flush precedes the choice of
// status, so a lost report is not passed off as a finished check.
int RunOutput::completed_status() const {
  const char* answer = answer_;
  if (mode_ != RunMode::write) answer = mode_ == RunMode::check ? "the report of the check" : "the report of the dry run";
  if (answer != nullptr) {
    int error = flush_output();
    if (error != 0) {
      fatal(exit_status::kReportNotWritten, "",
            {"", 0, "standard output cannot be written (" + error_text(error) + "): " + answer + " is lost"});
    }
  }
  return mode_ == RunMode::check && any_out_of_date_ ? exit_status::kOutOfDate : exit_status::kSuccess;
}
