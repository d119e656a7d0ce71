#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 30)
# on a corpus seeded from the test fixtures, after replaying the kept
# reproducers of earlier findings. Fails when any target finds a crash, a
# leak, undefined behaviour, a hang or a runaway allocation; the input that
# did it is left in build-fuzz/findings/TARGET/.
#
#   bash fuzz/run.sh [SECONDS]
#
# For a longer hunt give more seconds, e.g. `bash fuzz/run.sh 3600`; the
# corpora in build-fuzz/corpus/ grow from run to run. Run as root it
# installs clang and its runtimes where they are missing
# (scripts/install-deps.sh fuzz).
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
bash "$root/scripts/install-deps.sh" fuzz
cxx="${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DLEVEL_TOOLS_FUZZ=ON -DLEVEL_TOOLS_SANITIZE=ON \
  -DLEVEL_TOOLS_TESTS=OFF -DLEVEL_TOOLS_WERROR="${LEVEL_TOOLS_WERROR:-OFF}" >/dev/null
# The targets and the kind of inputs of each, as fuzz/targets.cmake lists them.
declare -A kind_of
targets=()
while read -r name kind; do
  targets+=("$name")
  kind_of[$name]=$kind
done <"$build/fuzz/targets.txt"
cmake --build "$build" --target "${targets[@]}" >/dev/null

# Seed corpora from the fixtures: exports, level files, argument lists (one
# argument a line in the fixtures; NUL-separated for the target).
seed() {
  local target="$1" dir="$build/seeds/$1"
  rm -rf "$dir" && mkdir -p "$dir"
  case "${kind_of[$target]}" in
    exports)
      find "$root/tests/cases/prando" -path '*/in/*' -type f -iname '*.txt' -exec cp --backup=numbered -t "$dir" {} +
      cp "$root/examples/LEV01-10.TXT" "$dir/sample.TXT" ;;
    prando_levels)
      find "$root/tests/cases/prando" -path '*/in/*' -type f -iname '*.lev' -exec cp --backup=numbered -t "$dir" {} +
      cp "$root/examples/LEVEL02.LEV" "$dir/sample.LEV" ;;
    toskaren_levels)
      find "$root/tests/cases/toskaren" -path '*/in/*' -type f -iname '*.lev' -exec cp --backup=numbered -t "$dir" {} +
      cp "$root/examples/LEVEL02.LEV" "$dir/sample.LEV" ;;
    arguments)
      local n=0 args
      for args in "$root"/tests/cases/*/*/args; do
        n=$((n + 1))
        tr '\n' '\0' <"$args" >"$dir/args$n"
      done ;;
  esac
}

failed=0
summary=""
for target in "${targets[@]}"; do
  seed "$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$build/$target.log"
  regressions="$root/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$build/fuzz/$target" -runs=1 "$regressions"/* >"$log.replay" 2>&1; then
      echo "$target: a kept reproducer fails again (see $log.replay)"
      failed=1
      continue
    fi
  fi
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -max_len=1048576 -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "$build/seeds/$target" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  summary+="$target: ${runs:-?} executions in ${seconds} s, exit $status"$'\n'
  if [ "$status" -ne 0 ]; then
    echo "$target: FINDING (exit $status); input in $findings/, log in $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|property failed)' "$log" | head -5 || true
    failed=1
  fi
done
printf '%s' "$summary"
exit "$failed"
