#include "command_options.h"

#include "ascii_text.h"
#include "exit_status.h"
#include "failure.h"
#include "package_version.h"

#include <iterator>
#include <string_view>

namespace {

using Kind = CommandOption::Kind;

// A long option by its whole name.
struct LongName {
  const char* name;               // "--dry-run"
  Kind kind;
  const ToolOption* own = nullptr;  // Kind::own: which
};

const LongName kSharedLongNames[] = {
    {"--help", Kind::help},   {"--version", Kind::version}, {"--dry-run", Kind::dry_run},
    {"--check", Kind::check}, {"--quiet", Kind::quiet},
};

// The long options of both tools and then the tool's own.
std::vector<LongName> long_names(const ToolTexts& texts) {
  std::vector<LongName> names(std::begin(kSharedLongNames), std::end(kSharedLongNames));
  for (const ToolOption& option : texts.options) names.push_back({option.long_name, Kind::own, &option});
  return names;
}

bool takes_argument(const LongName& name) { return name.kind == Kind::own && name.own->takes_argument; }

// A long option as typed, "--NAME" or "--NAME=VALUE", read as getopt_long
// reads it: NAME is the whole name of an option or a prefix of exactly one
// (--dry for --dry-run); a prefix of several is ambiguous, the candidates
// told in `value`. An option that takes an argument has it after '=' or in
// the next word; one that takes none refuses "=VALUE".
CommandOption long_option(const std::string& argument, const ToolTexts& texts) {
  const size_t equals = argument.find('=');
  const std::string name = argument.substr(0, equals);
  if (name.size() <= 2) return {Kind::unknown, argument};
  const std::vector<LongName> names = long_names(texts);
  std::vector<const LongName*> matches;
  for (const LongName& each : names) {
    if (name == each.name) {
      matches.assign(1, &each);
      break;
    }
    if (std::string_view(each.name).starts_with(name)) matches.push_back(&each);
  }
  if (matches.empty()) return {Kind::unknown, argument};
  if (matches.size() > 1) {
    std::string candidates;
    for (const LongName* each : matches) candidates += (candidates.empty() ? "" : ", ") + std::string(each->name);
    return {Kind::ambiguous, argument, candidates};
  }
  const LongName& match = *matches.front();
  CommandOption option{match.kind, argument, "", match.own};
  if (equals == std::string::npos) {
    option.value_in_next_word = takes_argument(match);
  } else if (takes_argument(match)) {
    option.value = argument.substr(equals + 1);
  } else {
    option.kind = Kind::needless_argument;
    option.value = match.name;
  }
  return option;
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

// The options that stand alone as a word, as gcc's do: -M (-MF), -MT, -MQ
// and -MP, and the tool's own words (prando's -e); -MT and -MQ may carry
// their target in the same word. They are never shortened. None when
// `argument` is none of them.
std::vector<CommandOption> whole_word_option(const std::string& argument, const ToolTexts& texts) {
  if (argument == "-M" || argument == "-MF") return {{Kind::dependency_file, argument, "", nullptr, true}};
  if (argument == "-MP") return {{Kind::dependency_phony, argument}};
  if (argument == "-MT" || argument == "-MQ") {
    return {{argument == "-MT" ? Kind::dependency_target : Kind::dependency_quoted_target, argument, "", nullptr, true}};
  }
  if (argument.rfind("-MT", 0) == 0) return {{Kind::dependency_target, argument, argument.substr(3)}};
  if (argument.rfind("-MQ", 0) == 0) return {{Kind::dependency_quoted_target, argument, argument.substr(3)}};
  for (const ToolOption& option : texts.options) {
    if (*option.word != '\0' && argument == option.word) {
      return {{Kind::own, argument, "", &option, option.takes_argument}};
    }
  }
  return {};
}

// The options an argument stands for, in order: one for a long option, one
// a letter for a group of short ones; none for a level or file name.
std::vector<CommandOption> options_in(const std::string& argument, const ToolTexts& texts) {
  if (argument == "--") return {{Kind::end_of_options, argument}};
  if (argument == "/?") return {{Kind::help, argument}};
  if (argument.empty() || argument[0] != '-') return {};
  std::vector<CommandOption> whole = whole_word_option(argument, texts);
  if (!whole.empty()) return whole;
  if (argument.size() == 1) return {{Kind::unknown, argument}};
  if (argument[1] == '-') return {long_option(argument, texts)};
  std::vector<CommandOption> options;
  for (size_t k = 1; k < argument.size(); ++k) {
    Kind kind = kind_of_letter(argument[k]);
    // An unknown letter is told with its whole group, as it was typed
    // ("-version" is no group of known letters).
    options.push_back({kind, kind == Kind::unknown ? argument : std::string("-") + argument[k]});
  }
  return options;
}

bool ends_run(Kind kind) {
  return kind == Kind::help || kind == Kind::version || kind == Kind::unknown || kind == Kind::missing_argument ||
         kind == Kind::ambiguous || kind == Kind::needless_argument;
}

bool takes_argument(const CommandOption& option) {
  Kind kind = option.kind;
  return kind == Kind::dependency_file || kind == Kind::dependency_target || kind == Kind::dependency_quoted_target ||
         (kind == Kind::own && option.own->takes_argument);
}

// The options of `arguments` in order, each with its argument, up to "--"
// (which is the last); an option that lacks its argument is told as
// missing_argument. `plain` gets the other arguments.
std::vector<CommandOption> all_options(const std::vector<std::string>& arguments, const ToolTexts& texts,
                                       std::vector<std::string>* plain) {
  std::vector<CommandOption> found;
  bool options_ended = false;
  for (size_t k = 0; k < arguments.size(); ++k) {
    std::vector<CommandOption> options = options_ended ? std::vector<CommandOption>() : options_in(arguments[k], texts);
    if (options.empty() && plain != nullptr) plain->push_back(arguments[k]);
    for (CommandOption& option : options) {
      if (option.kind == Kind::end_of_options) options_ended = true;
      if (option.value_in_next_word && k + 1 < arguments.size()) option.value = arguments[++k];
      // An empty argument names nothing: "-M" last, "-M ''", "--export=".
      if (takes_argument(option) && option.value.empty()) option.kind = Kind::missing_argument;
      found.push_back(option);
    }
  }
  return found;
}

// Ends the run as an unknown option does: "TOOL: WHY" and a pointer at
// --help on standard error, exit status 1.
[[noreturn]] void refuse_combination(const std::string& why) { fatal_usage_error(exit_status::kUsage, why); }

// The combinations of options that ask for nothing sound.
void refuse_unsound_combinations(const ToolArguments& command, const std::vector<CommandOption>& options) {
  int dependency_files = 0;
  for (const CommandOption& option : options) {
    if (option.kind == Kind::dependency_file) ++dependency_files;
    if (option.kind != Kind::own || !option.own->takes_argument) continue;
    for (const CommandOption& other : options) {
      if (&other != &option && other.kind == Kind::own && other.own == option.own) {
        refuse_combination(formatted("option %s given twice", option.own->long_name));
      }
    }
  }
  if (dependency_files > 1) refuse_combination("option -M given twice");
  const DependencyOptions& dependencies = command.dependencies;
  if (dependencies.path.empty() && (!dependencies.targets.empty() || dependencies.phony_prerequisites)) {
    refuse_combination("options -MT, -MQ and -MP need -M FILE");
  }
}

// True when `word` looks like what a command line names besides options:
// a level number or range, or a file of the tools by its extension.
bool looks_like_argument(const std::string& word) {
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') return true;
  for (const char* extension : {".TXT", ".LEV", ".INC", ".DRW"}) {
    if (word.size() > 4 && equal_ignoring_case(std::string_view(word).substr(word.size() - 4), extension)) return true;
  }
  return false;
}

}  // namespace

std::string banner_of(const ToolTexts& texts) { return formatted("\n%s\n\n", texts.banner_line); }

std::string help_of(const ToolTexts& texts) {
  return formatted("Usage: %s %s\n", texts.tool, texts.synopsis) + "\nOptions:\n" + texts.mode_options +
         "     -q, --quiet     Print nothing but failures.\n" + texts.own_options +
         "     -M FILE, -MF FILE\n"
         "                     Write FILE, a dependency file in make's syntax: the\n" +
         texts.dependencies +
         "                     FILE may be no other file of the run, and an\n"
         "                     existing FILE must be empty or hold make rules;\n"
         "                     a device or /dev/stdout is written in place.\n"
         "     -MT TARGET      Name TARGET as the target instead (repeatable).\n"
         "     -MQ TARGET      The same, with make's special characters quoted.\n"
         "     -MP             Add an empty rule for each prerequisite.\n"
         "     -V, --version   Print the version.\n"
         "     -h, --help, /?  Print this text.\n" +
         texts.end_of_options +
         "Short options combine: -nq.  A long option may be shortened to a prefix\n"
         "that begins no other: --dry for --dry-run.  Failures and warnings are\n"
         "also told on standard error, as FILE:LINE: error: TEXT.\n" +
         texts.exit_statuses + "\n" + texts.usage;
}

std::string version_of(const ToolTexts& texts) {
  return formatted("%s (%s) %s\n%s\n%s\n%s\n", texts.tool, kPackageName, kPackageVersion, texts.banner_line,
                   kPackageCopyright, kPackageLicence);
}

std::string usage_reason(const std::string& why, const ToolArguments& command) {
  const std::string& taken = command.dependencies.path;
  if (taken.empty() || !looks_like_argument(taken)) return why;
  return formatted("%s; -M took %s as the dependency file's name", why.c_str(), shown(taken).c_str());
}

CommandOption find_option(const std::vector<std::string>& arguments, const ToolTexts& texts) {
  for (const CommandOption& option : all_options(arguments, texts, nullptr)) {
    if (option.kind == Kind::end_of_options) return {};
    if (ends_run(option.kind)) return option;
  }
  return {};
}

ToolArguments read_options(const std::vector<std::string>& arguments, const ToolTexts& texts) {
  CommandOption option = find_option(arguments, texts);
  switch (option.kind) {
    case Kind::help:
      end_with_answer(help_of(texts), "the help text");
    case Kind::version:
      end_with_answer(version_of(texts), "the version text");
    case Kind::unknown:
      fatal_usage_error(exit_status::kUsage, "unknown option " + shown(option.argument));
    case Kind::ambiguous:
      refuse_combination(formatted("option %s is ambiguous; possibilities: %s", shown(option.argument).c_str(),
                                   option.value.c_str()));
    case Kind::needless_argument:
      refuse_combination(formatted("option %s takes no argument", option.value.c_str()));
    case Kind::missing_argument:
      refuse_combination(formatted("option %s needs an argument", shown(option.argument).c_str()));
    default:
      break;
  }
  ToolArguments command;
  const std::vector<CommandOption> options = all_options(arguments, texts, &command.arguments);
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
      case Kind::own:
        command.own.push_back({each.own->id, each.value});
        break;
      case Kind::dependency_file:
        command.dependencies.path = each.value;
        break;
      case Kind::dependency_target:
        command.dependencies.targets.push_back(each.value);
        break;
      case Kind::dependency_quoted_target:
        command.dependencies.targets.push_back(quoted_for_make(each.value));
        command.dependencies.quoted_targets.push_back(each.value);
        break;
      case Kind::dependency_phony:
        command.dependencies.phony_prerequisites = true;
        break;
      default:
        break;
    }
  }
  refuse_unsound_combinations(command, options);
  return command;
}
