#!/usr/bin/env bash
# The completions of packaging/completions: each bash file, sourced, makes
# its tool's completion (`complete -p`), and what bash and zsh (where it is
# installed) offer in a folder of exports, level files and other files:
# options, exports and main levels files in any case as the first argument
# only, level files by their names. Names are data: a background label that
# holds the shell's syntax is offered as it stands and runs nothing, a file
# name with a blank is offered whole and one with a newline not in pieces,
# and what a TAB puts on the line, in a real bash and zsh, reads back as the
# very name.
#   completions_test.sh COMPLETIONS_DIR TOOL_DIR...
set -euo pipefail
completions=$(cd "$1" && pwd)
shift
for dir in "$@"; do PATH="$dir:$PATH"; done
export PATH

support=$(cd "$(dirname "$0")/support" && pwd)
source "$support/checks.sh"

for tool in prando toskaren; do
  shown=$(bash -c 'source "$1" && complete -p "$2"' - "$completions/$tool" "$tool" 2>&1) ||
    fail "sourcing $tool's completion: $shown"
  [ "$shown" = "complete -F _$tool $tool" ] || fail "complete -p $tool says: $shown"
done

# zsh_offered FOLDER LINE: what an interactive zsh offers on a TAB after
# LINE in FOLDER, through the completion functions of the folder, quoted as
# the shell reads it back, sorted, on one line.
zsh_offered() {
  (cd "$1" && LC_ALL=C timeout 30 zsh -f "$support/zsh_offers.zsh" "$completions" "$2" | paste -sd " ")
}

# check_zsh_offers FOLDER [WHERE]: for each row on standard input,
# WANT|LINE, that zsh offers WANT on a TAB after LINE in FOLDER; WHERE, in
# the failure's words, says in what folder.
check_zsh_offers() {
  local want words got
  while IFS='|' read -r want words; do
    got=$(zsh_offered "$1" "$words")
    [ "$got" = "$want" ] || fail "zsh: ${words}<TAB>${2:+ $2} offers '$got', not '$want'"
  done
}

# The zsh completions parse, where zsh is installed.
if command -v zsh >/dev/null; then
  for file in _prando _toskaren _level_tools_names; do
    zsh -n "$completions/$file" || fail "the zsh completion $file does not parse"
  done
fi

