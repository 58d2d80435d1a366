#!/usr/bin/env bash
# Levels interviews whose speakers sit far apart, with volmira-host (with and without its speech
# rider) and with ffmpeg's levellers, and measures how far the speakers end apart and how much
# the room between their turns is raised.
#
# The interviews are espeak-ng voices over a noise floor, their turns cut at known times. The
# rider's constants were chosen on three of them ("tuned": two interviews and a round table of
# three); four others were measured beside them while it was tuned and changed nothing
# ("seen"), and four were made once its constants were fixed and measured once ("fresh"): other
# voices and languages, other noise floors and pauses, the quiet speaker first, a poor signal to
# noise ratio and a second round table.
# SoX runs with -R, so every run on the same machine makes the same takes.
# Needs espeak-ng, sox, ffmpeg and jq (and volmira-host built in build/tools/).
#
# Usage: scripts/compare-riders.sh OUTDIR [BUNDLE]
#
# Every take is brought to -16 LUFS under a -1.5 dBTP ceiling by
#   volmira     volmira-host render BUNDLE IN OUT --target-lufs -16 --max-true-peak -1.5
#   no-rider    the same with --no-rider
#   loudnorm1   ffmpeg -af loudnorm=I=-16:TP=-1.5:LRA=11, one pass
#   loudnorm2   the same in two passes, the second linear=true with the first's measurement
#   dynaudnorm  ffmpeg -af dynaudnorm=f=200:g=11:m=100:p=0.9 (an aggressive normaliser)
#   speechnorm  ffmpeg -af speechnorm=e=12.5:r=0.0001:l=1
# (BUNDLE defaults to ~/.vst3/Volmira.vst3; VOLMIRA_HOST names another tool.)
#
# Measured on each file, from the turns recorded when the take was made:
#   gap     the loudness of the loudest speaker's turns less the quietest's (each speaker's turns
#           cut out and joined, integrated loudness); "gap x" is the gap after over the gap before
#   room    the RMS level of the pauses between turns, 0.1 s inside each; "room+" is how much
#           more it was raised than the loudest speaker was
#   LUFS, dBTP  the whole file's integrated loudness and true peak
# Into OUTDIR: takes/ (the inputs and their turns), one folder per leveller, results.tsv and
# summary.txt.
set -euo pipefail

# shellcheck source=comparison-setup.sh
. "$(dirname "$0")/comparison-setup.sh"

target=-16
ceiling=-1.5
levellers=(volmira no-rider loudnorm1 loudnorm2 dynaudnorm speechnorm)
mkdir -p "$out/takes" "${levellers[@]/#/$out/}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the takes ---------------------------------------------------------------------------------

# name: voices, one per speaker A, B, C (espeak-ng); levels: each speaker's in dB; bed: room (pink,
# 40 Hz - 6 kHz), brown or hum (50 Hz and harmonics), gap dB below the loudest speaker; pause:
# seconds between turns; lines: a key into the text below; group: tuned, seen or fresh (above).
# name           voices                     levels      bed    gap  pause ch lines   group
takes=(
  "en-room        -                          -           -      -    -     2  -       tuned"
  "de-room        de:de+f4                   0:-20       room   45   1.5   1  de      tuned"
  "roundtable     en-us+m3:it+f2:en-gb       0:-10:-20   room   42   0.8   2  round   tuned"
  "en-brown       en-gb+m3:en-us+f2          0:-18       brown  35   1.0   2  en      seen"
  "fr-hum         fr-fr:fr-fr+f4             0:-22       hum    40   0.6   1  fr      seen"
  "es-quietfirst  es+f3:es+m3                -20:0       room   40   0.8   2  es      seen"
  "nl-short       nl+m3:nl+f2                0:-16       room   50   0.35  2  nl      seen"
  "pt-lowsnr      pt-br+m3:pt-br+f4          0:-15       room   33   0.7   1  pt      fresh"
  "sv-hum         sv:sv+f3                   0:-24       hum    45   1.2   2  sv      fresh"
  "pl-brown       pl+m2:pl+f2                -12:0       brown  38   0.5   2  pl      fresh"
  "roundtable-de  de+m3:en-us+f4:de+f2       0:-16:-8    room   45   0.9   2  roundde fresh"
)

