/*
 * Turns each path into a place, a file's identity or its folder's identity plus a name, and keeps
 * the run's files in the order added. Before writing an output, a caller can thus ask whether a
 * file of another role stands there.
 */
#include "run_files.h"

#include "ascii_text.h"
#include "platform/platform.h"

FilePlace place_of(const std::string& path) {
  FilePlace place;
  platform::Entry entry;
  int error = 0;
  std::string found = path;
  if (platform::look_at(path, entry, error, platform::Spelling::any_case)) found = entry.path;
  platform::FileIdentity file = platform::identity_at(found);
  if (file.exists) {
    place.known = place.exists = true;
    place.volume = file.volume;
    place.index = file.index;
    return place;
  }
  platform::FileIdentity folder = platform::identity_at(platform::folder_of(found));
  // With `known` left false the place equals no other, not even itself, so a path without a folder
  // never counts as a clash.
  if (!folder.exists) return place;
  place.known = true;
  place.volume = folder.volume;
  place.index = folder.index;
  // NEW.LEV and new.lev in one folder give the same place before either is made.
  place.name = lower_case(found.substr(platform::name_start(found)));
  return place;
}

const char* RunFiles::name_of(Role role) {
  switch (role) {
    case Role::export_file:
      return "the export";
    case Role::drawing:
      return "the drawing";
    case Role::level_file:
      return "the level file";
    case Role::main_levels_file:
      return "the main levels file";
    case Role::dependency_file:
      return "the dependency file";
    case Role::picture:
      return "the picture";
  }
  return "";
}

void RunFiles::add(const std::string& path, Role role, std::string phrase) {
  add(path, role, std::move(phrase), place_of(path));
}

void RunFiles::add(const std::string& path, Role role, std::string phrase, const FilePlace& place) {
  files_.push_back({path, role, std::move(phrase), place});
}

// The pointer leads into `files_`, so a later add may leave it dangling.
const RunFiles::File* RunFiles::other_at(const FilePlace& place, Role role) const {
  for (const File& file : files_) {
    if (file.role == role) continue;
    // A file that did not exist when added may have been made since.
    if (file.place.exists ? file.place == place : place_of(file.path) == place) return &file;
  }
  return nullptr;
}
