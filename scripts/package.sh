#!/usr/bin/env bash
# Builds the .deb and .tar.gz packages with CPack (in build/package) and checks
# them: lintian reports nothing on the .deb, not even its informational and
# pedantic tags; each package holds both tools, every manual page of man/, the
# copyright file and the README, and not the stand-in converter; the tools of
# each package are hardened (stack protector, fortified calls, full RELRO and
# BIND_NOW) and carry no .comment section; the tools unpacked from each
# package run, and write what the built tools write.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package
root=$PWD
build=$root/build/package

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEVEL_TOOLS_TESTS=OFF \
  -DLEVEL_TOOLS_WERROR="${LEVEL_TOOLS_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/*.deb "$build"/*.tar.gz
(cd "$build" && cpack >"$build/cpack.log" 2>&1) || {
  cat "$build/cpack.log"
  exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/level-tools_${version}_$(dpkg --print-architecture).deb
tgz=$build/level-tools-$version-Linux.tar.gz
echo "== packages of version $version: $(basename "$deb") $(basename "$tgz")"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
echo "== lintian --pedantic --display-info"
status=0
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" >"$build/lintian.log" 2>&1 ||
  status=$?
grep -v '^running with root privileges' "$build/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports tags (exit status $status)"

# The files a package must hold, below its prefix (usr/ for the .deb).
expected_files() {
  echo "bin/prando"
  echo "bin/toskaren"
  echo "share/doc/level-tools/copyright"
  echo "share/doc/level-tools/README.md"
  for page in man/*.[1-9]; do
    [ -e "$page" ] || continue
    echo "share/man/man${page##*.}/$(basename "$page").gz"
  done
}
# check_listing NAME PREFIX: the listing on standard input holds every
# expected file below PREFIX, and no converter.
check_listing() {
  local listing
  listing=$(sed "s|^\./||; s|^$2||")
  for file in $(expected_files); do
    grep -qx "$file" <<<"$listing" || fail "$1 lacks $file"
  done
  grep -qi fentalor <<<"$listing" && fail "$1 holds the stand-in converter"
  return 0
}
check_listing .deb usr/ < <(dpkg-deb -c "$deb" | awk '{print $NF}')
check_listing .tar.gz "level-tools-$version-Linux/" < <(tar tzf "$tgz")

# check_hardened PROGRAM: built with the hardening of CMakeLists.txt, and
# stripped of the .comment section.
check_hardened() {
  local name=${1#"$scratch"/} headers dynamic symbols sections
  headers=$(readelf -lW "$1")
  dynamic=$(readelf -dW "$1")
  symbols=$(readelf --dyn-syms -W "$1")
  sections=$(readelf -SW "$1")
  grep -q GNU_RELRO <<<"$headers" || fail "$name has no read-only relocations (RELRO)"
  grep -Eq 'BIND_NOW|FLAGS.* NOW' <<<"$dynamic" || fail "$name is not bound at start (BIND_NOW)"
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols" || fail "$name calls no fortified function"
  grep -q ' \.comment ' <<<"$sections" && fail "$name keeps its .comment section"
  return 0
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/deb"
mkdir "$scratch/tgz"
tar xzf "$tgz" -C "$scratch/tgz" --strip-components 1

# The sample in examples/ run by one pair of tools in a folder of its own:
# the export and the level file only, so that no converter is wanted.
run_sample() {
  mkdir "$scratch/$1"
  cp examples/LEV01-10.TXT examples/LEVEL02.LEV "$scratch/$1"
  (cd "$scratch/$1" && env -i "$2/prando" 1-3 && env -i "$3/toskaren" 1-3) >"$scratch/$1.out"
}
run_sample built "$build/extractor" "$build/builder"
for package in deb tgz; do
  top=$scratch/$package
  [ "$package" = deb ] && top=$scratch/deb/usr
  for tool in prando toskaren; do check_hardened "$top/bin/$tool"; done
  cmp -s "$top/share/doc/level-tools/README.md" README.md || fail "the $package package's README.md is not README.md"
  if ! run_sample "run-$package" "$top/bin" "$top/bin"; then
    fail "the tools of the $package package failed: $(cat "$scratch/run-$package.out")"
    continue
  fi
  diff -r "$scratch/built" "$scratch/run-$package" >/dev/null || fail "the tools of the $package package write other files"
  for tool in prando toskaren; do
    "$top/bin/$tool" --version | grep -q ", package version $version\$" ||
      fail "$tool --version of the $package package does not say version $version"
  done
  cmp -s "$scratch/built.out" "$scratch/run-$package.out" || fail "the tools of the $package package print otherwise"
  for page in $(expected_files | grep '^share/man/'); do
    name=$(basename "$page" .gz)
    zcat "$top/$page" | cmp -s - "man/$name" || fail "the $package package's $page is not man/$name"
  done
done

# The packaged tools carry no test hooks: a fault that a test build's fault
# layer would plant from LEVEL_TOOLS_FAULT (every write failing with "No
# space left on device") changes nothing in what they do.
for package in deb tgz; do
  top=$scratch/$package
  [ "$package" = deb ] && top=$scratch/deb/usr
  mkdir "$scratch/fault-$package"
  cp examples/LEV01-10.TXT examples/LEVEL02.LEV "$scratch/fault-$package"
  if ! (cd "$scratch/fault-$package" && env -i LEVEL_TOOLS_FAULT=call=write,error=28 "$top/bin/prando" 1-3 &&
    env -i LEVEL_TOOLS_FAULT=call=write,error=28 "$top/bin/toskaren" 1-3) >"$scratch/fault-$package.out"; then
    fail "the tools of the $package package obey LEVEL_TOOLS_FAULT: $(cat "$scratch/fault-$package.out")"
  fi
  diff -r "$scratch/built" "$scratch/fault-$package" >/dev/null ||
    fail "the tools of the $package package write other files under LEVEL_TOOLS_FAULT"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "== the packages hold $(expected_files | wc -l) expected files each; their tools run the sample as built"