declare -A text=(
  [de]="A:Wie hat das Festival eigentlich angefangen?|B:Mit ein paar Freunden und einer geliehenen \
Bühne auf dem Marktplatz. Wir hatten kein Geld, nur eine Liste mit Bands, die wir mochten.|A:Und \
heute ist die ganze Stadt eine Woche lang voll.|B:Das stimmt. Jedes Jahr denken wir, es kann nicht \
mehr wachsen, und jedes Jahr werden wir überrascht.|A:Was ist das Schwierigste daran?|B:Ehrlich \
gesagt, das Wetter. Alles andere kann man planen, aber nicht den Regen."
  [en]="A:Thanks for coming in. Where did the idea for the bakery come from?|B:From my grandmother, \
really. She baked every morning before anyone was awake, and the whole street knew the smell.|A:And \
you kept her recipes?|B:Most of them. Some were only in her head, so we spent a winter trying to \
guess the amounts.|A:What sells best now?|B:The rye bread, by far. People queue for it on \
Saturdays, even in the rain.|A:That must be a good feeling.|B:It is. It means she is still feeding \
the street."
  [fr]="A:Bonjour, et merci d'être venue. Comment avez-vous commencé?|B:Par hasard, vraiment. \
J'ai trouvé un vieux vélo dans une grange et j'ai voulu le réparer.|A:Et maintenant vous en \
réparez des centaines.|B:Oui, presque tous les jours. Les gens apportent leurs vélos de toute la \
région.|A:Quel est le plus difficile?|B:Trouver les pièces anciennes. Il faut parfois attendre \
des mois."
  [es]="A:Empecé a tocar la guitarra cuando tenía nueve años, en la cocina de mi abuelo.|B:¿Y \
quién te enseñó?|A:Nadie, al principio. Escuchaba la radio y trataba de copiar lo que oía, nota \
por nota.|B:¿Cuándo tocaste por primera vez delante de la gente?|A:En una boda, con quince años. \
Me temblaban las manos, pero nadie se dio cuenta.|B:¿Y hoy?|A:Hoy todavía me tiemblan un poco, y \
creo que eso es bueno."
  [nl]="A:Goedemorgen. Je werkt al twintig jaar op de veerboot?|B:Ja, sinds negentienhonderd \
vierennegentig. Elke dag dezelfde oversteek.|A:Wordt dat nooit saai?|B:Nee, het water is elke \
dag anders, en de mensen ook.|A:Wat was de gekste dag?|B:Een keer stond er een koe op de kade. \
Niemand wist van wie hij was.|A:En wat hebben jullie gedaan?|B:We hebben hem meegenomen naar de \
overkant. Daar woonde de boer."
  [pt]="A:Boa tarde. Há quanto tempo trabalha no farol?|B:Há quase trinta anos. Comecei \
quando era muito jovem, com o meu pai.|A:E o que mudou desde então?|B:Quase tudo. Antes subíamos \
as escadas todas as noites para acender a luz.|A:E agora?|B:Agora é automático, mas eu continuo \
a subir. Gosto de ver o mar de lá de cima."
  [sv]="A:Välkommen hit. Hur länge har du odlat äpplen?|B:I snart fyrtio år. Träden planterades \
av min farfar.|A:Vilket år var det bästa?|B:Förra året, faktiskt. Det var varmt i maj och \
ingen frost alls.|A:Och det svåraste?|B:När stormen kom och tog nästan hälften av träden på en \
enda natt."
  [pl]="A:Dzień dobry. Od kiedy gra pani na skrzypcach?|B:Od szóstego roku życia. Pierwsze \
skrzypce dostałam od dziadka.|A:Czy pamięta pani pierwszy koncert?|B:Bardzo dobrze. Bałam \
się tak bardzo, że zapomniałam nut.|A:I co się stało?|B:Zagrałam coś zupełnie innego i \
nikt tego nie zauważył."
  [roundde]="A:Willkommen in der Runde. Brauchen wir einen neuen Bahnhof?|B:I think we do. The \
old one is too small, and the trains are always late because of it.|C:Ich bin skeptisch. Das \
Geld fehlt dann bei den Schulen.|A:Was sagen die Pendler dazu?|B:They say they want more \
trains first, and a new building second.|C:Das glaube ich auch. Erst die Züge, dann die \
Halle.|A:Also sind sich alle einig?|B:More or less.|C:Ja, mehr oder weniger."
  [round]="A:Welcome to the panel. Let us start with the new library. Is it worth the money?|B:I \
think so. The old building was cold and dark, and half the books were in boxes.|C:I am less sure. \
The money could have paid for longer opening hours in the branches.|A:That is a fair point. What \
do the readers say?|B:The ones I speak to love the reading room. It is full every afternoon.|C:The \
ones I speak to live in the villages, and they cannot get there without a car.|A:So, a bus \
service next?|C:That would be a start.|B:I would vote for that."
)

