#!/usr/bin/env bash
# Compares the audio of two builds bit for bit: a table of settings, block sizes, channel layouts
# and automation rendered through each build's VST3 bundle (volmira_render_table), then the demo
# passage and a levelled interview rendered by each build's volmira-host through its own bundle.
#
# Usage: scripts/compare-renders.sh BASE_BUNDLE BASE_HOST NEW_BUNDLE NEW_HOST [WORKDIR]
#
# BUNDLE is a Volmira.vst3 folder, HOST the volmira-host beside it. The table is rendered by
# build/tests/volmira_render_table (VOLMIRA_RENDER_TABLE to use another). Exits 0 when every
# render is identical, 1 when one differs, naming it. Keeps the renders in WORKDIR (default: a
# temporary folder, removed at the end).
set -euo pipefail

[ $# -ge 4 ] && [ $# -le 5 ] || { echo "usage: $0 BASE_BUNDLE BASE_HOST NEW_BUNDLE NEW_HOST [WORKDIR]" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
table=${VOLMIRA_RENDER_TABLE:-$repo/build/tests/volmira_render_table}
[ -x "$table" ] || { echo "no render table at $table (build the tests)" >&2; exit 1; }

if [ $# -eq 5 ]; then
    work=$5
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

render_build() { # NAME BUNDLE HOST
    local dir=$work/$1
    rm -rf "$dir"
    mkdir -p "$dir"
    "$table" "$2" "$dir/table" > "$dir/table.log"
    "$3" render "$2" --demo "$dir/demo.wav" > /dev/null
    "$3" render "$2" "$work/takes/interview.wav" "$dir/interview-levelled.wav" --target-lufs -16 --input-lufs -23 > /dev/null
}

mkdir -p "$work/takes"
"$repo/scripts/make-speech-takes.sh" "$work/takes" > /dev/null

render_build base "$1" "$2"
render_build new "$3" "$4"

status=0
count=0
for file in $(cd "$work/base" && find . -type f ! -name '*.log' | sort); do
    count=$((count + 1))
    if ! cmp -s "$work/base/$file" "$work/new/$file"; then
        echo "differs: ${file#./}"
        status=1
    fi
done

[ $status -eq 0 ] && echo "identical: all $count renders"
exit $status
