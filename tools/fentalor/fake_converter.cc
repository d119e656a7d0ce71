// A converter for the tests of prando's regeneration: it prints each of its
// arguments, argument 0 included, in brackets on a line of its own, so that
// a test sees exactly how prando started it, and then does what the
// environment variable FAKE_CONVERTER asks:
//
//   (not set)   copies NAME.DRW, as the argument names it, to NAME.TXT: the
//               drawing of a test holds the text of its export; status 1
//               when there is no such drawing
//   signals     prints "[ignored signals: N ...]", the signals it was
//               started with ignored ("none" for none), then copies
//               (POSIX systems only)
//   exit N      ends with status N, writing nothing
//   end-by N    ends at once, writing nothing, by signal N, or on Windows
//               by TerminateProcess with exit code N
//
// Anything else ends it with status 127 and a message on standard error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

int copy_drawing(const std::string& name) {
    std::ifstream drawing(name + ".DRW", std::ios::binary);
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
#endif
    if (starts_with(behaviour, "exit ")) return std::atoi(behaviour.c_str() + 5);
    if (starts_with(behaviour, "end-by ")) end_by(std::atoi(behaviour.c_str() + 7));
    std::cerr << "fake converter: unknown behaviour " << behaviour << "\n";
    return 127;
}
