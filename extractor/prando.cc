// prando: encodes the backgrounds of drawing exports into level files.
#include <string>
#include <vector>

#include "failure.h"
#include "platform.h"
#include "run_plan.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  return RunTool([&arguments]() { return run_prando(arguments); });
}
