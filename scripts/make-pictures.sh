#!/usr/bin/env bash
# Draws the README's pictures from the built bundle: the static transfer curve, the demo passage
# and a two-speaker interview levelled by volmira-host, measured through the bundle and plotted
# with gnuplot, and the editor screenshots. Run it after a Release build (scripts/build-and-demo.sh
# or scripts/test.sh); the interview needs espeak-ng and sox (scripts/install-deps.sh --test).
set -euo pipefail
cd "$(dirname "$0")/.."

host=build/tools/volmira-host
bundle=build/Volmira_artefacts/Release/VST3/Volmira.vst3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

"$host" curve "$bundle" > "$data/curve.dat"
"$host" trace "$bundle" > "$data/trace.dat"

# levels FILE: the RMS level of the mono mix-down in dBFS, in 100 ms windows, as "time level".
levels() {
    sox "$1" -t f32 -c 1 - | python3 -c '
import array, math, sys
samples = array.array("f", sys.stdin.buffer.read())
window = int(sys.argv[1]) // 10
for start in range(0, len(samples) - window + 1, window):
    power = sum(x * x for x in samples[start:start + window]) / window
    print(f"{start / (10 * window):.1f} {10 * math.log10(power) if power > 0 else -120:.2f}")
' "$(soxi -r "$1")"
}

scripts/make-speech-takes.sh "$data/takes" > /dev/null
"$host" render "$bundle" "$data/takes/interview.wav" "$data/levelled.wav" --target-lufs -16 > /dev/null
levels "$data/takes/interview.wav" > "$data/interview.dat"
levels "$data/levelled.wav" > "$data/levelled.dat"
# The quieter speaker's turns, shaded.
turns=$(awk -F '\t' '$3 == "B" { printf "set object rect from %s, graph 0 to %s, graph 1 fc rgb \"#eeeeee\" fs solid noborder behind\n", $1, $2 }' "$data/takes/interview-turns.txt")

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
set terminal pngcairo size 900,420 font "DejaVu Sans,10"
set grid
set style line 1 lw 2 lc rgb "#3b7dd8"
set style line 3 lw 2 lc rgb "#c23b5b"
set title "A two-speaker interview, before and after volmira-host render --target-lufs -16 (quieter speaker shaded)"
set xlabel "time (s)"
set ylabel "level (dBFS RMS, 100 ms windows)"
set yrange [-80:0]
set xrange [0:*]
set key bottom right
$turns
plot "$data/interview.dat" using 1:2 with steps ls 1 title "before", \
     "$data/levelled.dat" using 1:2 with steps ls 3 title "after"
PLOT

xvfb-run -a "$host" screenshot "$bundle" docs/editor.png
xvfb-run -a "$host" screenshot "$bundle" docs/editor-presets.png --presets
echo "wrote docs/transfer-curve.png, docs/demo-passage.png, docs/levelling-interview.png, docs/editor.png and docs/editor-presets.png"
