#!/usr/bin/env bash
# Compares volmira-host's levelling with ffmpeg's loudnorm on a dozen synthetic podcast takes.
# The takes are espeak-ng speech in English and German over room noise, mains hum, a music bed
# or a telephone band, among them a take that opens on 20 s of room tone, one clipped at 0 dBFS,
# a 5.1 take, MP3, Ogg Vorbis and Opus takes, two interviews whose second speaker is about 20 dB
# quieter and one with hand claps far above the speech; they arrive at -40 to -11 LUFS. SoX runs
# with -R and ffmpeg's encoders bit-exact, so every run on the same machine makes the same takes.
# Needs espeak-ng, sox, ffmpeg and jq (and volmira-host built in build/tools/).
#
# Usage: scripts/compare-levellers.sh OUTDIR [BUNDLE]
#
# Every take is brought to -16 LUFS with a -1.5 dBTP ceiling by
#   volmira     volmira-host render BUNDLE IN OUT --target-lufs -16 --max-true-peak -1.5
#               (BUNDLE defaults to ~/.vst3/Volmira.vst3; VOLMIRA_HOST names another tool)
#   loudnorm1   ffmpeg -af loudnorm=I=-16:TP=-1.5:LRA=11, in one pass
#   loudnorm2   the same in two passes: the first measures, the second applies the measurement
#               with linear=true (loudnorm falls back to its dynamic mode where a linear gain
#               would break the ceiling; the note column says which mode it used)
# ffmpeg's outputs are resampled back to the input's rate and written in its format (lossy ones
# with the encoder settings of the takes); volmira-host keeps the input's format itself.
#
# Each written file is measured twice: by volmira-host analyse (as libebur128 measures) and by ffmpeg's
# ebur128 filter with peak=true, so the two meters can be compared. The table goes to standard
# output and, with a summary per leveller, into OUTDIR:
#   takes/               the inputs;  volmira/  loudnorm1/  loudnorm2/   the levelled files
#   results.tsv          one row per take and leveller (the input as leveller "input")
#   results.json         the same rows as JSON objects
#   summary.txt          the table and the summary as printed
#   tool/                the volmira-host and the bundle that levelled them (copies)
#   log/                 every leveller's output; failures.txt the commands that failed or
#                        missed the target or the ceiling, with their output
set -euo pipefail

# shellcheck source=comparison-setup.sh
. "$(dirname "$0")/comparison-setup.sh"

