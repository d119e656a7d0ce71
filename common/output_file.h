// The file a run writes, in every run mode. A target that exists is judged
// first, in every mode: the new text is compared with the file as it is
// computed, over a handle of the run's own, and nothing is claimed, locked
// or written. A dry run or a check stops there and says whether the file
// would be created, would change or is up to date. A real run whose text is
// the target's own stops there too, leaving the target and its folder as
// they were; only a difference, or a target that is missing, starts a
// FileReplacement, and the text is then made once more from the target read
// again under its lock, so that nothing another run wrote meanwhile is lost.
// Every mode finds the target by the same rules (find_output_target), so
// that all judge the same file, and refuses what a real run would refuse.
//
// Calling sequence: open(); the text into writer(), reading the target
// through open_target(); finish(); and while text_wanted_again(), the text
// once more the same way and finish() again.
#pragma once

#include <optional>
#include <string>

#include "file_comparison.h"
#include "file_replacement.h"
#include "run_output.h"
#include "text_writer.h"

class OutputFile {
 public:
  // How a real run judges a target that exists: from the bytes the tool
  // reads of it to make the new text, when the tool reads it to its end
  // (the file is read once for both; see TextReader::copy_reads_to), or by
  // a reading of its own. A dry run always reads on its own, for the line
  // of the first difference.
  enum class Judging { from_tool_reads, own_reads };

  // The output `target_path`, written through a temporary file of the file
  // name of `temp_path` beside the file the target's name leads to.
  OutputFile(RunMode mode, std::string target_path, std::string temp_path, Judging judging = Judging::own_reads);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Finds the target and readies its judging; a real run with no target
  // claims its temporary file at once (see FileReplacement::open). When it
  // stops with finding_target or opening_target, nothing else of the
  // output can be had; after a later step the target is still found and
  // can be read.
  ReplacementProblem open();

  bool target_exists() const { return target_.exists; }

  // A handle of its own on the target found, for reading its text: while
  // judging, the one open() took first; under a replacement, one on the
  // very file it locked.
  platform::File open_target(int& error);

  // Where the new text goes, or null when open() stopped.
  TextWriter* writer();

  // The comparison that the tool's reads of the target are to be handed
  // to (Judging::from_tool_reads, while judging), or null.
  FileComparison* comparison_of_reads();

  // Ends the text at hand. After judging: a dry run's comparison is done (a
  // failed read of the target is `reading_target`); a real run whose text
  // differs, or whose target could not be read to its end, claims the
  // replacement (its problems as FileReplacement::open's) and wants the
  // text again. After a replacement's text: puts it in place.
  ReplacementProblem finish();

  // True after a finish() that claimed the replacement: the text is to be
  // made again, into writer(), from the target as open_target() gives it
  // now, and finished once more.
  bool text_wanted_again() const { return wanted_again_; }

  // A dry run's verdict, once finish() succeeded: "NAME would be created.",
  // "NAME would change from line N." or "NAME is up to date.", with the
  // target's name as the run names it.
  void report_verdict(RunOutput& output) const;

 private:
  RunMode mode_;
  Judging judging_by_;
  std::string target_path_;
  std::string temp_path_;
  OutputTarget target_;
  platform::File target_reading_;
  bool opened_ = false;
  bool judging_ = false;
  bool wanted_again_ = false;
  FileReplacement replacement_;
  std::optional<FileComparison> comparison_;
  std::optional<TextWriter> comparing_writer_;
};
