#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in build-fuzz and runs each one for a bounded time,
# starting from its seed corpus, as many at once as there are cores. Fails if any target finds a
# crash, a hang or a broken check.
#
#   scripts/fuzz.sh [seconds per target]     (or VOLMIRA_FUZZ_SECONDS; default 60)
#
# Crashing inputs are kept in build-fuzz/findings/<target>/; the seed corpora in the repository are
# never written to.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${VOLMIRA_FUZZ_SECONDS:-60}}
targets=(fuzz_state fuzz_preset fuzz_knob_text fuzz_xml_gate fuzz_audio_file)

scripts/install-deps.sh --test

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLMIRA_FUZZ=ON
cmake --build build-fuzz -j2 --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export UBSAN_OPTIONS=print_stacktrace=1

# Replays the seeds of one target, then fuzzes it from them for the given time.
fuzz_target() {
    local target=$1
    local corpus="$scratch/$target"
    local findings="build-fuzz/findings/$target"
    mkdir -p "$corpus" "$findings"
    cp tests/fuzz/corpus/"$target"/* "$corpus"/

    # Short inputs keep the runs fast; the seeds, some far longer, are first replayed whole.
    local dictionary=tests/fuzz/xml.dict
    local max_len=4096
    if [ "$target" = fuzz_knob_text ]; then
        dictionary=tests/fuzz/knob_text.dict
        max_len=256
    elif [ "$target" = fuzz_audio_file ]; then
        # Room for a header and a few frames of audio after it.
        dictionary=tests/fuzz/audio_file.dict
        max_len=8192
    fi

    echo "== $target: seeds, then ${seconds} s"
    "build-fuzz/tests/fuzz/$target" -artifact_prefix="$findings/" tests/fuzz/corpus/"$target"/* \
        && "build-fuzz/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -max_len="$max_len" -dict="$dictionary" -artifact_prefix="$findings/" -print_final_stats=1
}

# The targets run side by side, one per core, so each still has a core for its whole time.
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
        wait -n || true
    done
    (
        status=0
        fuzz_target "$target" > "$scratch/$target.log" 2>&1 || status=$?
        echo "$status" > "$scratch/$target.status"
    ) &
done
wait

failed=()
for target in "${targets[@]}"; do
    cat "$scratch/$target.log"
    if [ "$(cat "$scratch/$target.status")" != 0 ]; then
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found problems in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
    exit 1
fi

echo "Fuzzing found nothing in ${#targets[@]} targets, ${seconds} s each"
