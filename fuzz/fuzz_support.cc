/*
 * Gives the fuzz targets a private directory to work in, plain file helpers and a check that
 * aborts. enter_scratch_directory comes first: it changes the current directory, against which the
 * relative paths of the helpers resolve, and registers the removal of the directory at exit.
 * Standard output is silenced there, so require reports on standard error.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

namespace {

// The scratch directory, for the clean-up at exit; set once at start-up.
std::string g_scratch;

// Runs through atexit, so an abort leaves the directory and its files behind. The error code
// overload keeps a failed removal from throwing during exit.
void remove_scratch_directory() {
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch, ignored);
}

}  // namespace

#ifdef _WIN32
// Windows: a fresh folder beside the system's temporary files, made
// exclusively, and the null device NUL.
void enter_scratch_directory() {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path();
  const char* from_environment = std::getenv("FUZZ_SCRATCH");
  if (from_environment != nullptr && *from_environment != '\0') base = from_environment;
  fs::path folder;
  for (int attempt = 0; folder.empty() && attempt < 1000; ++attempt) {
    fs::path candidate = base / ("level-tools-fuzz." + std::to_string(std::rand()) + "." + std::to_string(attempt));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a name in use is passed
    // over and the next attempt made.
    if (fs::create_directory(candidate, error)) folder = candidate;
  }
  std::error_code error;
  if (folder.empty()) std::abort();
  fs::current_path(folder, error);
  if (error) std::abort();
  g_scratch = folder.string();
  std::atexit(remove_scratch_directory);
  if (std::freopen("NUL", "w", stdout) == nullptr) std::abort();
}
#else
void enter_scratch_directory() {
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const char* from_environment = std::getenv("FUZZ_SCRATCH");
  if (from_environment != nullptr && *from_environment != '\0') base = from_environment;
  std::string pattern = base + "/level-tools-fuzz.XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
  // in a NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr || ::chdir(name.data()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  g_scratch = name.data();
  std::atexit(remove_scratch_directory);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}
#endif

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  // An empty input skips the write and leaves an empty file.
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

// Through stdio rather than a stream, which under the sanitizers costs a
// dozen system calls more a file.
std::string read_file(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened reads as empty text; file_exists tells a missing file from an
  // empty one.
  if (file == nullptr) return text;
  char chunk[16384];
  for (size_t count; (count = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, count);
  std::fclose(file);
  return text;
}

// The result is ignored, so removing a file that is not there does nothing.
void remove_file(const std::string& path) { ::unlink(path.c_str()); }

bool file_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  // The abort is what libFuzzer notices, and it then saves the input that led here.
  std::abort();
}

}  // namespace fuzz