float=(-r 48000 -b 32 -e floating-point)

# rms_db FILE: the RMS level of a file in dBFS.
rms_db() { sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }

# gain_to FILE DB: the gain that brings FILE to DB dBFS RMS.
gain_to() { awk -v r="$(rms_db "$1")" -v t="$2" 'BEGIN { print t - r }'; }

# speak VOICE TEXT OUT: a mono clip at -26 dBFS RMS, its silent ends trimmed.
speak() {
    espeak-ng -v "$1" -s 155 -w "$work/raw.wav" "$2"
    sox "$work/raw.wav" "${float[@]}" "$work/clip.wav" gain -12 rate -v 48000 \
        silence 1 0.01 -60d reverse silence 1 0.01 -60d reverse
    sox "$work/clip.wav" "$3" gain "$(gain_to "$work/clip.wav" -26)"
}

# bed KIND CHANNELS SECONDS GAP OUT: the noise floor, GAP dB below -26 dBFS RMS; noise is
# independent on each channel.
bed() {
    case $1 in
        room)  sox -R -n "${float[@]}" -c "$2" "$work/b.wav" synth "$3" pinknoise gain -12 \
                   highpass 40 lowpass 6000 ;;
        brown) sox -R -n "${float[@]}" -c "$2" "$work/b.wav" synth "$3" brownnoise gain -20 \
                   highpass 20 ;;
        hum)   sox -n "${float[@]}" -c "$2" "$work/b.wav" synth "$3" sine 50 synth sine mix 100 \
                   synth sine mix 150 synth sine mix 250 ;;
    esac
    sox "$work/b.wav" "$5" gain "$(gain_to "$work/b.wav" "$((-26 - $4))")"
}

# make_take NAME VOICES LEVELS BED GAP PAUSE CHANNELS LINES: takes/NAME.wav (16-bit, 48 kHz) and
# takes/NAME-turns.txt ("START<TAB>END<TAB>SPEAKER", seconds).
make_take() {
    local name=$1 ch=$7 pause=$6 pos lead=0.5 n=0 who line voice level idx len
    local -a voices levels lines pieces
    if [ "$2" = - ]; then
        "$repo/scripts/make-speech-takes.sh" "$work/speech" > /dev/null
        cp "$work/speech/interview.wav" "$out/takes/$name.wav"
        cp "$work/speech/interview-turns.txt" "$out/takes/$name-turns.txt"
        return
    fi
    IFS=: read -ra voices <<< "$2"
    IFS=: read -ra levels <<< "$3"
    IFS='|' read -ra lines <<< "${text[$8]}"
    : > "$out/takes/$name-turns.txt"
    sox -n "${float[@]}" -c 1 "$work/lead.wav" trim 0 "$lead"
    sox -n "${float[@]}" -c 1 "$work/pause.wav" trim 0 "$pause"
    pieces=("$work/lead.wav")
    pos=$lead
    for line in "${lines[@]}"; do
        n=$((n + 1))
        who=${line%%:*}
        idx=$(($(printf '%d' "'$who") - 65))
        voice=${voices[$idx]}
        level=${levels[$idx]}
        speak "$voice" "${line#*:}" "$work/turn.wav"
        sox "$work/turn.wav" "$work/turn$n.wav" gain "$level"
        len=$(soxi -D "$work/turn$n.wav")
        awk -v s="$pos" -v l="$len" -v w="$who" \
            'BEGIN { printf "%.6f\t%.6f\t%s\n", s, s + l, w }' >> "$out/takes/$name-turns.txt"
        pos=$(awk -v s="$pos" -v l="$len" -v p="$pause" 'BEGIN { print s + l + p }')
        pieces+=("$work/turn$n.wav")
        [ "$n" -lt "${#lines[@]}" ] && pieces+=("$work/pause.wav")
    done
    pieces+=("$work/lead.wav")
    sox "${pieces[@]}" "$work/voices1.wav"
    if [ "$ch" -eq 2 ]; then sox "$work/voices1.wav" "$work/voices.wav" remix 1 1
    else cp "$work/voices1.wav" "$work/voices.wav"; fi
    bed "$4" "$ch" "$(soxi -D "$work/voices.wav")" "$5" "$work/bed.wav"
    sox -m -v 1 "$work/voices.wav" -v 1 "$work/bed.wav" "$work/mix.wav"
    sox -R "$work/mix.wav" -b 16 "$out/takes/$name.wav"
}

