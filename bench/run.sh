#!/usr/bin/env bash
# Measures prando and toskaren side by side with what the machine needs to
# read and write the same bytes: wc -l, cat, and bench_floor, which writes
# the same files with the same flushes to the disk as the tools. On
# generated inputs; prints a table of times, ratios, peak memory and the
# targets met or missed.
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
# The cases: (1) reading an export, (2) rewriting a long level file, (3)
# joining level files, (4) the road of 99 levels through both tools, against
# the floors, and run again on the folder it brought up to date, against cat
# of every file it reads; (5) the road of (4) in a folder crowded with
# 20,000 other files, against the bare folder. Where strace is installed,
# the system calls a run makes per level file are counted too.
#
# The machine may be shared: the times are medians, and a busy neighbour
# still moves them by some per cent from run to run.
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
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:-}; shift 2 ;;
    --dir) scratch_parent=${2:-}; shift 2 ;;
    --keep) keep=yes; shift ;;
    *) echo "usage: bench/run.sh [--size smoke|small|full] [--dir DIR] [--keep]" >&2; exit 2 ;;
  esac
done
case "$size" in
  full) tiers=(1000000 10000000 100000000); runs=20; warmups=3; rounds=4 ;;
  small) tiers=(1000000 10000000); runs=10; warmups=2; rounds=2 ;;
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

# measure KEY DIR COMMAND [hyperfine options...]: the median of COMMAND
# (median_ms) as result[KEY], and its mean CPU times as result[KEY_user] and
# result[KEY_system], in milliseconds.
measure() {
  local key=$1 dir=$2 command=$3
  shift 3
  result[$key]=$(median_ms "$dir" "$runs" "$command" "$@")
  local json="$scratch/hyperfine.json" kind
  for kind in user system; do
    result[${key}_$kind]=$(sed -n "s/.*\"$kind\": *\([0-9.eE+-]*\).*/\1/p" "$json" | head -1 | awk '{ printf "%.1f", $1 * 1000 }')
  done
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
  measure "e_tool_$tier" "$dir" "$prando BIG level01"
  measure "e_floor_$tier" "$dir" "wc -l BIG.TXT"
  result[e_rss_$tier]=$(peak_kib "$dir" "$prando" BIG level01)
  result[e_floor_rss_$tier]=$(peak_kib "$dir" wc -l BIG.TXT)
  # Made from the template on the first run, 100 lines, and rewritten since.
  check_rewritten_level "$dir/LEVEL01.LEV" 100
}

# (2) prando rewriting one level file whose surviving text (the long lists
# around the block) is as long as the size at hand, against a copy of the
# file to a new file with the same flushes as prando's (bench_floor copy
# durable), and beside plain cat.
case_level() {
  local tier=$1 dir="$scratch/level-$1"
  mkdir -p "$dir"
  "$inputs" export "$dir/SMALL.TXT" 0
  "$inputs" level "$dir/LEVEL01.LEV" "$tier"
  local lines
  lines=$(wc -l <"$dir/LEVEL01.LEV")
  result[l_text_$tier]=$tier
  result[l_bytes_$tier]=$(file_bytes "$dir/LEVEL01.LEV")
  measure "l_tool_$tier" "$dir" "$prando SMALL"
  measure "l_floor_$tier" "$dir" "$floor copy LEVEL01.LEV copy.LEV durable"
  measure "l_cat_$tier" "$dir" "cat LEVEL01.LEV > copy.LEV"
  measure "l_plain_$tier" "$dir" "$floor copy LEVEL01.LEV copy.LEV plain"
  result[l_rss_$tier]=$(peak_kib "$dir" "$prando" SMALL)
  result[l_floor_rss_$tier]=$(peak_kib "$dir" "$floor" copy LEVEL01.LEV copy.LEV durable)
  result[l_cat_rss_$tier]=$(peak_kib "$dir" sh -c "exec cat LEVEL01.LEV > copy.LEV")
  check_rewritten_level "$dir/LEVEL01.LEV" "$lines"
  cmp -s "$dir/LEVEL01.LEV" "$dir/copy.LEV" || fail "$dir/copy.LEV: the floor's copy differs from the level file"
}

