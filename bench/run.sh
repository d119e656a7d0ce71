#!/usr/bin/env bash
# Measures prando and toskaren side by side with what the machine needs to
# read and write the same bytes: wc -l, cat, and bench_floor, which writes
# the same files with the same flushes to the disk as the tools. On
# generated inputs; prints a table of times, ratios, peak memory and the
# targets met or missed, with an earlier version of the tools beside them
# when one is named.
#
#   bench/run.sh [--size smoke|small|full] [--previous REV] [--dir DIR] [--keep]
#
#   --size full    inputs of 1, 10 and 100 MB (the default); targets judged
#          small   inputs of 1 and 10 MB; targets judged at 10 MB
#          smoke   inputs of 0.1 MB, two runs each: checks that everything
#                  runs and that the outputs are right, judges no target
#   --previous REV the tools of the git revision REV (a tag or a commit of
#                  this repository) built the same way and timed in the
#                  same rounds as today's, each in the column beside them
#   --dir DIR      where the inputs go (default: a new folder under $TMPDIR or
#                  /tmp, removed at the end); its file system decides what
#                  fsync costs
#   --keep         leave the inputs and outputs in place
#
# The cases: (1) reading an export; (2) rewriting a long level file whose
# block changes, each run from the old text, and the same file again up to
# date; (3) joining level files into a main levels file that is up to date,
# and into one that changes, each run from the old text; (4) the road of 99
# levels through both tools, creating every file, replacing files of an
# older text (restored before each run), and again on the folder it
# brought up to date; (5) the road of (4) in a folder crowded with 20,000
# other files, against the bare folder. Where strace is installed, the
# system calls a run makes per level file are counted too.
#
# Each case's commands are timed by hyperfine in turn, in rounds of runs,
# so that a change of the machine's load weighs on all alike; a ratio is
# the median of the rounds' ratios of medians. The machine may be shared:
# a busy neighbour still moves the figures by some per cent from run to run.
#
# Needs hyperfine and /usr/bin/time (Debian packages hyperfine and time);
# run as root it installs them with apt-get when they are missing
# (scripts/install-deps.sh bench).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

size=full
scratch_parent=""
keep=no
previous_rev=""
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:-}; shift 2 ;;
    --previous) previous_rev=${2:-}; shift 2 ;;
    --dir) scratch_parent=${2:-}; shift 2 ;;
    --keep) keep=yes; shift ;;
    *) echo "usage: bench/run.sh [--size smoke|small|full] [--previous REV] [--dir DIR] [--keep]" >&2; exit 2 ;;
  esac
done
case "$size" in
  full) tiers=(1000000 10000000 100000000); runs=10; warmups=2; rounds=4 ;;
  small) tiers=(1000000 10000000); runs=5; warmups=1; rounds=2 ;;
  smoke) tiers=(100000); runs=2; warmups=0; rounds=1 ;;
  *) echo "bench/run.sh: --size is smoke, small or full" >&2; exit 2 ;;
esac

# ---------------------------------------------------------------- tools

install_tools() {
  bash "$root/scripts/install-deps.sh" bench
}

# The tools, the input generator and the floors built as every build of the
# project is, RelWithDebInfo at CMake's usual flags (-O2 -g), so that the
# tools measured are the optimised code the packages ship. Warnings are the
# test builds' business: a false alarm of the compiler (GCC 12 has some in
# the standard library's string code) must not stop a measurement.
build_tools() {
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLEVEL_TOOLS_WERROR=OFF -DLEVEL_TOOLS_TESTS=OFF >/dev/null
  local log="$build/bench-build.log" jobs
  jobs=$(nproc)
  [ "$jobs" -le 6 ] || jobs=6
  cmake --build "$build" --target prando toskaren bench_inputs bench_floor -j "$jobs" >"$log" 2>&1 ||
    { tail -30 "$log" >&2; fail "the build of the tools failed (whole log: $log)"; }
  prando="$build/extractor/prando"
  toskaren="$build/builder/toskaren"
  inputs="$build/bench/bench_inputs"
  floor="$build/bench/bench_floor"
}

