#include "command_options.h"

#include "ascii_text.h"
#include "exit_status.h"
#include "failure.h"
#include "package_version.h"

namespace {

using Kind = CommandOption::Kind;

Kind kind_of_long(const std::string& argument, const ToolTexts& texts) {
  if (argument == "--help") return Kind::help;
  if (argument == "--version") return Kind::version;
  if (argument == "--dry-run") return Kind::dry_run;
  if (argument == "--check") return Kind::check;
  if (argument == "--quiet") return Kind::quiet;
  if (argument == "--unmatched" && texts.takes_unmatched) return Kind::unmatched;
  return Kind::unknown;
}

Kind kind_of_letter(char letter) {
  switch (letter) {
    case 'h':
      return Kind::help;
    case 'V':
      return Kind::version;
    case 'n':
      return Kind::dry_run;
    case 'q':
      return Kind::quiet;
    default:
      return Kind::unknown;
  }
}

// The options an argument stands for, in order: one for a long option, one
// a letter for a group of short ones; none for a level or file name.
std::vector<CommandOption> options_in(const std::string& argument, const ToolTexts& texts) {
  if (argument == "--") return {{Kind::end_of_options, argument}};
  if (argument == "/?") return {{Kind::help, argument}};
  if (argument.empty() || argument[0] != '-') return {};
  if (argument.size() == 1) return {{Kind::unknown, argument}};
  if (argument[1] == '-') return {{kind_of_long(argument, texts), argument}};
  std::vector<CommandOption> options;
  for (size_t k = 1; k < argument.size(); ++k) {
    Kind kind = kind_of_letter(argument[k]);
    // An unknown letter is told with its whole group, as it was typed
    // ("-version" is no group of known letters).
    options.push_back({kind, kind == Kind::unknown ? argument : std::string("-") + argument[k]});
  }
  return options;
}

bool ends_run(Kind kind) { return kind == Kind::help || kind == Kind::version || kind == Kind::unknown; }

}  // namespace

std::string banner_of(const ToolTexts& texts) { return formatted("\n%s\n\n", texts.banner_line); }

std::string help_of(const ToolTexts& texts) {
  return formatted("Usage: %s %s\n", texts.tool, texts.synopsis) + texts.options + texts.exit_statuses + "\n" +
         texts.usage;
}

std::string version_of(const ToolTexts& texts) {
  return formatted("%s (%s) %s\n%s\n%s\n%s\n", texts.tool, kPackageName, kPackageVersion, texts.banner_line,
                   kPackageCopyright, kPackageLicence);
}

CommandOption find_option(const std::vector<std::string>& arguments, const ToolTexts& texts) {
  for (const std::string& argument : arguments) {
    for (const CommandOption& option : options_in(argument, texts)) {
      if (option.kind == Kind::end_of_options) return {};
      if (ends_run(option.kind)) return option;
    }
  }
  return {};
}

ToolArguments read_options(const std::vector<std::string>& arguments, const ToolTexts& texts) {
  CommandOption option = find_option(arguments, texts);
  switch (option.kind) {
    case Kind::help:
      fatal(exit_status::kSuccess, help_of(texts));
    case Kind::version:
      fatal(exit_status::kSuccess, version_of(texts));
    case Kind::unknown:
      fatal_usage_error(exit_status::kUsage, "unknown option " + shown(option.argument));
    default:
      break;
  }
  ToolArguments command;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    std::vector<CommandOption> options = options_ended ? std::vector<CommandOption>() : options_in(argument, texts);
    if (options.empty()) command.arguments.push_back(argument);
    for (const CommandOption& each : options) {
      switch (each.kind) {
        case Kind::dry_run:
          if (command.mode == RunMode::write) command.mode = RunMode::dry_run;
          break;
        case Kind::check:
          command.mode = RunMode::check;
          break;
        case Kind::quiet:
          command.quiet = true;
          break;
        case Kind::unmatched:
          command.unmatched = true;
          break;
        case Kind::end_of_options:
          options_ended = true;
          break;
        default:
          break;
      }
    }
  }
  return command;
}
