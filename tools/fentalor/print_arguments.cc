// Prints each of its arguments, argument 0 included, in brackets on a line
// of its own, so that a test sees exactly how another program started it.
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    for (int i = 0; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    return 0;
}