# The tools of --previous REV, from its tree as git keeps it, built as
# build_tools builds today's; prev_prando and prev_toskaren are empty
# without it.
build_previous() {
  prev_prando=""
  prev_toskaren=""
  [ -n "$previous_rev" ] || return 0
  local source="$build/previous-source" out="$build/previous"
  previous_name=$(git -C "$root" rev-parse --short "$previous_rev^{commit}") ||
    fail "--previous $previous_rev is no revision of this repository"
  rm -rf "$source"
  mkdir -p "$source"
  git -C "$root" archive "$previous_name" | tar -x -C "$source"
  local generator=() log="$build/previous-build.log" jobs
  command -v ninja >/dev/null && generator=(-G Ninja)
  jobs=$(nproc)
  [ "$jobs" -le 6 ] || jobs=6
  if ! cmake -S "$source" -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLEVEL_TOOLS_WERROR=OFF -DLEVEL_TOOLS_TESTS=OFF >"$log" 2>&1 ||
    ! cmake --build "$out" --target prando toskaren -j "$jobs" >>"$log" 2>&1; then
    tail -30 "$log" >&2
    fail "the build of $previous_rev failed (whole log: $log)"
  fi
  prev_prando="$out/extractor/prando"
  prev_toskaren="$out/builder/toskaren"
}

# ---------------------------------------------------------------- measuring

# timed DIR KEYS COMMAND... [-- HYPERFINE_OPTIONS...]: the COMMANDs timed
# by hyperfine in DIR, all of them in each of $rounds rounds of $runs runs,
# KEYS naming them in order, separated by commas (an empty name: a command
# left out, given as ""). For each KEY: result[KEY], the median wall time
# of all its runs; result[KEY_user] and result[KEY_system], its mean CPU
# times; result[KEY_rounds], the median of each round; all in
# milliseconds. Commands with a redirection, && or options whose commands
# need the shell (--prepare) run through the shell, whose start hyperfine
# subtracts; others are started directly.
timed() {
  local dir=$1 keys=$2
  shift 2
  local commands=() names=() options=() all_names=() key
  IFS=, read -r -a all_names <<<"$keys"
  local at=0
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    if [ -n "$1" ]; then
      commands+=("$1")
      names+=("${all_names[$at]}")
    fi
    at=$((at + 1))
    shift
  done
  [ $# -gt 0 ] && shift
  options=("$@")
  local shell=() log="$scratch/hyperfine.log" times="$scratch/times.txt" round json
  case "${commands[*]}" in *'>'* | *'&&'*) ;; *) [ ${#options[@]} -gt 0 ] || shell=(-N) ;; esac
  : >"$times"
  for round in $(seq "$rounds"); do
    json="$scratch/round-$round.json"
    (cd "$dir" && hyperfine "${shell[@]}" --style none --warmup "$warmups" --runs "$runs" "${options[@]}" \
      --export-json "$json" "${commands[@]}" >"$log" 2>&1) ||
      { cat "$log" >&2; fail "hyperfine failed in $dir: ${commands[*]}"; }
    # One line a run: the round, which command (from 0), its wall time and
    # the round's mean user and system time of the command.
    awk -v r="$round" '/"command":/ { n++ } /"user":/ { u = $2 + 0 } /"system":/ { s = $2 + 0 }
      /"times": \[/ { t = 1; next } t && /\]/ { t = 0; next }
      t { print r, n - 1, $1 + 0, u, s }' "$json" >>"$times"
  done
  local which
  for which in "${!names[@]}"; do
    key=${names[$which]}
    result[$key]=$(awk -v w="$which" '$2 == w { print $3 }' "$times" | median_of)
    result[${key}_user]=$(awk -v w="$which" '$2 == w { u += $4; n++ } END { printf "%.1f", u / n * 1000 }' "$times")
    result[${key}_system]=$(awk -v w="$which" '$2 == w { s += $5; n++ } END { printf "%.1f", s / n * 1000 }' "$times")
    result[${key}_rounds]=$(for round in $(seq "$rounds"); do
      awk -v w="$which" -v r="$round" '$1 == r && $2 == w { print $3 }' "$times" | median_of
      echo
    done | tr '\n' ' ')
  done
}

# The median of the seconds on standard input, one a line, in milliseconds.
median_of() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit; m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f", m * 1000 }'
}

# ratio_of KEY_A KEY_B: the median over the rounds of KEY_A's median over
# KEY_B's, as the rounds timed them side by side; "-" where either is
# missing.
ratio_of() {
  local a=${result[${1}_rounds]:-} b=${result[${2}_rounds]:-}
  if [ -z "$a" ] || [ -z "$b" ]; then
    echo "-"
    return
  fi
  awk -v a="$a" -v b="$b" 'BEGIN { n = split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= n; i++) r[i] = y[i] > 0 ? x[i] / y[i] : 0
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    m = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
    printf "%.2f", m }'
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

