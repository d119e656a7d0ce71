// Finding the drawing and its export when the caller's name differs from the
// files on disk only in letter case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace fentalor {

bool same_ignoring_ascii_case(const std::string& a, const std::string& b);

// The regular file in directory whose name is file_name: the exact name when
// it exists, otherwise one whose name differs only in ASCII letter case (the
// first in name order when several do). Nothing when there is none.
std::optional<std::filesystem::path> find_file_ignoring_case(const std::filesystem::path& directory,
                                                             const std::string& file_name);

}  // namespace fentalor
