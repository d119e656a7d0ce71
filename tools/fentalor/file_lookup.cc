/*
 * Finds a regular file by name, trying the exact spelling first and scanning the directory for a
 * match in another ASCII case only when that fails.
 */
#include "file_lookup.h"

#include <system_error>

namespace fentalor {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The error_code overload turns a failed status query into false instead of an exception.
bool is_plain_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

std::optional<std::filesystem::path> find_file_ignoring_case(const std::filesystem::path& directory,
                                                             const std::string& file_name) {
    std::filesystem::path exact = directory / file_name;
    if (is_plain_file(exact)) return exact;

    std::optional<std::filesystem::path> found;
    std::error_code error;
    // An empty path cannot be iterated, so it stands for the current directory.
    std::filesystem::directory_iterator entries(directory.empty() ? "." : directory, error);
    if (error) return std::nullopt;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!same_ignoring_ascii_case(name, file_name) || !is_plain_file(entry.path())) continue;
        // Iteration order is unspecified, so the smallest name is kept. Joining to directory
        // avoids a "./" prefix when directory is empty.
        if (!found || name < found->filename().string()) found = directory / name;
    }
    return found;
}

}  // namespace fentalor
