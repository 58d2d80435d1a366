#!/usr/bin/env bash
# Makes the material on which the factory presets' values were chosen, renders it through each
# factory preset with volmira-host, and measures what the preset did to the passages that it is
# meant for (docs/user-guide.md gives the figures and the reasons).
#
# Each preset has one piece of material: espeak-ng speech, or instruments and noise made by sox,
# 48 kHz stereo, in two parts, a LOUD one and a QUIET one (for the drum room: the hits, and the
# room between them). Measured with volmira-host analyse before and after:
#   loud, quiet   the integrated loudness of each part (LUFS)
#   lift          how much more the quiet part was raised than the loud one (LU): the range
#                 that the preset takes out
#   crest         the LOUD part's peak to RMS ratio (dB), before and after: how far the soft
#                 clipper has rounded its peaks
#   LRA           the loudness range of the whole piece (LU), before and after
#   dBTP          the whole piece's true peak, before and after
# SoX runs with -R, so every run on the same machine makes the same material.
# Needs espeak-ng and sox, and volmira-host built in build/tools/.
#
# Usage: scripts/measure-factory-presets.sh OUTDIR [BUNDLE [PRESET_FOLDER]]
#   BUNDLE defaults to ~/.vst3/Volmira.vst3 and PRESET_FOLDER to the factory presets as the build
#   writes them (build/factory-presets). Into OUTDIR: material/ (the pieces and their parts),
#   rendered/ and summary.txt. With VOLMIRA_TRY="PIECE ID=V ID=V ..." it renders that one piece
#   with those settings instead, as the values were searched for.
set -euo pipefail

[ $# -ge 1 ] && [ $# -le 3 ] || { echo "usage: $0 OUTDIR [BUNDLE [PRESET_FOLDER]]" >&2; exit 2; }
# shellcheck source=comparison-setup.sh
. "$(dirname "$0")/comparison-setup.sh" "${1:-}" "${2:-}"
presets=${3:-$repo/build/factory-presets}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/material" "$out/rendered"

float=(-r 48000 -b 32 -e floating-point)

# rms_db FILE: the RMS level of a file in dBFS.
rms_db() { sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }

# to_rms IN DB OUT: IN scaled to DB dBFS RMS.
to_rms() { sox "$1" "$3" gain "$(awk -v r="$(rms_db "$1")" -v t="$2" 'BEGIN { print t - r }')"; }

# stereo IN OUT: a mono file on two channels.
stereo() { sox "$1" -c 2 "$2" remix 1 1; }

# speak VOICE SPEED PITCH TEXT OUT: a mono clip at -20 dBFS RMS, its silent ends trimmed.
speak() {
    espeak-ng -v "$1" -s "$2" -p "$3" -w "$work/raw.wav" "$4"
    sox "$work/raw.wav" "${float[@]}" "$work/clip.wav" rate -v 48000 \
        silence 1 0.01 -60d reverse silence 1 0.01 -60d reverse
    to_rms "$work/clip.wav" -20 "$5"
}

# noise KIND SECONDS DB OUT: stereo noise (independent channels) at DB dBFS RMS; KIND is room
# (pink, 40 Hz - 6 kHz) or brown.
noise() {
    case $1 in
        room) sox -R -n "${float[@]}" -c 2 "$work/n.wav" synth "$2" pinknoise gain -12 highpass 40 lowpass 6000 ;;
        brown) sox -R -n "${float[@]}" -c 2 "$work/n.wav" synth "$2" brownnoise gain -18 highpass 30 ;;
    esac
    to_rms "$work/n.wav" "$3" "$4"
}

# over_noise IN KIND DB OUT: the stereo IN mixed with noise of its length at DB dBFS RMS.
over_noise() {
    noise "$2" "$(soxi -D "$1")" "$3" "$work/bed.wav"
    sox -m -v 1 "$1" -v 1 "$work/bed.wav" "$4"
}

