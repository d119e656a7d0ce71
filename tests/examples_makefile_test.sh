#!/usr/bin/env bash
# Runs examples/Makefile on a scratch copy of examples/, with the built tools
# and the stand-in converter on PATH, every make under a time limit: what
# the first make builds (with -j8), quietly, that a second does nothing (and
# make -q and make -n agree), what a drawing changed where no level sees it
# remakes (its export and list only) and what one changed in a level
# remakes, that a background added to a drawing joins the game with no edit
# of the Makefile and leaves it when removed, that labels holding '$', '#'
# and a blank build and rest, that a level file renamed in another case is
# rewritten where it stands, that a build that cannot go on stops with an
# error and never loops, what `make check` says and `make clean` removes,
# and what each failing step leaves for the next make.
#   examples_makefile_test.sh EXAMPLES_DIR TOOL_DIR...
source "$(dirname "$0")/examples_common.sh"

# The stamps are set by hand before each step, so that what a make remade is
# what is newer than them, however coarse the file system's clock.
old='2024-01-01 00:00'
older_than_now='2024-01-01 12:00'
age_all() { touch -d "$old" ./*; }
remade() { find . -maxdepth 1 -type f -newermt '2024-01-02' -printf '%f\n' | sort | tr '\n' ' '; }
stamps() { find . -maxdepth 1 -type f -printf '%f %i %T@\n' | sort; }
# Every make runs under a time limit: one that does not end fails.
run_make() { timeout 120 make "$@" >"$scratch/make.out" 2>&1; }
made='LEV01-10.TXT LEV01-10.d LEV01-10.levels LEV01-10.list LEV11-20.TXT LEV11-20.d LEV11-20.levels LEV11-20.list
LEVEL01.LEV LEVEL02.LEV LEVEL03.LEV LEVEL11.LEV LEVEL12.LEV LEVELS.INC LEVELS.d LEVELS.stamp'
made=$(echo $made)
# A make that has nothing to do says nothing, and make -q and make -n agree.
nothing_to_do() {
  run_make || fail "$1: the make failed: $(cat "$scratch/make.out")"
  [ ! -s "$scratch/make.out" ] || fail "$1: the make did something: $(cat "$scratch/make.out")"
  timeout 120 make -q || fail "$1: make -q says something is out of date"
  [ -z "$(timeout 120 make -n 2>&1)" ] || fail "$1: make -n prints work: $(timeout 120 make -n 2>&1)"
}

mkdir "$scratch/make"
cp "$examples"/* "$scratch/make"
cd "$scratch/make"

# The first make: both drawings are newer than their exports, so
# everything is built, and the tools say nothing of it (-q).
age_all
touch -d "$older_than_now" LEV01-10.DRW LEV11-20.DRW
if ! run_make -j8; then
  fail "the first make failed:"
  cat "$scratch/make.out"
fi
[ "$(remade)" = "$made " ] || fail "the first make remade '$(remade)', not '$made '"
grep -q 'Updating' "$scratch/make.out" && fail "prando ran the converter itself: the export was not made first"
grep -q -e 'Processing file' -e 'Building main level file' "$scratch/make.out" &&
  fail "the tools printed their progress: $(cat "$scratch/make.out")"
same_as_by_hand "the first make"

# The second make, on what the first one left: nothing to do.
before=$(stamps)
nothing_to_do "the second make"
[ "$(stamps)" = "$before" ] || fail "the second make changed stamps"

# A drawing changed where no level sees it (touched, or its rows above the
# playfield of level12 redrawn): its export and its list are made again, and
# no level file or main levels file changes, not even its time.
# The files besides the drawing, its export and its list: name, inode, time.
others() { stamps | grep -v -e '^LEV11-20\.'; }
cp LEV11-20.DRW "$scratch/LEV11-20.DRW.drawn"
for change in touched above-the-playfield; do
  age_all
  if [ $change = above-the-playfield ]; then
    sed -i '/^background level12/,/^fill 01$/s/^fill 01$/fill 00/' LEV11-20.DRW
    cmp -s LEV11-20.DRW "$scratch/LEV11-20.DRW.drawn" && fail "$change: the drawing is as it was"
  fi
  touch -d "$older_than_now" LEV11-20.DRW
  before=$(others)
  run_make || fail "$change: the make failed: $(cat "$scratch/make.out")"
  [ "$(remade)" = "LEV11-20.TXT LEV11-20.levels " ] || fail "$change: the make remade '$(remade)'"
  [ "$(others)" = "$before" ] || fail "$change: a file besides the export and its list changed its time or was replaced"
  if [ $change = above-the-playfield ]; then
    cmp -s LEV11-20.TXT "$scratch/by-hand/LEV11-20.TXT" && fail "$change: the export is as it was"
  fi
  nothing_to_do "$change: the make after it"
done
cp "$scratch/LEV11-20.DRW.drawn" LEV11-20.DRW
run_make || fail "the make after drawing LEV11-20.DRW back failed"
same_as_by_hand "the make after drawing LEV11-20.DRW back"

# The gem of level12 drawn as bricks: that level file and the main levels
# file change, and the other level file of the drawing keeps its time.
age_all
sed -i '/^background level12/,$ { s/30 31/10 11/; s/32 33/12 13/ }' LEV11-20.DRW
touch -d "$older_than_now" LEV11-20.DRW
run_make || fail "the make after redrawing level12 failed"
[ "$(remade)" = "LEV11-20.TXT LEV11-20.levels LEVEL12.LEV LEVELS.INC LEVELS.stamp " ] ||
  fail "redrawing level12 remade '$(remade)'"
cmp -s LEVEL12.LEV "$scratch/by-hand/LEVEL12.LEV" && fail "redrawing level12 left its level file as it was"
nothing_to_do "the make after redrawing level12"
cp "$scratch/LEV11-20.DRW.drawn" LEV11-20.DRW
run_make || fail "the make after drawing the gem back failed"
same_as_by_hand "the make after drawing the gem back"

# A background added to a drawing (level13, a copy of level11) joins the
# game on the next make, with no edit of the Makefile, as the tools run by
# hand on it join it; removed again, it leaves the game.
add_level13 LEV11-20.DRW
run_make || fail "the make after adding level13 failed: $(cat "$scratch/make.out")"
outputs="$outputs LEVEL13.LEV" same_as_by_hand "the make after adding level13" by-hand-13
nothing_to_do "the make after adding level13"
cp "$scratch/LEV11-20.DRW.drawn" LEV11-20.DRW
run_make || fail "the make after removing level13 failed: $(cat "$scratch/make.out")"
same_as_by_hand "the make after removing level13"
rm LEVEL13.LEV

# A file that is missing is made by its step, however new the step's target.
for file in LEVEL03.LEV LEVELS.INC; do
  rm "$file"
  run_make || fail "the make after removing $file failed: $(cat "$scratch/make.out")"
  same_as_by_hand "the make after removing $file"
done

# Labels that make reads specially, in an export with no drawing, and a
# level file renamed in another case: make, make -q and make -n rest after
# each.
names_then_case make touch nothing_to_do
run_make || fail "the make after renaming level02.lev back failed: $(cat "$scratch/make.out")"
# A label that no dependency file carries stops the build with an error, on
# every make, and never loops.
relabelled LEV01-10.TXT 'lv*cost' level32 level33 >LEV31-40.TXT
for attempt in first second; do
  status=0
  run_make || status=$?
  [ "$status" != 0 ] && [ "$status" != 124 ] || fail "$attempt make with lv*cost ended with $status"
  grep -qF "cannot name LV*COST.LEV: it holds '*'" "$scratch/make.out" ||
    fail "$attempt make with lv*cost did not say why: $(cat "$scratch/make.out")"
done
rm -f LEV31-40.* 'LV*COST.LEV' LEVEL32.LEV LEVEL33.LEV
# A list that names a level file prando did not write (here by a prando
# whose list is in lower case) stops the build with an error: read again,
# the make would find it missing without end.
printf '%s\n' '#!/bin/sh' \
  'if [ "$1" = --list ]; then prando "$@" | tr A-Z a-z; else exec prando "$@"; fi' >"$scratch/lower-case-list"
chmod +x "$scratch/lower-case-list"
touch LEV21-30.TXT
status=0
run_make PRANDO="$scratch/lower-case-list" || status=$?
[ "$status" != 0 ] && [ "$status" != 124 ] || fail "the make with a list in lower case ended with $status"
grep -qF 'prando --list names lv$cost.lev, which prando did not write' "$scratch/make.out" ||
  fail "the make with a list in lower case did not say why: $(cat "$scratch/make.out")"
run_make || fail "the make after the list in lower case failed: $(cat "$scratch/make.out")"
same_names_as_by_hand "the make after the list in lower case"
nothing_to_do "the make after the list in lower case"
rm -f LEV21-30.* "${named_levels[@]}"
run_make || fail "the make after removing LEV21-30.TXT failed: $(cat "$scratch/make.out")"
same_as_by_hand "the make after removing LEV21-30.TXT"

# make check: makes nothing, and fails with the worst status of the tools'
# checks: 0 when all is up to date; 1 when the main levels file is out of
# date (a level file's body edited by hand), which only toskaren's check
# sees; 4 when a level file is out of date for prando and another is no
# level file at all, so that every check is run, not only the first.
break_for_check() {
  case $1 in
    body-edited) sed -i 's/^;-----CREATURE LIST\./;-----CREATURE LIST, edited./' LEVEL11.LEV ;;
    block-edited-and-not-a-level) sed -i '/START OF BACKGROUND DATA/{n;s/^/;an edit\r\n/}' LEVEL01.LEV
      sed -i '1s/START/BEGIN/' LEVEL12.LEV ;;
  esac
}
# case                          status  a line of its output
check_cases='
up-to-date                      0       -
body-edited                     1       LEVELS.INC would change from line
block-edited-and-not-a-level    4       LEVEL01.LEV would change from line
'
while read -r name status line; do
  [ -n "$name" ] || continue
  run_make || fail "check, $name: the make before the check failed"
  cp LEVEL01.LEV LEVEL11.LEV LEVEL12.LEV "$scratch"
  break_for_check "$name"
  before=$(stamps)
  if run_make check; then got=0; else got=$(sed -n 's/^make: \*\*\* \[.*check\] Error \([0-9]*\)$/\1/p' "$scratch/make.out"); fi
  [ "$got" = "$status" ] || fail "check, $name: the check ended with '$got', not $status: $(cat "$scratch/make.out")"
  if [ "$line" = - ]; then
    [ ! -s "$scratch/make.out" ] || fail "check, $name: the check said: $(cat "$scratch/make.out")"
  else
    grep -q "$line" "$scratch/make.out" || fail "check, $name: no '$line' in: $(cat "$scratch/make.out")"
  fi
  [ "$(stamps)" = "$before" ] || fail "check, $name: the check changed files"
  cp "$scratch/LEVEL01.LEV" "$scratch/LEVEL11.LEV" "$scratch/LEVEL12.LEV" .
done <<<"$check_cases"

# make clean: removes what make made and can make again, and nothing else:
# not the level files, and not an export whose drawing is not here.
run_make || fail "the make before cleaning failed"
run_make clean || fail "make clean failed"
[ "$(ls | tr '\n' ' ')" = "LEV01-10.DRW LEV11-20.DRW LEVEL01.LEV LEVEL02.LEV LEVEL03.LEV LEVEL11.LEV LEVEL12.LEV Makefile build.ninja " ] ||
  fail "make clean left $(ls | tr '\n' ' ')"
run_make -j8 || fail "the make after cleaning failed: $(cat "$scratch/make.out")"
same_as_by_hand "the make after cleaning"
mv LEV01-10.DRW "$scratch"
run_make clean || fail "make clean without LEV01-10.DRW failed"
[ -f LEV01-10.TXT ] || fail "make clean removed an export that has no drawing"
[ -f LEV11-20.TXT ] && fail "make clean kept the export of LEV11-20.DRW"
mv "$scratch/LEV01-10.DRW" .
run_make || fail "the make after cleaning without LEV01-10.DRW failed"
same_as_by_hand "the make after cleaning without LEV01-10.DRW"

# Failing steps. Each case breaks one step, runs make (which must fail),
# then checks that the broken step's target is still to be made (missing, or
# not newer than what it is made from), undoes the break and checks that the
# next make gives the files a clean build gives.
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
    # The block edited by hand, so that the run must write the level file.
    level-file-unwritable) touch LEV01-10.DRW && mkdir 'LEVEL03.$$$' && sed -i 's/;Row 1/;Row one/' LEVEL03.LEV ;;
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

# case                   target that must be left to make, and what it is made from
cases='
bad-drawing              LEV11-20.TXT      LEV11-20.DRW
cut-export               LEV11-20.TXT      LEV11-20.DRW
level-file-unwritable    LEV01-10.levels   LEV01-10.TXT
bad-level-file           LEVELS.stamp      LEVEL12.LEV
'
while read -r name target source; do
  [ -n "$name" ] || continue
  # The break newer than everything the last make wrote, however coarse the
  # clock.
  age_all
  break_step "$name"
  if run_make FENTALOR="$converter"; then
    fail "$name: make succeeded"
  fi
  [ ! -e "$target" ] || [ "$source" -nt "$target" ] ||
    fail "$name: $target is left newer than $source, as if the failed step had been done"
  # A level file is kept whole, never deleted: the level file with settings
  # written by hand keeps them.
  for level in LEVEL01.LEV LEVEL02.LEV LEVEL03.LEV LEVEL11.LEV LEVEL12.LEV; do
    [ -f "$level" ] || fail "$name: $level was deleted"
  done
  undo_break "$name"
  run_make || fail "$name: the make after undoing the break failed: $(cat "$scratch/make.out")"
  same_as_by_hand "$name: the make after undoing the break"
done <<<"$cases"

finish examples/Makefile
