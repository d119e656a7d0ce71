#!/usr/bin/env bash
# Runs examples/build.ninja on a scratch copy of examples/, with the built
# tools and the stand-in converter on PATH: what the first ninja (-j8)
# builds, that a second has no work to do, that a newer drawing redoes
# exactly what depends on it (toskaren only when a level file changed), that
# a level file edited by hand remakes the main levels file, and that a
# background added to a drawing joins the game with no edit of build.ninja
# and leaves it when removed.
#   examples_ninja_test.sh EXAMPLES_DIR TOOL_DIR...
source "$(dirname "$0")/examples_common.sh"

# The steps a ninja ran, by their descriptions, sorted.
run_ninja() { ninja "$@" >"$scratch/ninja.out" 2>&1; }
steps() { sed -n 's/^\[[0-9]*\/[0-9]*\] //p' "$scratch/ninja.out" | sort | tr '\n' ';'; }
# Each file's name, inode and time.
stamps() { find . -maxdepth 1 -type f \( -name '*.LEV' -o -name '*.INC' \) -printf '%f %i %T@\n' | sort; }
no_work() {
  run_ninja || fail "$1: ninja failed: $(cat "$scratch/ninja.out")"
  [ "$(cat "$scratch/ninja.out")" = "ninja: no work to do." ] ||
    fail "$1: ninja did something: $(cat "$scratch/ninja.out")"
}
# A drawing saved again, after everything made from it.
redraw() { sleep 0.05 && touch "$1"; }

mkdir "$scratch/ninja"
cp "$examples"/* "$scratch/ninja"
cd "$scratch/ninja"
cp LEV11-20.DRW "$scratch/LEV11-20.DRW.drawn"

# Both drawings newer than their exports (one is missing): everything.
redraw LEV01-10.DRW && touch LEV11-20.DRW
run_ninja -j8 || fail "the first ninja failed: $(cat "$scratch/ninja.out")"
all='converting LEV01-10.DRW;converting LEV11-20.DRW;listing the level files of LEV01-10.TXT;'
all+='listing the level files of LEV11-20.TXT;prando LEV01-10.TXT;prando LEV11-20.TXT;toskaren LEVELS.INC;'
[ "$(steps)" = "$all" ] || fail "the first ninja ran '$(steps)'"
same_as_by_hand "the first ninja" by-hand
no_work "the second ninja"

# A newer drawing, where no level sees it and where one does; a level
# file's body edited by hand, which only toskaren reads.
converted='converting LEV11-20.DRW;listing the level files of LEV11-20.TXT;prando LEV11-20.TXT;'
change_cases="
touched              $converted
gem-drawn-as-bricks  ${converted}toskaren LEVELS.INC;
body-edited          toskaren LEVELS.INC;
"
while read -r name expected; do
  [ -n "$name" ] || continue
  before=$(stamps)
  case $name in
    touched) redraw LEV11-20.DRW ;;
    gem-drawn-as-bricks)
      sed -i '/^background level12/,$ { s/30 31/10 11/; s/32 33/12 13/ }' LEV11-20.DRW && redraw LEV11-20.DRW ;;
    # (After the main levels file made from it, as a drawing saved again.)
    body-edited) sleep 0.05 && sed -i 's/^;-----CREATURE LIST\./;-----CREATURE LIST, edited./' LEVEL11.LEV ;;
  esac
  run_ninja || fail "$name: ninja failed: $(cat "$scratch/ninja.out")"
  [ "$(steps)" = "$expected" ] || fail "$name: ninja ran '$(steps)', not '$expected'"
  if [ "$name" = touched ]; then
    [ "$(stamps)" = "$before" ] || fail "$name: a level file or the main levels file was written"
  else
    cmp -s LEVELS.INC "$scratch/by-hand/LEVELS.INC" && fail "$name: the main levels file is as it was"
  fi
  no_work "$name: the ninja after it"
done <<<"$change_cases"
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

finish examples/build.ninja
