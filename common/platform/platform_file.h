// An open file of the platform seam (platform.h), and how the calls that
// claim and lock one for a run end. Kept apart from the seam's functions so
// that the system's own implementation of them (platform_native.h) and the
// fault layer (fault_layer.h), which those functions call, stand below the
// seam instead of including it.
#pragma once

#include <cstdint>

namespace platform {

// What the system gives for an open file: a descriptor on POSIX systems, a
// HANDLE on Windows. -1 is no file on both.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Closes `handle`, whatever the system says to it: for a File that goes out
// of scope still open. Each system's own (platform-posix.cc,
// platform-win32.cc).
void close_handle(Handle handle) noexcept;

// An open file. Closing happens in close_file or, failing that, when the
// File goes out of scope.
class File {
 public:
  File() = default;
  explicit File(Handle handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      if (is_open()) close_handle(handle_);
      handle_ = other.release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (is_open()) close_handle(handle_);
  }

  bool is_open() const { return handle_ != kNoHandle; }
  Handle handle() const { return handle_; }

  // Gives the handle up without closing it.
  Handle release() {
    Handle handle = handle_;
    handle_ = kNoHandle;
    return handle;
  }

 private:
  Handle handle_ = kNoHandle;
};

// How one attempt at claiming a temporary file (claim_name) ended.
enum class Claim {
  claimed,  // the file is this run's alone: `claim` holds it
  held,     // another process holds it
  changed,  // what stood at the name changed meanwhile: look again
  failed,   // the system refused, with `error`
};

// How taking a lock on a file (try_lock) ended.
enum class Lock { locked, held, unsupported, failed };

}  // namespace platform
