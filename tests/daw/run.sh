#!/usr/bin/env bash
# Proves that a real DAW sees Volmira's latency, parameters and state as our own host does.
#
# Ardour 7, headless through its Lua session tool with the Dummy audio backend, bounces a
# generated passage through Volmira as VST3 and then as LV2, with non-default parameters set
# through Ardour's plug-in controls. Each bounce must equal `volmira-host render` of the same
# passage within 1e-6; Ardour compensates the latency itself. The session is then reopened, the
# parameters and the latency checked, and the track bounced again to the same result. Last, a
# factory preset is chosen from Ardour's preset list and bounced, to equal `volmira-host render
# --preset` of the same preset file.
#
# Usage: tests/daw/run.sh [--installed] [--vst3 BUNDLE] [--lv2 BUNDLE] [--host VOLMIRA_HOST]
#                         [--presets FOLDER] [--scratch FOLDER]
#   By default the bundles, the factory presets and the host tool come from build/ (a Release
#   build), and the presets are put where VST3 hosts look for a user's; --installed takes the
#   bundles the Debian package installs in /usr/lib/vst3 and /usr/lib/lv2, and the presets it
#   installs in /usr/share/vst3/presets, where Ardour has to find them itself. The scratch
#   folder (a new temporary one by default, removed afterwards) holds the sessions and stands in
#   for HOME, so Ardour's configuration and plug-in cache never touch the user's own.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

vst3="$root/build/Volmira_artefacts/Release/VST3/Volmira.vst3"
lv2="$root/build/Volmira_artefacts/Release/LV2/Volmira.lv2"
host="$root/build/tools/volmira-host"
presets="$root/build/factory-presets"
installed=false
scratch=""

usage() {
    echo "usage: tests/daw/run.sh [--installed] [--vst3 BUNDLE] [--lv2 BUNDLE] [--host VOLMIRA_HOST] [--presets FOLDER] [--scratch FOLDER]" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --installed) vst3=/usr/lib/vst3/Volmira.vst3 lv2=/usr/lib/lv2/Volmira.lv2
                     presets=/usr/share/vst3/presets/Quillory/Volmira installed=true ;;
        --presets) presets="$2"; shift ;;
        --vst3) vst3="$2"; shift ;;
        --lv2) lv2="$2"; shift ;;
        --host) host="$2"; shift ;;
        --scratch) scratch="$2"; shift ;;
        *) usage ;;
    esac
    shift
done

# Non-default values for every parameter, as volmira-host and the Lua script take them.
parameters=(lookahead=7.5 sensitivity=8 inputGain=-6 outputVolume=-3)
tolerance=1e-6

# A factory preset whose look-ahead is not the default, so that the latency shows it too, and its
# values from the presets' table (name, look-ahead, sensitivity, input gain, output volume).
preset_name="Vocal Tracking Low Latency"
preset_line=$(grep -F "{ \"$preset_name\"," "$root/Source/presets/OVFactoryPresetTable.h") \
    || { echo "test-daw: no preset \"$preset_name\" in the table" >&2; exit 1; }
read -r -a preset_values <<< "$(sed -E 's/^ *\{ "[^"]+", ([-0-9.]+)f, ([-0-9.]+)f, ([-0-9.]+)f, ([-0-9.]+)f \},.*$/\1 \2 \3 \4/' <<< "$preset_line")"
preset_parameters=(lookahead="${preset_values[0]}" sensitivity="${preset_values[1]}" inputGain="${preset_values[2]}" outputVolume="${preset_values[3]}")

# Debian's own interpreter: the one first on PATH may be a shim of another installation.
python=/usr/bin/python3

fail() {
    echo "test-daw: $*" >&2
    exit 1
}

for tool in ardour7-lua "$python" "$host"; do
    command -v "$tool" > /dev/null || fail "$tool is missing"
done
[ -d "$vst3" ] || fail "no VST3 bundle at $vst3"
[ -f "$lv2/manifest.ttl" ] || fail "no LV2 bundle at $lv2"
[ -f "$presets/$preset_name.vstpreset" ] || fail "no factory preset \"$preset_name\" in $presets"
vst3="$(cd "$vst3" && pwd)"
lv2="$(cd "$lv2" && pwd)"

