// The one door through which a run writes each of its outputs: a level
// file, the main levels file, a dependency file. An output gives its text
// and its failure words (OutputText); replace_file runs every step and
// applies every guard, in every run mode.
#pragma once

#include <span>
#include <string>

#include "failure.h"
#include "run_files.h"
#include "run_output.h"
#include "text_reader.h"
#include "text_writer.h"

// Where a replacement stopped, for the output to tell in its own words.
struct ReplacementProblem {
  enum class Step {
    none,
    finding_target,     // the target, or a link on the way, cannot be looked at or followed
    link_refused,       // a link of another user in a shared folder (error 13)
    opening_target,     // the target exists but cannot be opened for reading
    own_file,           // the target is another file of the run (an export, a level file, another output)
    foreign_file,       // the target holds somebody's work, not a file of the output's kind
    reading_target,     // reading the target, to judge it or its kind, failed
    target_read_only,   // its rights deny this user writing (error 13)
    claiming,           // the temporary file cannot be had
    waiting,            // another run held the temporary file or the target past the time limit
    writing,            // writing, flushing or closing the temporary file, or giving it the target's attributes
    writing_in_place,   // opening or writing a target that is no regular file, in place
    target_changed,     // another program replaced or changed the target during the run
    renaming,
    flushing_folder,    // the target holds the new text, but the disk may not have it yet
  };
  Step step = Step::none;
  int error = 0;
  bool failed() const { return step != Step::none; }
};

// One row of an output's table of failure messages on standard output. In
// `message`, {error} stands for the error number, {target} and {temp} for
// the names shown, {other} for the run's other file that the target is,
// {lead} and {line} for what OutputWords gives. A step without a row in
// the output's table has the row that every output shares ("{lead}Error
// {error} opening file {target}!\n" and so on), or the row of step none.
struct FailureWords {
  ReplacementProblem::Step step;  // none: every step without a row of its own
  const char* message;
};

// How an output tells its failures, asked for when one happens.
struct OutputWords {
  int status;                            // the run's exit status
  std::span<const FailureWords> table;   // the messages by step, where they are the output's own
  const char* lead = "";                 // a line end where the failure follows a line left open
  long line = 0;                         // the line a read failure names
  Diagnostic not_its_kind = {};          // of a foreign file: why it is none of the output's kind (no file: the target)
};

// When the output's text is asked for.
enum class Making {
  first,  // judging the target (and, where it differs, writing it), or writing a new file, or writing in place
  again,  // after a claim: the text made anew from the target read again under its lock, where the
          // target changed between the judging and the claim
};

// The target as an output reads it to make its text.
class TargetFile {
 public:
  virtual ~TargetFile() = default;
  virtual bool exists() const = 0;
  // A reader of the target from its first byte. A target that cannot be
  // opened ends the run with the output's words.
  virtual TextReader reader(TextReader::CtrlZ ctrl_z = TextReader::CtrlZ::ends_text) = 0;
};

// What an output gives the one door.
class OutputText {
 public:
  virtual ~OutputText() = default;

  // How the run's files name the output (RunFiles::Role), and its words.
  virtual RunFiles::Role role() const = 0;
  virtual OutputWords words() const = 0;

  // True when the text is made from the target's own text, read to its
  // end (a level file): the target is judged from those very reads, it
  // must be a regular file, and the text is made before a problem of
  // writing it is told, as the tool reads before it writes.
  virtual bool made_from_target() const { return false; }

  // Whether an existing target holds a file of the output's kind, which it
  // may replace; `existing` reads it from its start. The default takes
  // every file without reading it.
  virtual bool checks_kind() const { return false; }
  virtual bool is_own_kind(TextReader& existing) {
    (void)existing;
    return true;
  }

  // Told once the target is found and has passed the guards, before its
  // text is made: whether it exists (for a progress line).
  virtual void found(bool target_exists) { (void)target_exists; }

  // Writes the whole text into `out`, reading the old one from `target`
  // where it is made from it. In a real run the writer turns from comparing
  // to writing at the first difference, as the text is made: the output
  // need not know. A dry run's writer drops what comes after it, while the
  // output reads on for the failures a real run would meet.
  virtual void make(TargetFile& target, TextWriter& out, Making making) = 0;

