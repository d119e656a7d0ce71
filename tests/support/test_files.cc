/*
 * Moves whole files in and out of strings in binary mode, so no line ends are translated, and
 * gives a test a directory tied to an object's lifetime. The constructor records a path only once
 * it has made the directory there, and the destructor clears that same path.
 */
#include "test_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace test_support {

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> list_names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so tests can compare the list only once it is sorted.
  std::sort(names.begin(), names.end());
  return names;
}

ScratchDirectory::ScratchDirectory(const fs::path& base) {
  fs::path folder = base;
  if (folder.empty()) {
    const char* from_environment = std::getenv("TMPDIR");
    folder = from_environment != nullptr && *from_environment != '\0' ? fs::path(from_environment)
                                                                       : fs::temp_directory_path();
  }
  // A name no other directory has: made exclusively, another tried on a
  // clash.
  static std::mt19937_64 random{std::random_device{}()};
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = "scratch.";
    // The array's size counts its closing NUL: 37 - 1 leaves the 36 usable characters.
    for (int k = 0; k < 10; ++k) name += letters[random() % (sizeof letters - 1)];
    std::error_code error;
    // False means a clash or an error alike, so a missing folder uses up all 100 attempts before
    // the throw below.
    if (fs::create_directory(folder / name, error)) path_ = folder / name;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a scratch directory in " + folder.string());
  // Set explicitly because the process's umask may have taken rights away at creation.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Contents a test made unreadable or unwritable are opened up first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Must come before the increment, which is what descends into a directory just opened up.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

}  // namespace test_support