# offered TOOL WORD...: what the completion offers for the last WORD, in
# the folder $folder (the scratch folder unless set), called as bash calls
# it: the line typed, its words joined by blanks, and the part of the last
# word after its last ':' or '=', which readline replaces. Each entry is
# what goes into the line, quoted as the shell reads it back, a folder with
# a '/'; sorted, on one line.
offered() {
  local tool=$1
  shift
  (cd "${folder:-$scratch}" && bash -c '
    source "$1"; tool=$2; shift 2
    COMP_WORDS=("$tool" "$@"); COMP_CWORD=$#
    COMP_LINE=$tool; for word in "$@"; do COMP_LINE+=" $word"; done; COMP_POINT=${#COMP_LINE}
    replaced=${COMP_WORDS[COMP_CWORD]}; replaced=${replaced##*[:=]}
    "_$tool" "$tool" "$replaced" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " "' \
    - "$completions/$tool" "$tool" "$@")
}

# check_offers [WHERE]: for each row on standard input, WANT|TOOL|WORDS,
# that the completion of TOOL offers WANT after WORDS are typed, the last
# one being completed (an empty one after a trailing blank); WHERE, in the
# failure's words, says in what folder.
check_offers() {
  local want tool words got
  local -a typed
  while IFS='|' read -r want tool words; do
    read -ra typed <<<"$words"
    [[ -z $words || $words == *' ' ]] && typed+=("")
    got=$(offered "$tool" "${typed[@]}")
    [ "$got" = "$want" ] || fail "$tool ${words}<TAB>${1:+ $1} offers '$got', not '$want'"
  done
}

mkdir "$scratch/sub"
touch "$scratch"/{LEV01-10.TXT,lev11-20.txt,notes.dat,LEVEL02.LEV,level05.lev,MAIN.INC,old.inc,dep.d,levels.svg}

# Each row: what is offered, the tool, then the words typed, the last one
# being completed.
check_offers <<'ROWS'
--check|prando|--ch
--dry-run|prando|-n --dr
-M -MP -MQ -MT|prando|-M
--unmatched|prando|--u
--show --svg|prando|--s
levels.svg sub/|prando|--svg 
LEV01-10.TXT lev11-20.txt sub/|prando|--svg levels.svg 
LEV01-10.TXT|prando|L
LEV01-10.TXT lev11-20.txt sub/|prando|
dep.d|prando|-M de
lev11-20.txt|prando|-e l
lev11-20.txt|prando|--export=l
|prando|-- -
--check|toskaren|--ch
|toskaren|--un
LEVEL02 MAIN.INC level05 old.inc sub/|toskaren|
LEVEL02 level05|toskaren|OUT.INC 
LEVEL02 level05|toskaren|-n 2 
MAIN.INC|toskaren|M
dep.d|toskaren|-M de
ROWS

# The same for zsh, where it is installed: what an interactive zsh offers
# on a TAB, through the completion functions of the folder.
if command -v zsh >/dev/null; then
  check_zsh_offers "$scratch" <<'ROWS'
--check|prando --ch
--unmatched|prando --un
--show --svg|prando --s
levels.svg sub|prando --svg 
-M -MP -MQ -MT|prando -M
LEV01-10.TXT lev11-20.txt sub|prando 
lev11-20.txt|prando -e l
lev11-20.txt|prando --export=l
--check|toskaren --ch
LEVEL02 MAIN.INC level05 old.inc sub|toskaren 
LEVEL02 level05|toskaren OUT.INC 
ROWS
fi

# The backgrounds of the exports at hand, as `prando --list` gives them, in
# a folder holding the sample export: those of the export named, else of
# every export of the folder.
folder=$scratch/sample
mkdir "$folder"
cp "$(dirname "$0")/../examples/LEV01-10.TXT" "$(dirname "$0")/../examples/LEVEL02.LEV" "$folder"
while IFS='|' read -r want words; do
  read -ra typed <<<"$words"
  [[ -z $words || $words == *' ' ]] && typed+=("")
  got=$(offered prando "${typed[@]}")
  [ "$got" = "$want" ] || fail "prando ${words}<TAB> in the sample offers '$got', not '$want'"
  if command -v zsh >/dev/null; then
    got=$(zsh_offered "$folder" "prando $words")
    [ "$got" = "$want" ] || fail "zsh: prando ${words}<TAB> in the sample offers '$got', not '$want'"
  fi
done <<'ROWS'
LEV01-10.TXT level01 level02 level03|
level01 level02 level03|l
level01 level02 level03|LEV01-10.TXT level0
level01 level02 level03|lev01-10 
level01 level02 level03|--export ./LEV01-10.TXT 
level01 level02 level03|-n 5 l
level02|-- 1 level02
ROWS

# Names that hold the shell's syntax: an export whose labels are a$(>PW),
# lv$(id) and lv cost, a file name with a blank and one with a newline, a
# folder with a colon, a level file with one. Nothing offered is run or
# expanded, so no file appears in the folder.
folder=$scratch/names
mkdir -p "$folder/co:lon"
relabelled "$(dirname "$0")/../examples/LEV01-10.TXT" 'a$(>PW)' 'lv$(id)' 'lv cost' >"$folder/PACK.TXT"
touch "$folder/sp ace.TXT" "$folder/new"$'\n'"line.TXT" "$folder/co:lon/LEV01-10.TXT" "$folder/X:Y.LEV"
listing() { (cd "$folder" && find . | LC_ALL=C sort); }
before=$(listing)
check_offers "among the names" <<'ROWS'
PACK.TXT a\$\(\>pw\) co:lon/ lv\ cost lv\$\(id\) sp\ ace.TXT|prando|
lv\ cost lv\$\(id\)|prando|PACK.TXT lv
lv\$\(id\)|prando|PACK.TXT lv\$
sp\ ace.TXT|prando|--export=sp
lon/|prando|co:l
lon/LEV01-10.TXT|prando|-e co:lon/L
X:Y|toskaren|OUT.INC X
ROWS
if command -v zsh >/dev/null; then
  check_zsh_offers "$folder" "among the names" <<'ROWS'
lv\ cost lv\$\(id\)|prando PACK.TXT lv
a\$\(\>pw\)|prando PACK.TXT a
X:Y|toskaren OUT.INC X
ROWS
  # What a TAB puts on the line, in bash and in zsh, read back as the shell
  # reads the line: each word between < and >.
  for shell in bash zsh; do
    while IFS='|' read -r want line; do
      got=$(cd "$folder" && LC_ALL=C timeout 30 zsh -f "$support/completed_line.zsh" "$shell" "$completions" "$line" |
        paste -sd " ")
      [ "$got" = "$want" ] || fail "$shell: ${line}<TAB> gives '$got', not '$want'"
    done <<'ROWS'
<prando> <sp ace.TXT>|prando sp
<prando> <--export=sp ace.TXT>|prando --export=sp
<prando> <PACK.TXT> <lv cost>|prando PACK.TXT lv\ c
<prando> <PACK.TXT> <lv$(id)>|prando PACK.TXT lv\$
<prando> <PACK.TXT> <a$(>pw)>|prando PACK.TXT a
<toskaren> <OUT.INC> <X:Y>|toskaren OUT.INC X
ROWS
  done
fi
[ "$(listing)" = "$before" ] || fail "completing made files: $(listing)"

finish "completion"
