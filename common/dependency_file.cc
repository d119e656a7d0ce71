/*
 * Builds the text of a make rule from targets and prerequisites and puts it into the file that -M
 * names. The names are first resolved against the disk, then repeats are dropped, and the joined
 * rule is broken into continued lines. Targets reach dependency_text already quoted but
 * prerequisites do not, so moving the quoting of either would double it or lose it.
 */
#include "dependency_file.h"

#include <algorithm>

#include "ascii_text.h"
#include "dos_names.h"
#include "file_replacement.h"
#include "platform/platform.h"

namespace {

// Lines of the file are continued before they pass this column.
const size_t kLineWidth = 76;

// `words` separated by blanks, a line continued with " \" before a word
// that would pass kLineWidth.
std::string wrapped(const std::vector<std::string>& words) {
  std::string text;
  size_t column = 0;
  for (const std::string& word : words) {
    // The blank counts too: at column 70 a word of 5 ends at 76 and stays, one of 6 would reach 77
    // and moves down. A first word wider than the limit gets no continuation before it.
    if (column > 0 && column + 1 + word.size() > kLineWidth) {
      text += " \\\n ";
      column = 1;
    } else if (column > 0) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  return text;
}

std::vector<std::string> once_each(const std::vector<std::string>& names) {
  std::vector<std::string> unique;
  for (const std::string& name : names) {
    if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
  }
  return unique;
}

}  // namespace

std::string as_on_disk(const std::string& path) {
  std::string resolved;
  int error = 0;
  return platform::resolve_path(path, resolved, error) ? resolved : path;
}

std::string quoted_for_make(std::string_view name) {
  std::string quoted;
  for (size_t k = 0; k < name.size(); ++k) {
    char c = name[k];
    if (c == ' ' || c == '\t') {
      // The backslashes before a blank are doubled, so that they stay
      // backslashes and the blank stays quoted.
      for (size_t back = k; back > 0 && name[back - 1] == '\\'; --back) quoted += '\\';
      quoted += '\\';
    } else if (c == '$') {
      quoted += '$';
    } else if (c == '#') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted;
}

std::string dependency_text(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites,
                            bool phony_prerequisites) {
  std::vector<std::string> quoted;
  for (const std::string& prerequisite : once_each(prerequisites)) quoted.push_back(quoted_for_make(prerequisite));
  std::string text;
  if (!targets.empty()) {
    std::vector<std::string> words = once_each(targets);
    // The colon joins the last target before wrapping, so no line break can part them. back()
    // needs the non-empty list that the test above ensures.
    words.back() += ':';
    words.insert(words.end(), quoted.begin(), quoted.end());
    text = wrapped(words) + "\n";
  }
  if (phony_prerequisites) {
    for (const std::string& prerequisite : quoted) text += "\n" + prerequisite + ":\n";
  }
  return text;
}

void write_dependency_file(const DependencyOptions& options, const std::vector<std::string>& targets,
                           const std::vector<std::string>& prerequisites, const RunOutput& output,
                           int failure_status) {
  if (options.path.empty() || !output.writes()) return;
  std::vector<std::string> rule_targets = options.targets;
  // Targets of -MT and -MQ go in as they are; the run's own are resolved and quoted here.
  if (rule_targets.empty()) {
    for (const std::string& target : targets) rule_targets.push_back(quoted_for_make(as_on_disk(target)));
  }
  std::vector<std::string> found;
  for (const std::string& prerequisite : prerequisites) found.push_back(as_on_disk(prerequisite));
  const std::string& path = options.path;
  const std::string temp_path = temporary_file_of(path);
  FileReplacement file(RunMode::write, path, temp_path);
  ReplacementProblem problem = file.open();
  const std::string text = dependency_text(rule_targets, found, options.phony_prerequisites);
  // Make reads the file as it is: lines end in a newline alone.
  bool again = true;
  // A failed open skips the loop, so writer() is not used then. The whole text is written anew
  // while the replacement asks for it.
  while (!problem.failed() && again) {
    file.writer()->write_unchanged(text);
    problem = file.finish();
    again = file.text_wanted_again();
  }
  if (problem.failed()) {
    fatal(failure_status, formatted("\nError %d writing file %s!\n", problem.error, shown(path).c_str()),
          diagnostic_of(problem, path, temp_path));
  }
}
