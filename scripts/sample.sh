#!/usr/bin/env bash
# Builds the tools and runs them on the sample in examples/, in a scratch
# directory, showing what they print and the files they leave. The scratch
# directory is removed at the end; with --keep it stays and its path is
# printed last.
#   sample.sh [--keep]
set -euo pipefail
keep=false
case ${1-} in
  --keep) keep=true ;;
  "") ;;
  *) echo "usage: sample.sh [--keep]" >&2 && exit 1 ;;
esac
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
# The tools a user runs by hand, in a folder of their own: no tests (the
# sample needs no GoogleTest) and no fault layer, whose hooks only the test
# builds of scripts/test.sh carry. The stand-in converter is
# build/tools/tools/fentalor/fentalor.
cmake -S . -B build/tools -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DLEVEL_TOOLS_TESTS=OFF -DLEVEL_TOOLS_FAULT_LAYER=OFF >/dev/null
cmake --build build/tools -j "$(nproc)" --target prando toskaren fentalor >/dev/null
bin=$PWD/build/tools

scratch=$(mktemp -d)
if $keep; then
  trap 'echo "== the files are kept in $scratch"' EXIT
else
  trap 'rm -rf "$scratch"' EXIT
fi
cp examples/LEV01-10.DRW examples/LEV01-10.TXT examples/LEVEL02.LEV "$scratch"
cd "$scratch"
echo "== in $scratch: $(ls | tr '\n' ' ')"
# The drawing was saved after its export was made: prando regenerates the
# export with the converter (the stand-in in tools/fentalor) before reading it.
touch -d '2024-01-01 12:00' LEV01-10.TXT
touch -d '2024-01-02 09:00' LEV01-10.DRW
echo "== prando 1-3   (the drawing is newer than its export; LEVEL02.LEV exists and keeps"
echo "   its settings; LEVEL01.LEV and LEVEL03.LEV are created)"
PATH="$bin/tools/fentalor:$PATH" "$bin/extractor/prando" 1-3
echo "== files now: $(ls | tr '\n' ' ')"
echo "== LEVEL02.LEV, its own settings kept, its background block new:"
tr -d '\r' < LEVEL02.LEV | sed -n '1,8p;21,27p'
echo "   ..."
tr -d '\r' < LEVEL02.LEV | tail -n 12
echo "== toskaren 1-3"
"$bin/builder/toskaren" 1-3
echo "== LEVELS.INC, its head and the start of level02:"
tr -d '\r' < LEVELS.INC | sed -n '1,8p'
tr -d '\r' < LEVELS.INC | grep -n -A3 '^level02:'
