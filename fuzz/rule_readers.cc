#include "rule_readers.h"

#include <algorithm>

namespace fuzz {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

size_t backslashes_before(std::string_view text, size_t at) {
  size_t count = 0;
  while (count < at && text[at - 1 - count] == '\\') ++count;
  return count;
}

// make's logical lines: a line that ends in an odd number of backslashes
// goes on in the next; the blanks before the break (quoted or not) and at
// the start of the next line become one blank. The blanks at the end of a
// logical line are dropped.
std::vector<std::string> logical_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool joining = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string_view piece = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (joining) {
      while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
    }
    if (end != std::string_view::npos && backslashes_before(piece, piece.size()) % 2 == 1) {
      line.append(piece.substr(0, piece.size() - 1));
      while (!line.empty() && is_blank(line.back())) line.pop_back();
      line += ' ';
      joining = true;
      continue;
    }
    line.append(piece);
    while (!line.empty() && is_blank(line.back())) line.pop_back();
    lines.push_back(line);
    line.clear();
    joining = false;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// `text` split at each `separator` that a run of backslashes does not
// quote: the run before every `separator` is halved, and an odd run kept
// the separator in the text. `blank` splits at blanks and drops empty
// parts; otherwise every part is kept.
std::vector<std::string> split_unquoted(std::string_view text, char separator, bool blank = false) {
  std::vector<std::string> parts(1);
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    bool separates = blank ? is_blank(c) : c == separator;
    if (!separates) {
      parts.back() += c;
      continue;
    }
    size_t run = backslashes_before(text, k);
    parts.back().erase(parts.back().size() - (run + 1) / 2);
    if (run % 2 == 1) {
      parts.back() += c;
    } else if (!blank || !parts.back().empty()) {
      parts.emplace_back();
    }
  }
  if (blank && parts.back().empty()) parts.pop_back();
  return parts;
}

// What make makes of the words of one side of a rule, besides names of
// files; empty when they are names.
std::string otherwise_of_names(std::vector<std::string>& names, bool targets) {
  bool any_parenthesis = false;
  for (const std::string& name : names) any_parenthesis |= name.find('(') != std::string::npos;
  for (std::string& name : names) {
    if (name.find_first_of("*?[") != std::string::npos) return "a wildcard";
    // make drops a leading "./" and the slashes after it before it looks
    // further.
    std::string own = name;
    while (own.size() > 2 && own.compare(0, 2, "./") == 0) {
      size_t start = own.find_first_not_of('/', 2);
      own.erase(0, start == std::string::npos ? own.size() : start);
    }
    if (own.empty()) own = name;
    if (own.front() == '~') return "a home folder";
    if (name.back() == ')' && any_parenthesis) return "an archive member";
    if (!targets) {
      if (name == ".WAIT") return "make's .WAIT";
      continue;
    }
    // A run of backslashes before '%' is halved too; an even one leaves
    // the '%' a pattern's.
    std::vector<std::string> around = split_unquoted(name, '%');
    if (around.size() > 1) return "a pattern rule";
    name = around.front();
    if (own.front() == '.' && own.find('/') == std::string::npos) return "a special target or a suffix rule";
  }
  return "";
}

// One logical line read as make reads a rule; its words go to `rule`.
std::string read_rule_line(std::string text, ReadRule& rule) {
  if (text.front() == '\t') return "a recipe line";
  text.erase(0, text.find_first_not_of(" \t"));
  // A '#' or a ';' ends the names: a comment, or a recipe on the line.
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c == '$') {
      if (k + 1 < text.size() && (text[k + 1] == '(' || text[k + 1] == '{')) return "a variable";
      ++k;
      continue;
    }
    if (c != '#' && c != ';') continue;
    size_t run = backslashes_before(text, k);
    text.erase(k - (run + 1) / 2, (run + 1) / 2);
    k -= (run + 1) / 2;
    if (run % 2 == 0) return c == '#' ? "a comment" : "a recipe";
  }
  if (text.find('=') != std::string::npos) return "an assignment or a target-specific variable";
  std::string first = text.substr(0, text.find_first_of(" \t"));
  if (is_one_of(first, {"define", "endef", "undefine", "ifdef", "ifndef", "ifeq", "ifneq", "else", "endif",
                        "include", "-include", "sinclude", "export", "unexport", "vpath", "load", "-load"})) {
    return "the directive " + first;
  }
  // The line is expanded once: "$$" is '$', any other '$' a variable.
  std::string expanded;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '$') {
      expanded += text[k];
    } else if (k + 1 < text.size() && text[k + 1] == '$') {
      expanded += '$';
      ++k;
    } else {
      return "a variable";
    }
  }
  if (expanded.find('|') != std::string::npos) return "order-only prerequisites";
  std::vector<std::string> sides = split_unquoted(expanded, ':');
  if (sides.size() == 1) return "a line without a colon";
  if (sides.size() > 2) return sides[1].empty() ? "a double-colon rule" : "a static pattern rule";
  if (!sides[0].empty() && sides[0].back() == '&') return "grouped targets";
  rule.targets = split_unquoted(sides[0], ' ', true);
  rule.prerequisites = split_unquoted(sides[1], ' ', true);
  if (rule.targets.empty()) return "a rule without targets";
  // Modifiers, then "define": a variable of the targets.
  for (const std::string& word : rule.prerequisites) {
    if (is_one_of(word, {"define", "undefine"})) return "a target-specific variable";
    if (!is_one_of(word, {"export", "override", "private"})) break;
  }
  std::string otherwise = otherwise_of_names(rule.targets, true);
  return otherwise.empty() ? otherwise_of_names(rule.prerequisites, false) : otherwise;
}

}  // namespace

