/*
 * Turns the error code of a failed open, or of a temporary file that could not be made, into notes
 * that tell the user the likely cause. Each of the two builders switches on the platform's code
 * and words the note around the path; where a file was not found, both go back to the disk to see
 * which folder is absent. Nothing is kept between calls, so such a note describes the disk as it
 * stands when the note is built, not when the open failed.
 */
#include "open_failure.h"

#include "platform/platform.h"

namespace {

// Nothing stands at `path` in any case of its letters, nor at a folder of
// its path.
bool is_missing(const std::string& path) {
  platform::Entry entry;
  int error = 0;
  // A look that fails for another reason, such as a folder that may not be searched, proves
  // nothing absent, so it counts as not missing.
  if (!platform::look_at(path, entry, error, platform::Spelling::any_case)) return error == platform::kNoSuchFile;
  return entry.kind == platform::Entry::Kind::missing;
}

// Where a file that is not there was looked for: its folder, or the first
// folder of its path that is missing itself.
Note where_not_found(const std::string& path) {
  std::string folder = platform::folder_of(path);
  if (folder == ".") return {path, "looked for in the current folder, in any case of its letters"};
  std::string missing;
  // Climbs while folders are missing, so the last one kept is the topmost. For x/y/f with neither
  // folder there, it keeps x/y, then x, and stops at ".". A root, being its own folder, ends the
  // climb too.
  for (std::string above = folder; above != "." && above != platform::folder_of(above) && is_missing(above);
       above = platform::folder_of(above)) {
    missing = above;
  }
  if (!missing.empty()) return {path, "the folder " + shown(missing) + " does not exist"};
  return {path, "looked for in the folder " + shown(folder) + ", in any case of its letters"};
}

}  // namespace

std::vector<Note> open_failure_notes(const std::string& path, int error) {
  switch (error) {
    case platform::kNoSuchFile:
      return {where_not_found(path)};
    case platform::kAccessDenied:
      return {{path,
               "the user running may not read it, or may not search a folder of its path; its owner can grant "
               "the right"}};
    case platform::kIsDirectory:
      return {{path, "a folder stands at this name, where a file is wanted"}};
    case platform::kInvalid:
      return {{path, "it is no regular file (a FIFO, a device or a socket); only regular files are read"}};
    case platform::kNotDirectory:
      return {{path, "a part of its path that should be a folder is a file"}};
    case platform::kLinkLoop:
      return {{path, "its links lead round in a circle, or through too many links"}};
    case platform::kTooManyOpen:
      return {{path, "this process has too many files open"}};
    // Other codes give an empty list, which adds nothing when appended.
    default:
      return {};
  }
}

std::vector<Note> temporary_file_notes(const std::string& path, int error) {
  const std::string folder = platform::folder_of(path);
  const std::string where = folder == "." ? "the current folder" : "the folder " + shown(folder);
  switch (error) {
    case platform::kIsDirectory:
      return {{path, "a folder stands at the name of the temporary file; move it away, and a run makes the file"}};
    case platform::kAccessDenied:
      return {{path, "the user running may not make files in " + where}};
    case platform::kNotPermitted:
      return {{path, "another user's temporary file stands there, which this user may not remove"}};
    case platform::kReadOnlyFileSystem:
      return {{path, where + " is on a file system mounted read-only"}};
    case platform::kNoSpace:
      return {{path, "the disk of " + where + " is full"}};
    case platform::kNoSuchFile:
      return {where_not_found(path)};
    default:
      return {};
  }
}

// `more` must not be `notes` itself: insert may not take its range from the vector it grows.
void add_notes(std::vector<Note>& notes, const std::vector<Note>& more) {
  notes.insert(notes.end(), more.begin(), more.end());
}
