#!/usr/bin/env bash
# Sets everything up, builds the release binaries and runs the main job on the
# bundled sample pen still.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEXISCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target lexiscope build_word_lists
# The word lists of the languages other than English are large, so they are
# built here from the Debian word-list packages rather than kept in the repository.
[ -f data/dict_fr.dat ] || build/release/build_word_lists --out data >/dev/null
build/release/lexiscope ocr --image data/samples/pen_still.jpg --point 640,580 --source pen
