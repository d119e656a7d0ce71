// A run whose whole answer is what it writes to standard output (a listing,
// the help or the version text) fails when standard output is closed, on
// every system: status 10 for a listing, as for a dry run, and 1 for the
// help and the version text, as other command-line tools end. (A full
// device, on POSIX systems, in dry_run_test.cc.)
#include <gtest/gtest.h>

#include "fixtures.h"

namespace reliability {
namespace {

TEST(LostAnswer, AListingHelpOrVersionTextOnAClosedStandardOutputFails) {
  const std::string closed = "standard output cannot be written (Bad file descriptor)";
  const struct {
    const char* what;
    std::string program;
    std::vector<std::string> arguments;
    int status;
    std::string errors;  // the whole of standard error
  } cases[] = {
      {"prando --list", prando_path(), {"--list", "2"}, 10, "prando: error: " + closed + ": the listing is lost\n"},
      {"prando -h", prando_path(), {"-h"}, 1, "prando: error: " + closed + ": the help text is lost\n"},
      {"prando /?", prando_path(), {"/?"}, 1, "prando: error: " + closed + ": the help text is lost\n"},
      {"toskaren --version", toskaren_path(), {"--version"}, 1,
       "toskaren: error: " + closed + ": the version text is lost\n"},
      {"toskaren -V", toskaren_path(), {"-V"}, 1, "toskaren: error: " + closed + ": the version text is lost\n"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    ScratchDirectory scratch;
    write_bytes(scratch.path() / "LEV01-10.TXT", sample_export());
    RunOptions options;
    options.close_standard_output = true;
    RunResult result = run_tool(each.program, each.arguments, scratch.path(), options);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, each.status) << describe(result);
    EXPECT_EQ(result.errors, each.errors);
    EXPECT_EQ(list_names(scratch.path()), std::vector<std::string>{"LEV01-10.TXT"});
  }
}

}  // namespace
}  // namespace reliability
