#!/usr/bin/env bash
# Builds the .tar.gz package with CPack (in build/package), the .deb (in
# build/package-deb), and the Windows .zip with MinGW-w64 (in
# build/package-win64), each twice, the second time in another folder
# (build/package-again, build/package-deb-again, build/package-win64-again),
# and checks that the two builds of each are the
# same byte for byte: SOURCE_DATE_EPOCH is the time of the commit. Then it
# checks the .deb and the .tar.gz: lintian reports nothing on the .deb, not
# even its informational and pedantic tags; each package holds both tools,
# every manual page of man/, the copyright file, the changelog, the README,
# CHANGELOG.md, docs/, the examples and the completions, and not the
# stand-in converter; every relative link of the installed Markdown files
# leads to an installed file; the tools of each package are hardened (stack
# protector, fortified calls, full RELRO and BIND_NOW) and carry no .comment
# section; the .deb's tools load the shared C++ runtime, the .tar.gz's
# have it linked in; the tools unpacked from each package run, and write what the
# built tools write; the completions unpacked make the tools' completions.
# (scripts/test-windows.sh checks what the .zip holds.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package windows
root=$PWD
build=$root/build/package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || {
    echo "package.sh: no commit to take the packages' time from; set SOURCE_DATE_EPOCH" >&2
    exit 1
  }
fi
# The .zip keeps local times: the same zone for every build. The .deb's own
# members (control.tar.gz, data.tar.gz) get the modes of the files CPack
# makes for them: the same umask for every build.
export SOURCE_DATE_EPOCH TZ=UTC
umask 022

