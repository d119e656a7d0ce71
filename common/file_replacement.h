// The file a run writes, in every run mode, written anew without ever
// exposing a half-written file and without losing what somebody else made
// meanwhile.
//
// Calling sequence:
//
//   FileReplacement file(mode, target_path, temp_name);
//   file.open();                    find the target, ready its judging
//   text into *file.writer()        reading the old text through open_target()
//   file.finish();                  judge it; a real run may claim here
//   while (file.text_wanted_again()) {
//     text into *file.writer()      read again through open_target()
//     file.finish();                put it in place
//   }
//   file.report_verdict(output);    a dry run or a check only
//
// Judging comes first, in every mode: a target that exists is compared
// with the new text as it is made, over a handle of the run's own, and
// nothing is claimed, locked or written. A dry run or a check stops there
// with its verdict. A real run whose text is the target's own stops there
// too, leaving the target and its folder as they were.
//
// Replacing follows in a real run whose text differs, whose target could
// not be read to its end, or whose target is missing (claimed at once by
// open()). The temporary file beside the target is claimed by this run
// alone and the target locked, waiting while another run holds either;
// whatever stands at the temporary name is never followed or written
// through (a folder there is refused). The file gets the target's owner,
// group, permissions and extended attributes before any text is in it.
// The text is then made once more from the target read again under its
// lock, so that nothing another run wrote meanwhile is lost, and compared
// as it is written. An equal text leaves the target as it is (no rename,
// nothing flushed); a different one is written, flushed and closed, each
// step checked, and renamed over the target only when the target is still
// what the run found: the same file, size, times and change time, its text
// where its times are too coarse to tell, no file in any case where there
// was none, reached through the same links. The folder is flushed last.
//
// The target is found as it stands on disk: its name ignoring case, then
// through symbolic links to the file they lead to, which is replaced where
// it stands, the link staying a link. A link in a folder that every user
// may write to and that keeps others' files (sticky, as /tmp) is followed
// only when it is the user's or the folder owner's. Every mode finds and
// refuses by the same rules, so that a dry run judges what a real run would.
//
// Error handling: open() and finish() return a ReplacementProblem, whose
// step says where the run stopped (tell it with fatal_replacement_failure).
// After any failure the target is as it was, except after
// `flushing_folder`, where it holds the new text; the temporary file is
// gone once the last finish() returned or the object is destroyed,
// whatever happened. A temporary file that cannot be removed is named on
// standard error and taken over by the next run. After open() fails at
// finding_target, link_refused or opening_target nothing of the output can
// be had; after a later step the target is found and can still be read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "failure.h"
#include "file_comparison.h"
#include "platform/platform.h"
#include "run_mode.h"
#include "run_output.h"
#include "text_writer.h"

// Where a replacement stopped, for the tool to tell in its own words.
struct ReplacementProblem {
  enum class Step {
    none,
    finding_target,     // the target, or a link on the way, cannot be looked at or followed
    link_refused,       // a link of another user in a shared folder (error 13)
    opening_target,     // the target exists but cannot be opened for reading
    reading_target,     // a dry run's reading of the target, to compare it, failed
    target_read_only,   // its rights deny this user writing (error 13)
    claiming,           // the temporary file cannot be had
    waiting,            // another run held the temporary file or the target past the time limit
    writing,            // writing, flushing or closing the temporary file, or giving it the target's attributes
    target_changed,     // another program replaced or changed the target during the run
    renaming,
    flushing_folder,    // the target holds the new text, but the disk may not have it yet
  };
  Step step = Step::none;
  int error = 0;
  bool failed() const { return step != Step::none; }
};

// What a diagnostic on standard error says of `problem`: the target's or
// the temporary file's name, as the run names them, and what went wrong.
Diagnostic diagnostic_of(const ReplacementProblem& problem, const std::string& target_name,
                         const std::string& temp_name);

// One row of a tool's table of failure messages on standard output. In
// `message`, {error} stands for the error number, {target} and {temp} for
// the names shown, {lead} and {line} for what FailureNames gives.
struct FailureWords {
  ReplacementProblem::Step step;  // none: every step without a row of its own
  const char* message;
};

