// The few system calls the tests make themselves, one implementation a
// system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace test_support {

// Sets the file's modification time (and its access time) to `seconds`
// since 1970 and `nanoseconds`; Windows keeps it to 100 nanoseconds. False
// when the system refuses.
bool set_modification_time(const std::filesystem::path& path, long long seconds, long nanoseconds);

// Sets or removes a variable of this process's environment, where the
// tools read it and children inherit it.
void set_environment_variable(const std::string& name, const std::string& value);
void unset_environment_variable(const std::string& name);

// A file for reading and writing, removed when it is closed: tmpfile(),
// except on Windows, whose tmpfile() makes its files in the root folder of
// the drive, where a user may not write and runs at once can clash.
std::FILE* temporary_stream();

// A second descriptor (HANDLE) of the open stream's file, at the same
// offset, for platform::File to own.
std::intptr_t duplicate_of(std::FILE* stream);

// What platform::File takes (a descriptor, or a HANDLE on Windows), -1 on
// failure: a file made anew or emptied, open for writing; a folder open
// for reading, whose reads fail.
std::intptr_t create_for_writing(const std::filesystem::path& path);
std::intptr_t open_folder_for_reading(const std::filesystem::path& path);

}  // namespace test_support
