/*
 * Runs tables of short command lines through find_option, read_options and usage_reason and
 * compares what comes back with the expected option, arguments or error text. Two invented tools
 * stand in for real ones: kTexts has options of its own, kOtherTexts has none, so the same word
 * can be known to one and unknown to the other. read_options ends a run by throwing a Failure,
 * which failure_of turns into a value the checks can inspect; where it returns, own_value looks up
 * a tool's own option in the result. The tests share constant data alone and depend on no order
 * among themselves.
 */
#include "command_options.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "package_version.h"

namespace {

// A tool with options of its own, as prando's.
enum OwnId { kUnmatched, kList, kExport };
// An empty second word means the option has no short form. kExport is the entry with both a second
// word and an argument, so the cases about missing, joined and repeated arguments use it.
const ToolOption kOwnOptions[] = {
    {kUnmatched, "--unmatched", "", false},
    {kList, "--list", "", false},
    {kExport, "--export", "-e", true},
};

// The value of the own option `id` as given last; "(none)" when it is not.
std::string own_value(const ToolArguments& command, int id) {
  // The marker keeps two results apart: an option that was not given yields "(none)", while one
  // given without an argument yields the empty string. Checks that compare with "" rely on this.
  std::string value = "(none)";
  // The loop runs to the end instead of stopping at the first match, so a later occurrence
  // replaces an earlier one.
  for (const OwnOption& option : command.own) {
    if (option.id == id) value = option.value;
  }
  return value;
}

// The bracketed words are markers, not real help lines. They show in the expected help text where
// each tool-specific piece lands among the shared lines, so a piece that moves or drops out fails
// the comparison.
const ToolTexts kTexts = {.tool = "tool",
                          .banner_line = "TOOL 2.50",
                          .synopsis = "[OPTION]... LEVEL...",
                          .usage = "Usage:\n     tool n ...\n",
                          .mode_options = "<mode>\n",
                          .own_options = "<export>\n",
                          .dependencies = "<dependencies>\n",
                          .end_of_options = "<end>\n",
                          .exit_statuses = "\nExit status:\n     0  done\n",
                          .options = kOwnOptions};
// The empty option list is what matters here: --unmatched, --list and -e must be refused with
// these texts, while shared options such as -M still work.
const ToolTexts kOtherTexts = {.tool = "other",
                               .banner_line = "OTHER 1.00",
                               .synopsis = "[OPTION]...",
                               .usage = "Usage:\n     other n ...\n",
                               .mode_options = "",
                               .own_options = "",
                               .dependencies = "",
                               .end_of_options = "",
                               .exit_statuses = "",
                               .options = {}};

TEST(CommandOptions, FirstOptionInCommandLineOrderCounts) {
  using Kind = CommandOption::Kind;
  struct Case {
    std::vector<std::string> arguments;
    Kind kind;
    const char* argument;
  };
  // Some rows turn on who owns a word. In "-MT -x -e -h", -MT takes -x and -e takes -h, so no
  // option is left to end the run. "-MThere" already carries its target, "here", so the following
  // -h is read as help. An empty word after -M counts as a missing argument, and the run ends
  // there rather than at the later -h.
  const Case cases[] = {
      {{}, Kind::none, ""},
      {{"5", "back1", "lev01-10", "_x", "+5", "", "/", "?", "h"}, Kind::none, ""},
      {{"-h"}, Kind::help, "-h"},
      {{"--help"}, Kind::help, "--help"},
      {{"/?"}, Kind::help, "/?"},
      {{"--version"}, Kind::version, "--version"},
      {{"11", "12", "-o"}, Kind::unknown, "-o"},
      {{"-5"}, Kind::unknown, "-5"},
      {{"-"}, Kind::unknown, "-"},
      {{"-H"}, Kind::unknown, "-H"},
      {{"--HELP"}, Kind::unknown, "--HELP"},
      {{"--help=x"}, Kind::needless_argument, "--help=x"},
      {{"-version"}, Kind::unknown, "-version"},
      {{"/?x"}, Kind::none, ""},
      {{"5", "--help", "--bogus"}, Kind::help, "--help"},
      {{"--bogus", "--help"}, Kind::unknown, "--bogus"},
      {{"--version", "-h"}, Kind::version, "--version"},
      {{"-V"}, Kind::version, "-V"},
      {{"-v"}, Kind::unknown, "-v"},
      // The other options end no run: the next option counts.
      {{"-n", "--check", "--dry-run", "-q", "--quiet", "--unmatched", "5"}, Kind::none, ""},
      {{"--check", "-x"}, Kind::unknown, "-x"},
      {{"-n", "--help"}, Kind::help, "--help"},
      {{"--CHECK"}, Kind::unknown, "--CHECK"},
      // A long option is known by a prefix that begins no other.
      {{"--dry"}, Kind::none, ""},
      {{"--he"}, Kind::help, "--he"},
      {{"--v", "-h"}, Kind::version, "--v"},
      {{"--DRY"}, Kind::unknown, "--DRY"},
      {{"--dry-runs"}, Kind::unknown, "--dry-runs"},
      {{"--exp"}, Kind::missing_argument, "--exp"},
      {{"--=x"}, Kind::unknown, "--=x"},
      {{"---"}, Kind::unknown, "---"},
      {{"-N"}, Kind::unknown, "-N"},
      // Short options combine; their letters count in order, an unknown one
      // told with its whole group.
      {{"-nq"}, Kind::none, ""},
      {{"-nh"}, Kind::help, "-h"},
      {{"-qVh"}, Kind::version, "-V"},
      {{"-nx5"}, Kind::unknown, "-nx5"},
      // "--" ends the options: what follows is an argument.
      {{"--"}, Kind::none, ""},
      {{"--", "-5", "--help"}, Kind::none, ""},
      {{"-n", "--", "-x"}, Kind::none, ""},
      {{"-x", "--"}, Kind::unknown, "-x"},
      // The word after -M, -MT, -MQ and -e is theirs, whatever it is.
      {{"-M", "--help"}, Kind::none, ""},
      {{"-MT", "-x", "-e", "-h"}, Kind::none, ""},
      {{"-MThere", "-h"}, Kind::help, "-h"},
      {{"5", "-M"}, Kind::missing_argument, "-M"},
      {{"-M", "", "-h"}, Kind::missing_argument, "-M"},
      {{"--export="}, Kind::missing_argument, "--export="},
      // They are whole words, never letters of a group.
      {{"-nM", "x.d"}, Kind::unknown, "-nM"},
      {{"-Mx.d"}, Kind::unknown, "-Mx.d"},
      {{"-MPn"}, Kind::unknown, "-MPn"},
      {{"-ne", "x"}, Kind::unknown, "-ne"},
  };
  for (const Case& c : cases) {
    CommandOption option = find_option(c.arguments, kTexts);
    // Each argument is quoted in the failure text so that an empty one, or one holding a space,
    // can still be seen.
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "'" + argument + "' ";
    EXPECT_EQ(option.kind, c.kind) << shown;
    EXPECT_EQ(option.argument, c.argument) << shown;
  }
}

// Turns the exception that read_options throws into a return value, so that a test can check its
// status, message and diagnostic one by one. The parsed arguments are dropped; tests that need
// them call read_options directly.
Failure failure_of(const std::vector<std::string>& arguments, const ToolTexts& texts = kTexts) {
  try {
    read_options(arguments, texts);
  } catch (const Failure& failure) {
    return failure;
  }
  // Reached when nothing was thrown. Status -1 and the message "returned" match none of the
  // results expected of a run that ends, so a command line wrongly accepted fails the checks on
  // status or message.
  return {-1, "returned", {}};
}

TEST(CommandOptions, EachOptionEndsTheRunWithItsTextAndStatus) {
  // The level argument stands first to show that an ordinary argument ahead of the help option
  // does not keep it from ending the run.
  for (const char* help_option : {"-h", "--help", "/?"}) {
    Failure help = failure_of({"5", help_option});
    EXPECT_EQ(help.status, 0) << help_option;
    // The tool's own lines stand in their places among the shared ones.
    EXPECT_EQ(help.message,
              "Usage: tool [OPTION]... LEVEL...\n"
              "\nOptions:\n"
              "<mode>\n"
              "     -q, --quiet     Print nothing but failures.\n"
              "<export>\n"
              "     -M FILE, -MF FILE\n"
              "                     Write FILE, a dependency file in make's syntax: the\n"
              "<dependencies>\n"
              "                     FILE may be no other file of the run, and an\n"
              "                     existing FILE must be empty or hold make rules;\n"
              "                     a device or /dev/stdout is written in place.\n"
              "     -MT TARGET      Name TARGET as the target instead (repeatable).\n"
              "     -MQ TARGET      The same, with make's special characters quoted.\n"
              "     -MP             Add an empty rule for each prerequisite.\n"
              "     -V, --version   Print the version.\n"
              "     -h, --help, /?  Print this text.\n"
              "<end>\n"
              "Short options combine: -nq.  A long option may be shortened to a prefix\n"
              "that begins no other: --dry for --dry-run.  Failures and warnings are\n"
              "also told on standard error, as FILE:LINE: error: TEXT.\n"
              "\nExit status:\n     0  done\n"
              "\nUsage:\n     tool n ...\n")
        << help_option;
    // Help is a success: its text travels in the message, and the diagnostic, which carries the
    // error text in the cases below, must stay empty.
    EXPECT_TRUE(help.diagnostic.text.empty()) << help_option;
  }

  Failure version = failure_of({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version number comes from kPackageVersion, so a new release needs no change here. The
  // leading std::string is needed because two character pointers cannot be joined with +.
  EXPECT_EQ(version.message, std::string("tool (level-tools) ") + kPackageVersion +
                                 "\nTOOL 2.50\n"
                                 "Copyright (c) 2026 the level-tools authors.\n"
                                 "License MIT: <https://opensource.org/licenses/MIT>.\n");
  EXPECT_TRUE(version.diagnostic.text.empty());

  // An unknown option prints nothing on standard output: the line and the
  // pointer at --help go to standard error.
  Failure unknown = failure_of({"lev", "-o"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.message, "");
  EXPECT_TRUE(unknown.usage_error);
  // The diagnostic holds the bare reason. usage_error_lines adds the tool's name in front and the
  // line pointing at --help, which is why the other checks compare the reason alone.
  EXPECT_EQ(usage_error_lines("tool", unknown.diagnostic.text),
            "tool: unknown option -o\nTry 'tool --help' for more information.\n");

  // An option of one tool is unknown to the other.
  Failure not_this_tools = failure_of({"--unmatched", "5"}, kOtherTexts);
  EXPECT_EQ(not_this_tools.status, 1);
  EXPECT_EQ(not_this_tools.diagnostic.text, "unknown option --unmatched");

  // An option typed with control characters is echoed with them escaped.
  EXPECT_EQ(failure_of({"-\x1b[2J"}).diagnostic.text, "unknown option -\\033[2J");
}

// Long options are read as getopt_long reads them: a unique prefix stands
// for the option, an exact name wins over the longer names it begins, and
// a prefix of several is an error that names them; the -M family and the
// words of a tool's own options are never shortened.
TEST(CommandOptions, ALongOptionIsKnownByAUniquePrefix) {
  // Numbering starts at 10 to keep these ids clear of OwnId's 0 to 2, since both sets are mixed in
  // the table below.
  enum { kExplain = 10, kExpo };
  // Three names share the beginning "--exp", and "--expo" is itself the beginning of "--export".
  // The order counts as well: the ambiguity messages expected below list the candidates in table
  // order, not alphabetically.
  const ToolOption options[] = {
      {kExport, "--export", "-e", true},
      {kExplain, "--explain", "", false},
      {kExpo, "--expo", "", false},
      {kList, "--list", "", false},
  };
  ToolTexts texts = kTexts;
  // The options member is a span and does not own its elements, so the array must live as long as
  // texts is used. Both are locals of this test.
  texts.options = options;
  struct Case {
    std::vector<std::string> arguments;
    int id;  // the own option taken; -1 for none
    const char* value;
    std::vector<std::string> rest;
  };
  // "--expor" fits --export alone, and "--explai" fits --explain alone. "--exporT=c.txt" fits
  // neither because case counts, and the error repeats the whole word, with its "=c.txt".
  const Case cases[] = {
      {{"--l", "2"}, kList, "", {"2"}},
      {{"--explai"}, kExplain, "", {}},
      {{"--expo"}, kExpo, "", {}},  // the whole name of one, a prefix of another
      {{"--expor", "a.txt", "2"}, kExport, "a.txt", {"2"}},
      {{"--expor=b.txt"}, kExport, "b.txt", {}},
      {{"--exporT=c.txt"}, -1, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    if (c.id < 0) {
      EXPECT_EQ(failure_of(c.arguments, texts).diagnostic.text, "unknown option " + c.arguments[0]);
      continue;
    }
    ToolArguments command = read_options(c.arguments, texts);
    // ASSERT rather than EXPECT: if no own option was taken, the test must stop before own[0] is
    // read from an empty vector.
    ASSERT_EQ(command.own.size(), 1u);
    EXPECT_EQ(command.own[0].id, c.id);
    EXPECT_EQ(command.own[0].value, c.value);
    EXPECT_EQ(command.arguments, c.rest);
  }
  // "--q" is unique here because no name in the table begins with q. The word after it stays a
  // level, as --quiet takes no argument.
  EXPECT_EQ(read_options({"--dry", "--q", "2"}, texts).mode, RunMode::dry_run);
  EXPECT_TRUE(read_options({"--dry", "--q", "2"}, texts).quiet);
  EXPECT_EQ(read_options({"--ch", "2"}, texts).mode, RunMode::check);

  // Errors name an option in two ways: an ambiguous or incomplete one as typed ("--ex=x",
  // "--expor"), a needless argument by the full name ("--list" for "--li=x"). "-MQT" is read as
  // -MQ with the target "T", so the complaint is the absent -M; "-MFx" is unknown because -M and
  // -MF accept no joined argument.
  const struct {
    std::vector<std::string> arguments;
    const char* reason;
  } refused[] = {
      {{"--exp", "x"}, "option --exp is ambiguous; possibilities: --export, --explain, --expo"},
      {{"--ex=x"}, "option --ex=x is ambiguous; possibilities: --export, --explain, --expo"},
      {{"--dry-run=yes", "2"}, "option --dry-run takes no argument"},
      {{"--li=x", "2"}, "option --list takes no argument"},
      {{"--expor"}, "option --expor needs an argument"},
      // Prefixes are for the long options alone.
      {{"-MQT", "x", "2"}, "options -MT, -MQ and -MP need -M FILE"},
      {{"-MFx", "2"}, "unknown option -MFx"},
      {{"-Mdeps.d", "2"}, "unknown option -Mdeps.d"},
      {{"--M", "deps.d", "2"}, "unknown option --M"},
  };
  for (const auto& c : refused) {
    Failure failure = failure_of(c.arguments, texts);
    EXPECT_EQ(failure.status, 1) << c.reason;
    EXPECT_TRUE(failure.usage_error) << c.reason;
    EXPECT_EQ(failure.diagnostic.text, c.reason);
  }
}

TEST(CommandOptions, ReturnsWhenNoArgumentIsAnOption) {
  // "returned" is the marker failure_of gives when nothing was thrown. The empty command line is
  // accepted too: read_options does not itself demand a level.
  EXPECT_EQ(failure_of({"5", "back1"}).message, "returned");
  EXPECT_EQ(failure_of({}).message, "returned");
}

TEST(CommandOptions, OptionsAreTakenOutWhereverTheyStandBeforeTheEndOfOptions) {
  struct Case {
    std::vector<std::string> arguments;
    RunMode mode;
    bool quiet;
    bool unmatched;
    std::vector<std::string> rest;
  };
  // The third column from the left of the expected values, unmatched, tells whether the own option
  // was recorded. In the last row the first "--" is consumed and the second is kept, because after
  // the end of options even "--" is a plain argument.
  const Case cases[] = {
      {{"5", "back1"}, RunMode::write, false, false, {"5", "back1"}},
      {{"-n", "5"}, RunMode::dry_run, false, false, {"5"}},
      {{"vurkas", "--dry-run", "back1"}, RunMode::dry_run, false, false, {"vurkas", "back1"}},
      {{"1-3", "--check"}, RunMode::check, false, false, {"1-3"}},
      {{"--check", "-n"}, RunMode::check, false, false, {}},
      {{"-n", "--check", "-n", "7"}, RunMode::check, false, false, {"7"}},
      {{"-nq", "7"}, RunMode::dry_run, true, false, {"7"}},
      {{"7", "--quiet", "--unmatched"}, RunMode::write, true, true, {"7"}},
      {{"-q", "--", "-5", "-n", "--"}, RunMode::write, true, false, {"-5", "-n", "--"}},
  };
  for (const Case& c : cases) {
    ToolArguments command = read_options(c.arguments, kTexts);
    EXPECT_EQ(command.mode, c.mode) << c.arguments.size();
    EXPECT_EQ(command.quiet, c.quiet) << c.arguments.size();
    // An option that was given without an argument has the value "", and one not given reads
    // "(none)", so this comparison is true exactly when --unmatched was recorded.
    EXPECT_EQ(own_value(command, kUnmatched) == "", c.unmatched) << c.arguments.size();
    EXPECT_EQ(command.arguments, c.rest);
  }
}

TEST(CommandOptions, DependencyListAndExportOptionsTakeTheirArguments) {
  struct Case {
    std::vector<std::string> arguments;
    const char* dependency_path;
    std::vector<std::string> targets;
    bool phony;
    bool list;
    const char* export_path;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {{"-M", "lev.d", "2"}, "lev.d", {}, false, false, "", {"2"}},
      {{"-M", "-n", "2"}, "-n", {}, false, false, "", {"2"}},
      {{"-MF", "lev.d", "2"}, "lev.d", {}, false, false, "", {"2"}},
      {{"2", "-MT", "a b", "-MQ", "a b$#", "-MTstamp", "-MP", "-M", "x.d"},
       "x.d", {"a b", "a\\ b$$\\#", "stamp"}, true, false, "", {"2"}},
      {{"--list", "-e", "./sub/X.TXT", "3"}, "", {}, false, true, "./sub/X.TXT", {"3"}},
      {{"--export=/abs/X.TXT"}, "", {}, false, false, "/abs/X.TXT", {}},
      {{"--export", "-5", "7"}, "", {}, false, false, "-5", {"7"}},
      {{"--", "-M", "x", "--list"}, "", {}, false, false, "", {"-M", "x", "--list"}},
  };
  for (const Case& c : cases) {
    ToolArguments command = read_options(c.arguments, kTexts);
    EXPECT_EQ(command.dependencies.path, c.dependency_path) << c.arguments[0];
    EXPECT_EQ(command.dependencies.targets, c.targets) << c.arguments[0];
    EXPECT_EQ(command.dependencies.phony_prerequisites, c.phony) << c.arguments[0];
    EXPECT_EQ(own_value(command, kList) == "", c.list) << c.arguments[0];
    // An empty export_path in the table means that no export was asked for, so it is compared with
    // the "(none)" marker. No row needs a truly empty name, since "--export=" is refused as
    // lacking its argument.
    EXPECT_EQ(own_value(command, kExport), *c.export_path == '\0' ? "(none)" : c.export_path) << c.arguments[0];
    EXPECT_EQ(command.arguments, c.rest) << c.arguments[0];
  }
  EXPECT_EQ(read_options({"-M", "inc.d", "5"}, kOtherTexts).dependencies.path, "inc.d");
}

TEST(CommandOptions, CombinationsThatAskForNothingSoundAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    const char* reason;  // told on standard error, as an unknown option is
  };
  // A repeated option is reported under its main name, whichever spelling was used: -MF then -M
  // gives "-M", and -e then --export gives "--export". A missing argument is reported under the
  // word typed, as "-MF" or "-e".
  const Case cases[] = {
      {{"2", "-M"}, "option -M needs an argument"},
      {{"-MQ"}, "option -MQ needs an argument"},
      {{"-e"}, "option -e needs an argument"},
      {{"-MT", "x", "2"}, "options -MT, -MQ and -MP need -M FILE"},
      {{"-MP", "2"}, "options -MT, -MQ and -MP need -M FILE"},
      {{"-M", "a.d", "-M", "b.d", "2"}, "option -M given twice"},
      {{"-MF", "a.d", "-M", "b.d", "2"}, "option -M given twice"},
      {{"-MF"}, "option -MF needs an argument"},
      {{"-e", "a.txt", "--export", "b.txt"}, "option --export given twice"},
  };
  for (const Case& c : cases) {
    Failure failure = failure_of(c.arguments);
    EXPECT_EQ(failure.status, 1) << c.reason;
    EXPECT_TRUE(failure.usage_error) << c.reason;
    EXPECT_EQ(failure.message, "") << c.reason;
    EXPECT_EQ(failure.diagnostic.text, c.reason);
  }
  // A tool's own options are unknown to the other tool.
  EXPECT_EQ(failure_of({"--list", "5"}, kOtherTexts).diagnostic.text, "unknown option --list");
  EXPECT_EQ(failure_of({"-e", "x", "5"}, kOtherTexts).diagnostic.text, "unknown option -e");
}

// A usage error says when -M took what the run then lacks.
TEST(CommandOptions, AUsageReasonTellsWhatMTookWhenItLooksLikeAnArgument) {
  // These command lines parse without error; -M simply uses up the one word that could have been a
  // level. The reason is passed in by the test, and the rows differ in whether the name taken
  // looks like a level, a range or a level file.
  const struct {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"-M", "1"}, "no level given; -M took 1 as the dependency file's name"},
      {{"-M", "3-5"}, "no level given; -M took 3-5 as the dependency file's name"},
      {{"-MF", "lev01-10.txt"}, "no level given; -M took lev01-10.txt as the dependency file's name"},
      {{"-M", "LEVEL02.LEV"}, "no level given; -M took LEVEL02.LEV as the dependency file's name"},
      {{"-M", "levels.inc"}, "no level given; -M took levels.inc as the dependency file's name"},
      // A name that is a dependency file's, or no -M at all, says nothing more.
      {{"-M", "deps.d"}, "no level given"},
      {{"-M", "lev"}, "no level given"},
      {{"-n"}, "no level given"},
  };
  for (const auto& c : cases) {
    // The label is the word -M took: with two arguments 1 % 2 picks index 1. With the single "-n",
    // 1 % 1 gives 0, which keeps the index in range. A row with no arguments would divide by zero.
    EXPECT_EQ(usage_reason("no level given", read_options(c.arguments, kTexts)), c.reason) << c.arguments[1 % c.arguments.size()];
  }
}

}  // namespace
