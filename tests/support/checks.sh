# Sourced by the tests written in bash: a scratch folder removed at the end,
# fail MESSAGE to count a failed check and go on, finish NAME to end with
# the count, and relabelled to make an export whose labels a test chooses.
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
# relabelled EXPORT FIRST SECOND THIRD: the export (the sample's
# LEV01-10.TXT, say) with its three backgrounds labelled so, on standard
# output.
relabelled() {
  FIRST=$2 SECOND=$3 THIRD=$4 awk '
    index($0, "level01:") == 1 { $0 = ENVIRON["FIRST"] substr($0, 8) }
    index($0, "level02:") == 1 { $0 = ENVIRON["SECOND"] substr($0, 8) }
    index($0, "level03:") == 1 { $0 = ENVIRON["THIRD"] substr($0, 8) }
    { print }' "$1"
}
