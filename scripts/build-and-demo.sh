#!/usr/bin/env bash
# Builds Volmira in Release, installs the bundle to ~/.vst3 and renders a demo through the
# installed bundle with our own VST3 host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Lets ccache share JUCE's compiled modules with the test command's build folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# Only the plug-in and the host tool; the test command turns the tests and benchmarks on.
cmake -B build -DCMAKE_BUILD_TYPE=Release -DVOLMIRA_BUILD_TESTS=OFF -DVOLMIRA_BUILD_BENCHMARKS=OFF -DVOLMIRA_BUILD_TOOLS=ON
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
