#!/usr/bin/env bash
# Sets everything up, builds the release binaries and runs the main job on the
# bundled sample pen still: the word under the pen point, looked up.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEXISCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target lexiscope build_word_lists build_stardict_from_dictd
# The word lists of the languages other than English are large, so they are
# built here from the Debian word-list packages rather than kept in the repository.
[ -f data/dict_fr.dat ] || build/release/build_word_lists --out data >/dev/null
# A small English-French dictionary made from Debian's FreeDict package with our
# dictd-to-StarDict tool, imported into a home of the demo's own so that the
# user's dictionaries and settings are left alone.
demo_home="$PWD/build/demo-home"
export XDG_DATA_HOME="$demo_home/data" XDG_CONFIG_HOME="$demo_home/config"
if ! build/release/lexiscope dicts | grep -q ' en-fr$'; then
  rm -rf "$demo_home/en-fr" && mkdir -p "$demo_home/en-fr"
  build/release/build_stardict_from_dictd /usr/share/dictd/freedict-eng-fra.index \
    /usr/share/dictd/freedict-eng-fra.dict.dz "$demo_home/en-fr" en-fr >/dev/null
  dictzip "$demo_home/en-fr/en-fr.dict"
  tar -C "$demo_home" -cjf "$demo_home/en-fr.tar.bz2" en-fr
  build/release/lexiscope import "$demo_home/en-fr.tar.bz2" >/dev/null
fi
build/release/lexiscope translate --image data/samples/pen_still.jpg --point 640,580 --dict en-fr
