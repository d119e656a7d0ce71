#!/usr/bin/env bash
# Runs examples/Makefile on a scratch copy of examples/, with the built tools
# and the stand-in converter on PATH: what the first make builds, that a
# second does nothing, what a newer drawing remakes, and what each failing
# step leaves for the next make.
#   examples_makefile_test.sh EXAMPLES_DIR TOOL_DIR...
set -euo pipefail
examples=$1
shift
for dir in "$@"; do PATH="$dir:$PATH"; done
export PATH

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The stamps are set by hand before each step, so that what a make remade is
# what is newer than them, however coarse the file system's clock.
old='2024-01-01 00:00'
older_than_now='2024-01-01 12:00'
age_all() { touch -d "$old" ./*; }
remade() { find . -maxdepth 1 -type f -newermt '2024-01-02' -printf '%f\n' | sort | tr '\n' ' '; }
stamps() { find . -maxdepth 1 -printf '%f %T@\n' | sort; }
run_make() { make "$@" >"$scratch/make.out" 2>&1; }
outputs='LEV01-10.TXT LEV11-20.TXT LEVEL01.LEV LEVEL02.LEV LEVEL03.LEV LEVEL11.LEV LEVEL12.LEV LEVELS.INC'
same_as_by_hand() {
  for file in $outputs; do
    cmp -s "$file" "$scratch/by-hand/$file" || fail "$1: $file differs from the tools run by hand"
  done
}

# What the tools give when run by hand, one step after another.
mkdir "$scratch/by-hand"
cp "$examples"/* "$scratch/by-hand"
(
  cd "$scratch/by-hand"
  fentalor LEV01-10
  fentalor LEV11-20
  prando LEV01-10.TXT
  prando LEV11-20.TXT
  toskaren 1-3 11-12
) >/dev/null

mkdir "$scratch/make"
cp "$examples"/* "$scratch/make"
cd "$scratch/make"

# The first make: both drawings are newer than their exports (one export is
# missing), so everything is built.
age_all
touch -d "$older_than_now" LEV01-10.DRW LEV11-20.DRW
if ! run_make -j 4; then
  fail "the first make failed:"
  cat "$scratch/make.out"
fi
[ "$(remade)" = "$outputs " ] || fail "the first make remade '$(remade)', not '$outputs '"
grep -q 'Updating' "$scratch/make.out" && fail "prando ran the converter itself: the export was not made first"
same_as_by_hand "the first make"

# The second make, on the stamps the first one left: nothing to do.
before=$(stamps)
run_make || fail "the second make failed"
grep -q "Nothing to be done for 'all'" "$scratch/make.out" ||
  fail "the second make did something: $(cat "$scratch/make.out")"
[ "$(stamps)" = "$before" ] || fail "the second make changed stamps"

# One drawing newer than its export: that export, its level files and the
# main levels file only.
age_all
touch -d "$older_than_now" LEV11-20.DRW
run_make || fail "the make after touching LEV11-20.DRW failed"
[ "$(remade)" = "LEV11-20.TXT LEVEL11.LEV LEVEL12.LEV LEVELS.INC " ] ||
  fail "touching LEV11-20.DRW remade '$(remade)'"
same_as_by_hand "the make after touching LEV11-20.DRW"

# Failing steps. Each case breaks one step, runs make (which must fail), then
# asks make whether the broken step's target is still to be made, undoes the
# break and checks that the next make gives the files a clean build gives.
cat >"$scratch/cut-converter" <<'EOF'
#!/bin/sh
# A converter that writes the start of the export and fails.
head -c 100 "$1.DRW" >"$1.TXT"
exit 1
EOF
chmod +x "$scratch/cut-converter"
cp LEV11-20.DRW LEVEL12.LEV "$scratch"

break_step() {
  converter=fentalor
  case $1 in
    bad-drawing) echo 'no such line' >>LEV11-20.DRW ;;
    cut-export) touch LEV11-20.DRW && converter=$scratch/cut-converter ;;
    level-file-unwritable) touch LEV01-10.DRW && mkdir 'LEVEL03.$$$' ;;
    bad-level-file) sed -i '1s/START/BEGIN/' LEVEL12.LEV ;;
  esac
}
undo_break() {
  case $1 in
    bad-drawing) cp "$scratch/LEV11-20.DRW" . ;;
    level-file-unwritable) rmdir 'LEVEL03.$$$' ;;
    bad-level-file) cp "$scratch/LEVEL12.LEV" . ;;
  esac
}

# case                   target that must be left to make
cases='
bad-drawing              LEV11-20.TXT
cut-export               LEV11-20.TXT
level-file-unwritable    LEVEL03.LEV
bad-level-file           LEVELS.INC
'
while read -r name target; do
  [ -n "$name" ] || continue
  break_step "$name"
  if run_make FENTALOR="$converter"; then
    fail "$name: make succeeded"
  fi
  make -q "$target" && fail "$name: make takes $target as up to date after the failure"
  # A level file is kept whole, never deleted: the level file with settings
  # written by hand keeps them.
  for level in LEVEL01.LEV LEVEL02.LEV LEVEL03.LEV LEVEL11.LEV LEVEL12.LEV; do
    [ -f "$level" ] || fail "$name: $level was deleted"
  done
  undo_break "$name"
  run_make || fail "$name: the make after undoing the break failed: $(cat "$scratch/make.out")"
  same_as_by_hand "$name: the make after undoing the break"
done <<<"$cases"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "examples/Makefile: all checks passed"
