#!/usr/bin/env bash
# Cross-builds Volmira for Windows (scripts/build-windows.sh) with its unit tests, and tests it under
# Wine on an X display of its own (tests/windows/run.sh), against the Linux Release build in
# LINUX_BUILD (default: build), which must have been built with its tools.
# usage: scripts/test-windows.sh [LINUX_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}

scripts/build-windows.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --build build-windows -j"$(nproc)" --target volmira_tests

xvfb-run -a -s "-screen 0 1280x1024x24" tests/windows/run.sh build-windows "$linux_build"
