#!/usr/bin/env bash
# Runs examples/build.ninja on a scratch copy of examples/, with the built
# tools and the stand-in converter on PATH, every ninja under a time limit:
# what the first ninja (-j8) builds, that a second has no work to do, that
# a newer drawing redoes exactly what depends on it (toskaren only when a
# level file changed), that a level file edited by hand remakes the main
# levels file, that a background added to a drawing joins the game and
# leaves it when removed, that a drawing added to the folder is taken up
# with no edit of build.ninja and leaves the game when removed, that labels
# holding '$', '#' and a blank build and rest, that a level file renamed in
# another case is rewritten where it stands, and that a build that cannot
# go on stops with an error.
#   examples_ninja_test.sh EXAMPLES_DIR TOOL_DIR...
source "$(dirname "$0")/examples_common.sh"

# The steps a ninja ran, by their descriptions, sorted.
run_ninja() { timeout 120 ninja "$@" >"$scratch/ninja.out" 2>&1; }
steps() { sed -n 's/^\[[0-9]*\/[0-9]*\] //p' "$scratch/ninja.out" | LC_ALL=C sort | tr '\n' ';'; }
# expect_steps WHAT STEP...: the last ninja ran these steps, each once.
expect_steps() {
  local what=$1 expected
  shift
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ';')
  [ "$(steps)" = "$expected" ] || fail "$what: ninja ran '$(steps)', not '$expected'"
}
# Each file's name, inode and time.
stamps() { find . -maxdepth 1 -type f \( -name '*.LEV' -o -name '*.INC' \) -printf '%f %i %T@\n' | sort; }
no_work() {
  run_ninja || fail "$1: ninja failed: $(cat "$scratch/ninja.out")"
  [ "$(cat "$scratch/ninja.out")" = "ninja: no work to do." ] ||
    fail "$1: ninja did something: $(cat "$scratch/ninja.out")"
}
# A drawing saved again, after everything made from it.
redraw() { sleep 0.05 && touch "$1"; }
looked='looking at the drawings and exports of the folder'

