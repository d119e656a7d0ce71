// What the platform seam does alike on every system: the calls that the
// fault layer can make fail, each of which asks the layer, then does the
// system's own call (platform_native.h); and what is made of other calls of
// the seam.
#include "platform.h"
#include "replacement.h"

#include "fault_layer.h"
#include "platform_native.h"

namespace platform {

using faults::Call;

// A planted failure returns a closed File before the system is asked, with `error` set by the
// layer. Otherwise the layer is told of the result even when the system's open failed, so it can
// be handed a File that is not open.
File open_for_reading(const std::string& path, int& error) {
  if (faults::fail(Call::open, path, error)) return File();
  File file = native::open_for_reading(path, error);
  faults::opened(file, path);
  return file;
}

File open_found_for_reading(const std::string& path, int& error) {
  if (faults::fail(Call::open, path, error)) return File();
  File file = native::open_found_for_reading(path, error);
  faults::opened(file, path);
  return file;
}

long read_some(File& file, char* buffer, size_t size, int& error) {
  // `size` is this function's own copy, so a lower value set by the layer just makes a short read,
  // which callers must expect anyway.
  if (faults::fail_transfer(Call::read, file, size, error)) return -1;
  long count = native::read_some(file, buffer, size, error);
  if (count > 0) faults::transferred(Call::read, file, static_cast<size_t>(count));
  return count;
}

// Works through the data in the pieces the layer allows: of 100 bytes with 60 allowed, 60 are
// written and reported, then the call repeats for the other 40 and asks the layer again. A false
// return can therefore leave the first part in the file.
bool write_all(File& file, const char* data, size_t size, int& error) {
  size_t allowed = size;
  if (faults::fail_transfer(Call::write, file, allowed, error)) return false;
  if (!native::write_all(file, data, allowed, error)) return false;
  faults::transferred(Call::write, file, allowed);
  // The bytes after those the fault lets through meet it.
  return allowed == size || write_all(file, data + allowed, size - allowed, error);
}

bool sync_to_disk(File& file, int& error) {
  if (faults::fail(Call::sync, file, error)) return false;
  return native::sync_to_disk(file, error);
}

bool close_file(File& file, int& error) {
  if (!file.is_open()) return true;
  bool planted = faults::fail(Call::close, file, error);
  // Told while `file` still has its handle, which the close below gives up.
  faults::closed(file);
  if (planted) {
    int ignored = 0;
    // The file is really closed even when failure is planted, so no handle leaks; the system's own
    // error goes to `ignored` to keep the planted one in `error`.
    native::close_file(file, ignored);
    return false;
  }
  return native::close_file(file, error);
}

bool open_regular_at(const std::string& path, File& file, Entry& entry, FileIdentity& identity) {
  int error = 0;
  // A planted failure of the open is met by the caller's own open after.
  if (faults::fail(Call::open, path, error)) return false;
  File opened = native::open_no_follow(path, error);
  if (!opened.is_open()) return false;
  faults::opened(opened, path);
  if (!look_at_open(opened, entry, identity) || entry.kind != Entry::Kind::regular) {
    close_file(opened, error);
    return false;
  }
  entry.path = path;
  file = std::move(opened);
  return true;
}

bool copy_start(const File& from, File& to, std::uint64_t count, int& error) {
  // In steps, so that a planted fault of either side strikes where its
  // bytes run out.
  const size_t kStep = 1024 * 1024;
  std::uint64_t offset = 0;
  while (offset < count) {
    size_t allowed = count - offset < kStep ? static_cast<size_t>(count - offset) : kStep;
    if (faults::fail_transfer(Call::read, from, allowed, error)) return false;
    if (faults::fail_transfer(Call::write, to, allowed, error)) return false;
    long copied = native::copy_at(from, offset, to, allowed, error);
    if (copied < 0) return false;
    if (copied == 0) {
      // The file is shorter than the bytes it was seen to hold.
      error = kInputOutput;
      return false;
    }
    faults::transferred(Call::read, from, static_cast<size_t>(copied));
    faults::transferred(Call::write, to, static_cast<size_t>(copied));
    offset += static_cast<std::uint64_t>(copied);
  }
  return true;
}

File duplicate(const File& file, int& error) {
  File copy = native::duplicate(file, error);
  faults::copied(file, copy);
  return copy;
}

Claim claim_name(const std::string& path, File& claim, bool& created, int& error) {
  if (faults::fail(Call::claim, path, error)) return Claim::failed;
  Claim result = native::claim_name(path, claim, created, error);
  // After any other result `claim` holds no file of this run to follow.
  if (result == Claim::claimed) faults::opened(claim, path);
  return result;
}

Lock try_lock(File& file, int& error) {
  if (faults::fail(Call::lock, file, error)) return Lock::failed;
  return native::try_lock(file, error);
}

bool replace_name(const std::string& from, const std::string& to, File& held, int& error) {
  // A planted failure leaves both names as they were and `held` still open, with its lock.
  if (faults::fail(Call::rename, from, error)) return false;
  return native::replace_name(from, to, held, error);
}

bool flush_folder(const std::string& folder, int& error) {
  if (faults::fail(Call::flush, folder, error)) return false;
  return native::flush_folder(folder, error);
}

bool prepare_claimed(const File& claim, bool created, const std::string& like, bool& owner_kept, int& error) {
  // Only the copy of a target's attributes can be made to fail.
  if (!like.empty() && faults::fail(Call::attributes, like, error)) return false;
  return native::prepare_claimed(claim, created, like, owner_kept, error);
}

bool text_digest(const std::string& path, const FileIdentity& found, std::uint64_t& digest) {
  int error = 0;
  File file = open_for_reading(path, error);
  // Checked on the open handle, not the path, so a file swapped in before the open is refused.
  // Only volume and index count: an edited file passes.
  if (!file.is_open() || !identity_of(file).same_file(found)) return false;
  // An empty file gives this start value; a read failing midway leaves a partial digest behind the
  // false.
  digest = 14695981039346656037ull;
  char buffer[65536];
  for (;;) {
    long count = read_some(file, buffer, sizeof buffer, error);
    if (count < 0) return false;
    if (count == 0) return true;
    // The cast keeps bytes from 0x80 up from being sign-extended into the high bits; the product
    // wraps modulo 2^64. Since `digest` carries over between reads, short reads do not alter the
    // result.
    for (long at = 0; at < count; ++at) digest = (digest ^ static_cast<unsigned char>(buffer[at])) * 1099511628211ull;
  }
}

}  // namespace platform
