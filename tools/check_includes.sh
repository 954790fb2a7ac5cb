#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own. The
# folders stand on each other like this (each may include itself and the
# folders listed for it, nothing else of ours):
#   engine/base                                  the ground: nothing
#   engine/layout                                base
#   engine/image, engine/postprocess             base, layout
#   engine/cjk                                   base, layout
#   engine/barcode                               base, layout, image (the engine's binariser)
#   engine/stardict                              base
#   engine/alphabetic                            base, stardict
#   engine/words                                 base, stardict, alphabetic
#   engine/api                                   every engine folder
#   platform                                     nothing
#   app                                          engine/api, engine/base, platform
#   cli                                          engine/api, engine/base, app, platform
#   tools/render (FreeType text rendering)       engine/base
#   tools/fixtures (fixture files, runner)       engine/base, tools/render
# Tests, benchmarks and the other tools are not checked: they stand above
# everything (the two libraries above are what they share).
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {
    case "$1" in
        engine/base) echo "" ;;
        engine/layout) echo "engine/base" ;;
        engine/image | engine/postprocess | engine/cjk) echo "engine/base engine/layout" ;;
        engine/barcode) echo "engine/base engine/layout engine/image" ;;
        engine/stardict) echo "engine/base" ;;
        engine/alphabetic) echo "engine/base engine/stardict" ;;
        engine/words) echo "engine/base engine/stardict engine/alphabetic" ;;
        engine/api) echo "engine/base engine/layout engine/image engine/postprocess engine/alphabetic engine/stardict engine/cjk engine/barcode engine/words" ;;
        platform) echo "" ;;
        app) echo "engine/api engine/base platform" ;;
        cli) echo "engine/api engine/base app platform" ;;
        tools/render) echo "engine/base" ;;
        tools/fixtures) echo "engine/base tools/render" ;;
        *) echo "-" ;;
    esac
}

# The folder a file or an included header belongs to: engine/<name>,
# tools/render, tools/fixtures or the top folder.
folder_of() {
    case "$1" in
        engine/* | tools/render/* | tools/fixtures/*) echo "$1" | cut -d/ -f1-2 ;;
        *) echo "$1" | cut -d/ -f1 ;;
    esac
}

status=0
while IFS= read -r file; do
    own=$(folder_of "$file")
    ok=$(allowed "$own")
    [ "$ok" = "-" ] && continue
    while IFS=: read -r line header; do
        target=$(folder_of "$header")
        [ "$target" = "$own" ] && continue
        case "$target" in
            engine/* | platform | app | cli | tools/render | tools/fixtures) ;;
            *) continue ;;  # a system or library header
        esac
        if ! [[ " $ok " == *" $target "* ]]; then
            echo "$file:$line: includes $header (a folder above $own)"
            status=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find engine platform app cli tools/render tools/fixtures -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) 2>/dev/null | sort)

if [ "$status" -ne 0 ]; then
    echo "check_includes: includes point upward (see above)" >&2
else
    echo "check_includes: every include points downward"
fi
exit "$status"
