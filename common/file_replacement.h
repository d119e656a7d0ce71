// Writing a file anew without ever exposing a half-written one, and without
// losing what somebody else made meanwhile. The new text goes to a temporary
// file beside the target, claimed by this run alone; it gets the target's
// owner, group, permissions and extended attributes before any text is in
// it, is written completely, flushed to the disk and closed, each step
// checked, and replaces the target in one rename only when the target is
// still the very file the run found; the folder is flushed last. Runs that
// write the same target at the same time, of either tool, follow each
// other. A replacement that does not finish leaves the target as it was and
// removes its temporary file.
//
// A new text that is the target's own, byte for byte, leaves the target as
// it is: no rename, so its time, its file and whatever else it has stay, and
// a build that goes by times sees nothing new. The text is compared as it is
// written, over a handle of its own on the very file the run locked; only a
// comparison that read the whole target decides so, and one that cannot read
// it lets the replacement go on as for a text that differs.
//
// The target is found as it stands on disk: its name ignoring case, then
// through symbolic links to the file they lead to, which is replaced where
// it stands, the link staying a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "failure.h"
#include "file_comparison.h"
#include "platform/platform.h"
#include "text_writer.h"

// Where a replacement stopped, for the tool to tell in its own words.
struct ReplacementProblem {
  enum class Step {
    none,
    finding_target,     // the target, or a link on the way to it, cannot be looked at or followed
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
  explicit operator bool() const { return step != Step::none; }
};

// What a diagnostic on standard error says of `problem` (see failure.h):
// the file concerned, the target's name or the temporary file's as the run
// names them, and what went wrong in words; for a target changed by a file
// made at its name in another case, that file's name.
Diagnostic diagnostic_of(const ReplacementProblem& problem, const std::string& target_name,
                         const std::string& temp_name);

// How long a run waits for another that holds its temporary file or its
// target, in seconds, by `setting` (LEVEL_TOOLS_WAIT_SECONDS): a whole
// number from 0, give up at once, to a day (86400). No setting gives the
// default, 60; so does anything else (text around the number, a sign, a
// number out of range), with a warning on standard error.
int wait_limit_seconds(const char* setting);

// The target of a run's output as found on disk.
struct OutputTarget {
  std::string name;       // the name given, as it stands on disk (before any link)
  bool through_link = false;
  std::string path;       // the file itself, as it stands on disk (the end of any link)
  std::string temp_path;  // its temporary file, beside it
  bool exists = false;
};

// Finds the target `target_path` (looked up ignoring case, links followed)
// and beside it the temporary file of `temp_path`'s file name (looked up
// ignoring case too, unless the target stands exactly as named). A link in
// a folder that every user may write to and that keeps others' files (sticky, as /tmp) is
// followed only when it belongs to the user running or to the folder's
// owner, so that nobody can steer the rewrite elsewhere (error 13
// otherwise). A link that leads nowhere leads to a new file where it points,
// when that folder exists. A target whose rights deny this user writing is
// refused; a dry run judges by the same rules.
ReplacementProblem find_output_target(const std::string& target_path, const std::string& temp_path,
                                      OutputTarget& target);

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Claims the temporary file of `target` and locks the target against
  // other runs, waiting while another run holds either (a line on standard
  // error after a second says so; past the limit, 60 seconds or
  // LEVEL_TOOLS_WAIT_SECONDS, the run gives up). Whatever stands at the
  // temporary name is never followed or written through: a link, a FIFO, a
  // device, a file of other names or a leftover of another user is removed
  // (the name is the tool's) and the file made afresh; a folder there is
  // refused (error 21), as is another user's leftover that this user could
  // not remove. The file then gets the target's attributes (see
  // platform::prepare_claimed), or a new file's permissions.
  ReplacementProblem open(const OutputTarget& target);

  // Where the new text goes, as DOS text; valid after a successful open().
  TextWriter& writer() { return *writer_; }

  // A handle for reading the target that open() found and locked: the
  // very file finish() replaces. None, with error 2, when open() found no
  // target there.
  platform::File read_target(int& error) const {
    if (!target_lock_.is_open()) {
      error = platform::kNoSuchFile;
      return platform::File();
    }
    return platform::duplicate(target_lock_, error);
  }

  // Writes out, flushes and closes the temporary file and puts it in the
  // target's place, when the target is still what the run found (the same
  // file, size and times, and text where its times are too coarse to tell;
  // no file, in any case, where there was none; reached through the same
  // links). When the target
  // already holds the new text it is left as it is, with nothing flushed,
  // after the same check that it is still what the run found. The target
  // is as it was after any failure but `flushing_folder`, and the temporary
  // file is gone in every case.
  ReplacementProblem finish();

 private:
  ReplacementProblem claim_temporary_file();
  ReplacementProblem put_in_place();
  ReplacementProblem lock_target();
  void open_comparison();
  bool text_equals_target();
  bool target_as_found() const;
  bool remove_temporary_file();
  void discard();

  OutputTarget target_;
  platform::File claim_;       // the temporary file, held by this run
  bool claim_created_ = false;  // made by the claim, so holding no leftover text
  platform::File target_lock_;  // the target, open and locked while the run writes it
  platform::FileIdentity found_;
  std::optional<std::uint64_t> found_digest_;  // the target's text, where its times are coarse
  // The target as the new text is written, read at a position of its own;
  // none where there is no target or it could not be opened. Destroyed
  // after the writer that hands it the blocks.
  std::optional<FileComparison> comparison_;
  std::optional<TextWriter> writer_;
  bool owner_kept_ = true;
  long long target_owner_ = -1;
  bool in_place_ = false;
};
