#!/usr/bin/env bash
# Whole-process start-up cost of lexiscope, next to its peers, in one hyperfine run:
#   lexiscope --help                                   (start-up alone)
#   lexiscope ocr --image pen_still.jpg --point ...    against djpeg on the same JPEG
#   lexiscope lookup house --dict en-fr                against sdcv on the same dictionary
# Needs tools/demo.sh to have run first (it builds build/release and imports the
# en-fr demo dictionary into build/demo-home). Also prints the dynamic loader's
# statistics for `lexiscope --help` and the number of shared objects loaded.
# --baseline BIN adds the same three lexiscope commands run by another binary
# (e.g. a copy of an earlier build) to the same run.
# Usage: bench/startup_bench.sh [--build DIR] [--runs N] [--baseline BIN] [--export FILE.md]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release runs=200 export_args=() baseline_args=() baseline=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --export) export_args=(--export-markdown "$2"); shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--baseline BIN] [--export FILE.md]" >&2; exit 2 ;;
  esac
done
bin="$build/lexiscope"
home="$PWD/build/demo-home"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
[ -x "$bin" ] || { echo "no $bin: run tools/demo.sh first" >&2; exit 1; }
"$bin" dicts | grep -q ' en-fr$' || { echo "no en-fr dictionary imported: run tools/demo.sh first" >&2; exit 1; }
# sdcv reads a copy of the very files lexiscope imported (it writes its offset
# cache beside the .idx, which must not land in lexiscope's own store).
ifo=$(grep -l '^bookname=en-fr$' "$XDG_DATA_HOME"/Kandrel/lexiscope/Dictionary/StarDict/*/*.ifo | head -n 1)
[ -n "$ifo" ] || { echo "the imported en-fr .ifo was not found under $XDG_DATA_HOME" >&2; exit 1; }
dictdir="$home/sdcv-en-fr"
rm -rf "$dictdir" && cp -r "$(dirname "$ifo")" "$dictdir"
jpeg=data/samples/pen_still.jpg

echo "shared objects loaded by $bin: $(ldd "$bin" | wc -l)"
LD_DEBUG=statistics "$bin" --help 2>&1 >/dev/null | grep -E 'total startup time|time needed|number of relocations:' | sed 's/^ *[0-9]*:\s*/  /' | head -n 4
# sdcv writes its offset cache beside the .idx on its first run; run it once untimed.
sdcv -n -e --data-dir "$dictdir" house >/dev/null 2>&1 || true

if [ -n "$baseline" ]; then
  echo "shared objects loaded by $baseline: $(ldd "$baseline" | wc -l)"
  baseline_args=(-n 'baseline --help' "$baseline --help"
    -n 'baseline ocr pen_still' "$baseline ocr --image $jpeg --point 640,580 --json"
    -n 'baseline lookup house' "$baseline lookup house --dict en-fr")
fi

hyperfine -N --warmup 20 --runs "$runs" "${export_args[@]}" \
  -n 'lexiscope --help' "$bin --help" \
  -n 'lexiscope ocr --help' "$bin ocr --help" \
  -n 'lexiscope ocr pen_still' "$bin ocr --image $jpeg --point 640,580 --json" \
  -n 'djpeg pen_still' "djpeg -outfile /dev/null $jpeg" \
  -n 'lexiscope lookup house' "$bin lookup house --dict en-fr" \
  -n 'sdcv house' "sdcv -n -e --data-dir $dictdir house" \
  "${baseline_args[@]}"