// How a run names what failed, for its messages.
struct FailureNames {
  std::string target;
  std::string temp;
  const char* lead = "";  // a line end where the failure follows a line left open
  long line = 0;          // the line a read failure names
};

// Ends the run with status `status`: the message of `problem.step` from
// `words` (the row of step none for a step without one) and its diagnostic.
[[noreturn]] void fatal_replacement_failure(int status, std::span<const FailureWords> words,
                                            const ReplacementProblem& problem, const FailureNames& names);

// How long a run waits for another that holds its temporary file or its
// target, in seconds, by `setting` (LEVEL_TOOLS_WAIT_SECONDS): a whole
// number from 0, give up at once, to a day (86400). No setting gives the
// default, 60; so does anything else, with a warning on standard error.
int wait_limit_seconds(const char* setting);

class FileReplacement {
 public:
  // How a real run judges a target that exists: from the bytes the tool
  // reads of it to make the new text, when it reads it to its end (see
  // TextReader::copy_reads_to), or by a reading of its own. A dry run
  // always reads on its own, for the line of the first difference.
  enum class Judging { from_tool_reads, own_reads };

  // The output `target_path`, replaced through a temporary file named as
  // `temp_name` (its file name only) beside the file the target leads to.
  FileReplacement(RunMode mode, std::string target_path, const std::string& temp_name,
                  Judging judging = Judging::own_reads);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  ReplacementProblem open();

  bool target_exists() const { return target_.exists; }

  // A handle of its own for reading the target: while judging, the one
  // open() took; while replacing, one on the very file locked (none, with
  // error 2, when there was no target).
  platform::File open_target(int& error);

  // Where the new text goes; null when open() or a claim failed.
  TextWriter* writer();

  // The comparison the tool's reads of the target are handed to
  // (Judging::from_tool_reads, while judging), or null.
  FileComparison* comparison_of_reads();

  // Ends the text at hand: after judging, a dry run's comparison is done,
  // and a real run whose text differs claims the replacement and wants the
  // text again; after a replacement's text, puts it in place.
  ReplacementProblem finish();

  // True after a finish() that claimed the replacement.
  bool text_wanted_again() const { return wanted_again_; }

  // A dry run's verdict once finish() succeeded: "NAME would be created.",
  // "NAME would change from line N." or "NAME is up to date.".
  void report_verdict(RunOutput& output) const;

 private:
  // The target as found on disk.
  struct Target {
    std::string name;       // the name given, as it stands on disk (before any link)
    bool through_link = false;
    std::string path;       // the file itself (the end of any link)
    std::string temp_file;  // its temporary file, beside it
    bool exists = false;
  };
  enum class Phase { closed, judging, replacing };

  ReplacementProblem find_target();
  ReplacementProblem start_judging();
  ReplacementProblem claim();
  ReplacementProblem claim_temporary_file();
  ReplacementProblem lock_target();
  ReplacementProblem put_in_place();
  void open_comparison();
  bool text_equals_target();
  bool target_as_found() const;
  bool remove_temporary_file();
  void discard();

  RunMode mode_;
  Judging judging_by_;
  std::string target_path_;
  std::string temp_name_;
  Target target_;
  Phase phase_ = Phase::closed;
  bool wanted_again_ = false;
  platform::File target_reading_;  // judging: the handle the tool reads first
  platform::File claim_;           // the temporary file, held by this run
  bool claim_created_ = false;     // made by the claim, so holding no leftover text
  platform::File target_lock_;     // the target, open and locked while replacing
  platform::FileIdentity found_;
  std::optional<std::uint64_t> found_digest_;  // the target's text, where its times are coarse
  // The comparison is destroyed after the writer that hands it blocks.
  std::optional<FileComparison> comparison_;
  std::optional<TextWriter> writer_;
  bool owner_kept_ = true;
  long long target_owner_ = -1;
  bool in_place_ = false;
};
