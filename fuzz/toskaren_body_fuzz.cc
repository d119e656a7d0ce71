// toskaren's copy of level files into the main levels file, on any level
// file joined twice (so that the line count runs across files). A run ends
// normally, and the main levels file holds the heading and both labels, or
// with status 3 or 4, and no main levels file or temporary file is left. A
// check made first fails with the same status, or finds the main levels file
// to be created; one made after a run finds it up to date.
#include <cstddef>
#include <cstdint>
#include <string>

#include "failure.h"
#include "fuzz_support.h"
#include "main_levels_file.h"
#include "run_files.h"
#include "toskaren_status.h"

namespace {

// A check of the main levels file: 1 when it is out of date, 0 when it is
// up to date, the failure's status when it fails.
int check(const BuildRequest& request) {
  RunOutput output("toskaren", RunMode::check, false, false);
  try {
    write_main_levels_file(request, RunFiles(), output);
  } catch (const Failure& failure) {
    return failure.status;
  }
  return output.completed_status();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file("LEVEL02.LEV", data, size);
  BuildRequest request;
  request.output_path = "LEVELS.INC";
  request.level_list = {"LEVEL02", "LEVEL02"};
  int verdict = check(request);
  fuzz::require(!fuzz::file_exists("LEVELS.INC"), "a check creates no main levels file");
  bool written = true;
  try {
    RunOutput output("toskaren", RunMode::write, false, false);
    write_main_levels_file(request, RunFiles(), output);
  } catch (const Failure& failure) {
    fuzz::require(
        failure.status == toskaren_status::kLevelFileNotRead || failure.status == toskaren_status::kNotALevelFile,
        "a bad level file ends with status 3 or 4");
    fuzz::require(verdict == failure.status, "a check fails with the run's status");
    written = false;
  }
  if (written)
    fuzz::require(verdict == exit_status::kOutOfDate && check(request) == exit_status::kSuccess,
                  "a check finds the file to make, then none");
  fuzz::require(!fuzz::file_exists("LEVELS.INC.$$$"), "no temporary file is left");
  if (!written) {
    fuzz::require(!fuzz::file_exists("LEVELS.INC"), "a failed run leaves no main levels file");
    return 0;
  }
  std::string main_file = fuzz::read_file("LEVELS.INC");
  fuzz::require(main_file.rfind(";-----MAIN LEVELS FILE", 0) == 0, "the main levels file starts with its heading");
  {
    fuzz::require(main_file.find("\r\nlevel01:\r\n") != std::string::npos, "the first level is labelled");
    fuzz::require(main_file.find("\r\nlevel02:\r\n") != std::string::npos, "the second level is labelled");
  }
  fuzz::remove_file("LEVELS.INC");
  return 0;
}