MakeReading read_as_make(std::string_view text) {
  MakeReading reading;
  if (text.find('\r') != std::string_view::npos) {
    reading.otherwise = "a carriage return";
    return reading;
  }
  for (const std::string& line : logical_lines(text)) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    ReadRule rule;
    reading.otherwise = read_rule_line(line, rule);
    if (!reading.otherwise.empty()) return reading;
    reading.rules.push_back(rule);
  }
  return reading;
}

namespace {

bool is_plain_for_ninja(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         std::string_view("+,/_:.~()}{%=@[]!-").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_line_end_or_nul(std::string_view text, size_t at) {
  return at >= text.size() || text[at] == '\n' || text[at] == '\r' || text[at] == '\0';
}

// The name that starts at `at`, as ninja reads it; `at` moves past it and
// past what ended it, and `line_ended` tells whether that was a line end.
std::string next_ninja_name(std::string_view text, size_t& at, bool& line_ended) {
  std::string name;
  line_ended = false;
  for (;;) {
    size_t run = 0;
    while (at + run < text.size() && text[at + run] == '\\') ++run;
    if (run > 0) {
      size_t next = at + run;
      char c = next < text.size() ? text[next] : '\0';
      if (c == ' ') {
        name.append(run % 2 == 1 ? run / 2 : run, '\\');
        at = next + 1;
        if (run % 2 == 1) {
          name += ' ';
          continue;
        }
        return name;
      }
      if (c == '#') {
        name.append(run - 1, '\\');
        name += '#';
        at = next + 1;
        continue;
      }
      if (c == ':') {
        size_t after = next + 1;
        char following = after < text.size() ? text[after] : '\0';
        if (following == '\0' || following == ' ' || following == '\r' || following == '\n' || following == '\t') {
          // The colon that ends the targets, after a name that ends in
          // backslashes: taken as it stands, with the blank after it.
          name.append(run, '\\');
          name += ':';
          at = after + 1;
          line_ended = following == '\n';
          return name;
        }
        name.append(run - 1, '\\');
        name += ':';
        at = after;
        continue;
      }
      if (!is_line_end_or_nul(text, next)) {
        name.append(run, '\\');
        name += c;
        at = next + 1;
        continue;
      }
      if (run == 1 && c != '\0' &&
          (c == '\n' || (c == '\r' && next + 1 < text.size() && text[next + 1] == '\n'))) {
        // A line continued: the name ends, the rule goes on.
        at = next + (c == '\r' ? 2 : 1);
        return name;
      }
      if (run >= 2) {
        // The last backslash is the character after the others.
        name.append(run, '\\');
        at = next;
        continue;
      }
      ++at;  // a lone backslash before the end swallows itself
      return name;
    }
    if (at >= text.size()) return name;
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '$' && at + 1 < text.size() && text[at + 1] == '$') {
      name += '$';
      at += 2;
      continue;
    }
    if (is_plain_for_ninja(c)) {
      name += static_cast<char>(c);
      ++at;
      continue;
    }
    if (c == '\0') {
      ++at;
      return name;
    }
    if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
      at += c == '\r' ? 2 : 1;
      line_ended = true;
      return name;
    }
    ++at;  // any other character ends the name
    return name;
  }
}

}  // namespace

NinjaReading read_as_ninja(std::string_view text) {
  NinjaReading reading;
  bool have_target = false;
  bool parsing_targets = true;
  bool poisoned_input = false;
  size_t at = 0;
  while (at < text.size()) {
    bool line_ended = false;
    std::string name = next_ninja_name(text, at, line_ended);
    const bool is_dependency = !parsing_targets;
    if (!name.empty() && name.back() == ':') {
      name.pop_back();
      parsing_targets = false;
      have_target = true;
    }
    if (!name.empty()) {
      bool seen_as_input = std::find(reading.inputs.begin(), reading.inputs.end(), name) != reading.inputs.end();
      if (!seen_as_input) {
        if (is_dependency) {
          if (poisoned_input) {
            reading.error = "inputs may not also have inputs";
            return reading;
          }
          reading.inputs.push_back(name);
        } else if (std::find(reading.outputs.begin(), reading.outputs.end(), name) == reading.outputs.end()) {
          reading.outputs.push_back(name);
        }
      } else if (!is_dependency) {
        poisoned_input = true;
      }
    }
    if (line_ended) {
      parsing_targets = true;
      poisoned_input = false;
    }
  }
  if (!have_target) reading.error = "expected ':' in depfile";
  return reading;
}

}  // namespace fuzz
