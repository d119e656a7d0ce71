#!/usr/bin/env bash
# The dependency files of prando and toskaren read by the real make and
# ninja, with every name the tools make: folders and labels that hold
# blanks, '$', '#', ':', '%', backslashes and bytes that are not UTF-8,
# and files that stand on disk in another case than typed. Where a file is
# written, both tools find in it the very target and prerequisites: with
# every prerequisite older than the target neither has work to do, and
# each prerequisite made newer in turn makes both want the target again.
# Where no form carries a name to both, the run ends with the tool's
# status, names the character, and writes no dependency file.
#   dependency_names_test.sh EXAMPLES_DIR TOOL_DIR...
set -euo pipefail
examples=$1
shift
for dir in "$@"; do PATH="$dir:$PATH"; done
export PATH
source "$(dirname "$0")/support/checks.sh"

# A path as build.ninja spells it.
ninja_escaped() {
  local path=${1//\$/\$\$}
  path=${path// /\$ }
  printf '%s' "${path//:/\$:}"
}

# reads_back WHAT TARGET PREREQUISITE...: make and ninja read dep.d, here,
# as TARGET depending on each PREREQUISITE.
reads_back() {
  local what=$1 target=$2 prerequisite
  shift 2
  # The rules come from dep.d alone; a terminal rule that matches anything
  # gives each target something to do when it is out of date.
  printf 'include dep.d\n%%::\n\t@:\n' >check.mk
  printf 'rule never\n  command = false\n  depfile = dep.d\n  generator = 1\nbuild %s: never\n' \
    "$(ninja_escaped "$target")" >build.ninja
  touch -d '2024-01-01 00:00' -- "$@"
  touch -d '2024-01-01 01:00' -- "$target"
  make -q -f check.mk -- "$target" >make.out 2>&1 || fail "$what: make has work to do: $(cat make.out) $(cat dep.d)"
  [ "$(ninja -n 2>&1)" = "ninja: no work to do." ] || fail "$what: ninja has work to do: $(ninja -n -d explain 2>&1)"
  for prerequisite in "$@"; do
    touch -d '2024-01-01 02:00' -- "$prerequisite"
    make -q -f check.mk -- "$target" >/dev/null 2>&1 && fail "$what: make does not see $prerequisite: $(cat dep.d)"
    ninja -n 2>&1 | grep -q '^\[1/1\]' || fail "$what: ninja does not see $prerequisite: $(ninja -n 2>&1)"
    touch -d '2024-01-01 00:00' -- "$prerequisite"
  done
}

# refused WHAT STATUS PROBLEM: the run ended with STATUS, its message named
# PROBLEM, and it wrote no dependency file.
refused() {
  [ "$2" = "$3" ] || fail "$1: the run ended with $2, not $3: $(cat run.out)"
  grep -qF "Error: dependency file dep.d cannot name " run.out || fail "$1: no refusal in: $(cat run.out)"
  grep -qF "$4" run.out || fail "$1: the refusal does not say '$4': $(cat run.out)"
  [ ! -e dep.d ] || fail "$1: a dependency file was written: $(cat dep.d)"
}

# An export in FOLDER (made) whose second background is labelled LABEL.
export_in() {
  mkdir -p -- "$1"
  relabelled "$examples/LEV01-10.TXT" level01 "$2" level03 >"$1/LEV01-10.TXT"
  touch -d '2023-01-01 00:00' -- "$1/LEV01-10.TXT"
}

# prando on an export in a folder: the folder and the label are written
# with printf's escapes (\n, \xe9, \\); -MQ names a target instead of the
# level file ("-" for none); the result is "carried" or what the refusal
# says.
n=0
while IFS='|' read -r phony quoted folder label result; do
  [ -n "$phony" ] || continue
  n=$((n + 1))
  printf -v folder '%b' "$folder"
  printf -v label '%b' "$label"
  printf -v quoted '%b' "$quoted"
  what="prando -e '$folder/LEV01-10.TXT' '$label' (-MP: $phony, -MQ: $quoted)"
  mkdir "$scratch/case$n"
  cd "$scratch/case$n"
  export_in "$folder" "$label"
  cp -- "$examples/LEV01-10.DRW" "$folder/"
  touch -d '2022-01-01 00:00' -- "$folder/LEV01-10.DRW"
  options=()
  [ "$phony" = yes ] && options+=(-MP)
  [ "$quoted" = - ] || options+=(-MQ "$quoted")
  status=0
  prando -q -M dep.d "${options[@]}" -e "$folder/LEV01-10.TXT" "$label" >run.out 2>&1 || status=$?
  if [ "$result" != carried ]; then
    refused "$what" "$status" 8 "$result"
    continue
  fi
  [ "$status" = 0 ] || fail "$what: the run ended with $status: $(cat run.out)"
  target=$quoted
  if [ "$target" = - ]; then
    target=$(ls | grep -v -x -F -e dep.d -e run.out -e "$folder")
  else
    touch -- "$target"
  fi
  reads_back "$what" "$target" "$folder/LEV01-10.TXT" "$folder/LEV01-10.DRW"
done <<'ROWS'
yes|-|co:lon|level02|carried
yes|-|sp ace|lv cost|carried
yes|-|dollar$|lv$cost|carried
yes|-|hash#|lv#cost|carried
yes|-|back\\slash|level02|carried
yes|-|-dash|level02|carried
yes|-|caf\xe9|level02|carried
no|-|50%|level02|carried
yes|-|50%|level02|it holds '%', which makes a pattern of a target
yes|-|st*ar|level02|it holds '*'
yes|-|qu?st|level02|it holds '?'
yes|-|new\nline|level02|it holds a newline
yes|-|sub|lv*cost|it holds '*'
yes|out:put|co:lon|level02|carried
yes|out\\|sub|level02|it ends in '\'
ROWS

# The files as they stand on disk: the export, the drawing and a level
# file in lower case, read as the decade export of level 2.
mkdir "$scratch/lower-case"
cd "$scratch/lower-case"
cp "$examples/LEV01-10.TXT" lev01-10.txt
cp "$examples/LEV01-10.DRW" lev01-10.drw
cp "$examples/LEVEL02.LEV" level02.lev
touch -d '2022-01-01 00:00' lev01-10.drw
prando -q -M dep.d 2 >run.out 2>&1 || fail "lower case: prando failed: $(cat run.out)"
[ "$(cat dep.d)" = "level02.lev: lev01-10.drw lev01-10.txt" ] || fail "lower case: the rule reads $(cat dep.d)"
reads_back "lower case" level02.lev lev01-10.drw lev01-10.txt

# An -MT target is make's text as given, but a newline would end the rule.
status=0
rm -f dep.d
prando -q -M dep.d -MT $'one\ntwo' 2 >run.out 2>&1 || status=$?
refused "-MT with a newline" "$status" 8 "it holds a newline"

# toskaren: the main levels file of a level named with a colon.
mkdir "$scratch/toskaren"
cd "$scratch/toskaren"
cp "$examples/LEVEL02.LEV" 'X:Y.LEV'
toskaren -q -M dep.d -MP OUT.INC 'x:y' >run.out 2>&1 || fail "toskaren x:y failed: $(cat run.out)"
reads_back "toskaren x:y" OUT.INC 'X:Y.LEV'
status=0
rm -f dep.d
cp "$examples/LEVEL02.LEV" 'A%B.LEV'
toskaren -q -M dep.d -MP OUT.INC 'a%b' >run.out 2>&1 || status=$?
refused "toskaren a%b with -MP" "$status" 2 "it holds '%'"

finish "dependency names"
