// prando: encodes the backgrounds of drawing exports into level files.
#include <string>
#include <vector>

#include "failure.h"
#include "run_plan.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunTool([&arguments]() { return run_prando(arguments); });
}
