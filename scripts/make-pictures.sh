#!/usr/bin/env bash
# Draws the pictures of the README and the guides from the built bundle: the static transfer curve, the demo passage
# and two interviews (two speakers, and a round table of three) levelled by volmira-host and by
# ffmpeg's loudnorm, measured through the bundle and plotted with gnuplot, and the editor
# screenshots (one as a host on a screen at 200 % shows it). Run it after a Release build (scripts/build-and-demo.sh or scripts/test.sh); the
# interviews need espeak-ng and sox (scripts/install-deps.sh --test), and ffmpeg and jq for
# loudnorm (scripts/compare-riders.sh makes and levels them).
set -euo pipefail
cd "$(dirname "$0")/.."

host=build/tools/volmira-host
bundle=build/Volmira_artefacts/Release/VST3/Volmira.vst3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

"$host" curve "$bundle" > "$data/curve.dat"
"$host" trace "$bundle" > "$data/trace.dat"

# waveform FILE: the mono mix-down's lowest and highest sample in each 20 ms, as "time low high".
waveform() {
    sox "$1" -t f32 -c 1 - | python3 -c '
import array, sys
samples = array.array("f", sys.stdin.buffer.read())
window = int(sys.argv[1]) // 50
for start in range(0, len(samples) - window + 1, window):
    part = samples[start:start + window]
    print(f"{start / (50 * window):.2f} {min(part):.4f} {max(part):.4f}")
' "$(soxi -r "$1")"
}

scripts/compare-riders.sh "$data/riders" "$bundle" > /dev/null
for take in en-room roundtable; do
    waveform "$data/riders/takes/$take.wav" > "$data/$take-before.dat"
    waveform "$data/riders/volmira/$take.wav" > "$data/$take-volmira.dat"
    waveform "$data/riders/loudnorm2/$take.wav" > "$data/$take-loudnorm.dat"
done
# The quieter speakers' turns, shaded: B of the interview; B (lighter) and C of the round table.
shade() {
    awk -F '\t' -v who="$2" -v colour="$3" '$3 == who { printf "set object rect from %s, graph 0 to %s, graph 1 fc rgb \"%s\" fs solid noborder behind\n", $1, $2, colour }' "$1"
}
declare -A turns=(
    [en-room]=$(shade "$data/riders/takes/en-room-turns.txt" B "#e8e8e8")
    [roundtable]=$(shade "$data/riders/takes/roundtable-turns.txt" B "#f2f2f2"; shade "$data/riders/takes/roundtable-turns.txt" C "#e0e0e0")
)
# One row of two panels for each leveller: "title|data|colour"; the first row names the takes.
rows=(
    "as recorded|before|#3b7dd8"
    "volmira-host render --target-lufs -16 --max-true-peak -1.5 (the speech rider on)|volmira|#c23b5b"
    "ffmpeg loudnorm=I=-16:TP=-1.5, two passes (linear where it can be)|loudnorm|#e08a2c"
)
declare -A take_names=([en-room]="an interview, the guest 20 dB below the host" [roundtable]="a round table of three, 10 and 20 dB apart")
interview_panels=
for row in "${rows[@]}"; do
    IFS='|' read -r title name colour <<< "$row"
    [ "$name" = loudnorm ] && interview_panels+=$'set xlabel "time (s)"\n'
    for take in en-room roundtable; do
        panel_title=$title
        [ "$name" = before ] && panel_title="${take_names[$take]}: $title"
        interview_panels+="set title \"$panel_title\""$'\n'"unset object"$'\n'"${turns[$take]}"$'\n'
        interview_panels+="plot \"$data/$take-$name.dat\" using 1:2:3 with filledcurves lc rgb \"$colour\""$'\n'
    done
done

gnuplot <<PLOT
set terminal pngcairo size 900,420 font "DejaVu Sans,10"
set grid
set key top left
set style line 1 lw 2 lc rgb "#3b7dd8"
set style line 2 lw 2 lc rgb "#e08a2c"
set style line 3 lw 2 lc rgb "#c23b5b"

set output "docs/transfer-curve.png"
set multiplot layout 1,2 title "Steady 1 kHz tones through Volmira (peak levels)"
set xlabel "input (dBFS)"
set ylabel "output (dBFS)"
set xrange [-60:0]
set yrange [-60:0]
plot x title "unity" dt 2 lc rgb "#888888", \
     "$data/curve.dat" index 0 using 2:3 with lines ls 1 title "sensitivity 1", \
     "" index 1 using 2:3 with lines ls 2 title "sensitivity 5", \
     "" index 2 using 2:3 with lines ls 3 title "sensitivity 10"
set ylabel "boost: output - input (dB)"
set yrange [*:*]
set key top right
plot "$data/curve.dat" index 0 using 2:4 with lines ls 1 title "sensitivity 1", \
     "" index 1 using 2:4 with lines ls 2 title "sensitivity 5", \
     "" index 2 using 2:4 with lines ls 3 title "sensitivity 10"
unset multiplot

set output "docs/demo-passage.png"
set multiplot layout 2,1 title "The demo passage through Volmira at its defaults (peaks in 10 ms windows)"
set xrange [0:4]
set xlabel ""
set ylabel "level (dBFS)"
set yrange [-40:0]
set key bottom right
plot "$data/trace.dat" using 1:2 with steps ls 1 title "input", \
     "" using 1:3 with steps ls 3 title "output"
set xlabel "time (s)"
set ylabel "boost (dB)"
set yrange [*:*]
plot "$data/trace.dat" using 1:4 with steps ls 2 title "output - input"
unset multiplot

set output "docs/levelling-interview.png"
reset
set terminal pngcairo size 1200,760 font "DejaVu Sans,10"
set style fill solid 1.0 noborder
set yrange [-1:1]
set xrange [0:*]
set ytics ("-1" -1, "0" 0, "1" 1)
unset key
set multiplot layout 3,2 title "Two interviews levelled to -16 LUFS under -1.5 dBTP: quieter speakers' turns shaded"
$interview_panels
unset multiplot
PLOT

xvfb-run -a "$host" screenshot "$bundle" docs/editor.png
# On an account with no presets of its own: the factory presets, as a new user sees them.
mkdir -p "$data/home"
HOME="$data/home" XDG_CONFIG_HOME="$data/home/.config" xvfb-run -a "$host" screenshot "$bundle" docs/editor-presets.png --presets
# As a host on a screen at 200 % shows it.
xvfb-run -a "$host" screenshot "$bundle" docs/editor-200.png --scale 2
xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/volmira_levelling_pictures docs/levelling-view.png docs/levelling-view-levelled.png
echo "wrote docs/transfer-curve.png, docs/demo-passage.png, docs/levelling-interview.png, docs/editor.png, docs/editor-presets.png, docs/editor-200.png, docs/levelling-view.png and docs/levelling-view-levelled.png"
