#!/usr/bin/env bash
# Builds the Debian package from a Release build folder (with the tools on), checks it with
# lintian, installs it with dpkg, loads the installed VST3 and LV2 in our host, jalv and Ardour,
# and removes it again.
# usage: scripts/test-package.sh [BUILD_FOLDER]      (default: build; needs root or sudo)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

rm -f "$build"/volmira_*.deb
(cd "$build" && cpack -G DEB > cpack.log) || { cat "$build/cpack.log"; exit 1; }
package=$(ls "$build"/volmira_*.deb)
echo "Built $package"

built_using=$(dpkg-deb -f "$package" Built-Using)
[ -n "$built_using" ] || { echo "$package has no Built-Using field"; exit 1; }
echo "Built-Using: $built_using"

# lintian refuses nothing short of an error; it prints every warning.
lintian --fail-on error "$package"

$sudo dpkg -i "$package"
trap '$sudo dpkg -r volmira > /dev/null' EXIT

/usr/bin/volmira-host info /usr/lib/vst3/Volmira.vst3 | grep -E '^(name|version|latency)'
scripts/check-lv2.sh /usr/lib/lv2/Volmira.lv2
[ -x /usr/bin/Volmira ] && [ -f /usr/share/applications/volmira.desktop ] \
    || { echo "the standalone app or its desktop entry is missing"; exit 1; }
echo "$package installs and its plug-ins load"

# A real DAW renders, saves and reopens the installed plug-ins.
tests/daw/run.sh --installed --host /usr/bin/volmira-host
