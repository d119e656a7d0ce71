# Sourced by the tests written in bash: a scratch folder removed at the end,
# fail MESSAGE to count a failed check and go on, and finish NAME to end
# with the count.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures $1 check(s) failed"
    exit 1
  fi
  echo "$1: every check passed"
}
