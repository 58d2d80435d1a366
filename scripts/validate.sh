#!/usr/bin/env bash
# Runs Steinberg's VST3 validator (extended suite) and pluginval (strictness 10, editor tests
# under Xvfb) on a built bundle. They live in ../shared/tools beside the project; a machine
# without them skips this with a note.
set -euo pipefail
cd "$(dirname "$0")/.."

bundle=${1:-build/Volmira_artefacts/Release/VST3/Volmira.vst3}
tools=../shared/tools

if [ ! -x "$tools/vst3-validator" ] || [ ! -x "$tools/pluginval" ]; then
    echo "Validators skipped: $tools/vst3-validator and $tools/pluginval are not on this machine."
    exit 0
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$tools/vst3-validator" -e "$bundle" > "$log" 2>&1 || { cat "$log"; echo "VST3 validator failed"; exit 1; }
summary=$(grep -E "tests passed, [0-9]+ tests failed" "$log" | tail -1)
echo "VST3 validator: $summary"
grep -q " 0 tests failed" <<< "$summary" || { cat "$log"; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" "$tools/pluginval" --strictness-level 10 --validate "$bundle" > "$log" 2>&1 \
    || { cat "$log"; echo "pluginval failed"; exit 1; }
tail -1 "$log" | grep -q "SUCCESS" || { cat "$log"; echo "pluginval did not report SUCCESS"; exit 1; }
echo "pluginval at strictness 10: SUCCESS"
