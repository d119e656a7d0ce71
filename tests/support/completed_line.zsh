# Prints the words of a command line as the shell reads them once a TAB has
# completed it: an interactive SHELL (bash or zsh) in a pseudo-terminal,
# with the completions of FOLDER, is given LINE and a TAB; the line is then
# run as the arguments of printf, which prints each word between < and >,
# one a line. What the shell printed otherwise is left out.
#   zsh -f completed_line.zsh SHELL FOLDER 'prando sp'
#
# As in zsh_offers.zsh, nothing is typed ahead of the line editor: the line
# is typed once the prompt shows, and the rest once a key bound to print a
# marker, after the TAB, has printed it. The markers are typed in pieces, so
# that no echo of what is typed matches what is waited for.
zmodload zsh/zpty
local shell=$1 folder=$2 typed=$3 output line
if [[ $shell == bash ]]; then
  zpty completing env TERM=xterm bash --norc --noprofile -i
  zpty -w completing "source ${(q)folder}/prando; source ${(q)folder}/toskaren"
  zpty -w completing "bind -x '\"\\C-xm\": printf @@TABB''ED@@'; PS1='@@READ''Y@@'"
else
  zpty completing zsh -f -i
  zpty -w completing "fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
  zpty -w completing 'tabbed() { print -n -- "@@TABB""ED@@" }; zle -N tabbed; bindkey "^Xm" tabbed'
  zpty -w completing "zstyle ':completion:*' menu no; PROMPT='@@READ''Y@@'"
fi
zpty -r -m completing line '*@@READY@@*' || exit 1
zpty -w -n completing "$typed"$'\t\C-xm'
zpty -r -m completing line '*@@TABBED@@*' || exit 1
# To the line's start, printf before its words; to its end, a command that
# says the line has run; and the line ended.
zpty -w -n completing $'\C-a'"printf '<%s>\\n' "$'\C-e'"; echo @@DO''NE@@"$'\n'
zpty -r -m completing output '*@@DONE@@*' || exit 1
zpty -d completing
print -l -- ${(M)${(f)${output//$'\r'/}}:#\<*\>}
