#!/usr/bin/env bash
# Cross-builds Volmira for 64-bit Windows with Debian's MinGW-w64 into build-windows/:
#   Volmira_artefacts/Release/VST3/Volmira.vst3   the VST3 bundle (its DLL in Contents/x86_64-win)
#   Volmira_artefacts/Release/Standalone/Volmira.exe
#   tools/volmira-host.exe
#   Volmira-<version>-windows-x64.zip              the bundle, the app and the factory presets
#   Volmira-<version>-setup.exe                    the installer (packaging/windows/Volmira.nsi)
# The libraries Debian has no MinGW build of come from scripts/build-windows-deps.sh, built once
# into a cache outside the repository. The unit tests (target volmira_tests) and the benchmarks
# (volmira_benchmarks) are configured too, and built on request.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows
prefix=$(scripts/build-windows-deps.sh | tail -n 1)

# A new prefix (new library versions) replaces the old one, whose paths CMake has cached.
if ! grep -qs "^VOLMIRA_MINGW_PREFIX:[A-Z]*=$prefix\$" build-windows/CMakeCache.txt; then
    rm -f build-windows/CMakeCache.txt
fi

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --no-warn-unused-cli -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVOLMIRA_MINGW_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DVOLMIRA_BUILD_TESTS=ON -DVOLMIRA_BUILD_BENCHMARKS=ON
cmake --build build-windows -j"$(nproc)" --target Volmira_VST3 Volmira_Standalone volmira-host

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
artefacts=build-windows/Volmira_artefacts/Release
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# What ships, as the installer and the zip lay it out; Windows reads the licence with CRLF. The
# factory presets are the files the build wrote on this machine, the Linux build's very bytes.
cp -r "$artefacts/VST3/Volmira.vst3" "$artefacts/Standalone/Volmira.exe" "$stage/"
sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
mkdir "$stage/Presets"
cp build-windows/factory-presets/*.vstpreset "$stage/Presets/"
# The installer installs and removes exactly these files.
for preset in "$stage"/Presets/*.vstpreset; do
    name=$(basename "$preset")
    echo "!insertmacro VOLMIRA_PRESET \"$name\""
done > "$stage/Presets.nsh"

zip_file="build-windows/Volmira-$version-windows-x64.zip"
rm -f "$zip_file"
(cd "$stage" && zip -q -r -X "$OLDPWD/$zip_file" Volmira.vst3 Volmira.exe LICENSE.txt Presets)

setup_file="build-windows/Volmira-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUT_FILE="$PWD/$setup_file" packaging/windows/Volmira.nsi

echo "Windows build: $artefacts/VST3/Volmira.vst3, $artefacts/Standalone/Volmira.exe,"
echo "  build-windows/tools/volmira-host.exe, $zip_file, $setup_file"
