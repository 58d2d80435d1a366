#!/usr/bin/env bash
# Makes synthetic dialogue for testing offline levelling: speech from espeak-ng over a room-noise
# floor (pink noise, 40 Hz - 6 kHz, 45 dB below the speech), mixed and written by sox. SoX runs
# with -R, so the noise and the dither are seeded and every run on the same machine writes the
# same bytes.
#
# Usage: scripts/make-speech-takes.sh OUTDIR
#
# Writes into OUTDIR (made if missing; files already there are overwritten):
#
#   Three takes of one talker, 21-25 s each with half a second of room noise at either end, each
#   in four versions (LEVEL is loud, mid or quiet):
#     take-LEVEL-mono-44k.wav     mono,   44.1 kHz, WAV  16-bit
#     take-LEVEL-stereo-48k.wav   stereo, 48 kHz,   WAV  16-bit
#     take-LEVEL-stereo-44k.flac  stereo, 44.1 kHz, FLAC 24-bit
#     take-LEVEL-mono-48k.aiff    mono,   48 kHz,   AIFF 16-bit
#   Integrated loudness is about -16 LUFS (loud), -26 LUFS (mid) and -36 LUFS (quiet) in every
#   version; a stereo version carries the voice in the centre and uncorrelated noise on its two
#   channels, with the voice 3 dB lower than in the mono one so that both read the same.
#
#   An interview, stereo, 48 kHz, WAV 16-bit, 30 s: two voices take turns (A, B, A, B, A, B),
#   A (low male voice) at about -25 LUFS and B (higher female voice) 20 dB quieter (19.4 LU
#   apart by the single-voice files below), with one continuous room noise under both (45 dB
#   below A, 25 dB below B):
#     interview.wav          both voices and the room noise
#     interview-A.wav        the same timeline with B silenced (room noise kept)
#     interview-B.wav        the same timeline with A silenced (room noise kept)
#     interview-turns.txt    one line per turn, "START<TAB>END<TAB>SPEAKER", seconds with six
#                            decimals (an Audacity label track); START and END bound the voice
#                            of that turn, the pauses between turns hold only room noise
#   The room noise stays in the single-voice files so that each is a complete recording: its
#   integrated loudness is that voice's loudness (the noise-only stretches are more than 10 LU
#   below the voice and fall under the relative gate), and the gap between the speakers is the
#   difference of the two files' loudness. After a render of interview.wav, a speaker's loudness
#   is measured by cutting that speaker's turns out of the render and joining them (sox trim
#   keeps and drops audio alternately at the positions given); the same cut of interview.wav
#   gives the gap before, 19.7 LU.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# All intermediate audio is 48 kHz 32-bit float; conversion to the delivered rates and word
# lengths happens once, at the end.
float=(-r 48000 -b 32 -e floating-point)
noise_gap_db=45   # room noise below the speech
max_len=40        # seconds of noise made for each channel, longer than any take

# rms_db FILE: the RMS level of a mono file in dBFS.
rms_db() { sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }

# level FILE DB: a gain that brings the mono FILE to DB dBFS RMS.
level() { awk -v r="$(rms_db "$1")" -v t="$2" 'BEGIN { print t - r }'; }

# speak VOICE PITCH TEXT OUT: a mono clip of the text, trimmed of its silent ends, its peaks
# softened as a recorder's limiter would (5:1 above 10 dB over the RMS level, 1 ms look-ahead), and
# scaled to -20 dBFS RMS, so that clips from different voices and texts start at one level.
speak() {
    espeak-ng -v "$1" -p "$2" -s 150 -w "$work/raw.wav" "$3"
    sox "$work/raw.wav" "${float[@]}" "$work/clip.wav" rate -v 48000 \
        silence 1 0.01 -60d reverse silence 1 0.01 -60d reverse
    sox "$work/clip.wav" "$work/soft.wav" gain "$(level "$work/clip.wav" -20)" \
        compand 0.0001,0.05 1:-90,-90,-10,-10,0,-8 0 -90 0.001 trim 0.001
    sox "$work/soft.wav" "$4" gain "$(level "$work/soft.wav" -20)"
}

