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

namespace {

// Characters that make and ninja do not read alike in any form: ninja ends
// a name at each, and make reads most as a wildcard, a recipe, an
// order-only list, an assignment or a quote of the shell.
const char kNeverCarried[] = "\"&'*;<>?[^`|=";

// make's own words, which it reads as a directive or as the modifier of an
// assignment where a name of a rule would stand.
const char* const kMakeWords[] = {"define",  "endef",   "undefine", "ifdef",    "ifndef", "ifeq",  "ifneq",
                                  "else",    "endif",   "include",  "-include", "sinclude", "override",
                                  "export",  "unexport", "private", "vpath",    "load",   "-load", ".WAIT"};

std::string problem_of_character(unsigned char c) {
  if (c == '\n') return "it holds a newline";
  if (c == '\r') return "it holds a carriage return";
  if (c == '\t') return "it holds a tab";
  if (c < 0x20 || c == 0x7f) return formatted("it holds the control character 0x%02x", c);
  if (std::string_view(kNeverCarried).find(static_cast<char>(c)) != std::string_view::npos) {
    return formatted("it holds '%c'", c);
  }
  return "";
}

// `name` as make looks at it once it has dropped a leading "./" and the
// slashes after it.
std::string_view without_leading_dot_slash(std::string_view name) {
  std::string_view own = name;
  while (own.size() > 2 && own.substr(0, 2) == "./") {
    own.remove_prefix(2);
    while (!own.empty() && own.front() == '/') own.remove_prefix(1);
  }
  return own.empty() ? name : own;
}

}  // namespace

std::string name_problem(std::string_view name, RulePlace place) {
  if (name.empty()) return "it is empty";
  for (size_t k = 0; k < name.size(); ++k) {
    std::string problem = problem_of_character(static_cast<unsigned char>(name[k]));
    if (!problem.empty()) return problem;
    // make halves the backslashes before these, ninja takes one away or
    // none: no count of them reads back alike.
    if (name[k] == '\\' && k + 1 < name.size() && (name[k + 1] == '#' || name[k + 1] == ':' || name[k + 1] == '$')) {
      return formatted("it holds '\\' before '%c'", name[k + 1]);
    }
  }
  if (place == RulePlace::target && name.find('%') != std::string_view::npos) {
    return "it holds '%', which makes a pattern of a target";
  }
  std::string_view own = without_leading_dot_slash(name);
  if (own.front() == '~') return "it begins with '~', which make reads as a home folder";
  if (place == RulePlace::target && own.front() == '.' && own.find('/') == std::string_view::npos) {
    return "it begins with '.' and holds no '/', which make may read as a special target";
  }
  // The end of a name stands before a blank, a colon or a line end.
  switch (name.back()) {
    case '\\':
      return "it ends in '\\'";
    case ':':
      return "it ends in ':'";
    case ')':
      return "it ends in ')', which make reads as a member of an archive";
    case ' ':
      return "it ends in a blank";
    default:
      break;
  }
  for (const char* word : kMakeWords) {
    if (name == word) return formatted("it is make's word %s", word);
  }
  return "";
}

std::string quoted_for_make(std::string_view name) {
  std::string quoted;
  for (size_t k = 0; k < name.size(); ++k) {
    char c = name[k];
    if (c == ' ') {
      // The backslashes before a blank are doubled, so that they stay
      // backslashes and the blank stays quoted.
      for (size_t back = k; back > 0 && name[back - 1] == '\\'; --back) quoted += '\\';
      quoted += '\\';
    } else if (c == '$') {
      quoted += '$';
    } else if (c == '#' || c == ':') {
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

// The messages of a dependency file's failures where they are its own
// (file_replacement.cc has the others), after the run's last line or,
// before anything, after the banner ({lead}).
const FailureWords kDependencyFileFailures[] = {
    {ReplacementProblem::Step::own_file, "{lead}Error: dependency file {target} is {other}!\n"},
    {ReplacementProblem::Step::foreign_file,
     "{lead}Error: {target} is not a dependency file; it is left as it is!\n"},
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

namespace {

// Ends the run when the dependency file of `options` cannot name one of
// the names it would hold: the targets of -MT and -MQ, else those of
// `names`, and the prerequisites, as they stand on disk.
void refuse_names_not_carried(const DependencyOptions& options, const RuleNames& names, const char* lead,
                              int failure_status) {
  auto refuse = [&](const std::string& name, const std::string& problem) {
    fatal(failure_status,
          formatted("%sError: dependency file %s cannot name %s: %s!\n", lead, shown(options.path).c_str(),
                    shown(name).c_str(), problem.c_str()),
          {options.path, 0,
           formatted("cannot name \"%s\": %s; make and ninja would not both read it back, so no dependency "
                     "file is written",
                     shown(name).c_str(), problem.c_str())});
  };
  auto check = [&](const std::string& name, RulePlace place) {
    std::string problem = name_problem(name, place);
    if (!problem.empty()) refuse(name, problem);
  };
  for (const std::string& target : options.targets) {
    if (target.find('\n') != std::string::npos) refuse(target, "it holds a newline");
  }
  for (const std::string& target : options.quoted_targets) check(target, RulePlace::target);
  if (options.targets.empty()) {
    for (const std::string& target : names.targets) check(as_on_disk(target), RulePlace::target);
  }
  for (const std::string& prerequisite : names.prerequisites) {
    std::string found = as_on_disk(prerequisite);
    check(found, RulePlace::prerequisite);
    if (options.phony_prerequisites) check(found, RulePlace::target);
  }
}

}  // namespace

void plan_dependency_file(const DependencyOptions& options, const RuleNames& known, RunFiles& files,
                          const RunOutput& output, int failure_status) {
  if (options.path.empty() || !output.writes()) return;
  files.add(options.path, RunFiles::Role::dependency_file, "the dependency file " + shown(options.path));
  DependencyText text(failure_status, "");
  check_output(options.path, text, files);
  refuse_names_not_carried(options, known, "", failure_status);
}

void write_dependency_file(const DependencyOptions& options, const RuleNames& names, const RunFiles& files,
                           RunOutput& output, int failure_status) {
  if (options.path.empty() || !output.writes()) return;
  refuse_names_not_carried(options, names, "\n", failure_status);
  std::vector<std::string> rule_targets = options.targets;
  if (rule_targets.empty()) {
    for (const std::string& target : names.targets) rule_targets.push_back(quoted_for_make(as_on_disk(target)));
  }
  std::vector<std::string> found;
  for (const std::string& prerequisite : names.prerequisites) found.push_back(as_on_disk(prerequisite));
  DependencyText text(failure_status, "\n", dependency_text(rule_targets, found, options.phony_prerequisites));
  replace_file(options.path, temporary_file_of(options.path), text, files, output);
}