# The tool and the bundle are copied into OUTDIR/tool first, so that a rebuild during the run
# changes nothing and the commands in failures.txt can be run again as they stand.
mkdir -p "$out/tool"
rm -rf "$out/tool/${bundle##*/}"
cp "$host" "$out/tool/volmira-host"
cp -r "$bundle" "$out/tool/"
host=$out/tool/volmira-host
bundle=$out/tool/${bundle##*/}
"$host" info "$bundle" > /dev/null || { echo "$bundle does not load" >&2; exit 1; }

target=-16
ceiling=-1.5
loudnorm="loudnorm=I=$target:TP=$ceiling:LRA=11"
levellers=(volmira loudnorm1 loudnorm2)

mkdir -p "$out"/{takes,log} "${levellers[@]/#/$out/}"
: > "$out/log/failures.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the takes ---------------------------------------------------------------------------------

# voice: an espeak-ng voice, or A:B for an interview whose text is its turns; bed: brown, hum,
# music or room, gap dB below the speech (the late take's room tone ends near -60 dBFS); extra:
# what is done to the mix (see make_take); LUFS: the take's loudness; format: container/bits.
# name          voice      text  bed    gap  extra     LUFS  ch  rate   format
takes=(
  "brown-en      en-us      en1   brown   30  -        -23   2   48000  wav/16"
  "hum-de        de         de1   hum     32  -        -31   1   44100  wav/24"
  "music-en      en+f3      en2   music   15  -        -19   2   44100  flac/24"
  "phone-de      de+f4      de2   room    35  phone    -27   1   8000   wav/16"
  "late-en       en-gb      en3   room    21  late     -36   2   48000  wav/24"
  "clipped-en    en-us+m3   en4   room    40  clip     -11   2   48000  wav/16"
  "surround-de   de+m3      de3   room    30  -        -28   6   48000  wav/24"
  "brown-mp3     en+f2      en2   brown   30  -        -40   2   44100  mp3"
  "hum-ogg       de+f2      de1   hum     32  -        -18   2   48000  ogg"
  "music-opus    en-us+m1   en1   music   15  -        -33   2   48000  opus"
  "interview-en  -          -     -       -   external -25   2   48000  wav/16"
  "interview-de  de:de+f4   deint room    45  -        -21   1   48000  wav/16"
  "peaky-en      en-gb+m2   en4   room    40  claps    -38   1   48000  wav/24"
)

declare -A text=(
  [en1]="Good evening, and welcome back to the programme. Tonight we look at the river project, \
the plan to open the old towpath to walkers and cyclists along its whole length. The council \
approved the first stage in March, work began in the summer, and the first section, from the \
mill to the railway bridge, should open before the winter. The cost is shared by the city and \
the regional fund."
  [en2]="I spent most of the morning in the archive, going through the old shipping records. \
Most of the ledgers are in good condition, though a few of the early volumes have water damage \
along the spine. The clerks wrote everything by hand, every cargo, every crew member, every delay \
in port. It is slow work, but the detail is remarkable, and now and then a name comes up twice."
  [en3]="Right, so the next thing is the microphone. Put it about a hand width from your mouth, \
slightly off to the side, and keep your voice at the level you would use across a table. If you \
move away, that is fine, just try to come back to the same place. We will do one more test and \
then we can start recording the first chapter."
  [en4]="Here is the recipe I promised last week. You need two cups of flour, a spoon of sugar, \
a pinch of salt and a little warm water. Mix it slowly, let it rest for an hour under a cloth, \
and then knead it again on the table. Do not worry if it sticks at first. It always does, and \
it always comes good in the end."
  [de1]="Guten Abend und herzlich willkommen. Heute sprechen wir über den neuen Radweg am Fluss, \
der im nächsten Frühjahr eröffnet werden soll. Die Stadt hat die Pläne im März vorgestellt, und \
seitdem gibt es viele Fragen aus der Nachbarschaft. Wir haben mit den Planern gesprochen und \
auch mit den Anwohnern, die jeden Tag an der Baustelle vorbeikommen."
  [de2]="Ja, hallo, können Sie mich hören? Ich rufe von unterwegs an, die Verbindung ist nicht \
die beste. Ich wollte nur sagen, dass ich die Sendung von gestern sehr interessant fand, vor \
allem den Teil über die alten Mühlen. Mein Großvater hat in einer solchen Mühle gearbeitet, und \
er hat oft davon erzählt, wie laut es dort war."
  [de3]="Im zweiten Teil der Sendung geht es um Musik aus dem Norden. Wir hören Aufnahmen aus \
kleinen Studios, aus Kirchen und aus Wohnzimmern, manche davon mehr als fünfzig Jahre alt. Viele \
dieser Bänder lagen lange in Kellern und auf Dachböden, bevor jemand sie wiedergefunden hat. Jetzt \
werden sie Stück für Stück gerettet und neu veröffentlicht."
  [deint]="Wie hat das Festival eigentlich angefangen?|Mit ein paar Freunden und einer geliehenen \
Bühne auf dem Marktplatz. Wir hatten kein Geld, nur eine Liste mit Bands, die wir mochten.|Und \
heute ist die ganze Stadt eine Woche lang voll.|Das stimmt. Jedes Jahr denken wir, es kann nicht \
mehr wachsen, und jedes Jahr werden wir überrascht.|Was ist das Schwierigste daran?|Ehrlich \
gesagt, das Wetter. Alles andere kann man planen, aber nicht den Regen."
)

# The lossy takes' encoders; ffmpeg's levelled files use the same.
declare -A encoder=(
  [mp3]="-c:a libmp3lame -b:a 128k"
  [ogg]="-c:a libvorbis -q:a 4"
  [opus]="-c:a libopus -b:a 96k"
)

# All intermediate audio is 48 kHz 32-bit float; rates, word lengths and formats come at the end.
# SoX computes in 32-bit integers, clipping at full scale even between float files, so speech and
# beds are made at -32 dBFS RMS (speech peaks 17 to 19 dB higher), below any clipping.
float=(-r 48000 -b 32 -e floating-point)
ref=-32

# rms_db FILE: the RMS level of a mono file in dBFS.
rms_db() { sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }

# to_ref IN OUT: IN scaled to the working level.
to_ref() { sox "$1" "$2" gain "$(awk -v r="$(rms_db "$1")" -v t="$ref" 'BEGIN { print t - r }')"; }

# speak VOICE TEXT OUT: a mono clip of the text at 150 words a minute, its silent ends trimmed,
# at the working level.
speak() {
    espeak-ng -v "$1" -s 150 -w "$work/raw.wav" "$2"
    sox "$work/raw.wav" "${float[@]}" "$work/clip.wav" gain -12 rate -v 48000 \
        silence 1 0.01 -60d reverse silence 1 0.01 -60d reverse
    to_ref "$work/clip.wav" "$3"
}

# interview VOICE_A:VOICE_B LINES OUT: turns of two voices (the lines split at "|", A first), B
# 20 dB below A, with 1.5 s between turns and half a second at either end.
interview() {
    local voices=$1 n=0 pieces=() line
    IFS='|' read -ra lines <<< "$2"
    for line in "${lines[@]}"; do
        n=$((n + 1))
        if [ $((n % 2)) -eq 1 ]; then
            speak "${voices%%:*}" "$line" "$work/turn$n.wav"
            sox "$work/turn$n.wav" "$work/turn$n-p.wav" pad 0.5 1
        else
            speak "${voices#*:}" "$line" "$work/turn$n.wav"
            sox "$work/turn$n.wav" "$work/turn$n-p.wav" gain -20 pad 0.5 1
        fi
        pieces+=("$work/turn$n-p.wav")
    done
    sox "${pieces[@]}" "$3"
}

# bed KIND CHANNELS SECONDS OUT: the material under the voice, at the working level: brown
# noise, 50 Hz hum with its harmonics, a music bed (four slow chords of four triangle waves, with
# reverb) or room noise (pink, 40 Hz - 6 kHz). Noise is independent on each channel, hum and music
# the same; on six channels the centre is left to the voice and the LFE channel gets the bed
# 12 dB down.
bed() {
    local chords=("-21 -17 -14 -9" "-24 -21 -17 -12" "-28 -24 -21 -16" "-26 -22 -19 -14") c notes
    case $1 in
        brown) sox -R -n "${float[@]}" -c "$2" "$work/b.wav" synth "$3" brownnoise \
                   gain -20 highpass 20 ;;
        room)  sox -R -n "${float[@]}" -c "$2" "$work/b.wav" synth "$3" pinknoise \
                   gain -12 highpass 40 lowpass 6000 ;;
        hum)   sox -n "${float[@]}" -c "$2" "$work/b.wav" synth "$3" sine 50 \
                   synth sine mix 100 synth sine mix 150 synth sine mix 250 ;;
        music) notes=()
               for c in 0 1 2 3; do
                   sox -r 48000 -c 4 -n "${float[@]}" -c 1 "$work/chord$c.wav" synth 4 \
                       $(printf 'triangle %%%s ' ${chords[$c]}) fade q 1 4 1.5 gain -12
                   notes+=("$work/chord$c.wav")
               done
               sox "${notes[@]}" "$work/bar.wav" reverb 60
               sox "$work/bar.wav" "$work/b1.wav" \
                   repeat "$(awk -v s="$3" 'BEGIN { print int(s / 16) }')" trim 0 "$3"
               sox "$work/b1.wav" -c "$2" "$work/b.wav" ;;
    esac
    if [ "$2" -eq 6 ]; then
        sox "$work/b.wav" "$work/b6.wav" remix 1 2 0 4v0.25 5 6
        mv "$work/b6.wav" "$work/b.wav"
    fi
    to_ref "$work/b.wav" "$4"
}

