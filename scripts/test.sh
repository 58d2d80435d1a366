#!/usr/bin/env bash
# Builds everything and runs every test:
#   0. the formatting of every C++ file (scripts/check-format.sh);
#   1. the whole suite in Release, a check that the VST3 and LV2 bundles are built as plug-ins
#      (their exports and what they hold), the LV2 metadata against its schemas and the LV2 in
#      jalv, then Steinberg's VST3 validator and pluginval on the VST3 when ../shared/tools is
#      there; the Debian package is built, checked with lintian, installed and loaded;
#   2. the suite again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the concurrency and engine tests under ThreadSanitizer;
#   4. every fuzz target for a bounded time (VOLMIRA_FUZZ_SECONDS, default 60 each);
#   5. the Windows build, cross-built with MinGW-w64, under Wine: its unit tests, volmira-host.exe
#      against the Linux build, the standalone app and the installer (scripts/test-windows.sh).
# VOLMIRA_SKIP_SANITIZERS=1 skips steps 2 to 4, VOLMIRA_SKIP_WINDOWS=1 step 5.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's name and start, for the table of durations printed at the end, pass or fail.
step_names=()
step_starts=()

step() {
    step_names+=("$*")
    step_starts+=("$(date +%s)")
    echo
    echo "=== $* ($(date +%T))"
}

print_durations() {
    local end
    end=$(date +%s)
    echo
    echo "=== Step durations"
    for i in "${!step_names[@]}"; do
        local next=${step_starts[$((i + 1))]:-$end}
        local seconds=$((next - step_starts[i]))
        printf '%4d:%02d  %s\n' $((seconds / 60)) $((seconds % 60)) "${step_names[$i]}"
    done
    local total=$((end - step_starts[0]))
    printf '%4d:%02d  in all\n' $((total / 60)) $((total % 60))
}
trap print_durations EXIT

step "Test packages"
scripts/install-deps.sh --test

step "Formatting"
scripts/check-format.sh

# Lets ccache share JUCE's compiled modules between the build folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

run_tests() {
    local folder=$1
    shift
    # The editor tests open real windows; Xvfb gives them a display. The tests run side by side,
    # one per core; those that need the display or a JACK server to themselves hold a lock.
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$folder" --output-on-failure -j "$(nproc)" "$@"
}

step "Release build and tests"
# The benchmarks are built in the sanitizer step below, which spares the Release build their
# minute and more of link-time optimisation; they are not run here.
cmake -B build -DCMAKE_BUILD_TYPE=Release -DVOLMIRA_BUILD_TESTS=ON -DVOLMIRA_BUILD_TOOLS=ON -DVOLMIRA_BUILD_BENCHMARKS=OFF
cmake --build build -j2
run_tests build

step "Bundle checks and validators"
scripts/check-bundle.sh build/Volmira_artefacts/Release/VST3/Volmira.vst3
scripts/check-bundle.sh build/Volmira_artefacts/Release/LV2/Volmira.lv2
scripts/check-lv2.sh build/Volmira_artefacts/Release/LV2/Volmira.lv2
scripts/validate.sh build/Volmira_artefacts/Release/VST3/Volmira.vst3

step "Debian package"
scripts/test-package.sh build

if [ "${VOLMIRA_SKIP_SANITIZERS:-0}" != 1 ]; then
    step "AddressSanitizer and UndefinedBehaviorSanitizer"
    cmake -B build-sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLMIRA_SANITIZERS=ON -DVOLMIRA_BUILD_BENCHMARKS=ON
    # The build runs instrumented programs too (JUCE's LV2 metadata writer loads the plug-in): leaks
    # are not judged there, as in the test runs below, for threads still running at their exit
    # would be reported as leaks.
    ASAN_OPTIONS=detect_leaks=0 cmake --build build-sanitizers -j2 --target volmira_tests volmira_host_tests volmira_tool_tests volmira_levelling_tests \
        volmira_benchmarks volmira_levelling_benchmarks volmira_limiter_benchmarks volmira_limiter_distortion
    scripts/check-bundle.sh build-sanitizers/Volmira_artefacts/RelWithDebInfo/VST3/Volmira.vst3
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitizers

    step "ThreadSanitizer"
    # Only the plug-in's own code runs here, so the host kit is not built.
    cmake -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLMIRA_TSAN=ON -DVOLMIRA_BUILD_BENCHMARKS=OFF -DVOLMIRA_BUILD_TOOLS=OFF
    cmake --build build-tsan -j2 --target volmira_tests
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests build-tsan -R '^(Engine|ProcessorIdentity|Parameters)'

    step "Fuzzing"
    scripts/fuzz.sh "${VOLMIRA_FUZZ_SECONDS:-60}"
fi

if [ "${VOLMIRA_SKIP_WINDOWS:-0}" != 1 ]; then
    step "Windows build and tests under Wine"
    scripts/test-windows.sh build
fi

echo
echo "=== All tests passed ($(date +%T))"