# pluck NOTE SECONDS DB OUT: a plucked string (sox's Karplus-Strong), mono, DB dB from full scale.
pluck() { sox -R -n "${float[@]}" -c 1 "$4" synth "$2" pluck "$1" gain "$3" fade 0 "$2" 0.05; }

# strum SPREAD_MS SECONDS DB OUT NOTE...: a chord whose strings start SPREAD_MS apart.
strum() {
    local spread=$1 seconds=$2 db=$3 target=$4 i=0 parts=()
    shift 4
    for note in "$@"; do
        pluck "$note" "$seconds" -6 "$work/s$i.wav"
        sox "$work/s$i.wav" "$work/p$i.wav" pad "$(awk -v i=$i -v s="$spread" 'BEGIN { print i * s / 1000 }')"
        parts+=(-v 0.6 "$work/p$i.wav")
        i=$((i + 1))
    done
    sox -m "${parts[@]}" "$work/chord.wav" trim 0 "$seconds"
    sox "$work/chord.wav" "$target" gain "$db"
}

# join OUT IN...: the files one after the other.
join() { local target=$1; shift; sox "$@" "$target"; }

# --- the material: LOUD.wav and QUIET.wav per piece, joined as PIECE.wav --------------------------

# A podcast host who leans back from the microphone now and then: sentences 10 dB apart, over a
# room 50 dB below the close sentences.
make_podcast() {
    local d=$work/podcast i=0
    mkdir -p "$d"
    for line in "Welcome back to the show. This week we talk about small repairs that save money." \
        "Most of them need nothing more than a screwdriver and a little patience." \
        "The first one is the kitchen tap, which drips in almost every old house." \
        "Turn the water off under the sink before you open anything."; do
        speak en-us 165 45 "$line" "$d/l$i.wav"
        i=$((i + 1))
    done
    for f in "$d"/l*.wav; do sox "$f" "$f.pad.wav" pad 0 0.4; done
    join "$d/loud-mono.wav" "$d/l0.wav.pad.wav" "$d/l2.wav.pad.wav"
    join "$d/quiet-mono.wav" "$d/l1.wav.pad.wav" "$d/l3.wav.pad.wav"
    sox "$d/loud-mono.wav" "$d/loud-g.wav" gain -3
    sox "$d/quiet-mono.wav" "$d/quiet-g.wav" gain -13
    stereo "$d/loud-g.wav" "$d/loud-s.wav"
    stereo "$d/quiet-g.wav" "$d/quiet-s.wav"
    over_noise "$d/loud-s.wav" room -73 "$out/material/podcast-loud.wav"
    over_noise "$d/quiet-s.wav" room -73 "$out/material/podcast-quiet.wav"
}

# An interview whose guest sits 12 dB below the host, each on the same microphone.
make_interview() {
    local d=$work/interview
    mkdir -p "$d"
    speak en-us 160 35 "So how did you start restoring old radios? It sounds like a quiet hobby." "$d/a.wav"
    speak en-gb+f3 150 65 "My father kept a shed full of them. When he retired, I took one apart and never stopped." "$d/b.wav"
    for f in a b; do sox "$d/$f.wav" "$d/$f-p.wav" pad 0 0.6; done
    sox "$d/a-p.wav" "$d/a-g.wav" gain -2
    sox "$d/b-p.wav" "$d/b-g.wav" gain -14
    stereo "$d/a-g.wav" "$d/a-s.wav"
    stereo "$d/b-g.wav" "$d/b-s.wav"
    over_noise "$d/a-s.wav" room -70 "$out/material/interview-loud.wav"
    over_noise "$d/b-s.wav" room -70 "$out/material/interview-quiet.wav"
}

