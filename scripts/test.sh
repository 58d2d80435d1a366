#!/usr/bin/env bash
# Builds everything and runs every test: once in Release, then once more under
# AddressSanitizer and UndefinedBehaviorSanitizer (skip that pass with VOLMIRA_SKIP_SANITIZERS=1).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Lets ccache share JUCE's compiled modules between the two build folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

run_tests() {
    local folder=$1
    # The editor tests open real windows; Xvfb gives them a display.
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$folder" --output-on-failure
}

cmake -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
run_tests build

if [ "${VOLMIRA_SKIP_SANITIZERS:-0}" != 1 ]; then
    cmake -B build-sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLMIRA_SANITIZERS=ON
    cmake --build build-sanitizers -j2 --target volmira_tests
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitizers
fi