# silence SAMPLES OUT: digital silence at 48 kHz.
silence() { sox -n "${float[@]}" -c 1 "$2" trim 0 "$1s"; }

# Room noise: one long mono run of shaped pink noise at -20 dBFS RMS; the left channel of every
# file takes its first max_len seconds and the right channel the next, so the two are unrelated.
sox -R -n "${float[@]}" -c 1 "$work/pink.wav" synth "$((2 * max_len))" pinknoise \
    gain -12 highpass 40 lowpass 6000
sox "$work/pink.wav" "$work/noise.wav" gain "$(level "$work/pink.wav" -20)"

# with_noise SPEECH GAIN_DB NOISE_DB CHANNELS OUT: the mono speech scaled by GAIN_DB, on CHANNELS
# channels (the same signal on each), over room noise scaled by NOISE_DB from -20 dBFS RMS.
with_noise() {
    local len
    len=$(soxi -s "$1")
    sox "$work/noise.wav" "$work/left.wav" trim 0 "${len}s" gain "$3"
    if [ "$4" -eq 1 ]; then
        cp "$work/left.wav" "$work/bed.wav"
        sox "$1" "$work/speech.wav" gain "$2"
    else
        sox "$work/noise.wav" "$work/right.wav" trim "$max_len" "${len}s" gain "$3"
        sox -M "$work/left.wav" "$work/right.wav" "$work/bed.wav"
        sox "$1" "$work/speech.wav" gain "$2" remix 1 1
    fi
    sox -m -v 1 "$work/speech.wav" -v 1 "$work/bed.wav" "$5"
}

# deliver IN OUT RATE BITS: resampled and written at the final word length (TPDF dither, seeded).
deliver() { sox -R "$1" -b "$4" "$2" rate -v "$3"; }

# --- single-talker takes ----------------------------------------------------------------------

# A clip at -20 dBFS RMS reads about -20 + offset LUFS on one channel (ITU-R BS.1770, measured
# on these voices with volmira-host analyse); the gains below use it to reach each target.
offset=0.3
# gain_for LUFS CHANNELS: the gain that brings a -20 dBFS RMS clip to LUFS on CHANNELS channels.
gain_for() {
    awk -v t="$1" -v c="$2" -v o="$offset" 'BEGIN { print t + 20 - o - 10 * log(c) / log(10) }'
}
# below GAIN_DB: the noise gain that puts the room noise noise_gap_db under speech at GAIN_DB.
below() { awk -v g="$1" -v n="$noise_gap_db" 'BEGIN { print g - n }'; }

take() { # NAME LUFS VOICE PITCH TEXT
    local mono stereo
    mono=$(gain_for "$2" 1)
    stereo=$(gain_for "$2" 2)
    speak "$3" "$4" "$5" "$work/voice.wav"
    sox "$work/voice.wav" "$work/$1.wav" pad 0.5 0.5
    with_noise "$work/$1.wav" "$mono" "$(below "$mono")" 1 "$work/$1-mono.wav"
    with_noise "$work/$1.wav" "$stereo" "$(below "$stereo")" 2 "$work/$1-stereo.wav"
    deliver "$work/$1-mono.wav" "$out/take-$1-mono-44k.wav" 44100 16
    deliver "$work/$1-stereo.wav" "$out/take-$1-stereo-48k.wav" 48000 16
    deliver "$work/$1-stereo.wav" "$out/take-$1-stereo-44k.flac" 44100 24
    deliver "$work/$1-mono.wav" "$out/take-$1-mono-48k.aiff" 48000 16
}

