#!/usr/bin/env bash
# scripts/never-started.awk on ctest's logs of two recorded runs of the
# Windows suite, made with stand-ins for wine and the test programs:
# in never-started/ a golden test failed with no output at all and another
# test with wine's line alone, so both are run again; in failed-with-output/
# a golden test failed with output of its own beside one that never started,
# so the run fails. The golden tests' names go on after the test's own
# ("  # GetParam() = ..."), as they stand in ctest's logs.
#   never_started_test.sh AWK_SCRIPT LOGS_DIR
set -euo pipefail
script=$1
logs=$2
source "$(dirname "$0")/support/checks.sh"
never_started() { awk -f "$script" "$1/LastTest.log" "${2:-$1/LastTestsFailed.log}"; }

if never_started "$logs/never-started" >"$scratch/out" 2>"$scratch/err"; then
  diff -u "$logs/never-started/LastTestsFailed.log" "$scratch/out" ||
    fail "the tests to run again are not the two that never started"
  [ ! -s "$scratch/err" ] || fail "a run to be repeated printed: $(cat "$scratch/err")"
else
  fail "tests that never started were not to be run again: $(cat "$scratch/err")"
fi

if never_started "$logs/failed-with-output" >"$scratch/out" 2>"$scratch/err"; then
  fail "a golden test that failed with output of its own was to be run again: $(cat "$scratch/out")"
fi
[ ! -s "$scratch/out" ] || fail "a failed run named tests to run again: $(cat "$scratch/out")"
grep -q '^failed with output of its own: Cases/GoldenTest\..*/toskaren_bad_level_binary_garbage  # GetParam() = ' \
  "$scratch/err" || fail "the test that failed with its own output is not named: $(cat "$scratch/err")"
if grep -q 'prando_export_header_width_140_refused' "$scratch/err"; then
  fail "the test that never started is named as failed with its own output"
fi

# A run that failed with no test failed (LastTestsFailed.log empty or not
# written) fails too.
: >"$scratch/empty.log"
for failed_log in "$scratch/empty.log" "$scratch/missing.log"; do
  if never_started "$logs/never-started" "$failed_log" >/dev/null 2>&1; then
    fail "a run without failed tests, $(basename "$failed_log"), was to be repeated"
  fi
done

finish "never-started"
