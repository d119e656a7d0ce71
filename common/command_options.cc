#include "command_options.h"

#include "failure.h"
#include "package_version.h"

namespace {

CommandOption::Kind kind_of(const std::string& argument) {
  if (argument == "-h" || argument == "--help" || argument == "/?") return CommandOption::Kind::help;
  if (argument == "--version") return CommandOption::Kind::version;
  if (argument == "-n" || argument == "--dry-run") return CommandOption::Kind::dry_run;
  if (argument == "--check") return CommandOption::Kind::check;
  if (!argument.empty() && argument[0] == '-') return CommandOption::Kind::unknown;
  return CommandOption::Kind::none;
}

}  // namespace

std::string banner_of(const ToolTexts& texts) { return Format("\n%s\n\n", texts.banner_line); }

CommandOption find_option(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    CommandOption::Kind kind = kind_of(argument);
    if (kind == CommandOption::Kind::help || kind == CommandOption::Kind::version ||
        kind == CommandOption::Kind::unknown) {
      return {kind, argument};
    }
  }
  return {};
}

void act_on_options(const std::vector<std::string>& arguments, const ToolTexts& texts) {
  CommandOption option = find_option(arguments);
  switch (option.kind) {
    case CommandOption::Kind::none:
    case CommandOption::Kind::dry_run:
    case CommandOption::Kind::check:
      return;
    case CommandOption::Kind::help:
      Fatal(0, banner_of(texts) + texts.usage + texts.options);
    case CommandOption::Kind::version:
      Fatal(0, Format("%s, package version %s\n", texts.banner_line, kPackageVersion));
    case CommandOption::Kind::unknown:
      Fatal(1, banner_of(texts) + Format("Unknown option %s!\n\n", option.argument.c_str()) + texts.usage);
  }
}

ToolArguments read_options(const std::vector<std::string>& arguments, const ToolTexts& texts) {
  act_on_options(arguments, texts);
  ToolArguments command;
  for (const std::string& argument : arguments) {
    switch (kind_of(argument)) {
      case CommandOption::Kind::dry_run:
        if (command.mode == RunMode::write) command.mode = RunMode::dry_run;
        break;
      case CommandOption::Kind::check:
        command.mode = RunMode::check;
        break;
      default:
        command.arguments.push_back(argument);
    }
  }
  return command;
}
