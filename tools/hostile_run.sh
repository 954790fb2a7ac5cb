#!/usr/bin/env bash
# Runs `lexiscope ocr` over the hostile image set of tools/make_hostile_images
# and counts crashes, hangs (30 s), wrong answers and unclear messages, with
# the peak memory of any one run.
# Usage: tools/hostile_run.sh [build folder]   (default build/dev)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
out=$build/hostile
rm -rf "$out"
"$build"/make_hostile_images "$out" >/dev/null || exit 1
cases=0 crashes=0 hangs=0 wrong=0 unclear=0 peak=0
log=$out/run.log
: >"$log"
while IFS=$'\t' read -r file point source kind text; do
  cases=$((cases + 1))
  /usr/bin/time -f "%M" -o "$out/time.txt" timeout 30 "$build"/lexiscope ocr --image "$out/$file" --point "$point" \
    --source "$source" >"$out/stdout.txt" 2>"$out/stderr.txt"
  rc=$?
  kb=$(tail -n 1 "$out/time.txt" 2>/dev/null | tr -dc 0-9)
  [ -n "$kb" ] && [ "$kb" -gt "$peak" ] && peak=$kb
  first_out=$(head -n 1 "$out/stdout.txt")
  first_err=$(grep -v "^Command exited\|^Command terminated" "$out/stderr.txt" | head -n 1)
  verdict=ok
  if [ "$rc" -eq 124 ]; then verdict=hang; hangs=$((hangs + 1))
  elif [ "$rc" -ge 128 ] || grep -q "Sanitizer\|runtime error" "$out/stderr.txt"; then verdict=crash; crashes=$((crashes + 1))
  elif [ "$kind" = word ] && [[ "$first_out" != "word: $text "* ]]; then verdict=wrong; wrong=$((wrong + 1))
  elif [ "$kind" = error ] && { [ "$rc" -eq 0 ] || [[ "$first_err" != *"$text"* ]]; }; then verdict=wrong; wrong=$((wrong + 1))
  elif [ "$rc" -ne 0 ] && [[ "$first_err" == *"or the input is not supported"* || "$first_err" == *"unreadable JPEG or out of memory"* || "$first_err" == *"engine error"* ]]; then
    verdict=unclear; unclear=$((unclear + 1))
  fi
  printf '%s\t%s\t%s\trc=%s\t%s KB\t%s\t%s\n' "$verdict" "$file" "$source" "$rc" "${kb:-?}" "$first_out" "$first_err" >>"$log"
done <"$out/manifest.tsv"
echo "cases $cases, crashes $crashes, hangs $hangs, wrong answers $wrong, unclear messages $unclear, peak memory $((peak / 1024)) MB"
echo "per case: $log"
