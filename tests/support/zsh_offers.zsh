# Prints what zsh's completion offers for a command line, one match a line,
# quoted as the shell reads it back, sorted: an interactive zsh in a
# pseudo-terminal, with the completion functions of FOLDER first on its
# fpath, is given the line and a TAB, and prints each match as compadd adds
# it.
#   zsh -f zsh_offers.zsh FOLDER 'toskaren OUT.INC '
#
# Nothing is typed ahead of the line editor. Keys that reach the terminal
# while the shell is between commands are taken by the terminal's own line
# discipline, which echoes them and treats ^U as its kill character, so a
# line typed too early is never completed at all. The line is typed once the
# prompt shows, which zle draws after it has taken the terminal; a key bound
# to print a marker follows the TAB, so the matches are read in full, in the
# order zle handles its keys, whatever the machine's load.
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'compadd() { builtin compadd -O hits "$@"; print -l -- "<<${^hits[@]}>>"; builtin compadd "$@" }'
zpty -w shell 'tabbed() { print -n -- "@@TABB""ED@@" }; zle -N tabbed; bindkey "^Xm" tabbed'
# The markers are typed in pieces, so that the echo of these lines never
# matches what is waited for.
zpty -w shell "zstyle ':completion:*' menu no; PROMPT='@@READ''Y@@'"
zpty -r -m shell line '*@@READY@@*' || exit 1
zpty -w -n shell "$2"$'\t\C-xm'
zpty -r -m shell output '*@@TABBED@@*' || exit 1
zpty -d shell
matches=(${(u)${(M)${(s:>>:)${output//$'\r'/}}:#*<<*}#*<<})
print -rl -- ${(o)${(q)${matches:#}}}
