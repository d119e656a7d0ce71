// A converter for the tests of prando's regeneration: it prints each of its
// arguments, argument 0 included, in brackets on a line of its own, so that
// a test sees exactly how prando started it, and then does what the
// environment variable FAKE_CONVERTER asks:
//
//   (not set)   copies NAME.DRW, as the argument names it (its file name
//               found ignoring case), to NAME.TXT: the drawing of a test
//               holds the text of its export; status 1 when there is no
//               such drawing
//   signals     prints "[ignored signals: N ...]", the signals it was
//               started with ignored ("none" for none), then copies
//               (POSIX systems only)
//   log FILE    adds to FILE the file name it was started from (without
//               its folder and, on Windows, its extension), its argument
//               count and its arguments after argument 0, a line each, so
//               that a test learns which of several converters ran; then
//               copies
//   exit N      ends with status N, writing nothing
//   end-by N    ends at once, writing nothing, by signal N, or on Windows
//               by TerminateProcess with exit code N
//   hang FILE   ignores SIGTERM, starts a helper process that ignores it
//               too, writes its own process id and the helper's to FILE, a
//               line each, and sleeps for 60 seconds; then ends with status
//               0, writing nothing: a conversion that hangs, in a process
//               group that a polite signal does not end (POSIX systems
//               only)
//   hang-helper FILE  the same, but only the helper ignores SIGTERM: the
//               converter itself ends by it and leaves the helper running
//               in its group (POSIX systems only)
//
// Anything else ends it with status 127 and a message on standard error.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// NAME.DRW, found in its folder whatever the case of its file name's
// letters, as a converter finds drawings; NAME.DRW itself when none is.
std::string drawing_of(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path wanted = fs::path(name + ".DRW");
    fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    std::string file_name = wanted.filename().string();
    std::error_code error;
    if (fs::exists(wanted, error)) return wanted.string();
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string candidate = entry.path().filename().string();
        bool same = candidate.size() == file_name.size();
        for (size_t k = 0; same && k < candidate.size(); ++k) {
            same = std::tolower(static_cast<unsigned char>(candidate[k])) ==
                   std::tolower(static_cast<unsigned char>(file_name[k]));
        }
        if (same) return (folder / candidate).string();
    }
    return wanted.string();
}

int copy_drawing(const std::string& name) {
    std::ifstream drawing(drawing_of(name), std::ios::binary);
    if (!drawing) {
        std::cerr << "fake converter: no drawing " << name << ".DRW\n";
        return 1;
    }
    std::ofstream out(name + ".TXT", std::ios::binary | std::ios::trunc);
    out << drawing.rdbuf();
    out.close();
    return out ? 0 : 1;
}

void end_by(int number) {
    std::fflush(stdout);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(number));
#else
    ::kill(::getpid(), number);
#endif
    // A signal that does not end the process leaves it here.
    std::_Exit(126);
}

// The file name this program was started from, as the system found it.
std::string own_name() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::string path;
    for (DWORD k = 0; k < length; ++k) path += static_cast<char>(buffer[k] < 128 ? buffer[k] : '?');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
#else
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
#endif
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

void log_run(const std::string& log, int argc, char** argv) {
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << own_name() << "\n" << argc - 1 << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
}

#ifndef _WIN32
void print_ignored_signals() {
    std::string numbers;
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action;
        if (::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            numbers += " " + std::to_string(number);
        }
    }
    std::printf("[ignored signals:%s]\n", numbers.empty() ? " none" : numbers.c_str());
}

// `converter_too`: the converter ignores SIGTERM as its helper does.
int hang(const std::string& file, bool converter_too) {
    ::signal(SIGTERM, SIG_IGN);
    pid_t helper = ::fork();
    if (helper == 0) {
        ::sleep(60);
        std::_Exit(0);
    }
    if (!converter_too) ::signal(SIGTERM, SIG_DFL);
    {
        std::ofstream out(file + ".part", std::ios::binary);
        out << ::getpid() << "\n" << helper << "\n";
    }
    std::filesystem::rename(file + ".part", file);
    ::sleep(60);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    for (int i = 0; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    std::fflush(stdout);
    const char* chosen = std::getenv("FAKE_CONVERTER");
    std::string behaviour = chosen != nullptr ? chosen : "";
    std::string name = argc > 1 ? argv[1] : "";
    if (behaviour.empty()) return copy_drawing(name);
#ifndef _WIN32
    if (behaviour == "signals") {
        print_ignored_signals();
        std::fflush(stdout);
        return copy_drawing(name);
    }
    if (starts_with(behaviour, "hang ")) return hang(behaviour.substr(5), true);
    if (starts_with(behaviour, "hang-helper ")) return hang(behaviour.substr(12), false);
#endif
    if (starts_with(behaviour, "log ")) {
        log_run(behaviour.substr(4), argc, argv);
        return copy_drawing(name);
    }
    if (starts_with(behaviour, "exit ")) return std::atoi(behaviour.c_str() + 5);
    if (starts_with(behaviour, "end-by ")) end_by(std::atoi(behaviour.c_str() + 7));
    std::cerr << "fake converter: unknown behaviour " << behaviour << "\n";
    return 127;
}