# The plug-in's URI is the subject of the manifest's lv2:Plugin statement.
lv2_uri="$(awk '/^<[^>]*>$/ { subject = substr($0, 2, length($0) - 2) } /a lv2:Plugin/ { print subject; exit }' "$lv2/manifest.ttl")"
[ -n "$lv2_uri" ] || fail "no plug-in URI in $lv2/manifest.ttl"

if [ -z "$scratch" ]; then
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
fi
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
rm -rf "$HOME"
mkdir -p "$XDG_CONFIG_HOME"
# The passage generator is a Lua DSP script, found in Ardour's configuration folder.
cp -r "$here/ardour7" "$XDG_CONFIG_HOME/ardour7"
# The factory presets where VST3 hosts look for a user's, unless the package put them in place.
if [ "$installed" = false ]; then
    mkdir -p "$HOME/.vst3/presets/Quillory/Volmira"
    cp "$presets"/*.vstpreset "$HOME/.vst3/presets/Quillory/Volmira/"
fi
# Ardour runs headless. JUCE's plug-in opens the display :0 when DISPLAY names none, and the
# process ends with that display when it closes; a display that cannot exist keeps it out.
export DISPLAY=:volmira-headless

# Ardour lists only the VST3 bundles its scanner has indexed, and only the LV2 bundles on
# LV2_PATH: the copies under test and no other.
export VST3_PATH="$(dirname "$vst3")" LV2_PATH="$(dirname "$lv2")"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$vst3" \
    || fail "Ardour's VST3 scanner rejects $vst3"

param_args=()
for parameter in "${parameters[@]}"; do
    param_args+=(--param "$parameter")
done

# Runs the Lua script and prints its output; the lines "@NAME LEFT RIGHT" name the bounces.
ardour() {
    local log="$1"
    shift
    local status=0
    ardour7-lua "$here/session.lua" "$@" > "$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        cat "$log" >&2
        fail "Ardour failed (exit code $status): $*"
    fi
}

bounce_files() {
    sed -n "s/^@$1 //p" "$2"
}

check_bounce() {
    local name="$1" log="$2" expected="$3"
    local files
    read -r -a files <<< "$(bounce_files "$name" "$log")"
    [ ${#files[@]} -eq 2 ] || fail "Ardour did not report the $name bounce"
    echo "$name:"
    "$python" "$here/wav.py" compare "$expected" "$tolerance" "${files[@]}" \
        || fail "Ardour's $name differs from volmira-host render by more than $tolerance"
}

run_format() {
    local format="$1" plugin="$2"
    local folder="$scratch/$format"
    rm -rf "$folder"
    mkdir -p "$folder"

    echo "=== Ardour with Volmira as ${format^^} ($plugin)"
    ardour "$folder/render.log" render "$folder/session" "$format" "$plugin" "${parameters[@]}"

    local passage
    read -r -a passage <<< "$(bounce_files passage "$folder/render.log")"
    [ ${#passage[@]} -eq 2 ] || fail "Ardour did not report the passage"
    "$python" "$here/wav.py" join "$folder/passage.wav" "${passage[@]}"
    "$host" render "$vst3" "$folder/passage.wav" "$folder/expected.wav" "${param_args[@]}" > /dev/null

    check_bounce bounce "$folder/render.log" "$folder/expected.wav"

    ardour "$folder/recall.log" recall "$folder/session" "$format" "$plugin" "${parameters[@]}"
    check_bounce recalled "$folder/recall.log" "$folder/expected.wav"

    ardour "$folder/preset.log" preset "$folder/preset-session" "$format" "$plugin" "$preset_name" "${preset_parameters[@]}"
    grep -qxF "@listed $preset_name" "$folder/preset.log" || fail "Ardour does not list the preset $preset_name"
    if [ -n "$(bounce_files preset "$folder/preset.log")" ]; then
        "$host" render "$vst3" "$folder/passage.wav" "$folder/expected-preset.wav" --preset "$presets/$preset_name.vstpreset" > /dev/null
        check_bounce preset "$folder/preset.log" "$folder/expected-preset.wav"
    else
        # See loadsPresets in session.lua.
        echo "preset: Ardour lists \"$preset_name\" (Ardour 7.3 cannot load a VST3 preset file into a JUCE plug-in)"
    fi
}

start=$SECONDS
run_format vst3 "$vst3"
run_format lv2 "$lv2_uri"
echo "=== Ardour agrees with volmira-host for VST3 and LV2 ($((SECONDS - start)) s)"