take loud -16 en-us 40 "Good evening, and welcome back. Tonight we look at the river project, \
the plan to open the old towpath to walkers and cyclists along its whole length. The council \
approved the first stage in March. Work began in the summer, and the first section, from the \
mill to the railway bridge, should open before the winter. The cost is shared by the city and \
the regional fund."

take mid -26 en-gb+m3 50 "I spent most of the morning in the archive, going through the old \
shipping records. Most of the ledgers are in good condition, though a few of the early volumes \
have water damage along the spine. The clerks wrote everything by hand, every cargo, every \
crew member, every delay in port. It is slow work, but the detail is remarkable."

take quiet -36 en-us+f2 60 "Right, so the next thing is the microphone. Put it about a hand \
width from your mouth, slightly off to the side, and keep your voice at the level you would use \
across a table. If you move away, that is fine, just try to come back to the same place. \
We will do one more test and then we can start recording."

# --- interview --------------------------------------------------------------------------------

# Speaker A: a low male voice, aimed at -24 LUFS (it reads -24.7); speaker B: a higher female
# voice, 20 dB quieter.
gain_a=$(gain_for -24 2)
gain_b=$(gain_for -44 2)
lines=(
    "A:So tell me, how did the festival start?"
    "B:It began with a few friends and a borrowed stage in the square.\
 We had no money, just a list of bands we liked."
    "A:And now it fills the whole town for a week."
    "B:It does. Every year we think it cannot grow any more, and every year it surprises us."
    "A:What is the hardest part of running it?"
    "B:Honestly, the weather. You can plan everything else, but not the rain."
)
lead=24000   # samples of room noise before the first turn and after the last
pause=36000  # samples of room noise between turns
silence "$lead" "$work/lead.wav"
silence "$pause" "$work/pause.wav"
pieces_a=("$work/lead.wav")
pieces_b=("$work/lead.wav")
: > "$out/interview-turns.txt"
pos=$lead
n=0
for line in "${lines[@]}"; do
    who=${line%%:*}
    n=$((n + 1))
    if [ "$who" = A ]; then
        speak en-us 30 "${line#*:}" "$work/turn$n.wav"
        sox "$work/turn$n.wav" "$work/turn$n-g.wav" gain "$gain_a"
    else
        speak en-us+f3 70 "${line#*:}" "$work/turn$n.wav"
        sox "$work/turn$n.wav" "$work/turn$n-g.wav" gain "$gain_b"
    fi
    len=$(soxi -s "$work/turn$n.wav")
    silence "$len" "$work/gap$n.wav"
    if [ "$who" = A ]; then
        pieces_a+=("$work/turn$n-g.wav"); pieces_b+=("$work/gap$n.wav")
    else
        pieces_a+=("$work/gap$n.wav"); pieces_b+=("$work/turn$n-g.wav")
    fi
    awk -v s="$pos" -v e="$((pos + len))" -v w="$who" \
        'BEGIN { printf "%.6f\t%.6f\t%s\n", s / 48000, e / 48000, w }' >> "$out/interview-turns.txt"
    pos=$((pos + len))
    if [ "$n" -lt "${#lines[@]}" ]; then
        pieces_a+=("$work/pause.wav"); pieces_b+=("$work/pause.wav"); pos=$((pos + pause))
    fi
done
pieces_a+=("$work/lead.wav")
pieces_b+=("$work/lead.wav")
sox "${pieces_a[@]}" "$work/voice-a.wav"
sox "${pieces_b[@]}" "$work/voice-b.wav"
sox -m -v 1 "$work/voice-a.wav" -v 1 "$work/voice-b.wav" "$work/voices.wav"

# The voices keep the gains above; the noise sits noise_gap_db below speaker A.
for name in voices:interview voice-a:interview-A voice-b:interview-B; do
    with_noise "$work/${name%%:*}.wav" 0 "$(below "$gain_a")" 2 "$work/mix.wav"
    deliver "$work/mix.wav" "$out/${name#*:}.wav" 48000 16
done