# A narrator recorded at home, well below full scale, the ends of sentences trailing off 6 dB.
make_narration() {
    local d=$work/narration
    mkdir -p "$d"
    speak en-gb+m3 140 40 "The house stood at the end of the lane, where the hedges gave way to open fields. Nobody had lived there for years." "$d/a.wav"
    speak en-gb+m3 140 40 "and the windows, she said, were the colour of the sea before a storm" "$d/b.wav"
    for f in a b; do sox "$d/$f.wav" "$d/$f-p.wav" pad 0 0.5; done
    sox "$d/a-p.wav" "$d/a-g.wav" gain -10
    sox "$d/b-p.wav" "$d/b-g.wav" gain -17
    stereo "$d/a-g.wav" "$d/a-s.wav"
    stereo "$d/b-g.wav" "$d/b-s.wav"
    over_noise "$d/a-s.wav" room -78 "$out/material/narration-loud.wav"
    over_noise "$d/b-s.wav" room -78 "$out/material/narration-quiet.wav"
}

# A sung line, slow vowels, the chorus 8 dB above the verse, with a little room.
make_vocal() {
    local d=$work/vocal
    mkdir -p "$d"
    speak en-us+f2 95 70 "Over the hills and far away, the evening comes and the light goes down" "$d/chorus.wav"
    speak en-us+f2 95 55 "I walked alone along the shore, and counted every wave" "$d/verse.wav"
    for f in chorus verse; do sox "$d/$f.wav" "$d/$f-r.wav" reverb 25 50 40 pad 0 0.5; done
    sox "$d/chorus-r.wav" "$d/chorus-g.wav" gain -2
    sox "$d/verse-r.wav" "$d/verse-g.wav" gain -10
    stereo "$d/chorus-g.wav" "$out/material/vocal-loud.wav"
    stereo "$d/verse-g.wav" "$out/material/vocal-quiet.wav"
}

# The same vocal for tracking: the monitoring path wants the look-ahead short.
make_tracking() {
    cp "$out/material/vocal-loud.wav" "$out/material/tracking-loud.wav"
    cp "$out/material/vocal-quiet.wav" "$out/material/tracking-quiet.wav"
}

# A guitar: strummed chords, then a fingerpicked passage 14 dB quieter.
make_guitar() {
    local d=$work/guitar i=0 notes
    mkdir -p "$d"
    local parts=()
    for chord in "E2 B2 E3 G#3 B3 E4" "A2 E3 A3 C#4 E4" "D3 A3 D4 F#4" "E2 B2 E3 G#3 B3 E4"; do
        # shellcheck disable=SC2086
        strum 12 1.2 -4 "$d/c$i.wav" $chord
        parts+=("$d/c$i.wav")
        i=$((i + 1))
    done
    join "$d/strum-mono.wav" "${parts[@]}" "${parts[@]}"
    parts=()
    i=0
    for note in E3 B3 G#3 E4 A3 E4 C#4 A3 D4 A3 F#4 D4 E3 B3 G#3 E4; do
        pluck "$note" 0.45 -24 "$d/n$i.wav"
        parts+=("$d/n$i.wav")
        i=$((i + 1))
    done
    join "$d/pick-mono.wav" "${parts[@]}"
    for f in strum pick; do
        sox "$d/$f-mono.wav" "$d/$f-r.wav" reverb 20 50 30
        stereo "$d/$f-r.wav" "$d/$f-s.wav"
    done
    over_noise "$d/strum-s.wav" room -72 "$out/material/guitar-loud.wav"
    over_noise "$d/pick-s.wav" room -72 "$out/material/guitar-quiet.wav"
}

