// Diagnostics on a terminal are coloured as gcc colours them: the file or
// the tool bold, "error:" bold red, "warning:" bold magenta, "note:" bold
// cyan; never when the terminal cannot show colours (TERM=dumb, no TERM)
// or the user asks for none (NO_COLOR), and never in a file (the golden
// cases read standard error from files). (POSIX systems: terminals.)
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "process_runner.h"

namespace reliability {
namespace {

// What prando writes to standard error, a terminal, run with `environment`
// in an empty folder on "2,3": a warning, then the error of the missing
// export with its notes. The terminal turns each line end into CR LF.
std::string errors_on_a_terminal(const std::vector<std::string>& environment) {
  ScratchDirectory scratch;
  test_support::ProcessOptions options;
  options.directory = scratch.path();
  options.environment = environment;
  TerminalRun run = run_on_a_terminal(STDERR_FILENO, prando_path(), {"2,3"}, options);
  EXPECT_TRUE(run.result.exited && run.result.status == prando_status::kExportNotOpened) << run.result.status;
  return run.shown;
}

const char kPlain[] =
    "prando: warning: 2,3 is read as 2\r\n"
    "LEV01-10.TXT: error: cannot open: No such file or directory\r\n"
    "LEV01-10.TXT: note: looked for in the current folder, in any case of its letters\r\n"
    "LEV01-10.DRW: note: the drawing it is made from is missing too\r\n"
    "prando: note: to read an export of another name, give it with -e FILE\r\n";

const char kColoured[] =
    "\033[01mprando:\033[m \033[01;35mwarning:\033[m 2,3 is read as 2\r\n"
    "\033[01mLEV01-10.TXT:\033[m \033[01;31merror:\033[m cannot open: No such file or directory\r\n"
    "\033[01mLEV01-10.TXT:\033[m \033[01;36mnote:\033[m looked for in the current folder, in any case of its "
    "letters\r\n"
    "\033[01mLEV01-10.DRW:\033[m \033[01;36mnote:\033[m the drawing it is made from is missing too\r\n"
    "\033[01mprando:\033[m \033[01;36mnote:\033[m to read an export of another name, give it with -e FILE\r\n";

TEST(Colour, DiagnosticsOnATerminalAreColouredUnlessItCannotShowThemOrNoColourIsAsked) {
  const struct {
    const char* what;
    std::vector<std::string> environment;
    const char* errors;
  } cases[] = {
      {"a terminal", {"TERM=xterm-256color", "NO_COLOR="}, kColoured},
      {"NO_COLOR set", {"TERM=xterm-256color", "NO_COLOR=1"}, kPlain},
      {"TERM=dumb", {"TERM=dumb", "NO_COLOR="}, kPlain},
      {"TERM empty", {"TERM=", "NO_COLOR="}, kPlain},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    EXPECT_EQ(errors_on_a_terminal(each.environment), each.errors);
  }
}

}  // namespace
}  // namespace reliability