# --- levelling and measuring -------------------------------------------------------------------

# level LEVELLER IN OUT: levels IN into OUT (32-bit float WAV for ffmpeg's).
level() {
    local loudnorm="loudnorm=I=$target:TP=$ceiling:LRA=11" rate m
    rate=$(soxi -r "$2")
    case $1 in
        volmira)  "$host" render "$bundle" "$2" "$3" --target-lufs "$target" \
                      --max-true-peak "$ceiling" --force --json > "$3.json" ;;
        no-rider) "$host" render "$bundle" "$2" "$3" --target-lufs "$target" \
                      --max-true-peak "$ceiling" --force --no-rider --json > "$3.json" ;;
        loudnorm1) ffmpeg -nostdin -v error -y -i "$2" -af "$loudnorm" -ar "$rate" \
                       -c:a pcm_f32le "$3" ;;
        loudnorm2)
            m=$(ffmpeg -nostdin -hide_banner -nostats -i "$2" -af "$loudnorm:print_format=json" \
                -f null - 2>&1 | sed -n '/^{/,/^}/p' | jq -r '"measured_I=\(.input_i)" +
                ":measured_TP=\(.input_tp):measured_LRA=\(.input_lra)" +
                ":measured_thresh=\(.input_thresh):offset=\(.target_offset)"')
            ffmpeg -nostdin -v error -y -i "$2" -af "$loudnorm:$m:linear=true" -ar "$rate" \
                -c:a pcm_f32le "$3" ;;
        dynaudnorm) ffmpeg -nostdin -v error -y -i "$2" -af dynaudnorm=f=200:g=11:m=100:p=0.9 \
                        -c:a pcm_f32le "$3" ;;
        speechnorm) ffmpeg -nostdin -v error -y -i "$2" -af speechnorm=e=12.5:r=0.0001:l=1 \
                        -c:a pcm_f32le "$3" ;;
    esac
}

# speakers TURNS: the speakers' letters, one per line.
speakers() { cut -f3 "$1" | sort -u; }

