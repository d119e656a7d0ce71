#!/usr/bin/env bash
# Builds the tools twice and runs every test on each build: with GCC; with
# Clang under AddressSanitizer and UndefinedBehaviorSanitizer. Both builds
# take the fault layer, so that the table of planted faults runs. JOBS sets
# the parallel jobs (default: the number of processors);
# LEVEL_TOOLS_WERROR=ON makes warnings errors, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=${JOBS:-$(nproc)}

werror=-DLEVEL_TOOLS_WERROR=${LEVEL_TOOLS_WERROR:-OFF}

cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DLEVEL_TOOLS_TESTS=ON -DLEVEL_TOOLS_FAULT_LAYER=ON "$werror" >/dev/null
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc -j "$jobs" --output-on-failure

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DLEVEL_TOOLS_SANITIZE=ON -DLEVEL_TOOLS_FAULT_LAYER=ON "$werror" >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure
