#!/usr/bin/env bash
# Measures prando and toskaren side by side with what the machine needs to
# read and write the same bytes (wc -l, cat), on generated inputs, and prints
# a table of times, ratios, peak memory and the targets met or missed.
#
#   bench/run.sh [--size smoke|small|full] [--dir DIR] [--keep]
#
#   --size full   inputs of 1, 10 and 100 MB (the default); targets judged
#          small  inputs of 1 and 10 MB; targets judged at 10 MB
#          smoke  inputs of 0.1 MB, two runs each: checks that everything
#                 runs and that the outputs are right, judges no target
#   --dir DIR     where the inputs go (default: a new folder under $TMPDIR or
#                 /tmp, removed at the end); its file system decides what
#                 fsync costs
#   --keep        leave the inputs and outputs in place
#
# Needs hyperfine and /usr/bin/time (Debian packages hyperfine and time);
# run as root it installs them with apt-get when they are missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

size=full
scratch_parent=""
keep=no
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:-}; shift 2 ;;
    --dir) scratch_parent=${2:-}; shift 2 ;;
    --keep) keep=yes; shift ;;
    *) echo "usage: bench/run.sh [--size smoke|small|full] [--dir DIR] [--keep]" >&2; exit 2 ;;
  esac
done
case "$size" in
  full) tiers=(1000000 10000000 100000000); runs=20; warmups=3 ;;
  small) tiers=(1000000 10000000); runs=10; warmups=2 ;;
  smoke) tiers=(100000); runs=2; warmups=0 ;;
  *) echo "bench/run.sh: --size is smoke, small or full" >&2; exit 2 ;;
esac

# ---------------------------------------------------------------- tools