mkdir "$scratch/ninja"
cp "$examples"/* "$scratch/ninja"
cd "$scratch/ninja"
cp LEV11-20.DRW "$scratch/LEV11-20.DRW.drawn"

# Both drawings newer than their exports: everything, the folder looked at
# first.
redraw LEV01-10.DRW && touch LEV11-20.DRW
run_ninja -j8 || fail "the first ninja failed: $(cat "$scratch/ninja.out")"
listed=('listing the level files of LEV01-10.TXT' 'listing the level files of LEV11-20.TXT')
expect_steps "the first ninja" 'converting LEV01-10.DRW' 'converting LEV11-20.DRW' "${listed[@]}" "$looked" \
  'prando LEV01-10.TXT' 'prando LEV11-20.TXT' 'toskaren LEVELS.INC'
same_as_by_hand "the first ninja" by-hand
no_work "the second ninja"

# A newer drawing, where no level sees it and where one does; a level
# file's body edited by hand, which only toskaren reads. An edit by sed
# writes a new file into the folder, which is then looked at again, and
# its exports listed again.
converted=('converting LEV11-20.DRW' 'listing the level files of LEV11-20.TXT' 'prando LEV11-20.TXT')
for name in touched gem-drawn-as-bricks body-edited; do
  before=$(stamps)
  case $name in
    touched) redraw LEV11-20.DRW ;;
    gem-drawn-as-bricks)
      sed -i '/^background level12/,$ { s/30 31/10 11/; s/32 33/12 13/ }' LEV11-20.DRW && redraw LEV11-20.DRW ;;
    # (After the main levels file made from it, as a drawing saved again.)
    body-edited) sleep 0.05 && sed -i 's/^;-----CREATURE LIST\./;-----CREATURE LIST, edited./' LEVEL11.LEV ;;
  esac
  run_ninja || fail "$name: ninja failed: $(cat "$scratch/ninja.out")"
  case $name in
    touched) expect_steps "$name" "${converted[@]}" ;;
    gem-drawn-as-bricks) expect_steps "$name" "${converted[@]:0:1}" "${listed[@]}" "$looked" 'prando LEV11-20.TXT' \
      'toskaren LEVELS.INC' ;;
    body-edited) expect_steps "$name" "${listed[@]}" "$looked" 'toskaren LEVELS.INC' ;;
  esac
  if [ "$name" = touched ]; then
    [ "$(stamps)" = "$before" ] || fail "$name: a level file or the main levels file was written"
  else
    cmp -s LEVELS.INC "$scratch/by-hand/LEVELS.INC" && fail "$name: the main levels file is as it was"
  fi
  no_work "$name: the ninja after it"
done
cp "$scratch/LEV11-20.DRW.drawn" LEV11-20.DRW && redraw LEV11-20.DRW
cp "$scratch/by-hand/LEVEL11.LEV" .
run_ninja || fail "the ninja after undoing the changes failed: $(cat "$scratch/ninja.out")"
same_as_by_hand "the ninja after undoing the changes" by-hand

# A background added to a drawing joins the game; removed, it leaves it.
add_level13 LEV11-20.DRW && redraw LEV11-20.DRW
run_ninja || fail "the ninja after adding level13 failed: $(cat "$scratch/ninja.out")"
outputs="$outputs LEVEL13.LEV" same_as_by_hand "the ninja after adding level13" by-hand-13
no_work "the ninja after adding level13"
cp "$scratch/LEV11-20.DRW.drawn" LEV11-20.DRW && redraw LEV11-20.DRW
run_ninja || fail "the ninja after removing level13 failed: $(cat "$scratch/ninja.out")"
same_as_by_hand "the ninja after removing level13" by-hand
no_work "the ninja after removing level13"
rm LEVEL13.LEV

# A drawing added to the folder, LEV21-30.DRW (the levels of LEV11-20.DRW
# as level21 and level22): with no edit of build.ninja, one ninja builds
# its levels into the main levels file, as the tools run by hand do, and
# then rests; removed with its export, it leaves the game.
mkdir "$scratch/by-hand-21"
cp "$scratch/by-hand"/* "$scratch/by-hand-21"
sed 's/level1\([12]\)/level2\1/' LEV11-20.DRW >"$scratch/by-hand-21/LEV21-30.DRW"
(cd "$scratch/by-hand-21" && fentalor LEV21-30 && prando LEV21-30.TXT && toskaren 1-3 11-12 21-22) >/dev/null
cp "$scratch/by-hand-21/LEV21-30.DRW" .
run_ninja || fail "the ninja after adding LEV21-30.DRW failed: $(cat "$scratch/ninja.out")"
expect_steps "the ninja after adding LEV21-30.DRW" 'converting LEV21-30.DRW' "${listed[@]}" \
  'listing the level files of LEV21-30.TXT' "$looked" 'prando LEV21-30.TXT' 'toskaren LEVELS.INC'
outputs="$outputs LEVEL21.LEV LEVEL22.LEV" same_as_by_hand "the ninja after adding LEV21-30.DRW" by-hand-21
no_work "the ninja after adding LEV21-30.DRW"
rm LEV21-30.* LEVEL21.LEV LEVEL22.LEV
run_ninja || fail "the ninja after removing LEV21-30.DRW failed: $(cat "$scratch/ninja.out")"
same_as_by_hand "the ninja after removing LEV21-30.DRW" by-hand
no_work "the ninja after removing LEV21-30.DRW"

# Labels that ninja and make read specially, in an export with no drawing,
# and a level file renamed in another case: no work to do after each.
names_then_case ninja redraw no_work
# Labels that build.ninja or a dependency file cannot carry stop the build
# with an error that says why, on every ninja.
for label in 'lv*cost' 'lv|cost'; do
  relabelled LEV01-10.TXT "$label" level32 level33 >LEV31-40.TXT
  case $label in
    *'*'*) why="cannot name LV*COST.LEV: it holds '*'" ;;
    *) why="a level file's name holds '|', which build.ninja cannot name" ;;
  esac
  for attempt in first second; do
    status=0
    run_ninja || status=$?
    [ "$status" != 0 ] && [ "$status" != 124 ] || fail "$attempt ninja with $label ended with $status"
    grep -qF "$why" "$scratch/ninja.out" || fail "$attempt ninja with $label did not say why: $(cat "$scratch/ninja.out")"
  done
  rm -f LEV31-40.* LV*COST.LEV LEVEL32.LEV LEVEL33.LEV
done
rm -f LEV21-30.* "${named_levels[@]}"
run_ninja || fail "the ninja after removing the labels failed: $(cat "$scratch/ninja.out")"
same_as_by_hand "the ninja after removing the labels" by-hand
no_work "the ninja after removing the labels"

finish examples/build.ninja
