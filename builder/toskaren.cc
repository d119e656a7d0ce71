// toskaren: joins level files into the main levels file of the game.
#include <string>
#include <vector>

#include "command_line.h"
#include "dependency_file.h"
#include "dos_names.h"
#include "failure.h"
#include "main_levels_file.h"
#include "run_files.h"
#include "toskaren_status.h"

namespace {

int run_toskaren(const std::vector<std::string>& arguments) {
  ToolArguments command = read_options(arguments, kToskarenTexts);
  RunOutput output(kToskarenTexts.tool, command.mode, command.quiet);
  output.progress(banner_of(kToskarenTexts));
  BuildRequest request = build_level_list(command, output);
  // The level files and the outputs are files of the run: no output is
  // written over another of them, and a mistake ends the run before
  // anything is written.
  RunFiles files;
  std::vector<std::string> level_files;
  for (const std::string& entry : request.level_list) {
    level_files.push_back(level_file_of(entry));
    files.add(level_files.back(), RunFiles::Role::level_file, "one of the level files");
  }
  files.add(request.output_path, RunFiles::Role::main_levels_file,
            "the main levels file " + shown(request.output_path));
  const RuleNames rule = {{request.output_path}, level_files};
  plan_dependency_file(command.dependencies, rule, files, output, toskaren_status::kMainLevelsFileFailed);
  write_main_levels_file(request, files, output);
  write_dependency_file(command.dependencies, rule, files, output, toskaren_status::kMainLevelsFileFailed);
  return output.completed_status();
}

}  // namespace

int main(int argc, char** argv) { return run_tool(argc, argv, "toskaren", run_toskaren); }