install_tools() {
  local need=()
  command -v hyperfine >/dev/null || need+=(hyperfine)
  [ -x /usr/bin/time ] || need+=(time)
  command -v cmake >/dev/null || need+=(cmake)
  command -v g++ >/dev/null || need+=(g++)
  [ ${#need[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench/run.sh: missing ${need[*]}; install them with: sudo apt-get install ${need[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
}

# Release build of the tools and the input generator, at CMake's usual
# Release flags. Warnings are the test builds' business: a false alarm of
# the compiler at -O3 (GCC 12 has some in the standard library's string
# code) must not stop a measurement.
build_tools() {
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
    -DLEVEL_TOOLS_WERROR=OFF -DLEVEL_TOOLS_TESTS=OFF >/dev/null
  local log="$build/bench-build.log"
  cmake --build "$build" --target prando bench_inputs -j "$(nproc)" >"$log" 2>&1 ||
    { tail -30 "$log" >&2; fail "the build of prando failed (whole log: $log)"; }
  have_toskaren=no
  if [ -f "$root/builder/CMakeLists.txt" ]; then
    if cmake --build "$build" --target toskaren -j "$(nproc)" >"$log" 2>&1; then
      have_toskaren=yes
    else
      echo "note: toskaren did not build (log: $log); its cases are left out" >&2
    fi
  fi
  prando="$build/extractor/prando"
  toskaren="$build/builder/toskaren"
  inputs="$build/bench/bench_inputs"
}

# ---------------------------------------------------------------- measuring

# median_ms DIR RUNS COMMAND [hyperfine options...]: the median wall time
# of RUNS runs of COMMAND in DIR by hyperfine, in milliseconds. A command with a
# redirection, or with options such as --prepare whose commands need the
# shell, runs through the shell, whose start hyperfine subtracts; any other
# is started directly.
median_ms() {
  local dir=$1 count=$2 command=$3
  shift 3
  local json="$scratch/hyperfine.json" log="$scratch/hyperfine.log"
  local shell=()
  case "$command" in *'>'* | *'&&'*) ;; *) [ $# -gt 0 ] || shell=(-N) ;; esac
  (cd "$dir" && hyperfine "${shell[@]}" --style none --warmup "$warmups" --runs "$count" "$@" \
    --export-json "$json" "$command" >"$log" 2>&1) || { cat "$log" >&2; fail "hyperfine failed in $dir: $command"; }
  sed -n 's/.*"median": *\([0-9.eE+-]*\).*/\1/p' "$json" | head -1 | awk '{ printf "%.1f", $1 * 1000 }'
}

# peak_kib DIR COMMAND...: the largest peak resident set size of three runs of
# COMMAND in DIR, in KiB, as /usr/bin/time -v reports it.
peak_kib() {
  local dir=$1
  shift
  local report="$scratch/time.txt" peak=0 kib
  for _ in 1 2 3; do
    (cd "$dir" && /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1) || fail "failed in $dir: $*"
    kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$report")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$peak"
}

fail() {
  echo "bench/run.sh: $*" >&2
  exit 1
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
megabytes() { awk -v b="$1" 'BEGIN { printf (b >= 10000000 ? "%.0f MB" : b >= 1000000 ? "%.1f MB" : "%.2f MB"), b / 1000000 }'; }
file_bytes() { stat -c %s "$1"; }
files_bytes() { cat "$@" | wc -c; }

level_names() { for n in $(seq 1 120); do printf 'L%03d ' "$n"; done; }
level_files() { for n in $(seq 1 120); do printf 'L%03d.LEV ' "$n"; done; }

# ---------------------------------------------------------------- checks of the outputs

# The block of level01 names object (r * 30 + c) mod 128 for block (r, c),
# number 127 matching none: 328 object names and EMPTY twice.
check_rewritten_level() {
  local file=$1 lines_before=$2 block
  block=$(sed -n '/^;-----START OF BACKGROUND DATA/,/^;-----END OF BACKGROUND/p' "$file")
  [ "$(grep -o 'OBJ[0-9]*' <<<"$block" | wc -l)" -eq 328 ] || fail "$file: the block does not name 328 objects"
  [ "$(grep -o 'EMPTY' <<<"$block" | wc -l)" -eq 2 ] || fail "$file: the block does not hold EMPTY twice"
  [ "$(wc -l <"$file")" -eq "$lines_before" ] || fail "$file: lines outside the block were lost or added"
}

check_main_levels_file() {
  local file=$1 count=$2
  head -1 "$file" | grep -q '^;-----MAIN LEVELS FILE' || fail "$file has no heading"
  grep -q "LAST_LEV,$count	" "$file" || fail "$file does not count $count levels"
  [ "$(grep -c '^;-----START OF LEVEL (FROM' "$file")" -eq "$count" ] || fail "$file does not hold $count levels"
}

# ---------------------------------------------------------------- the cases

declare -A result

# (1) prando on an export with one requested background, against wc -l.
case_export() {
  local tier=$1 dir="$scratch/export-$1"
  mkdir -p "$dir"
  "$inputs" export "$dir/BIG.TXT" "$tier"
  result[e_bytes_$tier]=$(file_bytes "$dir/BIG.TXT")
  result[e_tool_$tier]=$(median_ms "$dir" "$runs" "$prando BIG level01")
  result[e_floor_$tier]=$(median_ms "$dir" "$runs" "wc -l BIG.TXT")
  result[e_rss_$tier]=$(peak_kib "$dir" "$prando" BIG level01)
  result[e_floor_rss_$tier]=$(peak_kib "$dir" wc -l BIG.TXT)
  # Made from the template on the first run, 100 lines, and rewritten since.
  check_rewritten_level "$dir/LEVEL01.LEV" 100
}

# (2) prando rewriting one level file with long lists, against cat; also a
# copy made durable the way prando makes its file durable.
case_level() {
  local tier=$1 dir="$scratch/level-$1"
  local text=$((tier / 2))
  mkdir -p "$dir"
  "$inputs" export "$dir/SMALL.TXT" 0
  "$inputs" level "$dir/LEVEL01.LEV" "$text"
  local lines
  lines=$(wc -l <"$dir/LEVEL01.LEV")
  result[l_text_$tier]=$text
  result[l_bytes_$tier]=$(file_bytes "$dir/LEVEL01.LEV")
  result[l_tool_$tier]=$(median_ms "$dir" "$runs" "$prando SMALL")
  result[l_floor_$tier]=$(median_ms "$dir" "$runs" "cat LEVEL01.LEV > copy.LEV")
  result[l_copy_$tier]=$(median_ms "$dir" "$runs" "$inputs copy LEVEL01.LEV copy.LEV plain")
  result[l_durable_$tier]=$(median_ms "$dir" "$runs" "$inputs copy LEVEL01.LEV copy.LEV durable")
  result[l_rss_$tier]=$(peak_kib "$dir" "$prando" SMALL)
  result[l_floor_rss_$tier]=$(peak_kib "$dir" sh -c "exec cat LEVEL01.LEV > copy.LEV")
  check_rewritten_level "$dir/LEVEL01.LEV" "$lines"
}

# (3) toskaren joining 120 level files, against cat of the same files.
case_join() {
  local tier=$1 dir="$scratch/join-$1"
  mkdir -p "$dir"
  "$inputs" levels "$dir" 120 $((tier / 100))
  # shellcheck disable=SC2046
  result[j_bytes_$tier]=$(cd "$dir" && files_bytes $(level_files))
  result[j_tool_$tier]=$(median_ms "$dir" "$runs" "$toskaren LEVELS $(level_names)")
  result[j_floor_$tier]=$(median_ms "$dir" "$runs" "cat $(level_files)> joined.txt")
  # shellcheck disable=SC2046
  result[j_rss_$tier]=$(peak_kib "$dir" "$toskaren" LEVELS $(level_names))
  result[j_floor_rss_$tier]=$(peak_kib "$dir" sh -c "exec cat $(level_files)> joined.txt")
  check_main_levels_file "$dir/LEVELS.INC" 120
}

# (4) the whole pipeline on 99 levels, and what making a small file durable
# costs on this file system.
case_pipeline() {
  local dir="$scratch/pipeline"
  mkdir -p "$dir"
  "$inputs" decades "$dir"
  result[p_exports]=$(cd "$dir" && files_bytes LEV*.TXT)
  result[p_create]=$(median_ms "$dir" "$runs" "$prando 1-99" --prepare "rm -f $dir/LEVEL*.LEV")
  result[p_prando]=$(median_ms "$dir" "$runs" "$prando 1-99")
  result[p_rss]=$(peak_kib "$dir" "$prando" 1-99)
  [ "$(ls "$dir"/LEVEL*.LEV | wc -l)" -eq 99 ] || fail "prando 1-99 did not write 99 level files"
  result[p_levels]=$(cd "$dir" && files_bytes LEVEL*.LEV)
  if [ "$have_toskaren" = yes ]; then
    result[p_toskaren]=$(median_ms "$dir" "$runs" "$toskaren 1-99")
    result[p_both]=$(median_ms "$dir" "$runs" "$prando 1-99 && $toskaren 1-99")
    result[p_toskaren_rss]=$(peak_kib "$dir" "$toskaren" 1-99)
    check_main_levels_file "$dir/LEVELS.INC" 99
  fi
  cp "$dir/LEVEL50.LEV" "$dir/small.LEV"
  result[f_small_bytes]=$(file_bytes "$dir/small.LEV")
  # A fraction of a millisecond each: timed over 99 copies, as many as the
  # pipeline writes.
  result[f_copy]=$(median_ms "$dir" "$runs" "$inputs copy small.LEV copy.LEV plain 99")
  result[f_synced]=$(median_ms "$dir" "$runs" "$inputs copy small.LEV copy.LEV durable 99")
}

# ---------------------------------------------------------------- the table

print_row() {
  printf '%-44s %9s %9s %9s %7s %7s %10s %10s  %s\n' "$@"
}

verdict_time() {
  local ratio=$1 limit=$2
  if [ "$size" = smoke ]; then echo "-"; elif at_most "$ratio" "$limit"; then echo "met"; else echo "MISSED"; fi
}

print_tiers() {
  local key=$1 label=$2 limit=$3 floor=$4 bytes_key=$5
  local tier
  for tier in "${tiers[@]}"; do
    local tool=${result[${key}_tool_$tier]} floor_ms=${result[${key}_floor_$tier]}
    local r
    r=$(ratio "$tool" "$floor_ms")
    local verdict="(growth)"
    [ "$tier" = "$largest" ] && verdict=$(verdict_time "$r" "$limit")
    print_row "$label vs $floor" "$(megabytes "${result[${bytes_key}_$tier]}")" "$tool" "$floor_ms" "$r" \
      "<= ${limit}x" "${result[${key}_rss_$tier]} KiB" "${result[${key}_floor_rss_$tier]} KiB" "$verdict"
  done
}

# Peak memory that must stay under 4 MiB and be the same at the smallest and
# the largest input. The peak of one program varies by up to about 128 KiB
# from run to run at any one size, so "the same" allows 256 KiB: a quarter
# of the smallest full-size input, and far below what holding any share of
# a 100 MB input would take.
memory_verdict() {
  local small=${result[${1}_rss_${tiers[0]}]} big=${result[${1}_rss_$largest]}
  local growth=$((big - small)) under=yes tier
  for tier in "${tiers[@]}"; do
    if [ "${result[${1}_rss_$tier]}" -ge 4096 ]; then under=no; fi
  done
  if [ "$size" = smoke ]; then echo "-"; return; fi
  if [ "$under" = yes ] && [ "$growth" -le 256 ]; then
    echo "met ($small KiB at $(megabytes "${tiers[0]}"), $big KiB at $(megabytes "$largest"))"
  else
    echo "MISSED ($small KiB at $(megabytes "${tiers[0]}"), $big KiB at $(megabytes "$largest"), limit 4096 KiB)"
  fi
}

level_memory_verdict() {
  local rss=${result[l_rss_$largest]} text=${result[l_text_$largest]}
  local limit=$((2 * text / 1024))
  if [ "$size" = smoke ]; then echo "-"; return; fi
  if [ "$rss" -le "$limit" ]; then echo "met ($rss KiB <= $limit KiB)"; else echo "MISSED ($rss KiB > $limit KiB)"; fi
}

# What the two fsync calls add to copying the file of (2) and renaming it
# into place.
durable_cost() {
  awk -v a="${result[l_durable_$1]}" -v b="${result[l_copy_$1]}" 'BEGIN { printf "%.1f", a - b }'
}

print_machine() {
  local cpu fs
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
  fs=$(df -T "$scratch" | awk 'NR == 2 { print $2 " on " $1 }')
  echo "Machine: $cpu, $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM, Linux $(uname -r)"
  echo "Scratch: $scratch ($fs); page cache warm (inputs just written, $warmups warmup runs)"
  echo "Times: median of $runs runs (hyperfine $(hyperfine --version | awk '{ print $2 }')); memory: largest peak RSS of 3 runs (/usr/bin/time -v)"
  echo "Floors: wc -l and cat of $(wc --version | head -1 | sed 's/^wc (\(.*\))/\1/')"
}

print_table() {
  echo
  print_machine
  echo
  print_row "Case" "Input" "Tool ms" "Floor ms" "Ratio" "Target" "Tool RSS" "Floor RSS" "Result"
  print_tiers e "(1) prando, 1 of many backgrounds," 4 "wc -l" e_bytes
  print_tiers l "(2) prando, one long level file," 2 "cat" l_bytes
  if [ "$have_toskaren" = yes ]; then print_tiers j "(3) toskaren, 120 level files," 2 "cat" j_bytes; fi
  echo
  echo "Memory targets"
  echo "  (1) prando peak RSS < 4 MiB, same at every size:     $(memory_verdict e)"
  if [ "$have_toskaren" = yes ]; then
    echo "  (3) toskaren peak RSS < 4 MiB, same at every size:   $(memory_verdict j)"
  fi
  echo "  (2) prando peak RSS <= 2x the surviving text ($(megabytes "${result[l_text_$largest]}")): $(level_memory_verdict)"
  local tier line="      peak RSS per byte of surviving text:"
  for tier in "${tiers[@]}"; do
    line+=$(awk -v r="${result[l_rss_$tier]}" -v t="${result[l_text_$tier]}" -v m="$(megabytes "${result[l_text_$tier]}")" \
      'BEGIN { printf " %.2f at %s;", r * 1024 / t, m }')
  done
  echo "${line%;} (the program's own ~3 MiB weighs on the small sizes)"
  if [ "${#tiers[@]}" -gt 1 ]; then
    local first=${tiers[0]}
    awk -v a="${result[l_rss_$first]}" -v b="${result[l_rss_$largest]}" -v ta="${result[l_text_$first]}" \
      -v tb="${result[l_text_$largest]}" \
      'BEGIN { printf "      growth of (2): %.2f bytes of memory per byte of surviving text\n", (b - a) * 1024 / (tb - ta) }'
  fi
  echo
  echo "Making a file durable: prando writes each level file to a new file, fsyncs it, renames it into place"
  echo "and fsyncs the folder. Those steps timed in one small program (bench_inputs copy), with and without the fsyncs:"
  printf '  %-27s without fsync %8s ms, with %8s ms: %s ms for the fsyncs, %s ms per file\n' \
    "99 x ${result[f_small_bytes]} B level file" "${result[f_copy]}" "${result[f_synced]}" \
    "$(awk -v a="${result[f_synced]}" -v b="${result[f_copy]}" 'BEGIN { printf "%.1f", a - b }')" \
    "$(awk -v a="${result[f_synced]}" -v b="${result[f_copy]}" 'BEGIN { printf "%.2f", (a - b) / 99 }')"
  printf '  %-27s without fsync %8s ms, with %8s ms: %s ms for the fsyncs\n' \
    "$(megabytes "${result[l_bytes_$largest]}") file of (2)" "${result[l_copy_$largest]}" "${result[l_durable_$largest]}" \
    "$(durable_cost "$largest")"
  printf '  (2) against that copy with the fsyncs: prando %s ms, copy %s ms, ratio %s\n' "${result[l_tool_$largest]}" \
    "${result[l_durable_$largest]}" "$(ratio "${result[l_tool_$largest]}" "${result[l_durable_$largest]}")"
  echo
  echo "(4) Pipeline: 99 levels, ten decade exports of ten backgrounds and 127 objects ($(megabytes "${result[p_exports]}") in all)"
  printf '  prando 1-99, creating the 99 level files:     %8s ms  %6s ms per level file\n' "${result[p_create]}" \
    "$(awk -v t="${result[p_create]}" 'BEGIN { printf "%.2f", t / 99 }')"
  printf '  prando 1-99, rewriting them:                  %8s ms  %6s ms per level file   peak RSS %s KiB\n' \
    "${result[p_prando]}" "$(awk -v t="${result[p_prando]}" 'BEGIN { printf "%.2f", t / 99 }')" "${result[p_rss]}"
  if [ "$have_toskaren" = yes ]; then
    printf '  toskaren 1-99 (%s of level files):       %8s ms  %6s ms per level file   peak RSS %s KiB\n' \
      "$(megabytes "${result[p_levels]}")" "${result[p_toskaren]}" \
      "$(awk -v t="${result[p_toskaren]}" 'BEGIN { printf "%.2f", t / 99 }')" "${result[p_toskaren_rss]}"
    printf '  prando 1-99 && toskaren 1-99:                 %8s ms  %6s ms per level file\n' "${result[p_both]}" \
      "$(awk -v t="${result[p_both]}" 'BEGIN { printf "%.2f", t / 99 }')"
  fi
}

# Names every missed target with what was measured against it.
print_missed() {
  if [ "$size" = smoke ]; then
    echo
    echo "Smoke run: every command ran and its output was checked; no target is judged."
    return
  fi
  local missed=0 r
  echo
  r=$(ratio "${result[e_tool_$largest]}" "${result[e_floor_$largest]}")
  if ! at_most "$r" 4; then
    missed=1
    echo "MISSED (1): prando took ${result[e_tool_$largest]} ms, wc -l ${result[e_floor_$largest]} ms (${r}x, target 4x)"
  fi
  r=$(ratio "${result[l_tool_$largest]}" "${result[l_floor_$largest]}")
  if ! at_most "$r" 2; then
    missed=1
    local sync_ms rest
    sync_ms=$(durable_cost "$largest")
    rest=$(awk -v a="${result[l_tool_$largest]}" -v b="$sync_ms" 'BEGIN { printf "%.1f", a - b }')
    echo "MISSED (2): prando took ${result[l_tool_$largest]} ms, cat ${result[l_floor_$largest]} ms (${r}x, target 2x)."
    echo "            Pushing the new file and its folder to the disk (fsync), which cat does not do, costs"
    echo "            $sync_ms ms here; the rest, $rest ms, is $(ratio "$rest" "${result[l_floor_$largest]}")x cat."
    if at_most "$(ratio "$rest" "${result[l_floor_$largest]}")" 2; then
      echo "            Reason measured: the fsyncs alone make up the excess."
    else
      echo "            Reason measured: the fsyncs explain only part of the excess."
    fi
  fi
  if [ "$have_toskaren" = yes ]; then
    r=$(ratio "${result[j_tool_$largest]}" "${result[j_floor_$largest]}")
    if ! at_most "$r" 2; then
      missed=1
      echo "MISSED (3): toskaren took ${result[j_tool_$largest]} ms, cat ${result[j_floor_$largest]} ms (${r}x, target 2x)"
    fi
  fi
  case "$(memory_verdict e)$(level_memory_verdict)" in *MISSED*) missed=1; echo "MISSED: a memory target of prando, see above" ;; esac
  if [ "$have_toskaren" = yes ]; then
    case "$(memory_verdict j)" in *MISSED*) missed=1; echo "MISSED (3): toskaren's memory target, see above" ;; esac
  else
    echo "Not measured: (3) and toskaren's part of (4), toskaren did not build"
  fi
  if [ "$missed" -eq 0 ]; then echo "Every target judged was met."; fi
}

main() {
  install_tools
  build_tools
  if [ -n "$scratch_parent" ]; then
    mkdir -p "$scratch_parent"
    scratch=$(mktemp -d "$scratch_parent/bench.XXXXXX")
  else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/bench.XXXXXX")
  fi
  [ "$keep" = yes ] || trap 'rm -rf "$scratch"' EXIT
  largest=${tiers[${#tiers[@]} - 1]}
  local tier
  for tier in "${tiers[@]}"; do
    echo "measuring at $(megabytes "$tier") ..." >&2
    case_export "$tier"
    case_level "$tier"
    if [ "$have_toskaren" = yes ]; then case_join "$tier"; fi
    # The files of a size are no longer needed once it is measured.
    if [ "$keep" = no ]; then rm -rf "$scratch/export-$tier" "$scratch/level-$tier" "$scratch/join-$tier"; fi
  done
  echo "measuring the pipeline ..." >&2
  case_pipeline
  print_table
  print_missed
  if [ "$keep" = yes ]; then echo "Inputs and outputs kept in $scratch"; fi
}

main
