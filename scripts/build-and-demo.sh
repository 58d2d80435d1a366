#!/usr/bin/env bash
# Builds Volmira in Release, installs the bundle to ~/.vst3 and renders a demo through the
# installed bundle with our own VST3 host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target Volmira_VST3 volmira-host

installed="$HOME/.vst3/Volmira.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -r build/Volmira_artefacts/Release/VST3/Volmira.vst3 "$installed"
echo "Installed $installed"
echo

build/tools/volmira-host info "$installed"
echo
build/tools/volmira-host render "$installed" build/volmira-demo.wav
