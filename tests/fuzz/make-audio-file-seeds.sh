#!/usr/bin/env bash
# Makes the seed corpus of fuzz_audio_file in tests/fuzz/corpus/fuzz_audio_file/: a short tone
# in each kind of file the levelling tool reads, each file after the byte that makes the fuzz
# target read it under its extension. Needs sox and ffmpeg (for Opus and MP3).
#
#   tests/fuzz/make-audio-file-seeds.sh
#
# The seeds in the repository were made by it once; the codecs' versions change their bytes.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus=tests/fuzz/corpus/fuzz_audio_file
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$corpus"

# The extensions in the fuzz target's order: the first byte of an input, modulo 7, picks one.
extension_byte() {
    case $1 in
        wav) echo 0 ;; aif) echo 1 ;; aiff) echo 2 ;; flac) echo 3 ;; ogg) echo 4 ;; opus) echo 5 ;; mp3) echo 6 ;;
    esac
}

# The bytes of the numbers given (0 to 255).
bytes() {
    local value
    for value in "$@"; do
        printf '%b' "\\x$(printf %02x "$value")"
    done
}

# seed <name> <file>: the file after the byte of its extension.
seed() {
    { bytes "$(extension_byte "${2##*.}")"; cat "$2"; } > "$corpus/$1.bin"
}

# put_le32 <file> <offset> <value>: the value over the 4 bytes at the offset, little-endian.
put_le32() {
    bytes $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24 & 255)) \
        | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Tones at 8 kHz, the lowest rate the tool reads; the lossy ones are past the 400 ms of a gating
# block, so that they are measured as a programme is.
sox -R -n -r 8000 -c 1 -b 16 "$scratch/wav16.wav" synth 0.1 sine 440 vol 0.5
sox -R -n -r 8000 -c 2 -e floating-point -b 32 "$scratch/float.wav" synth 0.05 sine 440 sine 660 vol 0.5
sox -R -n -r 8000 -c 1 -b 16 "$scratch/tone.aiff" synth 0.1 sine 440 vol 0.5
sox -R -n -r 8000 -c 1 -b 16 "$scratch/tone.flac" synth 0.2 sine 440 vol 0.5
sox -R -n -r 8000 -c 1 "$scratch/tone.ogg" synth 0.5 sine 440 vol 0.5
for codec in opus:libopus mp3:libmp3lame; do
    ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.5" \
        -map_metadata -1 -fflags +bitexact -flags:a +bitexact -c:a "${codec#*:}" -b:a 8k "$scratch/tone.${codec%%:*}"
done

# A WAV file as a writer to a pipe leaves it: the sizes of the RIFF and data chunks all ones, or
# 0. sox writes the sample rate 24 bytes in, the byte rate after it, and the data chunk's size
# 40 bytes in.
cp "$scratch/wav16.wav" "$scratch/streamed-all-ones.wav"
put_le32 "$scratch/streamed-all-ones.wav" 4 0xffffffff
put_le32 "$scratch/streamed-all-ones.wav" 40 0xffffffff
cp "$scratch/wav16.wav" "$scratch/streamed-zero.wav"
put_le32 "$scratch/streamed-zero.wav" 4 0
put_le32 "$scratch/streamed-zero.wav" 40 0

# One a little too slow for the levelling to measure, which the reader refuses.
cp "$scratch/wav16.wav" "$scratch/below-8-khz.wav"
put_le32 "$scratch/below-8-khz.wav" 24 7999
put_le32 "$scratch/below-8-khz.wav" 28 15998

seed wav-16-bit "$scratch/wav16.wav"
seed wav-float "$scratch/float.wav"
seed wav-streamed-all-ones "$scratch/streamed-all-ones.wav"
seed wav-streamed-zero "$scratch/streamed-zero.wav"
seed wav-below-8-khz "$scratch/below-8-khz.wav"
seed aiff "$scratch/tone.aiff"
seed flac "$scratch/tone.flac"
seed ogg-vorbis "$scratch/tone.ogg"
seed opus "$scratch/tone.opus"
seed mp3 "$scratch/tone.mp3"

ls -l "$corpus"
