// The calls of the platform seam that a test may make fail: each system's
// own implementation, wrapped by the functions of platform.h (platform.cc),
// which ask the fault layer first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform_file.h"

namespace platform::native {

File open_for_reading(const std::string& path, int& error);
File open_found_for_reading(const std::string& path, int& error);
long read_some(File& file, char* buffer, size_t size, int& error);
bool write_all(File& file, const char* data, size_t size, int& error);
bool sync_to_disk(File& file, int& error);
bool close_file(File& file, int& error);
File duplicate(const File& file, int& error);
// Opens what stands at `path` exactly as spelled for reading, without
// following a link there or waiting on a FIFO.
File open_no_follow(const std::string& path, int& error);
// Copies up to `size` bytes of `from` at `offset` to `to` at its position;
// the count copied, 0 at the end of `from`, or -1 with `error`.
long copy_at(const File& from, std::uint64_t offset, File& to, size_t size, int& error);
Claim claim_name(const std::string& path, File& claim, bool& created, int& error);
Lock try_lock(File& file, int& error);
bool replace_name(const std::string& from, const std::string& to, File& held, int& error);
bool flush_folder(const std::string& folder, int& error);
bool prepare_claimed(const File& claim, bool created, const std::string& like, bool& owner_kept, int& error);

}  // namespace platform::native
