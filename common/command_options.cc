#include "command_options.h"

#include "failure.h"
#include "package_version.h"

namespace {

CommandOption::Kind kind_of(const std::string& argument) {
  if (argument == "-h" || argument == "--help" || argument == "/?") return CommandOption::Kind::help;
  if (argument == "--version") return CommandOption::Kind::version;
  if (!argument.empty() && argument[0] == '-') return CommandOption::Kind::unknown;
  return CommandOption::Kind::none;
}

}  // namespace

std::string banner_of(const ToolTexts& texts) { return Format("\n%s\n\n", texts.banner_line); }

CommandOption find_option(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    CommandOption::Kind kind = kind_of(argument);
    if (kind != CommandOption::Kind::none) return {kind, argument};
  }
  return {};
}

void act_on_options(const std::vector<std::string>& arguments, const ToolTexts& texts) {
  CommandOption option = find_option(arguments);
  switch (option.kind) {
    case CommandOption::Kind::none:
      return;
    case CommandOption::Kind::help:
      Fatal(0, banner_of(texts) + texts.usage);
    case CommandOption::Kind::version:
      Fatal(0, Format("%s, package version %s\n", texts.banner_line, kPackageVersion));
    case CommandOption::Kind::unknown:
      Fatal(1, banner_of(texts) + Format("Unknown option %s!\n\n", option.argument.c_str()) + texts.usage);
  }
}
