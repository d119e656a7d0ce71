# Prints what zsh's completion offers for a command line, one match a line,
# quoted as the shell reads it back, sorted: an interactive zsh in a
# pseudo-terminal, with the completion functions of FOLDER first on its
# fpath, is given the line and a TAB, and prints each match as compadd adds
# it (typed_shell.zsh tells how it is typed at).
#   zsh -f zsh_offers.zsh FOLDER 'toskaren OUT.INC '
source ${0:A:h}/typed_shell.zsh
start_zsh shell "$1" 'compadd() { builtin compadd -O hits "$@"; print -l -- "<<${^hits[@]}>>"; builtin compadd "$@" }'
tab_after shell "$2"
zpty -d shell
matches=(${(u)${(M)${(s:>>:)${REPLY//$'\r'/}}:#*<<*}#*<<})
print -rl -- ${(o)${(q)${matches:#}}}
