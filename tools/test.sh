#!/usr/bin/env bash
# Sets everything up, builds the engine and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every suite with CTest. The fuzz targets are suites
# there too: each runs its seeds and a fixed set of edited inputs (the same on every
# run); FUZZ_SECONDS=N also runs the coverage-guided libFuzzer build for N seconds a target.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

# Includes point downward only (engine/base <- layout <- ... <- api <- cli).
include_rc=0
tools/check_includes.sh || include_rc=$?

# -O1 with line tables: what the sanitizers need for readable reports, and a
# much quicker build than full optimisation with full debug information.
# Benchmarks are left out here: they are built by the release build that runs them.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXISCOPE_SANITIZE=ON -DLEXISCOPE_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
set +e
(cd build/asan && ctest --output-on-failure -j "$jobs" -LE gui) | tee build/asan/ctest.log
rc=${PIPESTATUS[0]}
# The window tests (label "gui") run one at a time under a private Xvfb server
# that tools/with_xvfb.sh starts and stops; only they see its DISPLAY.
(cd build/asan && ../../tools/with_xvfb.sh ctest --output-on-failure -L gui) | tee build/asan/ctest_gui.log
gui_rc=${PIPESTATUS[0]}
set -e

# Coverage-guided fuzzing (clang, libFuzzer) when asked for: its finds depend on
# timing, so a check that must give the same answer every time leaves it out.
fuzz_rc=0
if [ "${FUZZ_SECONDS:-0}" -gt 0 ]; then
  tools/fuzz.sh "$FUZZ_SECONDS" || fuzz_rc=$?
fi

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
