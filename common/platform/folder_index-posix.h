// Names looked up ignoring case, on POSIX systems, whose file systems tell
// case apart: a listing of each folder that a run looks names up in, read
// once and used for every lookup there, so that a run costs the same in a
// folder of 20,000 other files as in a bare one. A listing is read again
// when the folder's modification time (or identity) shows that another
// process changed it; the run's own creations, renames and removals are
// written into it, so that they cost no new listing. The folder's time
// after such a change is taken as the listing's only when the folder was
// as listed just before it (a look of a lookup less than a millisecond
// before serves): a file another program saved meanwhile, in any case, is
// never hidden by the run's own change after it, and a listing that cannot
// be trusted is read again at the next lookup.
//
// The index lives for the process: the platform seam's free functions
// reach it, and nothing outside the seam sees it. Its answers are always
// those of a fresh listing, but for a change another process makes within
// the same tick of the file system's clock as one of the run's own, or in
// the millisecond before one.
#pragma once

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace platform {

class FolderIndex {
 public:
  // Puts in `found` the entry of `folder` whose name equals `name` ignoring
  // ASCII case, the smallest such entry where several do, so that the
  // choice is stable; `name` itself when none does. False with `error` when
  // the folder cannot be listed.
  bool find(const std::string& folder, const std::string& name, std::string& found, int& error);

  // The run is about to make, remove or rename the file at `path`: a kept
  // listing of its folder that another process may have outdated since its
  // last look is forgotten.
  void before_change(const std::string& path);

  // The run made, removed or renamed the file at `path`.
  void note_created(const std::string& path);
  void note_removed(const std::string& path);
  void note_renamed(const std::string& from, const std::string& to);

 private:
  // The entries whose names have one lower-case form: almost always one,
  // kept in place so that a name costs no list of its own.
  struct Spellings {
    std::string first;                // the smallest; empty once none is left
    std::vector<std::string> others;  // the rest, sorted
    void add(const std::string& name);
    void remove(const std::string& name);
  };

  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    // When the folder was last seen as listed, by a look that no change of
    // the run's own has followed yet; a change soon after needs no look of
    // its own before it.
    bool looked = false;
    std::chrono::steady_clock::time_point looked_at;
    // The names by their lower-case form.
    std::unordered_map<std::string, Spellings> names;
  };

  // The listing of `folder` as it stands now: the kept one, or a new one.
  Listing* current(const std::string& folder, int& error);
  // The kept listing of the folder of `path` brought up to the folder's time
  // after the run's own change, or forgotten when that cannot be had.
  Listing* after_change(const std::string& path, std::string& name);

  std::unordered_map<std::string, Listing> listings_;
};

// The index of the run.
FolderIndex& folder_index();

}  // namespace platform
