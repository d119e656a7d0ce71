// prando: encodes the backgrounds of drawing exports into level files.
#include "failure.h"
#include "run_plan.h"

int main(int argc, char** argv) { return run_tool(argc, argv, "prando", run_prando); }
