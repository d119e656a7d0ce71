// The platform seam for files: every call the tools make to the operating
// system for files goes through here (other programs are found and run
// through process.h). Names given to these functions are found without
// regard to ASCII case, the way the tools' users expect from names they
// type in upper case (see resolve_path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What the system gives for an open file: a descriptor on POSIX systems, a
// HANDLE on Windows. -1 is no file on both.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// An open file. Closing happens in close_file or, failing that, when the
// File goes out of scope.
class File {
 public:
  File() = default;
  explicit File(Handle handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return handle_ != kNoHandle; }
  Handle handle() const { return handle_; }
  Handle release();

 private:
  Handle handle_ = kNoHandle;
};

// Error numbers the tools tell apart. The error numbers of every function
// here are those of Linux on all systems (2 for a missing file, 13 for
// access denied, 21 for a directory, 28 for a full disk), since the tools'
// messages print them.
extern const int kErrorNoSuchFile;

// The characters that end a folder name in a path.
extern const char kPathSeparators[];

// Gets the process ready for a run of a tool: descriptors 0, 1 and 2 are
// opened on the null device where they are closed, so that no file the tool
// opens becomes its standard output; the interrupt guard is set up (see
// interrupt.h); standard output writes bytes unchanged (no CR added
// before LF on Windows). Call it first thing.
void begin_run();

// The tool's arguments after argument 0, in UTF-8 (on Windows taken from
// the wide-character command line, whatever the code page).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The path as it stands on disk: each component is taken as given when it
// exists, otherwise as the directory entry whose name equals it ignoring
// ASCII case; a component that matches nothing is kept as given. False with
// `error` set when a component does not exist as given and its folder
// cannot be listed, so the lookup cannot tell whether it exists in another
// case.
bool resolve_path(const std::string& path, std::string& resolved, int& error);

// Opens an existing regular file for reading, found ignoring case. A
// directory is refused with EISDIR, any other file that is not a regular
// file (a FIFO, a device, a socket) with EINVAL, without waiting on it. On
// failure the File is closed and `error` holds the system's error number.
File open_for_reading(const std::string& path, int& error);

// Reads up to `size` bytes; returns the count, 0 at the end of the file, or
// -1 with `error` set.
long read_some(File& file, char* buffer, size_t size, int& error);

// Writes all `size` bytes, or returns false with `error` set.
bool write_all(File& file, const char* data, size_t size, int& error);

// Pushes what was written to the disk itself.
bool sync_to_disk(File& file, int& error);

bool close_file(File& file, int& error);

// The temporary file through which a target file is replaced, held by this
// run alone from open_temporary_file to the end of the replacement.
struct TemporaryFile {
  std::string path;    // as it stands on disk
  std::string target;  // as it stands on disk
  File lock;           // holds the claim on the temporary file
  bool in_place = false;
};

// Claims the temporary file `temp_path` for replacing `target_path`, both
// found ignoring case, and returns in `writer` a descriptor to write the new
// text through. A run that finds another run's temporary file there waits
// until that run is done with it, so runs on one target follow each other.
// What is found at the name is never followed or written through: a
// symbolic link, a FIFO, a device, a file with other links or of another
// owner is removed (the name is ours) and the file made afresh; a directory
// there is refused with EISDIR. The file is emptied, gets the owner, group
// and permissions of the target (0666 less the umask when there is none)
// before any text is written, and is removed by an interrupt from then on.
bool open_temporary_file(const std::string& temp_path, const std::string& target_path, TemporaryFile& temporary,
                         File& writer, int& error);

// How far put_in_place got.
enum class PlaceResult {
  placed,               // renamed over the target and the folder flushed
  rename_failed,        // the target is as it was
  folder_flush_failed,  // the target is replaced, but may not be on the disk
};

// Puts the completely written, flushed and closed temporary file in the
// target's place in one step, so that the target is at every moment either
// its old or its new text, and flushes the folder. A file system that
// cannot flush folders at all is no failure.
PlaceResult put_in_place(TemporaryFile& temporary, int& error);

// Ends the replacement: removes the temporary file unless it was put in
// place, and gives up the claim on it.
void discard_temporary_file(TemporaryFile& temporary);

// True when something stands at `path` exactly as given (no lookup
// ignoring case, no link followed).
bool entry_exists(const std::string& path);

// True when both paths name one existing file (found ignoring case), also
// through different names for it.
bool same_file(const std::string& a, const std::string& b);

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
// open file. A file that cannot be opened (missing, not accessible, not a
// regular file) or whose time the system cannot report has the zero stamp.
FileStamp read_file_stamp(const std::string& path);

}  // namespace platform
