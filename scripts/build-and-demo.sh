#!/usr/bin/env bash
# Builds Volmira in Release, installs the VST3 to ~/.vst3 (its factory presets to
# ~/.vst3/presets/Quillory/Volmira, where VST3 hosts look for a user's presets) and the LV2 to
# ~/.lv2, builds the standalone app, and renders a demo through the installed VST3 with our own
# VST3 host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Lets ccache share JUCE's compiled modules with the test command's build folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# Only the plug-in, the app and the host tool; the test command turns the tests and benchmarks on.
cmake -B build -DCMAKE_BUILD_TYPE=Release -DVOLMIRA_BUILD_TESTS=OFF -DVOLMIRA_BUILD_BENCHMARKS=OFF -DVOLMIRA_BUILD_TOOLS=ON
cmake --build build -j2 --target Volmira_VST3 Volmira_LV2 Volmira_Standalone volmira-host

install_bundle() {
    local bundle=$1 folder=$2
    local installed="$folder/$(basename "$bundle")"
    mkdir -p "$folder"
    rm -rf "$installed"
    cp -r "$bundle" "$installed"
    echo "Installed $installed"
}

install_bundle build/Volmira_artefacts/Release/VST3/Volmira.vst3 "$HOME/.vst3"
install_bundle build/Volmira_artefacts/Release/LV2/Volmira.lv2 "$HOME/.lv2"

# Each factory preset by its own name: the user's other presets in the folder stay as they are.
presets="$HOME/.vst3/presets/Quillory/Volmira"
mkdir -p "$presets"
install -m 644 build/factory-presets/*.vstpreset "$presets/"
echo "Installed the factory presets in $presets"
echo "Standalone app: build/Volmira_artefacts/Release/Standalone/Volmira"
echo

build/tools/volmira-host info "$HOME/.vst3/Volmira.vst3"
echo
# --force: a second run replaces the demo the first one wrote.
build/tools/volmira-host render "$HOME/.vst3/Volmira.vst3" --demo build/volmira-demo.wav --force
