/*
 * Answers lookups from listings kept by folder path, each stamped with the folder's device, inode
 * and modification time. A lookup compares that stamp with a new stat and reads the folder again
 * only when they differ. A change by the run is bracketed: before_change drops a listing that is
 * already outdated, the caller makes the change, and a note_ method then takes over the new time
 * and edits the names. Without the first step, the new time would also cover changes the listing
 * never saw.
 */
#include "folder_index-posix.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "ascii_text.h"

namespace platform {

namespace {

// How long a look at a folder stands for its state just before a change of
// the run's own: less than a tick of the file system's clock, within which
// another process's change cannot be seen anyway.
const auto kLookServes = std::chrono::milliseconds(1);

// Tests for equality, not for a later time, so a folder whose clock went backwards counts as
// changed too.
bool same_state(const struct stat& info, dev_t device, ino_t inode, const struct timespec& modified) {
  return info.st_dev == device && info.st_ino == inode && info.st_mtim.tv_sec == modified.tv_sec &&
         info.st_mtim.tv_nsec == modified.tv_nsec;
}

// Gives "maps" for "maps/a.lev", "/" for "/a.lev" and "." for "a.lev"; the last is also the key
// that current() uses for an empty folder name.
std::string folder_part(const std::string& path, std::string& name) {
  size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void FolderIndex::Spellings::add(const std::string& name) {
  if (first.empty() || name == first) {
    first = name;
    return;
  }
  // The smallest stays first; the others keep their order.
  std::string other = name;
  // With "Level.lev" first, adding "LEVEL.LEV" swaps the two, since 'E' sorts before 'e', and
  // "Level.lev" moves to the others.
  if (other < first) std::swap(other, first);
  auto at = std::lower_bound(others.begin(), others.end(), other);
  if (at == others.end() || *at != other) others.insert(at, other);
}

void FolderIndex::Spellings::remove(const std::string& name) {
  if (name != first) {
    others.erase(std::remove(others.begin(), others.end(), name), others.end());
    return;
  }
  if (others.empty()) {
    // The emptied entry stays in the map; find() takes an empty first as no match, and add() fills
    // it again.
    first.clear();
  } else {
    first = others.front();
    others.erase(others.begin());
  }
}

FolderIndex::Listing* FolderIndex::current(const std::string& folder, int& error) {
  const std::string& opened = folder.empty() ? std::string(".") : folder;
  struct stat info;
  if (::stat(opened.c_str(), &info) != 0) {
    error = errno;
    return nullptr;
  }
  auto kept = listings_.find(opened);
  if (kept != listings_.end() && same_state(info, kept->second.device, kept->second.inode, kept->second.modified)) {
    kept->second.looked = true;
    kept->second.looked_at = std::chrono::steady_clock::now();
    return &kept->second;
  }
  // The state is taken before the listing: a change made while it is read
  // shows at the next look, which reads the folder again.
  DIR* listing = ::opendir(opened.c_str());
  if (listing == nullptr) {
    error = errno;
    return nullptr;
  }
  Listing fresh;
  fresh.device = info.st_dev;
  fresh.inode = info.st_ino;
  fresh.modified = info.st_mtim;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be 0 beforehand.
  errno = 0;
  while (struct dirent* entry = ::readdir(listing)) fresh.names[lower_case(entry->d_name)].add(entry->d_name);
  int listing_error = errno;
  ::closedir(listing);
  if (listing_error != 0) {
    error = listing_error;
    return nullptr;
  }
  fresh.looked = true;
  fresh.looked_at = std::chrono::steady_clock::now();
  Listing& stored = listings_[opened];
  stored = std::move(fresh);
  return &stored;
}

bool FolderIndex::find(const std::string& folder, const std::string& name, std::string& found, int& error) {
  Listing* listing = current(folder, error);
  if (listing == nullptr) return false;
  auto entry = listing->names.find(lower_case(name));
  // An exact match is not preferred: with "A.LEV" and "a.lev" both there, asking for "a.lev" gives
  // "A.LEV". resolve() therefore tries the exact name before it asks here.
  found = entry == listing->names.end() || entry->second.first.empty() ? name : entry->second.first;
  return true;
}

void FolderIndex::before_change(const std::string& path) {
  std::string name;
  auto kept = listings_.find(folder_part(path, name));
  if (kept == listings_.end()) return;
  if (kept->second.looked && std::chrono::steady_clock::now() - kept->second.looked_at < kLookServes) {
    // A look serves one change only; the next one needs a stat or a newer lookup.
    kept->second.looked = false;
    return;
  }
  struct stat info;
  if (::stat(kept->first.c_str(), &info) != 0 ||
      !same_state(info, kept->second.device, kept->second.inode, kept->second.modified)) {
    listings_.erase(kept);
  }
}

FolderIndex::Listing* FolderIndex::after_change(const std::string& path, std::string& name) {
  std::string folder = folder_part(path, name);
  auto kept = listings_.find(folder);
  if (kept == listings_.end()) return nullptr;
  struct stat info;
  // The time is expected to differ after the run's own change, so only the identity is compared:
  // another folder may now stand at this path.
  if (::stat(folder.c_str(), &info) != 0 || info.st_dev != kept->second.device || info.st_ino != kept->second.inode) {
    listings_.erase(kept);
    return nullptr;
  }
  kept->second.modified = info.st_mtim;
  kept->second.looked = false;
  return &kept->second;
}

void FolderIndex::note_created(const std::string& path) {
  std::string name;
  if (Listing* listing = after_change(path, name)) listing->names[lower_case(name)].add(name);
}

void FolderIndex::note_removed(const std::string& path) {
  std::string name;
  if (Listing* listing = after_change(path, name)) {
    auto entry = listing->names.find(lower_case(name));
    if (entry != listing->names.end()) entry->second.remove(name);
  }
}

void FolderIndex::note_renamed(const std::string& from, const std::string& to) {
  std::string from_name;
  std::string to_name;
  std::string from_folder = folder_part(from, from_name);
  std::string to_folder = folder_part(to, to_name);
  // The old name goes first, so that "a.lev" renamed to "A.LEV" leaves just the new spelling.
  // Within one folder this call has already taken the time after the rename, so the new name is
  // added without a second stat; if it dropped the listing, nothing is added.
  note_removed(from);
  if (to_folder != from_folder) {
    note_created(to);
  } else if (auto kept = listings_.find(to_folder); kept != listings_.end()) {
    kept->second.names[lower_case(to_name)].add(to_name);
  }
}

FolderIndex& folder_index() {
  static FolderIndex* index = new FolderIndex();  // never destroyed: a run ends with its process
  return *index;
}

}  // namespace platform
