#!/usr/bin/env bash
# Draws the README's pictures from the built bundle: the static transfer curve and the demo
# passage, measured through the bundle by volmira-host and plotted with gnuplot, and the editor
# screenshots. Run it after a Release build (scripts/build-and-demo.sh or scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

host=build/tools/volmira-host
bundle=build/Volmira_artefacts/Release/VST3/Volmira.vst3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

"$host" curve "$bundle" > "$data/curve.dat"
"$host" trace "$bundle" > "$data/trace.dat"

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
PLOT

xvfb-run -a "$host" screenshot "$bundle" docs/editor.png
xvfb-run -a "$host" screenshot "$bundle" docs/editor-presets.png --presets
echo "wrote docs/transfer-curve.png, docs/demo-passage.png, docs/editor.png and docs/editor-presets.png"
