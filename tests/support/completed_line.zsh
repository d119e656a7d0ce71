# Prints the words of a command line as the shell reads them once a TAB has
# completed it: an interactive SHELL (bash or zsh) in a pseudo-terminal,
# with the completions of FOLDER, is given LINE and a TAB; the line is then
# run as the arguments of printf, which prints each word between < and >,
# one a line. What the shell printed otherwise is left out. The shell is
# typed at as typed_shell.zsh tells.
#   zsh -f completed_line.zsh SHELL FOLDER 'prando sp'
source ${0:A:h}/typed_shell.zsh
local shell=$1 folder=$2 typed=$3 output
if [[ $shell == bash ]]; then
  zpty completing env TERM=xterm bash --norc --noprofile -i
  zpty -w completing "source ${(q)folder}/prando; source ${(q)folder}/toskaren"
  zpty -w completing "bind -x '\"\\C-xm\": printf @@TABB''ED@@'; PS1='@@READ''Y@@'"
else
  start_zsh completing "$folder"
fi
tab_after completing "$typed"
# To the line's start, printf before its words; to its end, a command that
# says the line has run; and the line ended.
zpty -w -n completing $'\C-a'"printf '<%s>\\n' "$'\C-e'"; echo @@DO''NE@@"$'\n'
zpty -r -m completing output '*@@DONE@@*' || exit 1
zpty -d completing
print -l -- ${(M)${(f)${output//$'\r'/}}:#\<*\>}