# A drum kit's room microphones: kick and snare at 100 beats a minute in a large reverberant room.
# LOUD holds the first 120 ms of every hit, QUIET the room between them.
make_drums() {
    local d=$work/drums
    mkdir -p "$d"
    sox -n "${float[@]}" -c 1 "$d/kick.wav" synth 0.3 sine 90:45 gain -3 fade 0.002 0.3 0.25
    sox -R -n "${float[@]}" -c 1 "$d/snare-n.wav" synth 0.2 whitenoise gain -8 highpass 1500 fade 0 0.2 0.18
    sox -n "${float[@]}" -c 1 "$d/snare-t.wav" synth 0.12 sine 185 gain -6 fade 0 0.12 0.1
    sox -m "$d/snare-n.wav" "$d/snare-t.wav" "$d/snare.wav"
    # One beat at 100 bpm is 0.6 s; a bar is kick, snare, kick, snare.
    local beat=0.6 parts=()
    for hit in kick snare kick snare kick snare kick snare; do
        sox "$d/$hit.wav" "$d/$hit-b.wav" pad 0 "$(awk -v b=$beat -v l="$(soxi -D "$d/$hit.wav")" 'BEGIN { print b - l }')"
        parts+=("$d/$hit-b.wav")
    done
    join "$d/dry.wav" "${parts[@]}"
    sox "$d/dry.wav" "$d/room.wav" reverb 70 40 100 100 20 0 pad 0 0.4
    sox "$d/room.wav" "$d/room-g.wav" gain -n -6
    stereo "$d/room-g.wav" "$d/room-s.wav"
    over_noise "$d/room-s.wav" room -70 "$d/piece.wav"
    # LOUD: the first 120 ms of every beat; QUIET: the rest of each beat.
    awk -v b=$beat 'BEGIN {
        printf "loud"; for (n = 0; n < 8; n++) printf " =%g =%g", n * b, n * b + 0.12; print ""
        printf "quiet"; for (n = 0; n < 8; n++) printf " =%g =%g", n * b + 0.12, (n + 1) * b; print "" }' > "$out/material/drums.parts"
    cp "$d/piece.wav" "$out/material/drums.wav"
}