# on_channels CHANNELS IN OUT: a mono voice on one, two (both, the same) or six channels (the
# centre of 5.1).
on_channels() {
    case $1 in
        1) cp "$2" "$3" ;;
        2) sox "$2" "$3" remix 1 1 ;;
        6) sox "$2" "$3" remix 0 0 1 0 0 0 ;;
    esac
}

# claps IN OUT: hand claps every 4.5 s: 50 ms of decaying noise, 18 dB above the speech's RMS
# level over their length, which puts their peaks about 8 dB above the speech's highest.
claps() {
    local len t mix=()
    len=$(soxi -D "$1")
    sox -R -n "${float[@]}" -c 1 "$work/clap.wav" synth 0.05 whitenoise gain -12 highpass 700 \
        fade q 0.001 0.05 0.047
    sox "$work/clap.wav" "$work/clap-g.wav" \
        gain "$(awk -v r="$(rms_db "$work/clap.wav")" -v t="$ref" 'BEGIN { print t + 18 - r }')"
    for t in $(awk -v l="$len" 'BEGIN { for (t = 2.3; t < l - 1; t += 4.5) print t }'); do
        sox "$work/clap-g.wav" "$work/clap-$t.wav" pad "$t"
        mix+=(-v 1 "$work/clap-$t.wav")
    done
    sox -m -v 1 "$1" "${mix[@]}" "$2"
}

