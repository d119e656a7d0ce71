# Prints the words of a command line as the shell reads them once a TAB has
# completed it: an interactive SHELL (bash or zsh) in a pseudo-terminal,
# with the completions of FOLDER, is given LINE and a TAB; the line is then
# run as the arguments of printf, which prints each word between < and >,
# one a line. What the shell printed otherwise is left out.
#   zsh -f completed_line.zsh SHELL FOLDER 'prando sp'
zmodload zsh/zpty
local shell=$1 folder=$2 typed=$3 output line
if [[ $shell == bash ]]; then
  zpty completing env TERM=xterm bash --norc --noprofile -i
  zpty -w completing "PS1=; source ${(q)folder}/prando; source ${(q)folder}/toskaren; echo READ''Y"
else
  zpty completing zsh -f -i
  zpty -w completing "PROMPT= ; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
  zpty -w completing "zstyle ':completion:*' menu no; echo READ''Y"
fi
output=
while zpty -r completing line; do
  output+=$line
  [[ $output == *READY* ]] && break
done
# The TAB, then to the line's start, printf before its words, and the line
# ended.
zpty -w -n completing "$typed"$'\t\C-a'
zpty -w -n completing "printf '<%s>\\n' "$'\n'
zpty -w completing 'echo DO''NE'
output=
while zpty -r completing line; do
  output+=$line
  [[ $output == *DONE* ]] && break
done
zpty -d completing
print -l -- ${(M)${(f)${output//$'\r'/}}:#\<*\>}
