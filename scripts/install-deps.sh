#!/usr/bin/env bash
# Installs the Debian packages that a job of the project needs, where they
# are missing. Each script names the profiles of its job:
#
#   install-deps.sh PROFILE...
#
#   build    the tools and the stand-in converter (scripts/sample.sh)
#   test     both test builds, GCC and Clang with the sanitizers, GoogleTest,
#            make and ninja for the examples' tests, mandoc for the manual
#            pages' lint, zsh for the completions' test, python3 and
#            chromium for the tests of prando's pictures (scripts/test.sh)
#   package  the .deb and .tar.gz and their checks (scripts/package.sh)
#   windows  the MinGW-w64 build, its tests under wine, and the .zip with the
#            manual pages as HTML (scripts/test-windows.sh)
#   bench    the benchmark's build and its measuring tools (bench/run.sh)
#   fuzz     the libFuzzer targets, built with Clang (fuzz/run.sh)
#
# As root it installs what is missing with apt-get (recommended packages
# left out); as another user it names what is missing and fails. On a system
# without dpkg it only names the packages it would want.
set -euo pipefail

usage="usage: install-deps.sh build|test|package|windows|bench|fuzz..."

# packages_of PROFILE: the Debian packages of PROFILE, one a line.
packages_of() {
  case $1 in
    build) printf '%s\n' cmake ninja-build make g++ ;;
    test)
      packages_of build
      printf '%s\n' clang libclang-rt-14-dev libgtest-dev mandoc zsh python3 chromium
      ;;
    # dpkg-shlibdeps (dpkg-dev) and file give the .deb its dependencies.
    package)
      packages_of build
      printf '%s\n' dpkg-dev file lintian
      ;;
    # googletest: its sources, built with the cross compiler.
    windows) printf '%s\n' cmake ninja-build g++-mingw-w64-x86-64 wine64 googletest mandoc ;;
    bench)
      packages_of build
      printf '%s\n' hyperfine time
      ;;
    fuzz) printf '%s\n' cmake ninja-build clang libclang-rt-14-dev ;;
    *) return 1 ;;
  esac
}

[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
wanted=()
for profile in "$@"; do
  list=$(packages_of "$profile") || { echo "install-deps.sh: no profile $profile; $usage" >&2; exit 2; }
  mapfile -t -O "${#wanted[@]}" wanted <<<"$list"
done

if ! command -v dpkg-query >/dev/null; then
  echo "install-deps.sh: not a Debian system; $* needs the equivalents of: $(printf '%s\n' "${wanted[@]}" | sort -u | tr '\n' ' ')" >&2
  exit 0
fi
need=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" = "ii " ] || need+=("$package")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: missing Debian packages for $*: ${need[*]}" >&2
  echo "  install them as root: apt-get install --no-install-recommends ${need[*]}" >&2
  exit 1
fi
echo "== installing ${need[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
