#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds,
# as many at a time as there are cores.
# Usage: tools/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1 || { echo "fuzz: no targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEXISCOPE_FUZZ=ON -DLEXISCOPE_BUILD_TESTS=OFF -DLEXISCOPE_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
targets=()
for src in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
# Only the fuzz targets and what they link: not the command line or the data tools.
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null

# One target: its corpus folder, the committed seeds, a log; prints its verdict.
run_one() {
  local name=$1 seconds=$2
  local corpus=build/fuzz/corpus/$name seeds=tests/fuzz/seeds/$name
  mkdir -p "$corpus"
  local args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if ./build/fuzz/"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "${args[@]}" \
       >build/fuzz/"$name".log 2>&1; then
    echo "fuzz: $name ran clean for ${seconds}s"
  else
    tail -n 40 build/fuzz/"$name".log
    echo "fuzz: $name FAILED"
    return 1
  fi
}
export -f run_one
if printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"; then
  echo "fuzz: all targets ran clean"
else
  echo "fuzz: at least one target failed (its log is above)"
  exit 1
fi
