// Any names written into a dependency file's rule, and the rule read back
// by make's rules and by ninja's (rule_readers.h): the input split at NUL
// bytes into names, the first one or two of them the targets (two when
// the input's size is odd), the rest the prerequisites, with the empty
// rules of -MP when its size halved is odd. A name the file cannot carry
// is left out; every other one comes back from both readers as written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dependency_file.h"
#include "fuzz_support.h"
#include "rule_readers.h"

namespace {

std::vector<std::string> split_names(const uint8_t* data, size_t size) {
  std::vector<std::string> names(1);
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      names.emplace_back();
    } else {
      names.back().push_back(static_cast<char>(data[k]));
    }
  }
  return names;
}

std::vector<std::string> once_each(const std::vector<std::string>& names) {
  std::vector<std::string> unique;
  for (const std::string& name : names) {
    if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
  }
  return unique;
}

bool carried(const std::string& name, RulePlace place, bool phony) {
  return name_problem(name, place).empty() && (!phony || name_problem(name, RulePlace::target).empty());
}

void check_make_reading(const std::string& text, const std::vector<std::string>& targets,
                        const std::vector<std::string>& prerequisites, bool phony) {
  fuzz::MakeReading make = fuzz::read_as_make(text);
  fuzz::require(make.otherwise.empty(), "make reads the rule as names of files only");
  fuzz::require(make.rules.size() == 1 + (phony ? prerequisites.size() : 0), "make reads every rule written");
  fuzz::require(make.rules[0].targets == targets, "make reads the targets as written");
  fuzz::require(make.rules[0].prerequisites == prerequisites, "make reads the prerequisites as written");
  for (size_t k = 1; k < make.rules.size(); ++k) {
    fuzz::require(make.rules[k].targets == std::vector<std::string>{prerequisites[k - 1]} &&
                      make.rules[k].prerequisites.empty(),
                  "make reads the empty rule of each prerequisite");
  }
}

void check_ninja_reading(const std::string& text, const std::vector<std::string>& targets,
                         const std::vector<std::string>& prerequisites) {
  fuzz::NinjaReading ninja = fuzz::read_as_ninja(text);
  fuzz::require(ninja.error.empty(), "ninja reads the rule");
  fuzz::require(ninja.outputs == targets, "ninja reads the targets as written");
  fuzz::require(ninja.inputs == prerequisites, "ninja reads the prerequisites as written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names = split_names(data, size);
  const size_t target_count = std::min(names.size(), size % 2 == 1 ? size_t{2} : size_t{1});
  const bool phony = (size / 2) % 2 == 1;
  std::vector<std::string> targets;
  std::vector<std::string> prerequisites;
  for (size_t k = 0; k < names.size(); ++k) {
    const bool is_target = k < target_count;
    if (!carried(names[k], is_target ? RulePlace::target : RulePlace::prerequisite, phony && !is_target)) continue;
    (is_target ? targets : prerequisites).push_back(names[k]);
  }
  if (targets.empty()) return 0;
  std::vector<std::string> quoted_targets;
  for (const std::string& target : targets) quoted_targets.push_back(quoted_for_make(target));
  const std::string text = dependency_text(quoted_targets, prerequisites, phony);
  check_make_reading(text, once_each(targets), once_each(prerequisites), phony);
  check_ninja_reading(text, once_each(targets), once_each(prerequisites));
  return 0;
}