# lufs FILE: integrated loudness by volmira-host analyse.
lufs() { "$host" analyse --json "$1" | jq -r '.[0].integratedLufs'; }

# make_take NAME VOICE TEXT BED GAP EXTRA LUFS CHANNELS RATE FORMAT: the take in takes/, its
# file's name on standard output. EXTRA: phone (300 - 3400 Hz band), late (20 s of room tone
# first), clip (the level reached by driving 16 bits past full scale), claps, external
# (make-speech-takes.sh's interview) or -.
make_take() {
    local name=$1 voice=$2 key=$3 kind=$4 gap=$5 extra=$6 level=$7 ch=$8 rate=$9 format=${10}
    local ext=${format%/*} bits= file len gain quiet=() band=()
    [[ $format == */* ]] && bits=${format#*/}
    file=$out/takes/$name.$ext
    if [ "$extra" = external ]; then
        "$repo/scripts/make-speech-takes.sh" "$work/speech" > /dev/null
        cp "$work/speech/interview.wav" "$work/mix.wav"
    else
        if [[ $voice == *:* ]]; then
            interview "$voice" "${text[$key]}" "$work/voice.wav"
        else
            speak "$voice" "${text[$key]}" "$work/voice.wav"
        fi
        case $extra in
            late)  sox "$work/voice.wav" "$work/v.wav" pad 20 0.5 ;;
            claps) claps "$work/voice.wav" "$work/v.wav" ;;
            *)     cp "$work/voice.wav" "$work/v.wav" ;;
        esac
        len=$(soxi -D "$work/v.wav")
        on_channels "$ch" "$work/v.wav" "$work/voices.wav"
        bed "$kind" "$ch" "$len" "$work/bed.wav"
        [ "$extra" = phone ] && band=(sinc 300-3400)
        sox -m -v 1 "$work/voices.wav" -v "$(awk -v g="$gap" 'BEGIN { print 10 ^ (-g / 20) }')" \
            "$work/bed.wav" "$work/mix.wav" "${band[@]}"
    fi
    # Level the mix, in two steps: raised, noise that was under the -70 LUFS gate joins the
    # measurement. Then write it at its rate and word length (TPDF dither, seeded); a clip take
    # is written as 16 bits, where sox clips every sample beyond full scale (quietly).
    [ "$extra" = clip ] && quiet=(-V1)
    gain=$(awk -v m="$(lufs "$work/mix.wav")" -v t="$level" 'BEGIN { print t - m }')
    sox "${quiet[@]}" "$work/mix.wav" -b 32 -e floating-point "$work/try.wav" gain "$gain"
    gain=$(awk -v g="$gain" -v m="$(lufs "$work/try.wav")" -v t="$level" \
        'BEGIN { print g + t - m }')
    sox -R "${quiet[@]}" "$work/mix.wav" ${bits:+-b "$bits"} "$work/final.wav" \
        gain "$gain" rate -v "$rate"
    case $ext in
        wav)  mv "$work/final.wav" "$file" ;;
        flac) sox "$work/final.wav" "$file" ;;
        *)    ffmpeg -nostdin -v error -y -i "$work/final.wav" ${encoder[$ext]} \
                  -fflags +bitexact -flags:a +bitexact "$file" ;;
    esac
    echo "$file"
}

