// toskaren: joins level files into the main levels file of the game.
#include <string>
#include <vector>

#include "command_line.h"
#include "dependency_file.h"
#include "dos_names.h"
#include "failure.h"
#include "main_levels_file.h"
#include "toskaren_status.h"

namespace {

int run_toskaren(const std::vector<std::string>& arguments) {
  ToolArguments command = read_options(arguments, kToskarenTexts);
  RunOutput output(kToskarenTexts.tool, command.mode, command.quiet);
  output.progress(banner_of(kToskarenTexts));
  BuildRequest request = build_level_list(command.arguments, output);
  // The output path is held against the level list here, before write_main_levels_file starts on
  // the output.
  refuse_output_among_level_files(request);
  write_main_levels_file(request, output);
  // Each entry goes through level_file_of, as in append_level, so the prerequisites are the paths
  // the build opened.
  std::vector<std::string> level_files;
  for (const std::string& entry : request.level_list) level_files.push_back(level_file_of(entry));
  // Reached only when write_main_levels_file returns, since its failures end the run; the status
  // passed is the one its output failures use.
  write_dependency_file(command.dependencies, {request.output_path}, level_files, output,
                        toskaren_status::kMainLevelsFileFailed);
  return output.completed_status();
}

}  // namespace

int main(int argc, char** argv) { return run_tool(argc, argv, "toskaren", run_toskaren); }
