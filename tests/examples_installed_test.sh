#!/usr/bin/env bash
# The examples as a user meets them: the build installed into a scratch
# prefix, its examples copied as the manual page says (cp -p, keeping their
# times), and built there by make and by ninja with the installed tools on
# PATH and no converter anywhere on it. Each builds what the tools run by
# hand on the sample give, runs no converter, and then has nothing to do.
#   examples_installed_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
source "$(dirname "$0")/support/checks.sh"

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.out" 2>&1 ||
  { cat "$scratch/install.out"; exit 1; }
examples=$scratch/prefix/share/doc/level-tools/examples
PATH=$scratch/prefix/bin:/usr/bin:/bin
export PATH
if command -v FENTALOR >/dev/null || command -v fentalor >/dev/null; then
  fail "a converter is on PATH ($PATH): the test would prove nothing"
  finish "installed examples"
fi

mkdir "$scratch/by-hand"
cp -p "$examples"/* "$scratch/by-hand"
(cd "$scratch/by-hand" && prando LEV01-10.TXT && prando LEV11-20.TXT && toskaren 1-3 11-12) >/dev/null ||
  fail "the tools run by hand on the installed sample failed"

for tool in make ninja; do
  mkdir "$scratch/$tool"
  cp -p "$examples"/* "$scratch/$tool"
  cd "$scratch/$tool"
  timeout 120 "$tool" >"$scratch/$tool.out" 2>&1 || fail "$tool on the installed examples failed: $(cat "$scratch/$tool.out")"
  grep -q -e 'converting' -e 'Updating' "$scratch/$tool.out" && fail "$tool ran a converter: $(cat "$scratch/$tool.out")"
  for file in LEVEL01.LEV LEVEL02.LEV LEVEL03.LEV LEVEL11.LEV LEVEL12.LEV LEVELS.INC; do
    cmp -s "$file" "$scratch/by-hand/$file" || fail "$tool on the installed examples: $file differs from the tools run by hand"
  done
  if [ "$tool" = make ]; then
    timeout 120 make -q || fail "make -q after make on the installed examples says something is out of date"
  else
    [ "$(timeout 120 ninja 2>&1)" = "ninja: no work to do." ] || fail "the second ninja on the installed examples did work"
  fi
done

finish "installed examples"