# (3) toskaren joining 120 level files, against cat of the same files into
# one.
case_join() {
  local tier=$1 dir="$scratch/join-$1"
  mkdir -p "$dir"
  "$inputs" levels "$dir" 120 $((tier / 100))
  # shellcheck disable=SC2046
  result[j_bytes_$tier]=$(cd "$dir" && files_bytes $(level_files))
  measure "j_tool_$tier" "$dir" "$toskaren LEVELS $(level_names)"
  measure "j_floor_$tier" "$dir" "cat $(level_files)> joined.txt"
  # shellcheck disable=SC2046
  result[j_rss_$tier]=$(peak_kib "$dir" "$toskaren" LEVELS $(level_names))
  result[j_floor_rss_$tier]=$(peak_kib "$dir" sh -c "exec cat $(level_files)> joined.txt")
  check_main_levels_file "$dir/LEVELS.INC" 120
}

# level_count DIR: how many LEVELnn.LEV files DIR holds.
level_count() {
  local files=("$1"/LEVEL[0-9][0-9].LEV)
  [ -e "${files[0]}" ] || { echo 0; return; }
  echo "${#files[@]}"
}

# timed_pair DIR KEY TOOL FLOOR [hyperfine options...]: TOOL and FLOOR timed
# in turn, in $rounds rounds of $runs runs each, so that a change of the
# machine's load during the measurement weighs on both alike: the median of
# all runs as result[KEY] and result[KEY_floor], the mean CPU times as
# result[KEY_user], result[KEY_system] and likewise for KEY_floor.
timed_pair() {
  local dir=$1 key=$2 tool=$3 floor_command=$4
  shift 4
  local log="$scratch/hyperfine.log" times="$scratch/pair-times.txt" round
  local shell=()
  case "$tool $floor_command" in *'>'* | *'&&'*) ;; *) [ $# -gt 0 ] || shell=(-N) ;; esac
  : >"$times"
  for round in $(seq "$rounds"); do
    local json="$scratch/pair-$round.json"
    (cd "$dir" && hyperfine "${shell[@]}" --style none --warmup "$warmups" --runs "$runs" "$@" \
      --export-json "$json" "$tool" "$floor_command" >"$log" 2>&1) ||
      { cat "$log" >&2; fail "hyperfine failed in $dir: $tool, $floor_command"; }
    # One line a run: which command (0, 1), wall, user and system time of
    # the round.
    awk '/"command":/ { n++ } /"user":/ { u = $2 + 0 } /"system":/ { s = $2 + 0 }
      /"times": \[/ { t = 1; next } t && /\]/ { t = 0; next }
      t { print n - 1, $1 + 0, u, s }' "$json" >>"$times"
  done
  local which suffix
  for which in 0 1; do
    suffix=""
    [ "$which" = 1 ] && suffix=_floor
    result[$key$suffix]=$(awk -v w="$which" '$1 == w { print $2 }' "$times" | sort -g |
      awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m * 1000 }')
    result[${key}${suffix}_user]=$(awk -v w="$which" '$1 == w { u += $3; n++ } END { printf "%.1f", u / n * 1000 }' "$times")
    result[${key}${suffix}_system]=$(awk -v w="$which" '$1 == w { s += $4; n++ } END { printf "%.1f", s / n * 1000 }' "$times")
  done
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
# toskaren 1-99, once creating every file and once replacing them, against
# bench_floor writing the same files with the same flushes. The floor takes
# the texts from the first run of the tools (ref/), checked to be what every
# later run writes.
case_pipeline() {
  local dir="$scratch/pipeline" ref="$scratch/pipeline-ref"
  mkdir -p "$dir" "$ref"
  "$inputs" decades "$dir"
  # Each export beside its drawing, as the converter made it: the drawing
  # older, so that no export is made again.
  local export
  for export in "$dir"/LEV*.TXT; do touch -d '2000-01-01' "${export%.TXT}.DRW"; done
  result[p_exports]=$(cd "$dir" && files_bytes LEV*.TXT)
  local remove="rm -f $dir/LEVEL*.LEV $dir/LEVELS.INC"
  (cd "$dir" && "$prando" 1-99 >/dev/null) || fail "prando 1-99 failed"
  [ "$(level_count "$dir")" -eq 99 ] || fail "prando 1-99 did not write 99 level files"
  cp "$dir"/LEVEL*.LEV "$ref/"
  result[p_levels]=$(cd "$dir" && files_bytes LEVEL*.LEV)
  local levels_floor="$floor levels . $ref" main_floor="$floor main . $ref"
  timed_pair "$dir" p_create "$prando 1-99" "$levels_floor" --prepare "$remove"
  timed_pair "$dir" p_prando "$prando 1-99" "$levels_floor"
  result[p_rss]=$(peak_kib "$dir" "$prando" 1-99)
  result[p_prando_floor_rss]=$(peak_kib "$dir" "$floor" levels . "$ref")
  check_same_files "$dir" "$ref"
  (cd "$dir" && "$prando" 1-99 >/dev/null) || fail "prando 1-99 failed"
  check_same_files "$dir" "$ref"
  (cd "$dir" && "$toskaren" 1-99 >/dev/null) || fail "toskaren 1-99 failed"
  check_main_levels_file "$dir/LEVELS.INC" 99
  cp "$dir/LEVELS.INC" "$ref/"
  timed_pair "$dir" p_tcreate "$toskaren 1-99" "$main_floor" --prepare "rm -f $dir/LEVELS.INC"
  timed_pair "$dir" p_toskaren "$toskaren 1-99" "$main_floor"
  result[p_toskaren_rss]=$(peak_kib "$dir" "$toskaren" 1-99)
  result[p_toskaren_floor_rss]=$(peak_kib "$dir" "$floor" main . "$ref")
  timed_pair "$dir" p_road_create "$prando 1-99 && $toskaren 1-99" "$levels_floor && $main_floor" --prepare "$remove"
  timed_pair "$dir" p_road "$prando 1-99 && $toskaren 1-99" "$levels_floor && $main_floor"
  # Run again on the folder it has just brought up to date, against reading
  # every file the road reads: the exports, the level files (prando's and
  # toskaren's readings) and LEVELS.INC.
  local reads="LEV*.TXT LEVEL[0-9][0-9].LEV LEVEL[0-9][0-9].LEV LEVELS.INC"
  (cd "$dir" && "$prando" 1-99 >/dev/null && "$toskaren" 1-99 >/dev/null) || fail "the road failed"
  # shellcheck disable=SC2086
  result[p_read_bytes]=$(cd "$dir" && files_bytes $reads)
  timed_pair "$dir" p_again "$prando 1-99 && $toskaren 1-99" "cat $reads > /dev/null"
  (cd "$dir" && "$prando" 1-99 >/dev/null && "$toskaren" 1-99 >/dev/null) || fail "the road failed"
  check_same_files "$dir" "$ref"
  count_calls "$dir" "$ref"
  cp "$dir/LEVEL50.LEV" "$dir/small.LEV"
  result[f_small_bytes]=$(file_bytes "$dir/small.LEV")
  # A fraction of a millisecond each: timed over 99 copies, as many as the
  # road writes.
  measure f_copy "$dir" "$floor copy small.LEV copy.LEV plain 99"
  measure f_synced "$dir" "$floor copy small.LEV copy.LEV durable 99"
}

# count_calls DIR REF: the system calls of a whole run of prando 1-99,
# creating the level files and run again on them, up to date, and of bench_floor writing
# the same files, each divided by the 99 files, as strace -c -f counts them;
# nothing where strace is not installed.
count_calls() {
  local dir=$1 ref=$2 counts="$scratch/strace.txt"
  command -v strace >/dev/null || return 0
  calls_of() {
    (cd "$dir" && strace -f -c -o "$counts" "$@" >/dev/null 2>&1) || fail "failed under strace in $dir: $*"
    awk '$NF == "total" { print $(NF - 2) }' "$counts"
  }
  rm -f "$dir"/LEVEL*.LEV
  result[c_create]=$(calls_of "$prando" 1-99)
  result[c_rewrite]=$(calls_of "$prando" 1-99)
  result[c_floor]=$(calls_of "$floor" levels . "$ref")
  check_same_files "$dir" "$ref"
}

# (5) The road in a folder that also holds 20,000 other files, as a game's
# asset folder may, against the same road in the bare folder of (4), timed
# in turn: the lookups of names ignoring case must not cost by the folder's
# size.
case_crowded() {
  local bare="$scratch/pipeline" dir="$scratch/crowded"
  mkdir -p "$dir"
  cp -p "$bare"/LEV*.TXT "$bare"/LEV*.DRW "$dir/"
  (cd "$dir" && for n in $(seq -w 1 20000); do : >"ASSET$n.PNG"; done)
  local road="$prando 1-99 >/dev/null && $toskaren 1-99 >/dev/null"
  local remove="rm -f $bare/LEVEL*.LEV $bare/LEVELS.INC $dir/LEVEL*.LEV $dir/LEVELS.INC"
  timed_pair "$dir" r_create "cd $dir && $road" "cd $bare && $road" --prepare "$remove"
  timed_pair "$dir" r_replace "cd $dir && $road" "cd $bare && $road"
  check_same_files "$dir" "$scratch/pipeline-ref"
}

# ---------------------------------------------------------------- the table

print_row() {
  printf '%-50s %9s %9s %9s %7s %7s %10s %10s  %s\n' "$@"
}

verdict_time() {
  local ratio=$1 limit=$2
  if [ "$size" = smoke ]; then echo "-"; elif at_most "$ratio" "$limit"; then echo "met"; else echo "MISSED"; fi
}

# print_tiers KEY FLOOR LABEL LIMIT FLOOR_NAME: one row per size of case KEY
# against its floor FLOOR (result[KEY_FLOOR_SIZE]); the time target LIMIT
# ("-" for none) is judged at the largest size.
print_tiers() {
  local key=$1 against=$2 label=$3 limit=$4 floor_name=$5
  local tier
  for tier in "${tiers[@]}"; do
    local tool=${result[${key}_tool_$tier]} floor_ms=${result[${key}_${against}_$tier]}
    local r verdict="-" target="-"
    r=$(ratio "$tool" "$floor_ms")
    if [ "$limit" != - ]; then
      target="<= ${limit}x"
      verdict="(growth)"
      [ "$tier" = "$largest" ] && verdict=$(verdict_time "$r" "$limit")
    fi
    print_row "$label vs $floor_name" "$(megabytes "${result[${key}_bytes_$tier]}")" "$tool" "$floor_ms" "$r" \
      "$target" "${result[${key}_rss_$tier]} KiB" "${result[${key}_${against}_rss_$tier]} KiB" "$verdict"
  done
}

# print_road LABEL TOOL FLOOR TOOL_RSS FLOOR_RSS [LIMIT]: one row of (4).
print_road() {
  local r verdict="-" target="-"
  r=$(ratio "${result[$2]}" "${result[$3]}")
  if [ $# -gt 5 ]; then
    target="<= ${6}x"
    verdict=$(verdict_time "$r" "$6")
  fi
  local tool_rss="" floor_rss=""
  [ -n "$4" ] && tool_rss="${result[$4]} KiB"
  [ -n "$5" ] && floor_rss="${result[$5]} KiB"
  print_row "$1" "" "${result[$2]}" "${result[$3]}" "$r" "$target" "$tool_rss" "$floor_rss" "$verdict"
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
  echo "Load: $(cut -d' ' -f1-3 /proc/loadavg) (the machine may be shared: times move by some per cent between runs)"
  echo "Scratch: $scratch ($fs); page cache warm (inputs just written, $warmups warmup runs)"
  echo "Times: median of $runs runs (hyperfine $(hyperfine --version | awk '{ print $2 }')); for (4) of $((rounds * runs)) runs, tool and floor"
  echo "       in turn in $rounds rounds; memory: largest peak RSS of 3 runs (/usr/bin/time -v)"
  echo "Floors: wc -l and cat of $(wc --version | head -1 | sed 's/^wc (\(.*\))/\1/'); bench_floor: the same files written to a"
  echo "        new file, fsync, rename over the target, fsync of the folder, as the tools do"
}

print_table() {
  echo
  print_machine
  echo
  print_row "Case" "Input" "Tool ms" "Floor ms" "Ratio" "Target" "Tool RSS" "Floor RSS" "Result"
  print_tiers e floor "(1) prando, 1 of many backgrounds," 2 "wc -l"
  print_tiers l floor "(2) prando, one long level file," 1.3 "copy+fsyncs"
  print_tiers l cat "(2) prando, one long level file," - "cat"
  print_tiers j floor "(3) toskaren, 120 level files," 1.2 "cat"
  echo
  echo "(4) Road: 99 levels, ten decade exports of ten backgrounds and 127 objects ($(megabytes "${result[p_exports]}")),"
  echo "    $(megabytes "${result[p_levels]}") of level files; against bench_floor writing the same files with the same fsyncs"
  print_road "(4) prando 1-99 && toskaren 1-99, creating" p_road_create p_road_create_floor "" "" 1.1
  print_road "(4) prando 1-99 && toskaren 1-99, replacing" p_road p_road_floor "" "" 1.1
  echo "    Again, up to date: against cat of the $(megabytes "${result[p_read_bytes]}") the road reads (exports, level files twice, LEVELS.INC)"
  print_road "(4) road again, up to date, vs cat of its reads" p_again p_again_floor "" "" 1.5
  print_road "    prando 1-99, creating the level files" p_create p_create_floor "" ""
  print_road "    prando 1-99, rewriting them" p_prando p_prando_floor p_rss p_prando_floor_rss
  print_road "    toskaren 1-99, creating LEVELS.INC" p_tcreate p_tcreate_floor "" ""
  print_road "    toskaren 1-99, replacing LEVELS.INC" p_toskaren p_toskaren_floor p_toskaren_rss p_toskaren_floor_rss
  if [ -n "${result[c_create]:-}" ]; then
    echo "    System calls per level file (strace -c -f of the whole run, / 99): prando creating" \
      "$(per_file "${result[c_create]}"), again up to date $(per_file "${result[c_rewrite]}"); bench_floor" \
      "$(per_file "${result[c_floor]}")"
  fi
  echo
  echo "(5) The road of (4) in a folder that also holds 20,000 other files, against the bare folder of (4)"
  print_road "(5) crowded against bare, creating" r_create r_create_floor "" "" 1.2
  print_road "(5) crowded against bare, replacing" r_replace r_replace_floor "" "" 1.2
  echo
  echo "Memory targets (peak RSS < 4 MiB, the same at every size)"
  echo "  (2) prando rewriting a level file:  $(memory_verdict l)"
  echo "  (3) toskaren joining level files:   $(memory_verdict j)"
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

# judge_time NAME TOOL FLOOR LIMIT FLOOR_NAME: prints the miss of a time
# target, if any, with the CPU time of both sides: where the tool's excess
# is CPU time of its own (user) or of the system working for it; returns 1
# on a miss.
judge_time() {
  local r
  r=$(ratio "${result[$2]}" "${result[$3]}")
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
  judge_time "(1)" "e_tool_$big" "e_floor_$big" 2 "wc -l" || missed=1
  if ! judge_time "(2)" "l_tool_$big" "l_floor_$big" 1.3 "the copy with the same fsyncs"; then
    missed=1
    echo "            Both make the same fsyncs; peak memory: prando ${result[l_rss_$big]} KiB," \
      "the copy ${result[l_floor_rss_$big]} KiB for $(megabytes "${result[l_text_$big]}") of surviving text."
  fi
  memory_missed l "(2)" || missed=1
  memory_missed e "(1)" || missed=1
  judge_time "(3)" "j_tool_$big" "j_floor_$big" 1.2 "cat" || missed=1
  memory_missed j "(3)" || missed=1
  local road_missed=0
  judge_time "(4) creating" p_road_create p_road_create_floor 1.1 "bench_floor" || road_missed=1
  judge_time "(4) replacing" p_road p_road_floor 1.1 "bench_floor" || road_missed=1
  judge_time "(4) road again, up to date" p_again p_again_floor 1.5 "cat of its reads" || missed=1
  if [ "$road_missed" = 1 ]; then
    missed=1
    echo "            Beyond the floor: prando creating $(minus "${result[p_create]}" "${result[p_create_floor]}") ms," \
      "rewriting $(minus "${result[p_prando]}" "${result[p_prando_floor]}") ms; toskaren creating" \
      "$(minus "${result[p_tcreate]}" "${result[p_tcreate_floor]}") ms, replacing" \
      "$(minus "${result[p_toskaren]}" "${result[p_toskaren_floor]}") ms."
    echo "            CPU (mean user + system) of prando rewriting: ${result[p_prando_user]} + ${result[p_prando_system]} ms," \
      "its floor ${result[p_prando_floor_user]} + ${result[p_prando_floor_system]} ms."
  fi
  judge_time "(5) creating" r_create r_create_floor 1.2 "the bare folder" || missed=1
  judge_time "(5) replacing" r_replace r_replace_floor 1.2 "the bare folder" || missed=1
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
