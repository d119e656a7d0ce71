// The few system calls the tests make themselves, one implementation a
// system.
#pragma once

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

}  // namespace test_support
