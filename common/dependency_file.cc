#include "dependency_file.h"

#include <algorithm>

#include "ascii_text.h"
#include "dos_names.h"
#include "failure.h"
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
    words.back() += ':';
    words.insert(words.end(), quoted.begin(), quoted.end());
    text = wrapped(words) + "\n";
  }
  if (phony_prerequisites) {
    for (const std::string& prerequisite : quoted) text += "\n" + prerequisite + ":\n";
  }
  return text;
}

namespace {

// A dependency file bigger than this is none the tools wrote.
const size_t kLargestRules = 1024 * 1024;

// True when `line`, continuations joined, is empty or a rule as the tools
// write one: names, a colon followed by a blank or the line's end, names.
bool is_rule_line(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty()) return true;
  if (line.front() == ' ' || line.front() == '\t' || line.front() == '#') return false;
  for (size_t at = 1; at < line.size() + 1; ++at) {
    if (line[at - 1] != ':') continue;
    if (at == line.size() || line[at] == ' ' || line[at] == '\t') return true;
  }
  return false;
}

// A line that ends in an odd number of backslashes goes on in the next.
bool continues(std::string_view line) {
  size_t backslashes = 0;
  while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The messages of a dependency file's failures, by step, after the run's
// last line or, before anything, after the banner ({lead}).
const FailureWords kDependencyFileFailures[] = {
    {ReplacementProblem::Step::finding_target, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::link_refused, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::opening_target, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::own_file, "{lead}Error: dependency file {target} is {other}!\n"},
    {ReplacementProblem::Step::foreign_file,
     "{lead}Error: {target} is not a dependency file; it is left as it is!\n"},
    {ReplacementProblem::Step::reading_target, "{lead}Error {error} reading file {target}!\n"},
    {ReplacementProblem::Step::target_read_only, "{lead}Error {error} opening file {target} for write!\n"},
    {ReplacementProblem::Step::claiming, "{lead}Error {error} opening file {temp} for write!\n"},
    {ReplacementProblem::Step::waiting, "{lead}Error: {target} is held by another run; gave up waiting for it!\n"},
    {ReplacementProblem::Step::writing, "{lead}Error {error} writing file {temp}!\n"},
    {ReplacementProblem::Step::target_changed,
     "{lead}Error: {target} changed while it was being rewritten; it is left as it is!\n"},
    {ReplacementProblem::Step::renaming, "{lead}Error {error} renaming file {temp} to {target}!\n"},
    {ReplacementProblem::Step::none, "{lead}Error {error} writing file {target}!\n"},
};

// The dependency file: its rules, written as they stand (make reads lines
// that end in a newline alone). It replaces only an empty file or one of
// rules.
class DependencyText final : public OutputText {
 public:
  DependencyText(int failure_status, const char* lead, std::string text = "")
      : failure_status_(failure_status), lead_(lead), text_(std::move(text)) {}

  RunFiles::Role role() const override { return RunFiles::Role::dependency_file; }
  OutputWords words() const override {
    return {.status = failure_status_,
            .table = kDependencyFileFailures,
            .lead = lead_,
            .not_its_kind = {"", 0, "not a dependency file: it holds other lines than make rules; it is left as it is"}};
  }
  bool checks_kind() const override { return true; }
  bool is_own_kind(TextReader& existing) override { return holds_only_make_rules(existing); }
  void make(TargetFile&, TextWriter& out, Making) override { out.write_unchanged(text_); }

 private:
  int failure_status_;
  const char* lead_;
  std::string text_;
};

}  // namespace

bool holds_only_make_rules(TextReader& reader) {
  std::string text;
  for (;;) {
    PieceRead read = reader.append_piece(text, kLargestRules);
    if (read == PieceRead::failed) return false;
    if (read == PieceRead::nothing) break;
    if (text.size() > kLargestRules) return false;
  }
  std::string logical;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string_view line = std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (continues(line)) {
      logical.append(line.substr(0, line.size() - 1));
      logical += ' ';
      continue;
    }
    logical.append(line);
    if (!is_rule_line(logical)) return false;
    logical.clear();
  }
  return is_rule_line(logical);
}

void plan_dependency_file(const DependencyOptions& options, RunFiles& files, const RunOutput& output,
                          int failure_status) {
  if (options.path.empty() || !output.writes()) return;
  files.add(options.path, RunFiles::Role::dependency_file, "the dependency file " + shown(options.path));
  DependencyText text(failure_status, "");
  check_output(options.path, text, files);
}

void write_dependency_file(const DependencyOptions& options, const std::vector<std::string>& targets,
                           const std::vector<std::string>& prerequisites, const RunFiles& files, RunOutput& output,
                           int failure_status) {
  if (options.path.empty() || !output.writes()) return;
  std::vector<std::string> rule_targets = options.targets;
  if (rule_targets.empty()) {
    for (const std::string& target : targets) rule_targets.push_back(quoted_for_make(as_on_disk(target)));
  }
  std::vector<std::string> found;
  for (const std::string& prerequisite : prerequisites) found.push_back(as_on_disk(prerequisite));
  DependencyText text(failure_status, "\n", dependency_text(rule_targets, found, options.phony_prerequisites));
  replace_file(options.path, temporary_file_of(options.path), text, files, output);
}
