// What a run of the main levels file builder is asked to do, as read from
// its command line, and the level file each entry stands for.
#pragma once

#include <string>
#include <vector>

#include "dos_names.h"

struct BuildRequest {
  std::string output_path;              // the main levels file, upper case
  std::vector<std::string> level_list;  // level names, upper case, in order
};

// The level file of a level-list entry: "ENTRY.LEV".
inline std::string level_path_of(const std::string& entry) { return level_file_of(entry); }
