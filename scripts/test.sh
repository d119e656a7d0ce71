#!/usr/bin/env bash
# Builds the tools twice and runs every test on each build: with GCC; with
# Clang under AddressSanitizer and UndefinedBehaviorSanitizer. Both builds
# take the fault layer, so that the table of planted faults runs, and have
# folders of their own, build/test-gcc and build/test-sanitize: the tools a
# user runs by hand (build/tools, from scripts/sample.sh) never obey the
# test hooks. JOBS sets
# the parallel jobs (default: the number of processors);
# LEVEL_TOOLS_WERROR=ON makes warnings errors, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=${JOBS:-$(nproc)}

werror=-DLEVEL_TOOLS_WERROR=${LEVEL_TOOLS_WERROR:-OFF}

cmake -S . -B build/test-gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DLEVEL_TOOLS_TESTS=ON -DLEVEL_TOOLS_FAULT_LAYER=ON "$werror" >/dev/null
cmake --build build/test-gcc -j "$jobs"
ctest --test-dir build/test-gcc -j "$jobs" --output-on-failure

cmake -S . -B build/test-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DLEVEL_TOOLS_SANITIZE=ON -DLEVEL_TOOLS_FAULT_LAYER=ON "$werror" >/dev/null
cmake --build build/test-sanitize -j "$jobs"
ctest --test-dir build/test-sanitize -j "$jobs" --output-on-failure
