#include "command_options.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "package_version.h"

namespace {

const ToolTexts kTexts = {"TOOL 2.50", "Usage:\n     tool n ...\n", "\nOptions:\n     -n  nothing written\n"};

TEST(CommandOptions, FirstOptionInCommandLineOrderCounts) {
  using Kind = CommandOption::Kind;
  struct Case {
    std::vector<std::string> arguments;
    Kind kind;
    const char* argument;
  };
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
      {{"--"}, Kind::unknown, "--"},
      {{"-H"}, Kind::unknown, "-H"},
      {{"--HELP"}, Kind::unknown, "--HELP"},
      {{"--help=x"}, Kind::unknown, "--help=x"},
      {{"-version"}, Kind::unknown, "-version"},
      {{"/?x"}, Kind::none, ""},
      {{"5", "--help", "--bogus"}, Kind::help, "--help"},
      {{"--bogus", "--help"}, Kind::unknown, "--bogus"},
      {{"--version", "-h"}, Kind::version, "--version"},
      // The mode options end no run: the next option counts.
      {{"-n", "--check", "--dry-run", "5"}, Kind::none, ""},
      {{"--check", "-x"}, Kind::unknown, "-x"},
      {{"-n", "--help"}, Kind::help, "--help"},
      {{"--CHECK"}, Kind::unknown, "--CHECK"},
      {{"--dry"}, Kind::unknown, "--dry"},
      {{"-N"}, Kind::unknown, "-N"},
  };
  for (const Case& c : cases) {
    CommandOption option = find_option(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "'" + argument + "' ";
    EXPECT_EQ(option.kind, c.kind) << shown;
    EXPECT_EQ(option.argument, c.argument) << shown;
  }
}

Failure failure_of(const std::vector<std::string>& arguments) {
  try {
    act_on_options(arguments, kTexts);
  } catch (const Failure& failure) {
    return failure;
  }
  return {-1, "returned"};
}

TEST(CommandOptions, EachOptionEndsTheRunWithItsTextAndStatus) {
  const std::string banner = "\nTOOL 2.50\n\n";
  Failure help = failure_of({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.message, banner + kTexts.usage + kTexts.options);

  Failure version = failure_of({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.message, std::string("TOOL 2.50, package version ") + kPackageVersion + "\n");

  Failure unknown = failure_of({"lev", "-o"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.message, banner + "Unknown option -o!\n\n" + kTexts.usage);
}

TEST(CommandOptions, ReturnsWhenNoArgumentIsAnOption) {
  EXPECT_EQ(failure_of({"5", "back1"}).message, "returned");
  EXPECT_EQ(failure_of({}).message, "returned");
}

TEST(CommandOptions, ModeOptionsAreTakenOutWhereverTheyStand) {
  struct Case {
    std::vector<std::string> arguments;
    RunMode mode;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {{"5", "back1"}, RunMode::write, {"5", "back1"}},
      {{"-n", "5"}, RunMode::dry_run, {"5"}},
      {{"vurkas", "--dry-run", "back1"}, RunMode::dry_run, {"vurkas", "back1"}},
      {{"1-3", "--check"}, RunMode::check, {"1-3"}},
      {{"--check", "-n"}, RunMode::check, {}},
      {{"-n", "--check", "-n", "7"}, RunMode::check, {"7"}},
  };
  for (const Case& c : cases) {
    ToolArguments command = read_options(c.arguments, kTexts);
    EXPECT_EQ(command.mode, c.mode) << c.arguments.size();
    EXPECT_EQ(command.arguments, c.rest);
  }
}

}  // namespace
