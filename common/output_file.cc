#include "output_file.h"

OutputFile::OutputFile(RunMode mode, std::string target_path, std::string temp_path, Judging judging)
    : mode_(mode),
      judging_by_(mode == RunMode::write ? judging : Judging::own_reads),
      target_path_(std::move(target_path)),
      temp_path_(std::move(temp_path)) {}

ReplacementProblem OutputFile::open() {
  if (ReplacementProblem found = find_output_target(target_path_, temp_path_, target_)) return found;
  if (mode_ == RunMode::write && !target_.exists) {
    if (ReplacementProblem opened = replacement_.open(target_)) return opened;
  } else {
    // The handle the tool reads the target through first, then the
    // comparison's own.
    int error = 0;
    if (target_.exists) {
      target_reading_ = platform::open_found_for_reading(target_.path, error);
      if (!target_reading_.is_open()) return ReplacementProblem{ReplacementProblem::Step::opening_target, error};
    }
    // A real run needs only to know whether the text differs; a dry run
    // tells the line where it does.
    const FileComparison::Lines lines =
        mode_ == RunMode::write ? FileComparison::Lines::not_counted : FileComparison::Lines::counted;
    if (judging_by_ == Judging::from_tool_reads) {
      comparison_.emplace(FileComparison::FedByReads{}, lines);
    } else {
      platform::File existing =
          target_.exists ? platform::open_found_for_reading(target_.path, error) : platform::File();
      if (target_.exists && !existing.is_open())
        return ReplacementProblem{ReplacementProblem::Step::opening_target, error};
      comparison_.emplace(std::move(existing), lines);
    }
    comparing_writer_.emplace(*comparison_);
    judging_ = true;
  }
  opened_ = true;
  return {};
}

platform::File OutputFile::open_target(int& error) {
  if (!judging_ && opened_ && mode_ == RunMode::write) return replacement_.read_target(error);
  if (target_reading_.is_open()) return std::move(target_reading_);
  return platform::open_for_reading(target_.path, error);
}

TextWriter* OutputFile::writer() {
  if (!opened_) return nullptr;
  return judging_ ? &*comparing_writer_ : &replacement_.writer();
}

FileComparison* OutputFile::comparison_of_reads() {
  return judging_ && judging_by_ == Judging::from_tool_reads ? &*comparison_ : nullptr;
}

ReplacementProblem OutputFile::finish() {
  wanted_again_ = false;
  if (!judging_) return replacement_.finish();
  int ignored = 0;
  comparing_writer_->finish(false, ignored);
  if (mode_ != RunMode::write) {
    if (comparison_->error() != 0) {
      return ReplacementProblem{ReplacementProblem::Step::reading_target, comparison_->error()};
    }
    return {};
  }
  const bool unchanged = comparison_->decided() && comparison_->error() == 0 && !comparison_->differs();
  judging_ = false;
  comparing_writer_.reset();
  comparison_.reset();
  // The handle the tool was to read through goes too, read or not: on
  // Windows an open handle keeps the target from being replaced.
  target_reading_ = platform::File();
  if (unchanged) return {};
  // A target that could not be read to its end is replaced as for a text
  // that differs: the replacement reads it again, under its lock.
  if (ReplacementProblem claimed = replacement_.open(target_)) {
    opened_ = false;
    return claimed;
  }
  wanted_again_ = true;
  return {};
}

void OutputFile::report_verdict(RunOutput& output) const {
  if (target_.exists) {
    output.compared(target_path_, *comparison_);
  } else {
    output.would_create(target_path_);
  }
}
