# What the tests of examples/ share, sourced by them with their arguments
# (EXAMPLES_DIR TOOL_DIR...): the tools on PATH, a scratch folder removed at
# the end, fail and finish, and in $scratch/by-hand and $scratch/by-hand-13
# what the tools give when run by hand, one step after another, on the
# examples and on them with level13 (a copy of level11) added to
# LEV11-20.DRW; in $scratch/by-hand-names, on them with LEV21-30.TXT, an
# export with no drawing whose labels make and ninja read specially.
set -euo pipefail
examples=$1
shift
for dir in "$@"; do PATH="$dir:$PATH"; done
export PATH

source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"

outputs='LEV01-10.TXT LEV11-20.TXT LEVEL01.LEV LEVEL02.LEV LEVEL03.LEV LEVEL11.LEV LEVEL12.LEV LEVELS.INC'
# same_as_by_hand WHAT [FOLDER]: the outputs here are those of by-hand (or FOLDER).
same_as_by_hand() {
  for file in $outputs; do
    cmp -s "$file" "$scratch/${2:-by-hand}/$file" || fail "$1: $file differs from the tools run by hand"
  done
}
add_level13() { sed -n '/^background level11/,/^background level12/p' "$1" | sed '$d' | sed 's/level11/level13/' >>"$1"; }
# The labels of LEV21-30.TXT, and their level files.
names=('lv$cost' 'lv#cost' 'lv cost')
named_levels=('LV$COST.LEV' 'LV#COST.LEV' 'LV COST.LEV')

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
mkdir "$scratch/by-hand-13"
cp "$scratch/by-hand"/* "$scratch/by-hand-13"
add_level13 "$scratch/by-hand-13/LEV11-20.DRW"
(cd "$scratch/by-hand-13" && fentalor LEV11-20 && prando LEV11-20.TXT && toskaren 1-3 11-13) >/dev/null
mkdir "$scratch/by-hand-names"
cp "$scratch/by-hand"/* "$scratch/by-hand-names"
relabelled "$examples/LEV01-10.TXT" "${names[@]}" >"$scratch/by-hand-names/LEV21-30.TXT"
(cd "$scratch/by-hand-names" && prando LEV21-30.TXT && toskaren 1-3 11-12 "${names[@]}") >/dev/null
# same_names_as_by_hand WHAT: the main levels file and the level files of
# the labels here are those of by-hand-names.
same_names_as_by_hand() {
  local file
  for file in LEVELS.INC "${named_levels[@]}"; do
    cmp -s "$file" "$scratch/by-hand-names/$file" || fail "$1: $file differs from the tools run by hand"
  done
}

# names_then_case BUILDER REDRAW RESTS: a build by BUILDER (run_BUILDER,
# its output in $scratch/BUILDER.out) takes up LEV21-30.TXT, an export with
# no drawing whose labels make and ninja read specially, and then rests
# (RESTS WHAT checks it). Then LEVEL02.LEV is renamed level02.lev and its
# drawing saved again (REDRAW FILE): the build rewrites level02.lev, the
# level file as it stands, and lists it so, so it rests again. Ends with
# the level file renamed back, not yet built.
names_then_case() {
  local builder=$1 redraw=$2 rests=$3
  relabelled LEV01-10.TXT "${names[@]}" >LEV21-30.TXT
  "run_$builder" || fail "the $builder after adding LEV21-30.TXT failed: $(cat "$scratch/$builder.out")"
  same_names_as_by_hand "the $builder after adding LEV21-30.TXT"
  "$rests" "the $builder after adding LEV21-30.TXT"
  mv LEVEL02.LEV level02.lev
  "$redraw" LEV01-10.DRW
  "run_$builder" || fail "the $builder after renaming LEVEL02.LEV failed: $(cat "$scratch/$builder.out")"
  cmp -s level02.lev "$scratch/by-hand/LEVEL02.LEV" || fail "level02.lev is not the level file made by hand"
  [ ! -e LEVEL02.LEV ] || fail "the $builder wrote LEVEL02.LEV beside level02.lev"
  "$rests" "the $builder after renaming LEVEL02.LEV"
  mv level02.lev LEVEL02.LEV
}
