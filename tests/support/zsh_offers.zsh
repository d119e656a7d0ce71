# Prints what zsh's completion offers for a command line, one match a line,
# quoted as the shell reads it back, sorted: an interactive zsh in a pseudo-terminal, with the completion
# functions of FOLDER first on its fpath, is given the line and a TAB, and
# prints each match as compadd adds it.
#   zsh -f zsh_offers.zsh FOLDER 'toskaren OUT.INC '
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PROMPT= ; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'compadd() { builtin compadd -O hits "$@"; print -l -- "<<${^hits[@]}>>"; builtin compadd "$@" }'
zpty -w shell "zstyle ':completion:*' menu no; echo READY"
zpty -r shell line '*READY*'
zpty -r shell line '*READY*'
zpty -w -n shell "$2"$'\t'
zpty -w shell $'\C-u'
zpty -w shell 'echo DONE'
output=
while zpty -r shell line; do
  output+=$line
  [[ $output == *DONE*DONE* ]] && break
done
zpty -d shell
matches=(${(u)${(M)${(s:>>:)${output//$'\r'/}}:#*<<*}#*<<})
print -rl -- ${(o)${(q)${matches:#}}}