# A finished mix (drums, bass, chords) near full scale, and its breakdown 7 dB lower.
make_mix() {
    local d=$work/mix
    mkdir -p "$d"
    sox -n "${float[@]}" -c 1 "$d/kick.wav" synth 0.25 sine 80:45 gain -2 fade 0.002 0.25 0.2
    sox -R -n "${float[@]}" -c 1 "$d/hat.wav" synth 0.05 whitenoise highpass 6000 gain -14 fade 0 0.05 0.04
    local parts=()
    for _ in 1 2 3 4 5 6 7 8; do
        sox "$d/kick.wav" "$d/k.wav" pad 0 0.25
        sox "$d/hat.wav" "$d/h.wav" pad 0.25 0.2
        sox -m "$d/k.wav" "$d/h.wav" "$d/beat.wav"
        parts+=("$d/beat.wav")
    done
    join "$d/drums.wav" "${parts[@]}"
    parts=()
    for note in A1 A1 F1 G1; do pluck "$note" 1.0 -2 "$d/b-$note.wav"; parts+=("$d/b-$note.wav"); done
    join "$d/bass.wav" "${parts[@]}"
    parts=()
    local i=0
    for chord in "A3 C4 E4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4"; do
        # shellcheck disable=SC2086
        strum 6 1.0 -6 "$d/c$i.wav" $chord
        parts+=("$d/c$i.wav")
        i=$((i + 1))
    done
    join "$d/chords.wav" "${parts[@]}"
    sox -m "$d/drums.wav" "$d/bass.wav" "$d/chords.wav" "$d/full-mono.wav"
    sox -m "$d/bass.wav" "$d/chords.wav" "$d/breakdown-mono.wav"
    sox "$d/full-mono.wav" "$d/full-n.wav" gain -n -1
    # The breakdown keeps the mix's gain: it is the same bass and chords without the drums.
    local g
    g=$(sox "$d/full-mono.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print -20 * log($3) / log(10) - 1 }')
    sox "$d/breakdown-mono.wav" "$d/breakdown-n.wav" gain "$g" gain -8
    stereo "$d/full-n.wav" "$out/material/mix-loud.wav"
    stereo "$d/breakdown-n.wav" "$out/material/mix-quiet.wav"
}

# An orchestral passage: sustained string chords (sawtooth, low-passed, slow bow) fortissimo, then
# pianissimo 28 dB below.
make_classical() {
    local d=$work/classical
    mkdir -p "$d"
    chord() { # DB OUT NOTE...
        local db=$1 target=$2 parts=() i=0
        shift 2
        for note in "$@"; do
            sox -n "${float[@]}" -c 1 "$d/v$i.wav" synth 3 sawtooth "$note" gain -6 tremolo 5.5 8 lowpass 2500 lowpass 2500 fade 0.4 3 0.8
            parts+=(-v 0.25 "$d/v$i.wav")
            i=$((i + 1))
        done
        sox -m "${parts[@]}" "$d/ch.wav"
        sox "$d/ch.wav" "$target" gain "$db"
    }
    chord 0 "$d/f1.wav" C3 G3 E4 C5
    chord 0 "$d/f2.wav" F3 A3 F4 C5
    chord -28 "$d/p1.wav" E3 G3 C4 G4
    chord -28 "$d/p2.wav" D3 F3 B3 G4
    join "$d/ff.wav" "$d/f1.wav" "$d/f2.wav"
    join "$d/pp.wav" "$d/p1.wav" "$d/p2.wav"
    for f in ff pp; do
        sox "$d/$f.wav" "$d/$f-r.wav" gain -6 reverb 50 50 80
        stereo "$d/$f-r.wav" "$d/$f-s.wav"
    done
    sox "$d/ff-s.wav" "$d/ff-g.wav" gain -n -3
    local g
    g=$(sox "$d/ff-s.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print -20 * log($3) / log(10) - 3 }')
    sox "$d/pp-s.wav" "$d/pp-g.wav" gain "$g"
    over_noise "$d/ff-g.wav" room -80 "$out/material/classical-loud.wav"
    over_noise "$d/pp-g.wav" room -80 "$out/material/classical-quiet.wav"
}

# A bass guitar: each note's attack (LOUD, its first 0.25 s) and its decay (QUIET, the rest).
make_bass() {
    local d=$work/bass
    mkdir -p "$d"
    local parts=() heads=() tails=()
    for note in E1 A1 D2 G1 E1 B1; do
        sox -R -n "${float[@]}" -c 1 "$d/n.wav" synth 1.5 pluck "$note" 0 70 gain -9 lowpass 1200 gain 6
        sox "$d/n.wav" "$d/h-$note-${#parts[@]}.wav" trim 0 0.25
        sox "$d/n.wav" "$d/t-$note-${#parts[@]}.wav" trim 0.25
        parts+=("$d/n.wav")
        heads+=("$d/h-$note-$((${#parts[@]} - 1)).wav")
        tails+=("$d/t-$note-$((${#parts[@]} - 1)).wav")
    done
    join "$d/heads.wav" "${heads[@]}"
    join "$d/tails.wav" "${tails[@]}"
    stereo "$d/heads.wav" "$out/material/bass-loud.wav"
    stereo "$d/tails.wav" "$out/material/bass-quiet.wav"
}

# parts PIECE: the windows of the LOUD and QUIET parts in PIECE.wav, for sox trim, as two lines
# "loud POSITIONS" and "quiet POSITIONS" (absolute seconds, keep and skip in turn).
parts() {
    local loud
    loud=$(soxi -D "$out/material/$1-loud.wav")
    printf 'loud =0 =%s\nquiet =%s\n' "$loud" "$loud"
}

pieces=(podcast interview narration vocal tracking guitar drums mix classical bass)
for piece in "${pieces[@]}"; do
    "make_$piece"
    # The drum room is cut into its parts in place; the others are their two parts in turn.
    if [ "$piece" != drums ]; then
        join "$out/material/$piece.wav" "$out/material/$piece-loud.wav" "$out/material/$piece-quiet.wav"
        parts "$piece" > "$out/material/$piece.parts"
    fi
done

# --- measuring ----------------------------------------------------------------------------------

# analyse FILE FIELD: one number of volmira-host analyse --json.
analyse() { "$host" analyse "$1" --json | jq -r ".[0].$2"; }

# cut FILE PART OUT: the part's windows of FILE, joined.
cut_part() {
    # shellcheck disable=SC2046
    sox "$1" "$3" trim $(sed -n "s/^$2 //p" "$4")
}

# crest FILE: peak level less RMS level, in dB.
crest() { sox "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { p = $4 } /^RMS lev dB/ { r = $4 } END { print p - r }'; }

# measure PIECE RENDERED: "loud quiet lift crest LRA dBTP" of the piece and of its render.
measure() {
    local piece=$1 rendered=$2 parts=$out/material/$1.parts
    local li qi lo qo
    cut_part "$out/material/$piece.wav" loud "$work/li.wav" "$parts"
    cut_part "$out/material/$piece.wav" quiet "$work/qi.wav" "$parts"
    cut_part "$rendered" loud "$work/lo.wav" "$parts"
    cut_part "$rendered" quiet "$work/qo.wav" "$parts"
    li=$(analyse "$work/li.wav" integratedLufs)
    qi=$(analyse "$work/qi.wav" integratedLufs)
    lo=$(analyse "$work/lo.wav" integratedLufs)
    qo=$(analyse "$work/qo.wav" integratedLufs)
    printf '%-10s loud %6.1f -> %6.1f   quiet %6.1f -> %6.1f   lift %5.1f   crest %5.1f -> %5.1f   LRA %5.1f -> %5.1f   dBTP %5.1f -> %5.1f\n' \
        "$piece" "$li" "$lo" "$qi" "$qo" "$(awk -v a="$li" -v b="$qi" -v c="$lo" -v d="$qo" 'BEGIN { print (d - b) - (c - a) }')" \
        "$(crest "$work/li.wav")" "$(crest "$work/lo.wav")" \
        "$(analyse "$out/material/$piece.wav" loudnessRangeLu)" "$(analyse "$rendered" loudnessRangeLu)" \
        "$(analyse "$out/material/$piece.wav" truePeakDbtp)" "$(analyse "$rendered" truePeakDbtp)"
}

if [ -n "${VOLMIRA_TRY:-}" ]; then
    read -r piece settings <<< "$VOLMIRA_TRY"
    args=()
    for setting in $settings; do args+=(--param "$setting"); done
    "$host" render "$bundle" "$out/material/$piece.wav" "$out/rendered/try.wav" "${args[@]}" --force > /dev/null
    measure "$piece" "$out/rendered/try.wav"
    exit 0
fi

# The piece that each factory preset was chosen on, in the order of the presets' table.
presets_and_pieces=(
    "Podcast Voice|podcast"
    "Interview Quiet Guest|interview"
    "Audiobook Narration|narration"
    "Gentle Vocal Lift|vocal"
    "Vocal Tracking Low Latency|tracking"
    "Acoustic Guitar|guitar"
    "Drum Room|drums"
    "Bass Sustain|bass"
    "Mix-Bus Glue|mix"
    "Classical Quiet Passages|classical"
)
for entry in "${presets_and_pieces[@]}"; do
    name=${entry%%|*}
    piece=${entry#*|}
    [ -f "$presets/$name.vstpreset" ] || { echo "no factory preset $presets/$name.vstpreset" >&2; exit 1; }
    "$host" render "$bundle" "$out/material/$piece.wav" "$out/rendered/$piece.wav" --preset "$presets/$name.vstpreset" --force > /dev/null
    printf '%-27s ' "$name"
    measure "$piece" "$out/rendered/$piece.wav"
done | tee "$out/summary.txt"
