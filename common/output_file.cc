#include "output_file.h"

OutputFile::OutputFile(RunMode mode, std::string target_path, std::string temp_path)
    : mode_(mode), target_path_(std::move(target_path)), temp_path_(std::move(temp_path)) {}

ReplacementProblem OutputFile::open() {
  if (ReplacementProblem found = find_output_target(target_path_, temp_path_, target_)) return found;
  if (mode_ == RunMode::write) {
    if (ReplacementProblem opened = replacement_.open(target_)) return opened;
  } else {
    int error = 0;
    platform::File existing = target_.exists ? open_target(error) : platform::File();
    if (target_.exists && !existing.is_open())
      return ReplacementProblem{ReplacementProblem::Step::opening_target, error};
    comparison_.emplace(std::move(existing));
    comparing_writer_.emplace(*comparison_);
  }
  opened_ = true;
  return {};
}

platform::File OutputFile::open_target(int& error) const {
  if (mode_ == RunMode::write && opened_) return replacement_.read_target(error);
  return platform::open_for_reading(target_.path, error);
}

TextWriter* OutputFile::writer() {
  if (!opened_) return nullptr;
  return mode_ == RunMode::write ? &replacement_.writer() : &*comparing_writer_;
}

ReplacementProblem OutputFile::finish() {
  if (mode_ == RunMode::write) return replacement_.finish();
  int ignored = 0;
  comparing_writer_->finish(false, ignored);
  if (comparison_->error() != 0) {
    return ReplacementProblem{ReplacementProblem::Step::reading_target, comparison_->error()};
  }
  return {};
}

void OutputFile::report_verdict(RunOutput& output) const {
  if (target_.exists) {
    output.compared(target_path_, *comparison_);
  } else {
    output.would_create(target_path_);
  }
}
