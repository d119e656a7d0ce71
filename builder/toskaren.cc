// toskaren: joins level files into the main levels file of the game.
#include <string>
#include <vector>

#include "command_line.h"
#include "failure.h"
#include "platform.h"
#include "main_levels_file.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  return RunTool([&arguments]() {
    ToolArguments command = take_options(arguments);
    RunOutput output(command.mode);
    print_banner(output);
    BuildRequest request = build_level_list(command.arguments);
    refuse_output_among_level_files(request);
    write_main_levels_file(request, output);
    return output.completed_status();
  });
}
