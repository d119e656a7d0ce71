// The test process runner for Windows: CreateProcessW with a command line
// quoted the way the C runtime reads it back.
#include "process_runner.h"

#include <windows.h>

#include <stdexcept>

namespace test_support {

// Starts a child with CreateProcessW and lets the caller poll, end and wait for it. The UTF-8
// arguments become one quoted wide command line, the environment one block of entries, and the
// standard streams inheritable handles that the parent closes again once the start has been tried.
// Process holds the process handle, which stays open until wait_for_process closes it, so polling
// and killing must come before that.
const char kSearchPathSeparator = ';';

namespace {

const int kStartAttempts = 5;

std::wstring widen(const std::string& text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here. The
  // first call below measures, the second fills.
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Backslashes are held back until the next character shows what they mean, as they are special
// only before a quote. An argument without blanks or quotes goes in as it is; an empty one becomes
// "" so that it still counts as an argument.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the backslashes double and one more escapes the quote: a\"b has one, so three
    // are written, then the quote. Before other characters they stay as they are.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The '=' must stand right after the name, so PATH does not match PATHEXT=x; the size check keeps
// that index within the entry.
bool same_name(const std::wstring& entry, const std::wstring& name) {
  return entry.size() > name.size() && entry[name.size()] == L'=' &&
         CompareStringOrdinal(entry.c_str(), static_cast<int>(name.size()), name.c_str(),
                              static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// The inherited environment block with `added` put in place of the entries
// of the same name (names ignoring case, as Windows takes them).
std::vector<wchar_t> environment_block(const std::vector<std::string>& added) {
  std::vector<std::wstring> entries;
  wchar_t* inherited = GetEnvironmentStringsW();
  // Entries lie end to end, each closed by a null, and an empty one ends the block.
  for (const wchar_t* entry = inherited; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    std::wstring text = entry;
    bool replaced = false;
    for (const std::string& other : added) {
      std::wstring wide = widen(other);
      replaced = replaced || same_name(text, wide.substr(0, wide.find(L'=')));
    }
    if (!replaced) entries.push_back(text);
  }
  if (inherited != nullptr) FreeEnvironmentStringsW(inherited);
  for (const std::string& other : added) entries.push_back(widen(other));
  // A=1 and B=2 become A=1, null, B=2, null, null: the extra null ends the block.
  std::vector<wchar_t> block;
  for (const std::wstring& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// The TRUE in the attributes lets the child inherit the handle. The wide sharing lets others read,
// write or delete the file while the child holds it open.
HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Process start_process(const std::string& program, const std::vector<std::string>& arguments,
                      const ProcessOptions& options) {
  std::wstring application = widen(program);
  std::wstring line;
  append_quoted(line, application);
  for (const std::string& argument : arguments) {
    line += L' ';
    append_quoted(line, widen(argument));
  }
  // CreateProcessW may write into its command line, so it gets a buffer of its own with a closing
  // null.
  std::vector<wchar_t> writable_line(line.begin(), line.end());
  writable_line.push_back(L'\0');
  std::vector<wchar_t> environment = environment_block(options.environment);

  HANDLE input = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  std::wstring output_name = options.standard_output.empty() ? L"NUL" : options.standard_output.wstring();
  // When the output is to be closed, no file is opened or made, and the child gets a null handle
  // instead.
  HANDLE output = options.close_standard_output ? INVALID_HANDLE_VALUE
                                                : inheritable(output_name, GENERIC_WRITE, CREATE_ALWAYS);
  // Kept apart from error_output so that only a handle opened here is closed below, and not this
  // process's own standard error.
  HANDLE own_error_output = INVALID_HANDLE_VALUE;
  HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
  if (!options.standard_error.empty()) {
    own_error_output = inheritable(options.standard_error.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    error_output = own_error_output;
  } else if (error_output != nullptr && error_output != INVALID_HANDLE_VALUE) {
    // The child can use this process's standard error only if that handle is inheritable; the flag
    // stays set afterwards.
    SetHandleInformation(error_output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output == INVALID_HANDLE_VALUE ? nullptr : output;
  startup.hStdError = error_output;
  PROCESS_INFORMATION started;
  std::wstring directory = options.directory.wstring();
  // Under wine a start now and then fails with an internal error (1359)
  // before the program runs at all, which says nothing about the program:
  // such a start is tried again, a few times. Any other failure is the
  // test's.
  BOOL made = FALSE;
  DWORD code = 0;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    made = CreateProcessW(application.c_str(), writable_line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT, environment.data(),
                          directory.empty() ? nullptr : directory.c_str(), &startup, &started);
    // Read at once, before Sleep or CloseHandle can replace it; it counts only when made is false.
    code = GetLastError();
    if (made || code != ERROR_INTERNAL_ERROR) break;
    Sleep(50);
  }
  // The child has its own inherited copies by now. Closing these on both outcomes leaves the
  // parent holding none of the files open.
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (own_error_output != INVALID_HANDLE_VALUE) CloseHandle(own_error_output);
  if (!made) throw std::runtime_error("CreateProcessW failed for " + program + ": error " + std::to_string(code));
  // Only the process handle is needed later; the thread's handle would otherwise stay open.
  CloseHandle(started.hThread);
  return Process{reinterpret_cast<std::intptr_t>(started.hProcess)};
}

ProcessResult wait_for_process(Process& process) {
  HANDLE handle = reinterpret_cast<HANDLE>(process.id);
  WaitForSingleObject(handle, INFINITE);
  DWORD code = 0;
  BOOL known = GetExitCodeProcess(handle, &code);
  CloseHandle(handle);
  // The handle is closed and the id cleared before the throw, so a failure leaks nothing.
  process.id = -1;
  if (!known) throw std::runtime_error("GetExitCodeProcess failed");
  ProcessResult result;
  // A program that itself exits with 137 is reported as killed too, since the exit code is all
  // there is to go by.
  if (code == static_cast<DWORD>(kKilledExitCode)) {
    result.signal_number = 9;
  } else {
    result.exited = true;
    result.status = static_cast<int>(code);
  }
  return result;
}

bool process_has_ended(const Process& process) {
  // A timeout of 0 makes this a look without waiting, and the handle stays open for
  // wait_for_process.
  return WaitForSingleObject(reinterpret_cast<HANDLE>(process.id), 0) == WAIT_OBJECT_0;
}

void kill_process(const Process& process) { TerminateProcess(reinterpret_cast<HANDLE>(process.id), kKilledExitCode); }

}  // namespace test_support
