#!/usr/bin/env bash
# Checks the manual pages with mandoc -T lint; any message fails the check.
# Each page's footer must name the system and its release: the line
# ".Os SYSTEM" (level-tools and the version of project()).
# usage: lint.sh SCRATCH-TREE SYSTEM PAGE...
#
# The pages are put in a manual tree of their own (SCRATCH-TREE/man1, man5)
# and the lint looks up cross references (Xr) there as well, so that a
# reference from one page to another is checked before the pages are
# installed. -W style reports every message but those of the BSD systems'
# own base conventions, which mandoc checks only on those systems.
set -euo pipefail
if ! command -v mandoc >/dev/null; then
  echo "SKIPPED: mandoc is not installed (Debian package mandoc; bash scripts/install-deps.sh test installs it)"
  exit 77
fi
tree=$1
system=$2
shift 2
for page in "$@"; do
  if [ "$(grep '^\.Os' "$page")" != ".Os $system" ]; then
    echo "$page: its footer is not \".Os $system\": $(grep '^\.Os' "$page" || echo 'no .Os line')"
    exit 1
  fi
done
rm -rf "$tree"
for page in "$@"; do
  mkdir -p "$tree/man${page##*.}"
  cp "$page" "$tree/man${page##*.}/"
done
makewhatis "$tree"
status=0
messages=$(mandoc -T lint -W style -M "$tree" "$@" 2>&1) || status=$?
if [ -n "$messages" ] || [ "$status" -ne 0 ]; then
  printf '%s\n' "$messages"
  echo "mandoc -T lint: exit status $status"
  exit 1
fi
echo "mandoc -T lint: no messages on $# pages"
