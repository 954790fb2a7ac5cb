#!/usr/bin/env bash
# Sets everything up, builds the engine and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every suite with CTest, then runs each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

# Includes point downward only (engine/base <- layout <- ... <- api <- cli).
include_rc=0
tools/check_includes.sh || include_rc=$?

# -O1 with line tables: what the sanitizers need for readable reports, and a
# much quicker build than full optimisation with full debug information.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXISCOPE_SANITIZE=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
set +e
(cd build/asan && ctest --output-on-failure -j "$jobs" -LE gui) | tee build/asan/ctest.log
rc=${PIPESTATUS[0]}
# The window tests (label "gui") run one at a time under a private Xvfb server
# that tools/with_xvfb.sh starts and stops; only they see its DISPLAY.
(cd build/asan && ../../tools/with_xvfb.sh ctest --output-on-failure -L gui) | tee build/asan/ctest_gui.log
gui_rc=${PIPESTATUS[0]}
set -e

# Fuzz targets (clang, libFuzzer): each runs for FUZZ_SECONDS (default 10: with some thirty
# targets that keeps the whole run near its time budget on two cores).
fuzz_rc=0
tools/fuzz.sh "${FUZZ_SECONDS:-10}" || fuzz_rc=$?

# One closing line for the whole run: suites passed and failed (fuzzing and the
# include check count as one suite each).
total=0
failed=0
for log in build/asan/ctest.log build/asan/ctest_gui.log; do
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  t=$(echo "$summary" | sed -nE 's/.*out of ([0-9]+).*/\1/p')
  f=$(echo "$summary" | sed -nE 's/.* ([0-9]+) tests failed.*/\1/p')
  total=$((total + ${t:-0}))
  failed=$((failed + ${f:-0}))
done
passed=$((total - failed))
if [ "$fuzz_rc" -ne 0 ]; then failed=$((failed + 1)); fi
if [ "$include_rc" -ne 0 ]; then failed=$((failed + 1)); fi
echo "$passed passed, $failed failed"
[ "$rc" -eq 0 ] && [ "$gui_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ] && [ "$include_rc" -eq 0 ]
