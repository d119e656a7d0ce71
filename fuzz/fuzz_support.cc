#include "fuzz_support.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interrupt.h"

namespace fuzz {

namespace {

// The scratch directory, for the clean-up at exit; set once at start-up.
std::string g_scratch;

void remove_scratch_directory() {
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch, ignored);
}

}  // namespace

void enter_scratch_directory() {
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const char* from_environment = std::getenv("FUZZ_SCRATCH");
  if (from_environment != nullptr && *from_environment != '\0') base = from_environment;
  std::string pattern = base + "/level-tools-fuzz.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr || ::chdir(name.data()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  g_scratch = name.data();
  std::atexit(remove_scratch_directory);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  // The tools set up their interrupt guard once, at their first temporary
  // file; it would take SIGALRM from the fuzzer, whose timer would then end
  // the run. Set up here, it gives the fuzzer's handler back at once and is
  // not set up again.
  struct sigaction fuzzer_alarm;
  ::sigaction(SIGALRM, nullptr, &fuzzer_alarm);
  install_interrupt_guard();
  ::sigaction(SIGALRM, &fuzzer_alarm, nullptr);
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

bool file_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
