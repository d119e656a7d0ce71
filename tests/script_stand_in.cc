// Carries out a golden case's shell script of bin/ where no shell runs it
// (Windows): started as NAME.EXE, it reads the script NAME beside it and runs
// its commands itself. It knows what those scripts use and no more:
//
//   # comment            skipped, as is the #! line
//   echo WORD...         the words, one blank between, and a line end
//   echo WORD... > FILE  the same into FILE, made anew
//   echo WORD... >> FILE the same added at the end of FILE
//   cp FROM TO           a copy of FROM's bytes as TO
//   exit N               ends with status N
//
// A word is plain, or in double quotes, where $1 to $9 and $# stand for the
// arguments and their count. Any other line ends the run with status 127
// and says which line it was, so that a case whose script needs more fails
// plainly instead of passing by chance.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// The script: this program's own path less its extension.
std::string script_path(const char* argument0) {
  std::string own = argument0;
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    own.assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), own.data(), size, nullptr, nullptr);
  }
#endif
  size_t dot = own.find_last_of('.');
  size_t separator = own.find_last_of("/\\");
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) own.resize(dot);
  return own;
}

// Expands $1..$9 and $# in `text`.
std::string expand(const std::string& text, const std::vector<std::string>& arguments) {
  std::string expanded;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '$' && k + 1 < text.size()) {
      char next = text[k + 1];
      if (next == '#') {
        expanded += std::to_string(arguments.size());
        ++k;
        continue;
      }
      if (next >= '1' && next <= '9') {
        size_t index = static_cast<size_t>(next - '1');
        if (index < arguments.size()) expanded += arguments[index];
        ++k;
        continue;
      }
    }
    expanded += text[k];
  }
  return expanded;
}

// The words of a line, quotes taken off; false when a quote is not closed.
bool split_words(const std::string& line, const std::vector<std::string>& arguments, std::vector<std::string>& words) {
  size_t k = 0;
  while (k < line.size()) {
    if (line[k] == ' ' || line[k] == '\t') {
      ++k;
      continue;
    }
    std::string word;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t') {
      if (line[k] == '"') {
        size_t close = line.find('"', k + 1);
        if (close == std::string::npos) return false;
        word += expand(line.substr(k + 1, close - k - 1), arguments);
        k = close + 1;
      } else {
        size_t end = line.find_first_of(" \t\"", k);
        if (end == std::string::npos) end = line.size();
        word += expand(line.substr(k, end - k), arguments);
        k = end;
      }
    }
    words.push_back(word);
  }
  return true;
}

// Carries out one line; false when it cannot. `exit_status` is set by exit.
bool run_line(const std::vector<std::string>& words, int& exit_status) {
  if (words[0] == "exit" && words.size() == 2) {
    exit_status = std::atoi(words[1].c_str());
    return true;
  }
  if (words[0] == "echo") {
    std::vector<std::string> text(words.begin() + 1, words.end());
    std::string target;
    bool append = false;
    if (text.size() >= 2 && (text[text.size() - 2] == ">" || text[text.size() - 2] == ">>")) {
      append = text[text.size() - 2] == ">>";
      target = text.back();
      text.resize(text.size() - 2);
    }
    std::string line;
    for (size_t k = 0; k < text.size(); ++k) line += (k > 0 ? " " : "") + text[k];
    line += '\n';
    if (target.empty()) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      return std::fflush(stdout) == 0;
    }
    std::ofstream out(target, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << line;
    return static_cast<bool>(out);
  }
  if (words[0] == "cp" && words.size() == 3) {
    std::ifstream in(words[1], std::ios::binary);
    if (!in) return false;
    std::ofstream out(words[2], std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string path = script_path(argc > 0 ? argv[0] : "");
  std::ifstream script(path, std::ios::binary);
  if (!script) {
    std::cerr << "stand-in: no script " << path << "\n";
    return 127;
  }
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words;
    int exit_status = -1;
    if (!split_words(line, arguments, words) || words.empty() || !run_line(words, exit_status)) {
      std::cerr << "stand-in: " << path << " line " << number << " cannot be carried out: " << line << "\n";
      return 127;
    }
    if (exit_status >= 0) return exit_status;
  }
  return 0;
}