# cut FILE TURNS WHAT OUT: the turns of speaker WHAT, or with WHAT "room" the pauses between turns
# less 0.1 s at either end, joined into OUT.
cut_out() {
    local positions
    if [ "$3" = room ]; then
        positions=$(awk -F '\t' 'NR > 1 && $1 - end > 0.25 { printf "=%.6f =%.6f ", end + 0.1, $1 - 0.1 }
                                 { end = $2 }' "$2")
    else
        positions=$(awk -F '\t' -v w="$3" '$3 == w { printf "=%.6f =%.6f ", $1, $2 }' "$2")
    fi
    # trim keeps and drops alternately from the first position; the first keep starts there.
    sox "$1" -b 32 -e floating-point "$4" trim ${positions#=}
}

lufs() { "$host" analyse --json "$1" | jq -r '.[0].integratedLufs // "-inf"'; }
truepeak() { "$host" analyse --json "$1" | jq -r '.[0].truePeakDbtp // "-inf"'; }

# measure FILE TURNS: "LOUDEST QUIETEST ROOM LUFS DBTP" with the loudest and quietest speaker's
# letters first ("A C ...") and each speaker's loudness.
measure() {
    local s levels=() room
    for s in $(speakers "$2"); do
        cut_out "$1" "$2" "$s" "$work/cut.wav"
        levels+=("$s=$(lufs "$work/cut.wav")")
    done
    cut_out "$1" "$2" room "$work/room.wav"
    room=$(rms_db "$work/room.wav")
    echo "${levels[*]} room=$room lufs=$(lufs "$1") dbtp=$(truepeak "$1")"
}

# value KEY MEASUREMENT: one value from measure's output.
value() { tr ' ' '\n' <<< "$2" | awk -F= -v k="$1" '$1 == k { print $2 }'; }

tsv=$out/results.tsv
printf 'take\tgroup\tleveller\tgap_before\tgap_after\tgap_ratio\tloudest_raised\troom_raised\troom_beyond\tlufs\tdbtp\trider\n' > "$tsv"
for row in "${takes[@]}"; do
    read -r name voices levels kind gap pause ch lines group <<< "$row"
    echo "making $name" >&2
    make_take "$name" "$voices" "$levels" "$kind" "$gap" "$pause" "$ch" "$lines"
    in=$out/takes/$name.wav
    turns=$out/takes/$name-turns.txt
    before=$(measure "$in" "$turns")
    # The loudest and quietest speaker as they arrive.
    read -r loud quiet <<< "$(for s in $(speakers "$turns"); do echo "$s $(value "$s" "$before")"; done |
        sort -k2 -g | awk 'NR == 1 { q = $1 } { l = $1 } END { print l, q }')"
    for lev in "${levellers[@]}"; do
        echo "  $lev" >&2
        o=$out/$lev/$name.wav
        level "$lev" "$in" "$o" || { echo "$lev failed on $name" >&2; continue; }
        after=$(measure "$o" "$turns")
        rider=-
        [ -f "$o.json" ] && rider=$(jq -r '.files[0].rider // empty |
            "\(.lowestGainDb * 10 | round / 10) to \(.highestGainDb * 10 | round / 10)"' "$o.json")
        awk -v n="$name" -v t="$group" -v lev="$lev" -v r="${rider:--}" \
            -v lb="$(value "$loud" "$before")" -v qb="$(value "$quiet" "$before")" \
            -v la="$(value "$loud" "$after")" -v qa="$(value "$quiet" "$after")" \
            -v rb="$(value room "$before")" -v ra="$(value room "$after")" \
            -v i="$(value lufs "$after")" -v p="$(value dbtp "$after")" 'BEGIN {
                gb = lb - qb; ga = la - qa
                printf "%s\t%s\t%s\t%.2f\t%.2f\t%.2f\t%.1f\t%.1f\t%.1f\t%.2f\t%.2f\t%s\n", n, t, lev,
                       gb, ga, ga / gb, la - lb, ra - rb, (ra - rb) - (la - lb), i, p, r }' >> "$tsv"
    done
done

# The table: one row per take and leveller; then, per leveller and group, the worst gap ratio,
# the worst room and how many files ended off the target or above the ceiling.
{
    column -t -s $'\t' "$tsv"
    echo
    echo "Target $target LUFS under $ceiling dBTP. gap_ratio: the gap after over the gap before;"
    echo "room_beyond: dB the room between turns was raised beyond the loudest speaker."
    echo
    awk -F '\t' 'NR > 1 {
        k = $3 " " $2
        if (!(k in worst) || $6 > worst[k]) worst[k] = $6
        if (!(k in room) || $9 > room[k]) room[k] = $9
        if ($10 - (-16) > 0.5 || -16 - $10 > 0.5 || $11 > -1.45) miss[k]++
        if (!(k in seen)) { seen[k] = 1; order[++n] = k } }
        END { printf "%-22s %10s %12s %s\n", "leveller, takes", "worst gap", "worst room", "off target or ceiling"
              for (i = 1; i <= n; i++) printf "%-22s %10.2f %12.1f %d\n", order[i], worst[order[i]],
                                              room[order[i]], miss[order[i]] + 0 }' "$tsv"
} | tee "$out/summary.txt"
