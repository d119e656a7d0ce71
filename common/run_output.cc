#include "run_output.h"

#include "failure.h"

void RunOutput::progress(const std::string& text) const {
  if (mode_ != RunMode::check) Print(text);
}

void RunOutput::out_of_date(const std::string& text) {
  any_out_of_date_ = true;
  Print(text);
}

int RunOutput::completed_status() const { return mode_ == RunMode::check && any_out_of_date_ ? 1 : 0; }