# prev COMMAND: COMMAND with today's tools replaced by the previous ones, or
# nothing without --previous, so that timed leaves it out.
prev() {
  [ -n "$prev_prando" ] || return 0
  local command=$1
  command=${command//"$prando"/"$prev_prando"}
  echo "${command//"$toskaren"/"$prev_toskaren"}"
}

# (1) prando on an export with one requested background, against wc -l.
case_export() {
  local tier=$1 dir="$scratch/export-$1"
  mkdir -p "$dir"
  "$inputs" export "$dir/BIG.TXT" "$tier"
  result[e_bytes_$tier]=$(file_bytes "$dir/BIG.TXT")
  local tool="$prando BIG level01"
  timed "$dir" "e_tool_$tier,e_floor_$tier,e_prev_$tier" "$tool" "wc -l BIG.TXT" "$(prev "$tool")"
  result[e_rss_$tier]=$(peak_kib "$dir" "$prando" BIG level01)
  result[e_floor_rss_$tier]=$(peak_kib "$dir" wc -l BIG.TXT)
  # Made from the template on the first run, 100 lines, and rewritten since.
  check_rewritten_level "$dir/LEVEL01.LEV" 100
}

# (2) prando rewriting one level file whose surviving text (the long lists
# around the block) is as long as the size at hand and whose block changes,
# against a copy of the file over itself with the same flushes as prando's
# (bench_floor copy durable), with plain cat beside it. Every run starts
# from the old text: the old file is linked at the level file's name again
# (ln -f), which costs no copy and leaves the tool and the floor alike a
# file to replace that nothing else holds. Then the same file, now up to
# date, against cat of it.
case_level() {
  local tier=$1 dir="$scratch/level-$1"
  mkdir -p "$dir"
  "$inputs" export "$dir/SMALL.TXT" 0
  "$inputs" level "$dir/OLD.LEV" "$tier"
  local lines restore="ln -f $dir/OLD.LEV $dir/LEVEL01.LEV"
  lines=$(wc -l <"$dir/OLD.LEV")
  result[l_text_$tier]=$tier
  result[l_bytes_$tier]=$(file_bytes "$dir/OLD.LEV")
  local tool="$prando SMALL"
  timed "$dir" "l_tool_$tier,l_floor_$tier,l_cat_$tier,l_plain_$tier,l_prev_$tier" "$tool" \
    "$floor copy LEVEL01.LEV LEVEL01.LEV durable" "cat LEVEL01.LEV > copy.LEV" \
    "$floor copy LEVEL01.LEV LEVEL01.LEV plain" "$(prev "$tool")" -- --prepare "$restore"
  result[l_rss_$tier]=$(peak_kib "$dir" sh -c "$restore && exec $tool")
  result[l_floor_rss_$tier]=$(peak_kib "$dir" sh -c "$restore && exec $floor copy LEVEL01.LEV LEVEL01.LEV durable")
  (cd "$dir" && $restore && "$prando" SMALL >/dev/null) || fail "prando SMALL failed in $dir"
  check_rewritten_level "$dir/LEVEL01.LEV" "$lines"
  cmp -s "$dir/LEVEL01.LEV" "$dir/OLD.LEV" && fail "$dir/LEVEL01.LEV: the rewrite changed nothing"
  timed "$dir" "u_tool_$tier,u_floor_$tier,u_prev_$tier" "$tool" "cat LEVEL01.LEV > /dev/null" "$(prev "$tool")"
  result[u_bytes_$tier]=$(file_bytes "$dir/LEVEL01.LEV")
  result[u_rss_$tier]=$(peak_kib "$dir" "$prando" SMALL)
  check_rewritten_level "$dir/LEVEL01.LEV" "$lines"
}

# (3) toskaren joining 120 level files: once into a LEVELS.INC that is up to
# date, against cat of every file it reads (the level files and LEVELS.INC);
# once into one of an older text (the same levels, the first two the other
# way round), restored before each run as in (2), against bench_floor join
# writing the level files into one with the same flushes.
case_join() {
  local tier=$1 dir="$scratch/join-$1"
  mkdir -p "$dir"
  "$inputs" levels "$dir" 120 $((tier / 100))
  local names swapped
  names=$(level_names)
  swapped="L002 L001 ${names#L001 L002 }"
  # shellcheck disable=SC2086
  (cd "$dir" && "$toskaren" OLD $swapped >/dev/null && "$toskaren" LEVELS $names >/dev/null) ||
    fail "toskaren failed in $dir"
  cmp -s "$dir/OLD.INC" "$dir/LEVELS.INC" && fail "$dir/OLD.INC: the older text is the new one"
  # shellcheck disable=SC2046
  result[j_bytes_$tier]=$(cd "$dir" && files_bytes $(level_files) LEVELS.INC)
  # shellcheck disable=SC2046
  result[jr_bytes_$tier]=$(cd "$dir" && files_bytes $(level_files))
  local tool="$toskaren LEVELS $names" restore="ln -f $dir/OLD.INC $dir/LEVELS.INC"
  timed "$dir" "j_tool_$tier,j_floor_$tier,j_prev_$tier" "$tool" "cat $(level_files)LEVELS.INC > /dev/null" \
    "$(prev "$tool")"
  # shellcheck disable=SC2086
  result[j_rss_$tier]=$(peak_kib "$dir" "$toskaren" LEVELS $names)
  result[j_floor_rss_$tier]=$(peak_kib "$dir" sh -c "exec cat $(level_files)LEVELS.INC > /dev/null")
  timed "$dir" "jr_tool_$tier,jr_floor_$tier,jr_prev_$tier" "$tool" "$floor join LEVELS.INC $(level_files)" \
    "$(prev "$tool")" -- --prepare "$restore"
  result[jr_rss_$tier]=$(peak_kib "$dir" sh -c "$restore && exec $tool")
  result[jr_floor_rss_$tier]=$(peak_kib "$dir" sh -c "$restore && exec $floor join LEVELS.INC $(level_files)")
  (cd "$dir" && $restore && $tool >/dev/null) || fail "toskaren failed in $dir"
  check_main_levels_file "$dir/LEVELS.INC" 120
}

# level_count DIR: how many LEVELnn.LEV files DIR holds.
level_count() {
  local files=("$1"/LEVEL[0-9][0-9].LEV)
  [ -e "${files[0]}" ] || { echo 0; return; }
  echo "${#files[@]}"
}

# check_same_files DIR REF: the 99 level files and LEVELS.INC in DIR are
# byte for byte those in REF.
check_same_files() {
  local dir=$1 ref=$2 name
  for name in $(cd "$ref" && ls); do
    cmp -s "$dir/$name" "$ref/$name" || fail "$dir/$name differs from the first run's"
  done
  [ "$(level_count "$dir")" -eq 99 ] || fail "$dir does not hold 99 level files"
}

# (4) The road on 99 levels: prando 1-99 over the ten decade exports, then
# toskaren 1-99: creating every file; replacing files of an older text
# (old/: each level file's block told apart in its first row's comment,
# and the LEVELS.INC made of them), linked in place before each run as in
# (2); and again on the folder it has just brought up to date. Against
# bench_floor writing the same files with the same flushes, which takes the
# texts from the first run of the tools (ref/), checked to be what every
# later run writes; the run again against cat of every file it reads.
case_pipeline() {
  local dir="$scratch/pipeline" ref="$scratch/pipeline-ref" old="$scratch/pipeline-old"
  mkdir -p "$dir" "$ref" "$old"
  "$inputs" decades "$dir"
  # Each export beside its drawing, as the converter made it: the drawing
  # older, so that no export is made again.
  local export_file
  for export_file in "$dir"/LEV*.TXT; do touch -d '2000-01-01' "${export_file%.TXT}.DRW"; done
  result[p_exports]=$(cd "$dir" && files_bytes LEV*.TXT)
  (cd "$dir" && "$prando" 1-99 >/dev/null && "$toskaren" 1-99 >/dev/null) || fail "the road failed"
  [ "$(level_count "$dir")" -eq 99 ] || fail "prando 1-99 did not write 99 level files"
  check_main_levels_file "$dir/LEVELS.INC" 99
  cp "$dir"/LEVEL*.LEV "$dir/LEVELS.INC" "$ref/"
  result[p_levels]=$(cd "$dir" && files_bytes LEVEL*.LEV)
  cp "$ref"/LEVEL[0-9][0-9].LEV "$old/"
  sed -i '0,/;Row 1/s//;Row 0/' "$old"/LEVEL[0-9][0-9].LEV
  (cd "$old" && "$toskaren" 1-99 >/dev/null) || fail "toskaren 1-99 failed in $old"
  local remove="rm -f $dir/LEVEL*.LEV $dir/LEVELS.INC"
  local restore="cp -fl $old/LEVEL[0-9][0-9].LEV $old/LEVELS.INC $dir/"
  local levels_floor="$floor levels . $ref" main_floor="$floor main . $ref"
  local tool="$prando 1-99"
  timed "$dir" "p_create,p_create_floor,p_create_prev" "$tool" "$levels_floor" "$(prev "$tool")" -- --prepare "$remove"
  timed "$dir" "p_prando,p_prando_floor,p_prando_prev" "$tool" "$levels_floor" "$(prev "$tool")" -- --prepare "$restore"
  result[p_rss]=$(peak_kib "$dir" sh -c "$restore && exec $tool")
  result[p_prando_floor_rss]=$(peak_kib "$dir" sh -c "$restore && exec $levels_floor")
  (cd "$dir" && "$prando" 1-99 >/dev/null && "$toskaren" 1-99 >/dev/null) || fail "the road failed"
  check_same_files "$dir" "$ref"
  tool="$toskaren 1-99"
  timed "$dir" "p_tcreate,p_tcreate_floor,p_tcreate_prev" "$tool" "$main_floor" "$(prev "$tool")" \
    -- --prepare "rm -f $dir/LEVELS.INC"
  timed "$dir" "p_toskaren,p_toskaren_floor,p_toskaren_prev" "$tool" "$main_floor" "$(prev "$tool")" \
    -- --prepare "ln -f $old/LEVELS.INC $dir/LEVELS.INC"
  result[p_toskaren_rss]=$(peak_kib "$dir" sh -c "ln -f $old/LEVELS.INC $dir/LEVELS.INC && exec $tool")
  result[p_toskaren_floor_rss]=$(peak_kib "$dir" "$floor" main . "$ref")
  tool="$prando 1-99 && $toskaren 1-99"
  timed "$dir" "p_road_create,p_road_create_floor,p_road_create_prev" "$tool" "$levels_floor && $main_floor" \
    "$(prev "$tool")" -- --prepare "$remove"
  timed "$dir" "p_road,p_road_floor,p_road_prev" "$tool" "$levels_floor && $main_floor" "$(prev "$tool")" \
    -- --prepare "$restore"
  # Run again on the folder it has just brought up to date, against reading
  # every file the road reads: the exports, the level files (prando's and
  # toskaren's readings) and LEVELS.INC.
  local reads="LEV*.TXT LEVEL[0-9][0-9].LEV LEVEL[0-9][0-9].LEV LEVELS.INC"
  (cd "$dir" && "$prando" 1-99 >/dev/null && "$toskaren" 1-99 >/dev/null) || fail "the road failed"
  # shellcheck disable=SC2086
  result[p_read_bytes]=$(cd "$dir" && files_bytes $reads)
  timed "$dir" "p_again,p_again_floor,p_again_prev" "$tool" "cat $reads > /dev/null" "$(prev "$tool")"
  (cd "$dir" && "$prando" 1-99 >/dev/null && "$toskaren" 1-99 >/dev/null) || fail "the road failed"
  check_same_files "$dir" "$ref"
  count_calls "$dir" "$ref"
  cp "$dir/LEVEL50.LEV" "$dir/small.LEV"
  result[f_small_bytes]=$(file_bytes "$dir/small.LEV")
  # A fraction of a millisecond each: timed over 99 copies, as many as the
  # road writes.
  timed "$dir" "f_copy,f_synced" "$floor copy small.LEV copy.LEV plain 99" "$floor copy small.LEV copy.LEV durable 99"
}

# calls_of DIR COMMAND...: the system calls of COMMAND in DIR as strace -c -f
# counts them.
calls_of() {
  local dir=$1 counts="$scratch/strace.txt"
  shift
  (cd "$dir" && strace -f -c -o "$counts" "$@" >/dev/null 2>&1) || fail "failed under strace in $dir: $*"
  awk '$NF == "total" { print $(NF - 2) }' "$counts"
}

# level_file_calls DIR PRANDO: the system calls of a whole run of PRANDO
# 1-99 in DIR that name a level file or act on one open (strace -y shows
# each descriptor's file), the progress written to standard output aside,
# per level file.
level_file_calls() {
  local dir=$1 trace="$scratch/strace-level.txt"
  (cd "$dir" && strace -f -y -o "$trace" "$2" 1-99 >/dev/null 2>&1) || fail "failed under strace in $dir: $2 1-99"
  grep -E 'LEVEL[0-9][0-9]\.LEV' "$trace" | grep -cvE 'write\(1<' | awk '{ printf "%.2f", $1 / 99 }'
}

# count_calls DIR REF: the system calls of a whole run of prando 1-99,
# creating the level files and run again on them, up to date, and of
# bench_floor writing the same files, each divided by the 99 files; and
# those of the up to date run that concern a level file; nothing where
# strace is not installed.
count_calls() {
  local dir=$1 ref=$2
  command -v strace >/dev/null || return 0
  rm -f "$dir"/LEVEL*.LEV
  result[c_create]=$(calls_of "$dir" "$prando" 1-99)
  result[c_rewrite]=$(calls_of "$dir" "$prando" 1-99)
  result[c_floor]=$(calls_of "$dir" "$floor" levels . "$ref")
  result[c_level]=$(level_file_calls "$dir" "$prando")
  if [ -n "$prev_prando" ]; then
    result[c_rewrite_prev]=$(calls_of "$dir" "$prev_prando" 1-99)
    result[c_level_prev]=$(level_file_calls "$dir" "$prev_prando")
  fi
  check_same_files "$dir" "$ref"
}

# (5) The road in a folder that also holds 20,000 other files, as a game's
# asset folder may, against the same road in the bare folder of (4), timed
# in turn: the lookups of names ignoring case must not cost by the folder's
# size.
case_crowded() {
  local bare="$scratch/pipeline" dir="$scratch/crowded" old="$scratch/pipeline-old"
  mkdir -p "$dir"
  cp -p "$bare"/LEV*.TXT "$bare"/LEV*.DRW "$dir/"
  (cd "$dir" && for n in $(seq -w 1 20000); do : >"ASSET$n.PNG"; done)
  local road="$prando 1-99 >/dev/null && $toskaren 1-99 >/dev/null"
  local remove="rm -f $bare/LEVEL*.LEV $bare/LEVELS.INC $dir/LEVEL*.LEV $dir/LEVELS.INC"
  local restore="cp -fl $old/LEVEL[0-9][0-9].LEV $old/LEVELS.INC $dir/ && cp -fl $old/LEVEL[0-9][0-9].LEV $old/LEVELS.INC $bare/"
  local keys
  for keys in "r_create $remove" "r_replace $restore"; do
    timed "$dir" "${keys%% *},${keys%% *}_floor,${keys%% *}_prev,${keys%% *}_prev_floor" "cd $dir && $road" \
      "cd $bare && $road" "$(prev "cd $dir && $road")" "$(prev "cd $bare && $road")" -- --prepare "${keys#* }"
  done
  (cd "$dir" && eval "$road") || fail "the road failed in $dir"
  check_same_files "$dir" "$scratch/pipeline-ref"
}

# ---------------------------------------------------------------- the table

print_row() {
  printf '%-52s %8s %9s %9s %6s %8s %9s %6s %10s  %s\n' "$@"
}

verdict_time() {
  local ratio=$1 limit=$2
  if [ "$size" = smoke ] || [ "$ratio" = - ]; then echo "-"; elif at_most "$ratio" "$limit"; then echo "met"; else echo "MISSED"; fi
}

# print_tiers KEY FLOOR LABEL LIMIT FLOOR_NAME: one row per size of case KEY
# against its floor FLOOR (result[KEY_FLOOR_SIZE]), the previous tools
# beside it; the time target LIMIT ("-" for none) is judged at the largest
# size.
print_tiers() {
  local key=$1 against=$2 label=$3 limit=$4 floor_name=$5
  local tier
  for tier in "${tiers[@]}"; do
    local r p verdict="-" target="-"
    r=$(ratio_of "${key}_tool_$tier" "${key}_${against}_$tier")
    p=$(ratio_of "${key}_prev_$tier" "${key}_${against}_$tier")
    if [ "$limit" != - ]; then
      target="<= ${limit}x"
      verdict="(growth)"
      [ "$tier" = "$largest" ] && verdict=$(verdict_time "$r" "$limit")
    fi
    print_row "$label vs $floor_name" "$(megabytes "${result[${key}_bytes_$tier]}")" "${result[${key}_tool_$tier]}" \
      "${result[${key}_${against}_$tier]}" "$r" "$target" "${result[${key}_prev_$tier]:--}" "$p" \
      "${result[${key}_rss_$tier]:-?} KiB" "$verdict"
  done
}

# print_road LABEL KEY [LIMIT]: one row of (4) or (5), KEY against
# KEY_floor, KEY_prev beside it.
print_road() {
  local r p verdict="-" target="-"
  r=$(ratio_of "$2" "${2}_floor")
  # The previous tools against their own floor where they have one (the
  # bare folder of (5)), against today's floor otherwise.
  local prev_floor=${2}_floor
  [ -n "${result[${2}_prev_floor_rounds]:-}" ] && prev_floor=${2}_prev_floor
  p=$(ratio_of "${2}_prev" "$prev_floor")
  if [ $# -gt 2 ]; then
    target="<= ${3}x"
    verdict=$(verdict_time "$r" "$3")
  fi
  local rss=""
  [ -n "${result[${2}_rss]:-}" ] && rss="${result[${2}_rss]} KiB"
  print_row "$1" "" "${result[$2]}" "${result[${2}_floor]}" "$r" "$target" "${result[${2}_prev]:--}" "$p" "$rss" \
    "$verdict"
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

minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
per_file() { awk -v t="$1" 'BEGIN { printf "%.2f", t / 99 }'; }

print_machine() {
  local cpu fs
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
  fs=$(df -T "$scratch" | awk 'NR == 2 { print $2 " on " $1 }')
  echo "Machine: $cpu, $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM, Linux $(uname -r)"
  echo "Load: $(cut -d' ' -f1-3 /proc/loadavg) at the end (the machine may be shared: times move by some per cent between runs)"
  echo "Scratch: $scratch ($fs); page cache warm (inputs just written, $warmups warmup runs a round)"
  echo "Times: medians of $((rounds * runs)) runs (hyperfine $(hyperfine --version | awk '{ print $2 }')), each case's commands in"
  echo "       turn in $rounds rounds of $runs; Ratio: the median of the rounds' ratios; memory: largest peak RSS of 3 runs"
  if [ -n "$prev_prando" ]; then
    echo "Previous: the tools of $previous_rev ($previous_name), built alike, timed in the same rounds"
  fi
  echo "Floors: wc -l and cat of $(wc --version | head -1 | sed 's/^wc (\(.*\))/\1/'); bench_floor: the same files written to a"
  echo "        new file, fsync, rename over the target, fsync of the folder, as the tools do"
}

print_table() {
  echo
  print_machine
  echo
  print_row "Case" "Input" "Tool ms" "Floor ms" "Ratio" "Target" "Prev ms" "Prev x" "Tool RSS" "Result"
  print_tiers e floor "(1) prando, 1 of many backgrounds," 1.2 "wc -l"
  print_tiers l floor "(2) prando rewriting a long level file," 1.05 "copy+fsyncs"
  print_tiers l cat "(2) prando rewriting a long level file," - "cat"
  print_tiers u floor "(2) the same level file up to date," - "cat"
  print_tiers j floor "(3) toskaren, 120 files, LEVELS.INC up to date," 1.2 "cat"
  print_tiers jr floor "(3) toskaren, 120 files, replacing LEVELS.INC," - "join+fsyncs"
  echo
  echo "(4) Road: 99 levels, ten decade exports of ten backgrounds and 127 objects ($(megabytes "${result[p_exports]}")),"
  echo "    $(megabytes "${result[p_levels]}") of level files; against bench_floor writing the same files with the same fsyncs"
  print_road "(4) prando 1-99 && toskaren 1-99, creating" p_road_create 1.1
  print_road "(4) prando 1-99 && toskaren 1-99, replacing" p_road 1.1
  echo "    Again, up to date: against cat of the $(megabytes "${result[p_read_bytes]}") the road reads (exports, level files twice, LEVELS.INC)"
  print_road "(4) road again, up to date, vs cat of its reads" p_again 1.2
  print_road "    prando 1-99, creating the level files" p_create
  print_road "    prando 1-99, replacing them" p_prando
  print_road "    toskaren 1-99, creating LEVELS.INC" p_tcreate
  print_road "    toskaren 1-99, replacing LEVELS.INC" p_toskaren
  if [ -n "${result[c_create]:-}" ]; then
    echo "    System calls (strace -f), whole runs of prando 1-99 / 99: creating $(per_file "${result[c_create]}")," \
      "again up to date $(per_file "${result[c_rewrite]}")${result[c_rewrite_prev]:+ (previous $(per_file "${result[c_rewrite_prev]}"))};" \
      "bench_floor $(per_file "${result[c_floor]}")"
    echo "    Of the up to date run, those that name a level file or act on one: ${result[c_level]} a file" \
      "${result[c_level_prev]:+(previous ${result[c_level_prev]})}; target <= 4: $(verdict_calls)"
  fi
  echo
  echo "(5) The road of (4) in a folder that also holds 20,000 other files, against the bare folder of (4)"
  print_road "(5) crowded against bare, creating" r_create 1.2
  print_road "(5) crowded against bare, replacing" r_replace 1.2
  echo
  echo "Memory targets (peak RSS < 4 MiB, the same at every size)"
  echo "  (2) prando rewriting a level file:  $(memory_verdict l)"
  echo "  (2) the same, up to date:           $(memory_verdict u)"
  echo "  (3) toskaren, LEVELS.INC up to date: $(memory_verdict j)"
  echo "  (3) toskaren replacing LEVELS.INC:  $(memory_verdict jr)"
  echo "  (1) prando reading an export:       $(memory_verdict e)"
  if [ "${#tiers[@]}" -gt 1 ]; then
    local first=${tiers[0]}
    awk -v a="${result[l_rss_$first]}" -v b="${result[l_rss_$largest]}" -v ta="${result[l_text_$first]}" \
      -v tb="${result[l_text_$largest]}" \
      'BEGIN { printf "      growth of (2): %.2f bytes of memory per byte of surviving text\n", (b - a) * 1024 / (tb - ta) }'
  fi
  echo
  echo "What the two fsyncs add (bench_floor copy, without and with them; on ext4 a rename over a file"
  echo "starts writing the new file's data even without them):"
  printf '  %-27s without %8s ms, with %8s ms: %s ms for the fsyncs, %s ms per file\n' \
    "99 x ${result[f_small_bytes]} B level file" "${result[f_copy]}" "${result[f_synced]}" \
    "$(minus "${result[f_synced]}" "${result[f_copy]}")" \
    "$(per_file "$(minus "${result[f_synced]}" "${result[f_copy]}")")"
  printf '  %-27s without %8s ms, with %8s ms: %s ms for the fsyncs\n' \
    "$(megabytes "${result[l_bytes_$largest]}") file of (2)" "${result[l_plain_$largest]}" "${result[l_floor_$largest]}" \
    "$(minus "${result[l_floor_$largest]}" "${result[l_plain_$largest]}")"
}

verdict_calls() {
  if [ "$size" = smoke ]; then echo "-"; elif at_most "${result[c_level]}" 4; then echo "met"; else echo "MISSED"; fi
}

# judge_time NAME TOOL FLOOR LIMIT FLOOR_NAME: prints the miss of a time
# target, if any, with the CPU time of both sides: where the tool's excess
# is CPU time of its own (user) or of the system working for it; returns 1
# on a miss.
judge_time() {
  local r
  r=$(ratio_of "$2" "$3")
  at_most "$r" "$4" && return 0
  echo "MISSED $1: the tool took ${result[$2]} ms, $5 ${result[$3]} ms (${r}x, target ${4}x)."
  echo "            CPU (mean user + system): the tool ${result[${2}_user]} + ${result[${2}_system]} ms," \
    "$5 ${result[${3}_user]} + ${result[${3}_system]} ms."
  return 1
}

# memory_missed KEY NAME: prints the miss of case KEY's memory target, if
# any; returns 1 on a miss.
memory_missed() {
  local verdict
  verdict=$(memory_verdict "$1")
  case "$verdict" in MISSED*) echo "MISSED $2 memory: peak RSS ${verdict#MISSED }"; return 1 ;; esac
}

# Names every missed target with what was measured against it.
print_missed() {
  if [ "$size" = smoke ]; then
    echo
    echo "Smoke run: every command ran and its output was checked; no target is judged."
    return
  fi
  local missed=0 big=$largest
  echo
  judge_time "(1)" "e_tool_$big" "e_floor_$big" 1.2 "wc -l" || missed=1
  judge_time "(2)" "l_tool_$big" "l_floor_$big" 1.05 "the copy with the same fsyncs" || missed=1
  local key
  for key in l u j jr e; do memory_missed "$key" "($key)" || missed=1; done
  judge_time "(3)" "j_tool_$big" "j_floor_$big" 1.2 "cat of its reads" || missed=1
  judge_time "(4) creating" p_road_create p_road_create_floor 1.1 "bench_floor" || missed=1
  judge_time "(4) replacing" p_road p_road_floor 1.1 "bench_floor" || missed=1
  judge_time "(4) road again, up to date" p_again p_again_floor 1.2 "cat of its reads" || missed=1
  judge_time "(5) creating" r_create r_create_floor 1.2 "the bare folder" || missed=1
  judge_time "(5) replacing" r_replace r_replace_floor 1.2 "the bare folder" || missed=1
  if [ -n "${result[c_level]:-}" ] && ! at_most "${result[c_level]}" 4; then
    echo "MISSED system calls per up to date level file: ${result[c_level]} (target 4)."
    missed=1
  fi
  if [ "$missed" -eq 0 ]; then echo "Every target judged was met."; fi
}

main() {
  install_tools
  build_tools
  build_previous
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
    case_join "$tier"
    # The files of a size are no longer needed once it is measured.
    if [ "$keep" = no ]; then rm -rf "$scratch/export-$tier" "$scratch/level-$tier" "$scratch/join-$tier"; fi
  done
  echo "measuring the pipeline ..." >&2
  case_pipeline
  echo "measuring the pipeline in a crowded folder ..." >&2
  case_crowded
  print_table
  print_missed
  if [ "$keep" = yes ]; then echo "Inputs and outputs kept in $scratch"; fi
}

main
