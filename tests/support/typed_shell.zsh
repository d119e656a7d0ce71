# What zsh_offers.zsh and completed_line.zsh share, sourced by them: a shell
# in a pseudo-terminal that is typed at only when its line editor waits.
#
# Nothing is typed ahead of the line editor. Keys that reach the terminal
# while the shell is between commands are taken by the terminal's own line
# discipline, which echoes them and treats ^U as its kill character, so a
# line typed too early is never completed at all. A line is typed once the
# prompt shows, which the line editor draws after it has taken the
# terminal; a key bound to print a marker follows the TAB, so what the
# completion printed is read in full, in the order the editor handles its
# keys, whatever the machine's load. The markers are typed in pieces, so
# that the echo of what is typed never matches what is waited for.
zmodload zsh/zpty

# start_zsh NAME FOLDER [LINE...]: an interactive zsh in the pseudo-terminal
# NAME, with the completion functions of FOLDER first on its fpath, that
# runs each LINE, then binds ^Xm to print @@TABBED@@ and prompts @@READY@@.
start_zsh() {
  local name=$1 folder=$2 each
  shift 2
  zpty $name zsh -f -i
  zpty -w $name "fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
  for each in "$@"; do zpty -w $name "$each"; done
  zpty -w $name 'tabbed() { print -n -- "@@TABB""ED@@" }; zle -N tabbed; bindkey "^Xm" tabbed'
  zpty -w $name "zstyle ':completion:*' menu no; PROMPT='@@READ''Y@@'"
}

# tab_after NAME TYPED: once the shell in NAME prompts, types TYPED and a
# TAB; REPLY is then all it printed up to the marker of ^Xm.
tab_after() {
  local line
  zpty -r -m $1 line '*@@READY@@*' || exit 1
  zpty -w -n $1 "$2"$'\t\C-xm'
  zpty -r -m $1 REPLY '*@@TABBED@@*' || exit 1
}
