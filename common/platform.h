// The platform seam: every call the tools make to the operating system for
// files and processes goes through here. Names given to these functions are
// found without regard to ASCII case, the way the tools' users expect from
// names they type in upper case (see resolve_path).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// An open file. Closing happens in close_file or, failing that, when the
// File goes out of scope.
class File {
 public:
  File() = default;
  explicit File(int handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  int release();

 private:
  int handle_ = -1;
};

// Error numbers the tools tell apart.
extern const int kErrorNoSuchFile;

// The path as it stands on disk: each component is taken as given when it
// exists, otherwise as the directory entry whose name equals it ignoring
// ASCII case; a component that matches nothing is kept as given.
std::string resolve_path(const std::string& path);

// Opens an existing file for reading. A directory cannot be opened. On
// failure the File is closed and `error` holds the system's error number.
File open_for_reading(const std::string& path, int& error);

// Creates a file for writing, or empties it when it exists.
File create_for_writing(const std::string& path, int& error);

// Reads up to `size` bytes; returns the count, 0 at the end of the file, or
// -1 with `error` set.
long read_some(File& file, char* buffer, size_t size, int& error);

// Writes all `size` bytes, or returns false with `error` set.
bool write_all(File& file, const char* data, size_t size, int& error);

// Pushes what was written to the disk itself.
bool sync_to_disk(File& file, int& error);

bool close_file(File& file, int& error);

// The size of an open file in bytes, or -1 when the system cannot tell.
long file_size(File& file);

// Puts the complete file `from` in the place of `to` in one step, so that
// `to` is at every moment either its old or its new content. The new file
// keeps the permissions of the one it replaces.
bool replace_file(const std::string& from, const std::string& to, int& error);

// True when both paths name one existing file (after resolve_path), also
// through different names for it.
bool same_file(const std::string& a, const std::string& b);

// Removes a file; a file that does not exist is no failure.
void remove_file(const std::string& path);

// A file's last-modification time at the file system's full precision. The
// zero stamp, FileStamp{}, belongs to a file that has no stamp because it
// cannot be opened; `known` tells it apart from a file really stamped at
// the start of 1970.
struct FileStamp {
  bool known = false;
  long long seconds = 0;  // since 1970-01-01 00:00 UTC
  long nanoseconds = 0;   // 0 to 999999999
};

// Opens the file for reading only and takes the modification time of the
// open file. A file that cannot be opened (missing, not accessible, a
// directory) or whose time the system cannot report has the zero stamp.
FileStamp read_file_stamp(const std::string& path);

// Runs the program `name`, found through the program search path, with
// `arguments` as its whole argument list (argument 0 included) and no shell
// in between. When no program of that name can be started, the name in
// lower case is tried. The child gets the tool's environment and standard
// output; standard output is flushed first, so that what the tool printed
// stands before what the child prints. Waits for the child to end. Returns
// false when neither name could be started; the child's exit status is not
// reported.
bool run_program(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace platform