# --- levelling and measuring -------------------------------------------------------------------

# now: seconds since the epoch, to the nanosecond.
now() { date +%s.%N; }

# record LOG COMMAND...: runs the command with its standard output in LOG and its standard error
# in LOG.err; a failure goes into failures.txt with the command and its output. Returns the
# command's status.
record() {
    local log=$1 rc=0
    shift
    "$@" > "$log" 2> "$log.err" || rc=$?
    [ "$rc" -eq 0 ] || failure "exit $rc: $(printf '%q ' "$@")" "$log"
    return "$rc"
}

# failure WHAT LOG: WHAT and the output in LOG and LOG.err, into failures.txt.
failure() {
    { echo "$1"; cat "$2" "$2.err" | sed 's/^/    /'; echo; } >> "$out/log/failures.txt"
}

# ffmpeg_out IN: ffmpeg's options that write IN's rate and format (bit-exact, so that the Ogg
# stream serials, and with them the files, are the same in every run).
ffmpeg_out() {
    local ext=${1##*.} rate codec
    echo "-fflags +bitexact -flags:a +bitexact"
    rate=$(ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 "$1")
    codec=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$1")
    case $ext in
        wav)  echo "-ar $rate -c:a $codec" ;;
        flac) echo "-ar $rate -c:a flac -sample_fmt s32" ;;
        *)    echo "-ar $rate ${encoder[$ext]}" ;;
    esac
}

# run_leveller LEVELLER IN OUT: levels IN into OUT; prints a note (what the leveller reported
# doing).
run_leveller() {
    local log=$out/log/$1-$(basename "$2").log
    case $1 in
        volmira)
            local rc=0
            record "$log" "$host" render "$bundle" "$2" "$3" --target-lufs "$target" \
                --max-true-peak "$ceiling" --force --json || rc=$?
            [ "$rc" -eq 1 ] && { echo "failed"; return; }
            jq -r 'def tenth: . * 10 | round / 10; .files[0] | [
                (.limiterReductionDb // empty | "limiter \(tenth) dB"),
                (.belowTargetLu // empty | "below target \(tenth) LU"),
                (.clippedSamples | select(. > 0) | "\(.) clipped"),
                (.notLevelled // empty | "not levelled: \(.)")
              ] | join(", ")' "$log" 2> /dev/null || echo "exit $rc"
            ;;
        loudnorm1)
            record "$log" ffmpeg -nostdin -hide_banner -nostats -y -i "$2" -af "$loudnorm" \
                $(ffmpeg_out "$2") "$3" && echo "dynamic" || echo "failed"
            ;;
        loudnorm2)
            local m
            record "$log.pass1" ffmpeg -nostdin -hide_banner -nostats -i "$2" \
                -af "$loudnorm:print_format=json" -f null - || { echo "failed"; return; }
            m=$(sed -n '/^{/,/^}/p' "$log.pass1.err" | jq -r '"measured_I=\(.input_i)" +
                ":measured_TP=\(.input_tp):measured_LRA=\(.input_lra)" +
                ":measured_thresh=\(.input_thresh):offset=\(.target_offset)"')
            record "$log" ffmpeg -nostdin -hide_banner -nostats -y -i "$2" \
                -af "$loudnorm:$m:linear=true:print_format=json" $(ffmpeg_out "$2") "$3" \
                || { echo "failed"; return; }
            sed -n '/^{/,/^}/p' "$log.err" | jq -r '.normalization_type'
            ;;
    esac
}

