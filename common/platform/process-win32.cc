// Finding and running programs on Windows: the folders of PATH with the
// extensions of PATHEXT, the child started with CreateProcessW.
#include "process.h"

#include "ascii_text.h"
#include "win32_text.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

namespace {

// Starts of a program that the system failed with an internal error.
const int kStartAttempts = 5;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The PATHEXT extensions, in order, in upper case.
std::vector<std::string> program_extensions() {
  std::vector<std::string> extensions;
  wchar_t buffer[4096];
  DWORD length = GetEnvironmentVariableW(L"PATHEXT", buffer, sizeof buffer / sizeof buffer[0]);
  std::string list = length > 0 && length < sizeof buffer / sizeof buffer[0] ? narrow(std::wstring(buffer, length))
                                                                              : ".COM;.EXE;.BAT;.CMD";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string extension = upper_case(list.substr(start, end - start));
    if (!extension.empty() && extension[0] == '.') extensions.push_back(extension);
    start = end + 1;
  }
  return extensions;
}

bool is_batch(const std::string& path) {
  std::string upper = upper_case(path);
  return upper.size() >= 4 && (upper.ends_with(".BAT") || upper.ends_with(".CMD"));
}

// Something that is not a folder stands at `path`.
bool is_runnable(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The value of PATH; empty when there is none.
std::string search_path() {
  wchar_t small_buffer[1];
  DWORD length = GetEnvironmentVariableW(L"PATH", small_buffer, 1);
  if (length == 0) return "";
  std::wstring wide_path(length, L'\0');
  length = GetEnvironmentVariableW(L"PATH", wide_path.data(), length);
  wide_path.resize(length);
  return narrow(wide_path);
}

// One argument as the C runtime's parser of a command line reads it back:
// quoted when it is empty or holds a blank or a quote; backslashes doubled
// where they stand before a quote.
void append_quoted(std::wstring& command_line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    command_line += argument;
    return;
  }
  command_line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      command_line.append(backslashes * 2 + 1, L'\\');
    } else {
      command_line.append(backslashes, L'\\');
    }
    backslashes = 0;
    command_line += c;
  }
  command_line.append(backslashes * 2, L'\\');
  command_line += L'"';
}

// A batch file runs in the command interpreter, which gives meaning to
// characters that the C runtime takes as text; an argument holding one
// would be read as a command, so such a run is not started.
bool safe_for_batch(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    for (unsigned char c : argument) {
      if (c < 32 || std::string("\"%!^&|<>()").find(static_cast<char>(c)) != std::string::npos) return false;
    }
  }
  return true;
}

// The command line of a program: every argument quoted for the C runtime,
// argument 0 the name as given, as on POSIX systems.
std::wstring command_line_of(const std::vector<std::string>& arguments) {
  std::wstring command_line;
  for (size_t k = 0; k < arguments.size(); ++k) {
    if (k > 0) command_line += L' ';
    append_quoted(command_line, widen(arguments[k]));
  }
  return command_line;
}

// The interpreter's command line for a batch file: its path in place of
// argument 0, then the other arguments.
std::wstring batch_command_line_of(const std::string& batch_file, const std::vector<std::string>& arguments) {
  std::wstring batch_line;
  append_quoted(batch_line, widen(batch_file));
  for (size_t k = 1; k < arguments.size(); ++k) {
    batch_line += L' ';
    append_quoted(batch_line, widen(arguments[k]));
  }
  return L"cmd.exe /d /c \"" + batch_line + L"\"";
}

std::wstring command_interpreter() {
  wchar_t interpreter[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"ComSpec", interpreter, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(interpreter, length) : L"C:\\Windows\\System32\\cmd.exe";
}

ProgramEnd not_started(int error) {
  ProgramEnd end;
  end.error = error;
  return end;
}

// Starts `application` with `command_line` and waits for it. The child
// shares the tool's standard handles and no other handle: every file the
// tool opens is made not inheritable. After a second `still_running`, when
// given, is called once with the child's process id.
ProgramEnd start_and_wait(const std::wstring& application, const std::wstring& command_line,
                          const std::function<void(long)>& still_running) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE standard[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                        GetStdHandle(STD_ERROR_HANDLE)};
  for (HANDLE handle : standard) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  startup.hStdInput = standard[0];
  startup.hStdOutput = standard[1];
  startup.hStdError = standard[2];
  PROCESS_INFORMATION process;
  std::vector<wchar_t> writable(command_line.begin(), command_line.end());
  writable.push_back(L'\0');
  // A start that fails with an internal error (1359) before the program
  // ran at all, as one now and then does under load, is tried again a few
  // times; any other failure is told at once.
  BOOL made = FALSE;
  for (int attempt = 0; attempt < kStartAttempts && !made; ++attempt) {
    made = CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process);
    if (!made && GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (!made) Sleep(50);
  }
  if (!made) return not_started(last_error());
  CloseHandle(process.hThread);
  ProgramEnd end;
  DWORD code = 0;
  DWORD waited = WaitForSingleObject(process.hProcess, still_running ? 1000 : INFINITE);
  if (waited == WAIT_TIMEOUT) {
    still_running(static_cast<long>(process.dwProcessId));
    waited = WaitForSingleObject(process.hProcess, INFINITE);
  }
  bool ended = waited == WAIT_OBJECT_0;
  if (!ended || !GetExitCodeProcess(process.hProcess, &code)) {
    end.error = last_error();
  } else {
    // There are no signals: a child ended by TerminateProcess has the exit
    // code it was given.
    end.kind = EndKind::exited;
    end.status = code;
  }
  CloseHandle(process.hProcess);
  return end;
}

}  // namespace

// Names are found ignoring case, so the lower-case name that POSIX systems
// try next would find the same program.
std::string find_program(const std::string& name) {
  std::vector<std::string> candidates;
  size_t last_separator = name.find_last_of("/\\:");
  std::string file_name = last_separator == std::string::npos ? name : name.substr(last_separator + 1);
  if (file_name.empty()) return "";
  if (file_name.find('.') != std::string::npos) {
    candidates.push_back(name);
  } else {
    for (const std::string& extension : program_extensions()) candidates.push_back(name + extension);
  }
  if (last_separator != std::string::npos) {
    for (const std::string& candidate : candidates) {
      if (is_runnable(candidate)) return candidate;
    }
    return "";
  }
  // Each folder of PATH in turn, and only those: not the current folder,
  // not the tool's own folder, as on POSIX systems.
  std::string folders = search_path();
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(';', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (folder.empty()) continue;
    if (!is_separator(folder.back())) folder += '\\';
    for (const std::string& candidate : candidates) {
      if (is_runnable(folder + candidate)) return folder + candidate;
    }
  }
  return "";
}

ProgramEnd run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::function<void(long)>& still_running) {
  std::fflush(stdout);
  if (!is_batch(program)) return start_and_wait(widen(program), command_line_of(arguments), still_running);
  if (!safe_for_batch(arguments)) return not_started(kInvalid);
  return start_and_wait(command_interpreter(), batch_command_line_of(program, arguments), still_running);
}

}  // namespace platform
