// What the fuzz targets share: each runs in a scratch directory of its own,
// since the tools read and write files by name in the current directory,
// and the tools' progress lines go to /dev/null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes a scratch directory (in /dev/shm when there is one), enters it and
// sends standard output to /dev/null. The tools' interrupt guard is not set
// up (only a tool's start does that), so libFuzzer keeps its own signal
// handlers. Call once, from LLVMFuzzerInitialize.
void enter_scratch_directory();

// Writes `size` bytes to `path` in the current directory, replacing it.
void write_file(const std::string& path, const uint8_t* data, size_t size);

std::string read_file(const std::string& path);

void remove_file(const std::string& path);

bool file_exists(const std::string& path);

// Stops the fuzzer with a finding when a property of the tools fails.
void require(bool condition, const char* what);

}  // namespace fuzz