# measure FILE: "LUFS dBTP LUFS dBTP" by volmira-host analyse and by ffmpeg's ebur128 filter.
measure() {
    local vh ff
    vh=$("$host" analyse --json "$1" |
        jq -r '.[0] | "\(.integratedLufs // "-inf") \(.truePeakDbtp // "-inf")"')
    ff=$(ffmpeg -nostdin -hide_banner -nostats -i "$1" -af ebur128=peak=true:framelog=verbose \
        -f null - 2>&1 | awk '/^ +I:/ { i = $2 } /^ +Peak:/ { p = $2 } END { print i, p }')
    echo "$vh $ff"
}

# --- the run ------------------------------------------------------------------------------------

start=$(now)
tsv=$out/results.tsv
columns=(take format channels rate seconds leveller lufs dbtp ffmpeg_lufs ffmpeg_dbtp wall_s note)
(IFS=$'\t'; echo "${columns[*]}") > "$tsv"
for row in "${takes[@]}"; do
    read -r name voice key kind gap extra lufs_in ch rate format <<< "$row"
    echo "making $name" >&2
    in=$(make_take "$name" "$voice" "$key" "$kind" "$gap" "$extra" "$lufs_in" "$ch" "$rate" \
        "$format")
    secs=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$in")
    meta="$name	$format	$ch	$rate	$(printf '%.1f' "$secs")"
    read -r l t fl ft <<< "$(measure "$in")"
    printf '%s\tinput\t%s\t%s\t%s\t%s\t\t\n' "$meta" "$l" "$t" "$fl" "$ft" >> "$tsv"
    for lev in "${levellers[@]}"; do
        echo "  $lev" >&2
        o=$out/$lev/$(basename "$in")
        t0=$(now)
        note=$(run_leveller "$lev" "$in" "$o")
        wall=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
        if [ -f "$o" ]; then read -r l t fl ft <<< "$(measure "$o")"; else l=; t=; fl=; ft=; fi
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$meta" "$lev" "$l" "$t" "$fl" "$ft" "$wall" \
            "$note" >> "$tsv"
        # A file volmira-host wrote off the target or above the ceiling, though it exited 0, is
        # kept with its command and output too.
        if [ "$lev" = volmira ] && [ -n "$l" ] && ! grep -qF -- "$o" "$out/log/failures.txt" &&
            awk -v l="$l" -v t="$t" -v g="$target" -v c="$ceiling" \
                'BEGIN { exit !((l - g > 0.5 || g - l > 0.5) || t > c + 0.05) }'; then
            failure "missed ($l LUFS, $t dBTP): $(printf '%q ' "$host" render "$bundle" "$in" "$o" \
                --target-lufs "$target" --max-true-peak "$ceiling" --force --json)" \
                "$out/log/volmira-$(basename "$in").log"
        fi
    done
done
total=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.0f", b - a }')

