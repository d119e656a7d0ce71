#!/usr/bin/env bash
# Builds the tools and their tests for 64-bit Windows with MinGW-w64 (in
# build/windows, with the fault layer of the tests), runs every test that is
# not POSIX-only under wine, and builds the Windows .zip package from a build
# of the tools alone (build/windows-package) and checks it: it holds both
# .exe files, the
# README for Windows users, LICENSE, the copyright file and the manual pages as HTML,
# and nothing else; what the README and the pages point at is in it; its
# tools, run under wine, write what the built ones write.
#
# Wine gets a prefix of its own in build/windows/wine, and one wine server
# for the whole run, stopped at the end. JOBS sets the parallel jobs (default:
# the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/windows
package_build=$root/build/windows-package
jobs=${JOBS:-$(nproc)}

bash scripts/install-deps.sh windows

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wine
export WINEARCH=win64
export WINEDEBUG=-all
# No offer to install the .NET and HTML runtimes while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# What the run leaves is undone at the end, whatever happens: the wine
# server of this prefix alone is stopped, the small disk unmounted, the
# scratch folder removed.
small_disk=$build/small-disk
mounted=
scratch=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$mounted" ]; then umount "$small_disk" || true; fi
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
# One server for every program of the run, kept between them.
"$wineserver" -p
# The prefix made before any test program runs: test discovery starts them
# during the build.
echo "== wine prefix $WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DLEVEL_TOOLS_GTEST_SOURCE=/usr/src/googletest -DLEVEL_TOOLS_FAULT_LAYER=ON \
  -DLEVEL_TOOLS_WERROR="${LEVEL_TOOLS_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
# A disk of 512 KiB for the full-disk test, where one can be mounted (as
# root); the tools under wine see it through drive Z:, which is /.
mkdir -p "$small_disk"
if mount -t tmpfs -o size=512k tmpfs "$small_disk" 2>/dev/null; then
  mounted=yes
  export LEVEL_TOOLS_SMALL_DISK="Z:$small_disk"
else
  echo "== no small disk could be mounted: the full-disk test is skipped"
fi
# Now and then a wine process dies before the test program starts: a
# failure with no output of the test's own, which says nothing about the
# tools. Such a test, and only such a test, is run once more; any other
# failure fails the run at once (scripts/never-started.awk reads ctest's
# logs of the run for it).
logs=$build/Testing/Temporary
rm -f "$logs/LastTestsFailed.log"
if ! ctest --test-dir "$build" -j "$jobs" --output-on-failure; then
  if ! again=$(awk -f scripts/never-started.awk "$logs/LastTest.log" "$logs/LastTestsFailed.log"); then
    echo "FAIL: tests failed under wine"
    exit 1
  fi
  echo "== tests that never started, run once more:"
  sed 's/^/   /' <<<"$again"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure -I "0,0,0,$(cut -d: -f1 <<<"$again" | paste -sd,)"
fi

echo "== the Windows package"
# The tools as they ship: no tests, no fault layer.
cmake -S . -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DLEVEL_TOOLS_TESTS=OFF \
  -DLEVEL_TOOLS_WERROR="${LEVEL_TOOLS_WERROR:-OFF}" >/dev/null
cmake --build "$package_build" -j "$jobs" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$package_build/CMakeCache.txt")
zip=$package_build/level-tools-$version-win64.zip
rm -f "$zip"
(cd "$package_build" && cpack >"$package_build/cpack.log" 2>&1) || {
  cat "$package_build/cpack.log"
  exit 1
}
scratch=$(mktemp -d)
(cd "$scratch" && cmake -E tar xf "$zip")
top=$scratch/level-tools-$version-win64
listing=$(cd "$top" && find . -type f | sed 's|^\./||' | sort)
expected=$({
  printf '%s\n' README.txt LICENSE.txt copyright.txt bin/prando.exe bin/toskaren.exe
  for page in man/*.[1-9]; do echo "doc/$(basename "$page").html"; done
} | sort)
if [ "$listing" != "$expected" ]; then
  echo "FAIL: the .zip holds:"
  echo "$listing"
  echo "where it should hold:"
  echo "$expected"
  exit 1
fi
# What the README and the manual pages point at is in the .zip: the files the
# README names (bin\NAME, doc\NAME, a .txt or .html name in lower case), and
# the pages that each HTML page links to.
missing=
for name in $(grep -oE '(bin|doc)\\[A-Za-z0-9._-]+|\<[a-z0-9_-]+\.(txt|html)\>' "$top/README.txt" | tr '\\' / | sort -u); do
  grep -qx "$name" <<<"$listing" || missing+=" $name (README.txt)"
done
for page in "$top"/doc/*.html; do
  for link in $(grep -o 'href="[^"#:]*"' "$page" | sed 's/^href="//; s/"$//' | sort -u); do
    grep -qx "doc/$link" <<<"$listing" || missing+=" doc/$link ($(basename "$page"))"
  done
done
if [ -n "$missing" ]; then
  echo "FAIL: the .zip lacks what its files point at:$missing"
  exit 1
fi
cmp -s "$top/copyright.txt" <(sed 's/$/\r/' packaging/copyright) || {
  echo "FAIL: the .zip's copyright.txt is not packaging/copyright"
  exit 1
}
cmp -s "$top/LICENSE.txt" <(sed 's/$/\r/' LICENSE) || {
  echo "FAIL: the .zip's LICENSE.txt is not LICENSE"
  exit 1
}
# The sample run by the built tools and by the packaged ones, each in a
# folder of its own.
run_sample() {
  mkdir "$scratch/$1"
  cp examples/LEV01-10.TXT examples/LEVEL02.LEV "$scratch/$1"
  (cd "$scratch/$1" && "$wine" "$2/prando.exe" 1-3 && "$wine" "$3/toskaren.exe" 1-3) >"$scratch/$1.out"
}
run_sample built "$build/extractor" "$build/builder"
run_sample packaged "$top/bin" "$top/bin"
if ! diff -r "$scratch/built" "$scratch/packaged" >/dev/null ||
  ! cmp -s "$scratch/built.out" "$scratch/packaged.out"; then
  echo "FAIL: the packaged tools write or print otherwise than the built ones"
  exit 1
fi
"$wine" "$top/bin/prando.exe" --version | head -n 1 | grep -q "^prando (level-tools) $version" || {
  echo "FAIL: the packaged prando.exe does not say version $version"
  exit 1
}
echo "== $(basename "$zip"): both tools, the README, the licence, the copyright file and $(ls "$top"/doc | wc -l) manual pages as HTML;"
echo "   its tools run the sample as built"
