// The platform seam for files: every call the tools make to the operating
// system for files goes through here, or through replacement.h for the calls
// that only the file replacement makes (other programs are found and run
// through process.h). Names given to these functions are found without
// regard to ASCII case, the way the tools' users expect from names they
// type in upper case (see resolve_path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "error_numbers.h"
#include "platform_file.h"

namespace platform {

// The error numbers of every function here are those of Linux on all
// systems (error_numbers.h), since the tools' messages print them.

// The characters that end a folder name in a path.
extern const char kPathSeparators[];

// Where the file's own name starts in `path`: after the last character that
// ends a folder name, or at 0.
inline size_t name_start(const std::string& path) {
  size_t separator = path.find_last_of(kPathSeparators);
  return separator == std::string::npos ? 0 : separator + 1;
}

// Gets the process ready for a run of a tool: descriptors 0, 1 and 2 are
// opened on the null device where they are closed, so that no file the tool
// opens becomes its standard output; the interrupt guard is set up (see
// interrupt.h); standard output and standard error write bytes unchanged (no
// CR added before LF on Windows). Call it first thing. A closed standard
// output is opened for reading only, so that writing the run's report fails
// there as it would on the closed descriptor, and the run can tell.
void begin_run();

// True when standard output or standard error is a terminal; asked once a
// run.
bool writes_to_terminal();

// The standard streams a run writes to.
enum class StandardStream { output, errors };

// True when `stream` goes to a terminal that shows the colours of ANSI
// escape sequences: on POSIX systems a terminal with TERM set to another
// kind than "dumb"; on Windows a console that takes them (the sequences
// are switched on for it), unless TERM is "dumb". One rule for the
// diagnostics and for prando's pictures on the terminal; asked anew each
// time, so that a stream sent elsewhere meanwhile is seen.
bool shows_colours(StandardStream stream);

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

// What tells one file from another, and one state of a file from a later
// one: two looks at a name that give equal identities saw the same file,
// unchanged (a file rewritten in place changes its size, its modification
// time or its change time, one put there by a rename is another file). The
// change time is the system's own (POSIX st_ctim, Windows ChangeTime): no
// program can set it back, as `touch -d` sets back the modification time.
struct FileIdentity {
  bool exists = false;
  std::uint64_t volume = 0;  // the device (POSIX) or volume serial number (Windows)
  std::uint64_t index = 0;   // the inode (POSIX) or file index (Windows)
  std::uint64_t size = 0;
  long long modified_seconds = 0;  // since 1970-01-01 00:00 UTC, on every system
  long modified_nanoseconds = 0;   // 0 to 999999999
  long long changed_seconds = 0;  // 0 and 0 where the file system keeps no change time (FAT)
  long changed_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
  bool same_file(const FileIdentity& other) const {
    return exists && other.exists && volume == other.volume && index == other.index;
  }
  // True when the times may not tell apart two states of the file that lie
  // within a second: no change time, or either time in whole seconds (FAT
  // keeps modification times in steps of 2 seconds and change times, where
  // it has them, in steps of 10 ms; many network shares and ext4 with small
  // inodes keep whole seconds). An edit in place that keeps the size then
  // shows in the text alone.
  bool times_are_coarse() const {
    bool no_change_time = changed_seconds == 0 && changed_nanoseconds == 0;
    return exists && (no_change_time || modified_nanoseconds == 0 || changed_nanoseconds == 0);
  }
};

// The identity of an open file, or of what `path` leads to (following
// links); exists is false when nothing is there or the system cannot say.
FileIdentity identity_of(const File& file);
FileIdentity identity_at(const std::string& path);

// The identity of the regular file that open_for_reading finds at `path`
// (ignoring case, through links), looked at without opening it, so that a
// file whose time alone is asked for costs no open; exists is false where
// no regular file stands.
FileIdentity identity_found(const std::string& path);

// A digest (FNV-1a, 64 bits) of the whole text of the file at `path`, when
// that is the file `found`: for telling two states of a file apart where
// its times cannot. False when it cannot be read to its end.
bool text_digest(const std::string& path, const FileIdentity& found, std::uint64_t& digest);

// What stands at a name, looked at without following a link.
struct Entry {
  std::string path;            // the path looked at: as given, or (any_case) as found on disk
  enum class Kind { missing, regular, directory, link, other };  // other: FIFO, device, socket
  Kind kind = Kind::missing;
  unsigned links = 0;          // names of the file (hard links)
  bool owned_by_user = true;   // belongs to the user running (Windows: always)
  long long owner = -1;        // the owner's user number; -1 where the system has none
  bool read_only = false;      // its rights leave nobody any writing (Windows: the read-only attribute)
  std::uint64_t volume = 0;    // as in FileIdentity, for a regular file
  std::uint64_t index = 0;
};

// How look_at takes the name it is given.
enum class Spelling {
  exact,     // as it is spelled
  any_case,  // found ignoring case first, as by resolve_path (whose own look serves where it can)
};

// Opens the regular file that stands at `path` exactly as spelled, without
// following a link there, and tells from the open file what it is: on POSIX
// systems one open (O_NOFOLLOW) and one look at the open file, where a look
// at the name first and the open after it would cost a call more. False
// when no regular file stands there so (nothing, a link, a folder, a FIFO,
// a device: opened without waiting, and closed at once) or it cannot be
// opened: the caller looks at the name itself then.
bool open_regular_at(const std::string& path, File& file, Entry& entry, FileIdentity& identity);

// Looks at `path`. False with `error` when the system cannot say (a folder
// of the path cannot be searched or listed); a name where nothing stands is
// Kind::missing.
bool look_at(const std::string& path, Entry& entry, int& error, Spelling spelling = Spelling::exact);

// The folder of a path: "." for a bare name.
std::string folder_of(const std::string& path);

}  // namespace platform