jq -R -s 'split("\n") | map(select(length > 0) | split("\t")) | .[0] as $h | .[1:]
    | map([$h, .] | transpose | map({(.[0]): (.[1] | tonumber? // .)}) | add)' "$tsv" \
    > "$out/results.json"

# The table, then per leveller: takes within 0.5 LU of the target, the worst miss, files above
# the ceiling (a true peak above -1.45 dBTP, -1.5 to one decimal) by each meter, and the time; the
# real-time factor is seconds of audio levelled per second of wall time. Last, how far the two
# meters part on any file.
{
    awk -F '\t' '
        function num(x) { return x == "" ? sprintf("%6s", "-") : sprintf("%6.1f", x) }
        NR == 1 { printf "%-13s %-7s %2s %5s %5s  %-9s %6s %6s %6s %6s %6s  %s\n", "take",
                         "format", "ch", "rate", "secs", "leveller", "LUFS", "dBTP", "ffLUFS",
                         "ffdBTP", "wall s", "note"; next }
        $6 == "input" { printf "%-13s %-7s %2s %5s %5s", $1, $2, $3, $4, $5 }
        $6 != "input" { printf "%37s", "" }
        { printf "  %-9s %s %s %s %s %6s  %s\n", $6, num($7), num($8), num($9), num($10), $11,
                 $12 }' "$tsv"
    echo
    echo "$("$host" --version) ($host), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)."
    echo "Target $target LUFS, ceiling $ceiling dBTP. LUFS, dBTP: volmira-host analyse"
    echo "(as libebur128 measures); ffLUFS, ffdBTP: ffmpeg's ebur128 filter (peak=true)."
    echo
    awk -F '\t' -v g="$target" -v c="$ceiling" '
        function abs(x) { return x < 0 ? -x : x }
        NR == 1 { next }
        { dl = abs($7 - $9); dt = abs($8 - $10)
          if (dl > maxDl) { maxDl = dl; whereDl = $1 " " $6 }
          if (dt > maxDt) { maxDt = dt; whereDt = $1 " " $6 } }
        $6 == "input" { audio += $5; next }
        { l = $6
          if (!(l in n)) order[++k] = l
          n[l]++; wall[l] += $11
          if ($7 == "") { failed[l] = failed[l] " " $1; next }
          miss = abs($7 - g)
          if (miss <= 0.5) within[l]++
          if (miss > worst[l]) { worst[l] = miss; worstTake[l] = $1 }
          if ($8 > c + 0.05 || $10 > c + 0.05)
              above[l] = above[l] sprintf(" %s (%.1f/%.1f)", $1, $8, $10)
          if ($8 > c + 0.05) over[l]++
          if ($10 > c + 0.05) overFf[l]++ }
        END {
            printf "%-9s  %-9s  %-20s  %-15s  %-7s  %s\n", "leveller", "on target", "worst miss",
                   "above ceiling", "wall", "real time"
            printf "%-9s  %-9s  %-20s  %-15s  %-7s  %s\n", "", "+-0.5 LU", "LU     take",
                   "analyse/ffmpeg", "s", "x"
            for (i = 1; i <= k; i++) {
                l = order[i]
                printf "%-9s  %2d of %-2d   %5.2f  %-13s  %4d / %-8d  %6.1f  %5.0f\n", l,
                       within[l], n[l], worst[l], worstTake[l], over[l], overFf[l], wall[l],
                       audio / wall[l]
                if (above[l] != "")
                    print "           above the ceiling (dBTP analyse/ffmpeg):" above[l]
                if (failed[l] != "") print "           failed:" failed[l]
            }
            printf "\n%.0f s of audio in %d takes. The meters part by at most %.2f LU (%s)\n",
                   audio, n[order[1]], maxDl, whereDl
            printf "and %.2f dB of true peak (%s).\n", maxDt, whereDt
        }' "$tsv"
    echo "Whole run (making the takes, levelling, measuring): $total s."
} | tee "$out/summary.txt"

if [ -s "$out/log/failures.txt" ]; then
    echo
    echo "Failures and misses (log/failures.txt):"
    cat "$out/log/failures.txt"
fi
