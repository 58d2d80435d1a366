#!/usr/bin/env bash
# Installs the Debian packages that building Volmira needs, if any are missing; with --test,
# also those that testing it needs; with --windows, those of the Windows cross-build and its tests
# under Wine.
# usage: scripts/install-deps.sh [--test | --windows]
set -euo pipefail

packages=(
    build-essential cmake ccache pkg-config
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev libxtst-dev
    libgl-dev
    xvfb xauth fonts-dejavu-core
    # volmira-host's audio files and loudness measurement (JUCE's host kit still builds its FLAC
    # format against the system's libFLAC); gnuplot draws the guides' pictures.
    libsndfile1-dev libflac-dev libebur128-dev gnuplot-nox
)

if [ "${1:-}" = --test ]; then
    packages+=(
        libgtest-dev googletest libbenchmark-dev
        clang libclang-rt-14-dev
        # The tree's formatting is checked with clang-format 14; later versions format differently.
        clang-format-14
        # The standalone app's test saves its screenshot as a PNG.
        zlib1g-dev
        # A desktop's window scale for the standalone app's test on a scaled display.
        xsettingsd
        # The Debian package, the LV2 metadata and the hosts that load what was built.
        lintian lv2-dev sordi jalv jackd2 ardour
        # groff and lexgrog read the manual page that the build makes from the tool's guide.
        man-db groff-base
        # The DAW test compares the renders with Debian's own Python.
        python3-minimal
        # Speech with a room-noise floor for the levelling tests (scripts/make-speech-takes.sh).
        espeak-ng sox libsox-fmt-base
    )
fi

if [ "${1:-}" = --windows ]; then
    packages+=(
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        mingw-w64-x86-64-dev libz-mingw-w64-dev
        libxsimd-dev wine wine64 nsis zip
        # The tests under Wine: the standalone app's window, test passages and their comparison.
        x11-utils sox python3-minimal
    )
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing from Debian: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
