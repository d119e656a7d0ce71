// The files of the tests: whole files read and written as bytes, and
// scratch directories that go with their contents.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path);

// Writes `bytes` as the whole file; throws std::runtime_error when it
// cannot.
void write_bytes(const fs::path& path, const std::string& bytes);

// The names in `directory`, sorted.
std::vector<std::string> list_names(const fs::path& directory);

// A fresh directory under `base` (by default $TMPDIR, or the system's
// folder for temporary files), open to every user for reading and
// entering, so that a child with lowered rights can enter it; removed with
// its contents when the object goes.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const fs::path& base = {});
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace test_support
