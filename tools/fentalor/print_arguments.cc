// Prints each of its arguments, argument 0 included, in brackets on a line
// of its own, so that a test sees exactly how another program started it.
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    return 0;
}