  // Told in a dry run or a check once the text is judged, just before the
  // verdict is printed.
  virtual void verdict_follows() {}
};

// Writes the output `text` at `target_path` in the mode of `output`, through
// a temporary file named `temp_name` (its file name only) beside the file
// the target leads to. Every failure ends the run with the output's words.
//
// The steps, in every mode:
//   find     the target as it stands on disk: its name ignoring case, then
//            through symbolic links to the file they lead to, which is
//            replaced where it stands, the link staying a link. A link in a
//            folder that every user may write to and that keeps others'
//            files (sticky, as /tmp) is followed only when it is the user's
//            or the folder owner's.
//   guard    refused, before anything is written: a target that is another
//            of the run's files (`files`, judged by identity, so that
//            another case, a link or ./ counts); a target that is none of
//            the output's kind; a folder; a file this user may not write
//            (for a text made from its target, only once it differs: an
//            unchanged file is left as it is, and its text, read first, is
//            told before the refusal).
//   special  a target that is no regular file (a character device, a FIFO,
//            a socket, a descriptor such as /dev/stdout or /dev/fd/N) is
//            written in place, never renamed over; standard output after
//            what the run printed there so far.
//   judge    an existing target is compared with the new text as it is
//            made, over a handle of the run's own; up to the first
//            difference nothing is claimed, locked or written. A dry run or
//            a check stops here with its verdict, and so does a real run
//            whose text is the target's own, leaving the target and its
//            folder as they were. A level file named as it stands costs an
//            open (not following a link), a look at the open file, its reads
//            and a close.
//   claim    the temporary file beside the target is claimed by this run
//            alone and the target locked, waiting while another run holds
//            either; whatever stands at the temporary name is never
//            followed or written through (a folder there is refused). It
//            gets the target's owner, group, permissions and extended
//            attributes before any text is in it.
//   write    at the first difference of a real run the text turns to
//            writing: when the locked target is the very file judged, its
//            size and times unchanged since it was opened, the bytes before
//            the difference are copied from it into the temporary file and
//            the rest is written as it is made, once. A target that changed
//            meanwhile (or whose times are too coarse to tell) has its text
//            made once more from it as locked, so that nothing another run
//            wrote meanwhile is lost, compared as it is written: an equal
//            text leaves the target as it is. So is the text of a target
//            that another run holds at the first difference: the judging
//            goes on to its end, its handles closed, before the claim
//            waits. The text is flushed and
//            closed, each step checked; a failure of the claim or of writing
//            is told once the text is made, after any failure of reading.
//   put in place  renamed over the target only when the target is still
//            what the run found: the same file, size, times and change time,
//            its text where its times are too coarse to tell, no file in any
//            case where there was none, reached through the same links. The
//            folder is flushed last.
//
// After any failure the target is as it was, except after flushing the
// folder, where it holds the new text; the temporary file is gone whatever
// happened. One that cannot be removed is named on standard error and taken
// over by the next run. Returns where the output stands, for the run's files.
FilePlace replace_file(const std::string& target_path, const std::string& temp_name, OutputText& text,
                  const RunFiles& files, RunOutput& output);

// The guards of replace_file alone, for an output that is written late in
// the run (a dependency file), so that its mistake ends the run before
// anything is written. Writes nothing.
void check_output(const std::string& target_path, OutputText& text, const RunFiles& files);

// What a diagnostic on standard error says of `problem`: the target's or
// the temporary file's name, as the run names them, and what went wrong.
Diagnostic diagnostic_of(const ReplacementProblem& problem, const std::string& target_name,
                         const std::string& temp_name);

// How long a run waits for another that holds its temporary file or its
// target, in seconds, by `setting` (LEVEL_TOOLS_WAIT_SECONDS): a whole
// number from 0, give up at once, to a day (86400). No setting gives the
// default, 60; so does anything else, with a warning on standard error.
int wait_limit_seconds(const char* setting);
