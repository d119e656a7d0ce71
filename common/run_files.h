// The files one run reads and writes, each with what it is to the run, so
// that no output of the run is written over another of its files: the
// export read, a level file made, the dependency file or the picture asked
// for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a file is, or would be made: the file itself where it exists, so
// that another case, a link or ./ leads to the same place; otherwise its
// folder and its name ignoring case, as the tools find names.
struct FilePlace {
  bool known = false;   // false: its folder cannot be found either
  bool exists = false;
  std::uint64_t volume = 0;  // the file's, or where it does not exist its folder's
  std::uint64_t index = 0;
  std::string name;          // lower case, where it does not exist
  bool operator==(const FilePlace& other) const {
    return known && other.known && exists == other.exists && volume == other.volume && index == other.index &&
           name == other.name;
  }
};

// The place that `path` leads to: found ignoring case, through links.
FilePlace place_of(const std::string& path);

class RunFiles {
 public:
  // What a file is to the run. Files of one role may be one file: two
  // backgrounds of one name write one level file.
  enum class Role { export_file, drawing, level_file, main_levels_file, dependency_file, picture };

  // "the export", "the level file", ...: how messages name a role.
  static const char* name_of(Role role);

  struct File {
    std::string path;    // as the run names it
    Role role;
    std::string phrase;  // how messages name it: "the export LEV01-10.TXT"
    FilePlace place;     // as found when added; looked at again while it did not exist
  };

  // Adds the file at `path`, named in messages as `phrase`; where it stands
  // is looked up, or given as `place` where the run has just found it.
  void add(const std::string& path, Role role, std::string phrase);
  void add(const std::string& path, Role role, std::string phrase, const FilePlace& place);

  // The first file of another role than `role` that stands at `place`;
  // null when there is none.
  const File* other_at(const FilePlace& place, Role role) const;

 private:
  std::vector<File> files_;
};