# build_packages FOLDER GENERATOR [CMAKE OPTION...]: the package of
# CPack's GENERATOR (DEB, TGZ, ZIP) of a build in FOLDER, made anew.
build_packages() {
  local folder=$1 generator=$2
  shift 2
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEVEL_TOOLS_TESTS=OFF \
    -DLEVEL_TOOLS_WERROR="${LEVEL_TOOLS_WERROR:-OFF}" "$@" >/dev/null
  cmake --build "$folder" -j "$(nproc)" >/dev/null
  rm -f "$folder"/*.deb "$folder"/*.tar.gz "$folder"/*.zip
  (cd "$folder" && cpack -G "$generator" >"$folder/cpack.log" 2>&1) || {
    cat "$folder/cpack.log"
    exit 1
  }
}
windows=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake")
echo "== two builds of each package, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
# The .tar.gz carries tools with the C++ runtime linked in, as every build
# of the project makes them; the .deb's use Debian's shared runtime
# libraries, as Debian's packages do.
deb_build=(-DLEVEL_TOOLS_STATIC_RUNTIME=OFF)
build_packages "$build" TGZ
build_packages "$build-again" TGZ
build_packages "$build-deb" DEB "${deb_build[@]}"
build_packages "$build-deb-again" DEB "${deb_build[@]}"
build_packages "$build-win64" ZIP "${windows[@]}"
build_packages "$build-win64-again" ZIP "${windows[@]}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build-deb/level-tools_${version}_$(dpkg --print-architecture).deb
tgz=$build/level-tools-$version-Linux.tar.gz
zip=$build-win64/level-tools-$version-win64.zip
echo "== packages of version $version: $(basename "$deb") $(basename "$tgz") $(basename "$zip")"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# in_name_order: the member names on standard input stand in the order of
# their names, a folder at a time ("a/b" before "a-c").
in_name_order() {
  local names
  names=$(cat)
  [ "$names" = "$(sed 's|/|\x01|g' <<<"$names" | LC_ALL=C sort | sed 's|\x01|/|g')" ]
}
in_name_order < <(dpkg-deb --fsys-tarfile "$deb" | tar t) || fail "the .deb's files are not in name order"
in_name_order < <(tar tzf "$tgz") || fail "the .tar.gz's members are not in name order"
in_name_order < <(cmake -E tar tf "$zip") || fail "the .zip's members are not in name order"
for package in "$deb" "$tgz" "$zip"; do
  again=$(dirname "$package")-again/$(basename "$package")
  if cmp -s "$package" "$again"; then
    echo "   $(basename "$package") is the same from both builds: $(sha256sum <"$package" | cut -c 1-16)"
  else
    fail "two builds of $(basename "$package") differ"
  fi
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
echo "== lintian --pedantic --display-info"
status=0
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" >"$build/lintian.log" 2>&1 ||
  status=$?
grep -v '^running with root privileges' "$build/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports tags (exit status $status)"

# The files a package must hold, below its prefix (usr/ for the .deb).
expected_files() {
  local doc=share/doc/level-tools name
  echo "bin/prando"
  echo "bin/toskaren"
  for name in copyright changelog.gz README.md.gz CHANGELOG.md.gz docs/performance.md.gz docs/reliability.md.gz \
    docs/level02.svg \
    examples/Makefile examples/build.ninja examples/LEV01-10.DRW examples/LEV01-10.TXT examples/LEV11-20.DRW \
    examples/LEV11-20.TXT examples/LEVEL02.LEV; do
    echo "$doc/$name"
  done
  for name in prando toskaren; do
    echo "share/bash-completion/completions/$name"
    echo "share/zsh/vendor-completions/_$name"
  done
  echo "share/bash-completion/completions/level-tools"
  echo "share/zsh/vendor-completions/_level_tools_names"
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
grep -qx "level-tools-$version-Linux/LICENSE" <<<"$(tar tzf "$tgz")" || fail ".tar.gz lacks LICENSE"
grep -qx "level-tools-$version-win64/LICENSE.txt" <<<"$(cmake -E tar tf "$zip")" || fail ".zip lacks LICENSE.txt"

# check_links TOP: every relative link of the installed Markdown files,
# below TOP/share/doc/level-tools, leads to an installed file.
check_links() {
  local doc file link target
  for doc in $(cd "$1/share/doc/level-tools" && find . -name '*.md.gz' | sort); do
    file=$1/share/doc/level-tools/$doc
    for link in $(zcat "$file" | grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' |
      grep -v '^#' | sort -u); do
      target=$(dirname "$file")/${link%%#*}
      [ -f "$target" ] || fail "the installed ${doc#./} links to $link, which is not installed"
      links_checked=$((links_checked + 1))
    done
  done
}
links_checked=0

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

# check_runtime PROGRAM SHARED: the C++ runtime library is one that PROGRAM
# loads (SHARED yes) or linked into it (no); the C library is always shared.
check_runtime() {
  local name=${1#"$scratch"/} needed
  needed=$(readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -q '^libc\.so' <<<"$needed" || fail "$name does not load the shared C library"
  if [ "$2" = yes ]; then
    grep -q '^libstdc++\.so' <<<"$needed" || fail "$name does not load Debian's shared C++ runtime"
  else
    grep -Eq '^(libstdc\+\+|libgcc_s)\.so' <<<"$needed" && fail "$name loads the C++ runtime: $(paste -sd ' ' <<<"$needed")"
  fi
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
# The main levels file of the examples, made by the built tools by hand.
mkdir "$scratch/examples-built"
cp examples/LEV01-10.TXT examples/LEV11-20.TXT examples/LEVEL02.LEV "$scratch/examples-built"
(cd "$scratch/examples-built" && "$build/extractor/prando" -q LEV01-10.TXT && "$build/extractor/prando" -q LEV11-20.TXT &&
  "$build/builder/toskaren" -q 1-3 11-12) >"$scratch/examples-built.out" 2>&1 ||
  fail "the built tools on the examples failed: $(cat "$scratch/examples-built.out")"
for package in deb tgz; do
  top=$scratch/$package
  [ "$package" = deb ] && top=$scratch/deb/usr
  for tool in prando toskaren; do
    check_hardened "$top/bin/$tool"
    check_runtime "$top/bin/$tool" "$([ "$package" = deb ] && echo yes || echo no)"
  done
  zcat "$top/share/doc/level-tools/README.md.gz" | sed 's/\.md\.gz/.md/g' | cmp -s - README.md ||
    fail "the $package package's README.md.gz is not README.md with links to the names installed"
  check_links "$top"
  for tool in prando toskaren; do
    shown=$(bash -c 'source "$1" && complete -p "$2"' - "$top/share/bash-completion/completions/$tool" "$tool" 2>&1)
    [ "$shown" = "complete -F _$tool $tool" ] || fail "the $package package's completion of $tool: $shown"
  done
  if ! run_sample "run-$package" "$top/bin" "$top/bin"; then
    fail "the tools of the $package package failed: $(cat "$scratch/run-$package.out")"
    continue
  fi
  diff -r "$scratch/built" "$scratch/run-$package" >/dev/null || fail "the tools of the $package package write other files"
  for tool in prando toskaren; do
    "$top/bin/$tool" --version | head -n 1 | grep -qx "$tool (level-tools) $version" ||
      fail "$tool --version of the $package package does not say version $version"
  done
  cmp -s "$scratch/built.out" "$scratch/run-$package.out" || fail "the tools of the $package package print otherwise"
  for page in $(expected_files | grep '^share/man/'); do
    name=$(basename "$page" .gz)
    zcat "$top/$page" | cmp -s - "man/$name" || fail "the $package package's $page is not man/$name"
  done
  # Its examples, copied as the manual page says (with their times), build
  # with make and with ninja, with its tools and no converter on PATH.
  for builder in make ninja; do
    copy=$scratch/examples-$package-$builder
    mkdir "$copy"
    cp -p "$top/share/doc/level-tools/examples"/* "$copy"
    (cd "$copy" && env -i PATH="$top/bin:/usr/bin:/bin" timeout 120 "$builder") >"$copy.out" 2>&1 ||
      fail "$builder on the $package package's examples failed: $(cat "$copy.out")"
    cmp -s "$copy/LEVELS.INC" "$scratch/examples-built/LEVELS.INC" ||
      fail "$builder on the $package package's examples made another LEVELS.INC"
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
echo "== the packages hold $(expected_files | wc -l) expected files each; $links_checked links of their Markdown files"
echo "   resolve; their tools run the sample as built"
