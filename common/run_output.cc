#include "run_output.h"

void RunOutput::progress(const std::string& text) const {
  if (mode_ != RunMode::check && !quiet_) Print(text);
}

void RunOutput::out_of_date(const std::string& text) {
  any_out_of_date_ = true;
  if (!quiet_) Print(text);
}

void RunOutput::would_create(const std::string& path) { out_of_date(Format("%s would be created.\n", path.c_str())); }

void RunOutput::compared(const std::string& path, const FileComparison& comparison) {
  if (comparison.differs()) {
    out_of_date(Format("%s would change from line %ld.\n", path.c_str(), comparison.difference_line()));
  } else {
    progress(Format("%s is up to date.\n", path.c_str()));
  }
}

void RunOutput::warning(const Diagnostic& diagnostic) const {
  if (show_warnings_) PrintDiagnostic(diagnostic_line(tool_, "warning", diagnostic));
}

int RunOutput::completed_status() const { return mode_ == RunMode::check && any_out_of_date_ ? 1 : 0; }
