#!/usr/bin/env bash
# Tests the Windows build under Wine, on an X display of its own (scripts/test-windows.sh starts it
# under xvfb-run), against the Linux build as the reference:
#   1. what ships imports only DLLs that Windows itself has, and each instruction set's vector maths
#      keeps to its own object;
#   2. Steinberg's VST3 validator for Windows, when ../shared/tools has it, and the unit tests,
#      built for Windows, in one process, the app's levelling view among them;
#   3. volmira-host.exe on the Windows bundle: what a host sees as on Linux; renders equal to the
#      Linux bundle's within 1e-6 at several settings, sample rates and block sizes, from a
#      preset too, and an interview levelled to a target with the speech rider; every audio
#      format the Linux tool reads and writes (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3) read and
#      written as on Linux; a render stopped with Ctrl+C leaves nothing; and the editor's
#      screenshot;
#   4. the standalone app starts, shows its editor and closes when Windows asks it to;
#   5. the installer installs silently, with the app's shortcut in the Start menu, and its
#      uninstaller removes everything it installed.
# Everything runs in a Wine prefix of its own, removed at the end.
# usage: tests/windows/run.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
windows_build=$1
linux_build=$2

work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all
# No .NET or browser engine to offer to download.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

step() { echo; echo "--- $* ($(date +%T))"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# Wine's Z: drive is the Unix root.
windows_path() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }

windows_bundle=$windows_build/Volmira_artefacts/Release/VST3/Volmira.vst3
windows_app=$windows_build/Volmira_artefacts/Release/Standalone/Volmira.exe
windows_host=$windows_build/tools/volmira-host.exe
linux_bundle=$linux_build/Volmira_artefacts/Release/VST3/Volmira.vst3
linux_host=$linux_build/tools/volmira-host
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/CMakeCache.txt")

step "A Wine prefix of its own ($(wine --version))"
wineboot --init
wineserver --wait
system32="$WINEPREFIX/drive_c/windows/system32"

step "Imports: only DLLs that Windows has"
for binary in "$windows_bundle/Contents/x86_64-win/Volmira.vst3" "$windows_app" "$windows_host"; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
        [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] \
            || fail "$binary imports $dll, which Windows does not have"
    done
    echo "$(basename "$binary"): $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
done

# Each instruction set's vector maths is compiled with that set enabled; a function its objects
# left out of line would be one the linker could share with code that runs on any processor.
step "Vector maths: each instruction set's code stays in its own object"
kernel_objects=("$windows_build"/CMakeFiles/VolmiraVectorKernels*.dir/Source/engine/vector/*.obj)
[ ${#kernel_objects[@]} -eq 3 ] && [ -f "${kernel_objects[0]}" ] \
    || fail "expected the vector kernels' three objects, found: ${kernel_objects[*]}"
for object in "${kernel_objects[@]}"; do
    shared=$(x86_64-w64-mingw32-objdump -h "$object" | grep -o "COMDAT [^ ]*" || true)
    [ -z "$shared" ] || fail "$object leaves functions for the linker to share: $shared"
done
echo "${#kernel_objects[@]} objects, none with a function to share"

step "Steinberg's VST3 validator for Windows"
validator=../shared/tools/windows/validator.exe
if [ -f "$validator" ]; then
    wine "$validator" -e "$(windows_path "$windows_bundle")" > "$work/validator.txt" 2>&1 \
        || { cat "$work/validator.txt"; fail "the VST3 validator failed"; }
    summary=$(tr -d '\r' < "$work/validator.txt" | grep -E "tests passed, [0-9]+ tests failed" | tail -1)
    echo "VST3 validator: $summary"
    grep -q " 0 tests failed" <<< "$summary" || { cat "$work/validator.txt"; fail "the VST3 validator failed"; }
else
    echo "Skipped: $validator is not on this machine."
fi

step "Unit tests"
# Xvfb has no window manager, and Wine waits two seconds for one to take down each window it
# manages that closes: the levelling view's question, with its four drop shadows, took ten
# seconds to go. The unit tests' windows are left to themselves, as no window manager is there.
x11_key='HKCU\Software\Wine\X11 Driver'
wine reg add "$x11_key" /v Managed /d N /f > /dev/null
wine "$windows_build/tests/volmira_tests.exe" --gtest_brief=1 --gtest_output="xml:$(windows_path "$work/unit-tests.xml")"
wine reg delete "$x11_key" /v Managed /f > /dev/null

# The unit tests drove the app's levelling view in a window as a user does (a drop as the view
# receives one, the file chooser on a non-ASCII name, the replace question's answers, cancel and
# closing midway), and held a batch's files, of a take named in letters beyond Windows' ANSI code
# page, byte for byte to the volmira-host.exe commands the view shows, run by cmd.exe. None of
# them may be missing or skipped.
step "The levelling view"
python3 tests/windows/passed.py "$work/unit-tests.xml" 'LevellingView.*' 'AppLevelling*' \
    AppLevellingBatch.WritesTheSameBytesAsTheCommandItShows || fail "the levelling view's tests did not all pass"

host_on_windows() { wine "$windows_host" "$@"; }

step "volmira-host.exe info"
diff <("$linux_host" info "$linux_bundle") <(host_on_windows info "$(windows_path "$windows_bundle")" | tr -d '\r') \
    || fail "the Windows bundle shows a host something else"

step "Renders against the Linux bundle's"
# Passages at other rates than the demo's: a chord whose level swells and falls, with quiet noise.
sox -R -n -r 44100 -c 2 -e floating-point -b 32 "$work/chord-44100.wav" synth 6 sine 220 sine 331 tremolo 0.4 95 gain -20
sox -R -n -r 96000 -c 2 -e floating-point -b 32 "$work/noise-96000.wav" synth 4 pinknoise tremolo 0.7 90 gain -30
cat > "$work/punchy.preset" <<'PRESET'
<?xml version="1.0" encoding="UTF-8"?>
<Parameters><PARAM id="sensitivity" value="8"/><PARAM id="lookahead" value="6.5"/><PARAM id="outputVolume" value="-3"/></Parameters>
PRESET

# An interview whose guest is 20 dB below the host, levelled to a target: the speech rider's gate,
# ride and room hold plan the same on Windows.
scripts/make-speech-takes.sh "$work/speech" > /dev/null
cp "$work/speech/interview.wav" "$work/interview.wav"

render_cases=(
    "demo|"
    "demo|--param sensitivity=9 --param lookahead=5 --block 97"
    "chord-44100.wav|--param sensitivity=1 --param inputGain=-12 --param outputVolume=3 --block 4096"
    "chord-44100.wav|--preset punchy.preset --block 1"
    "noise-96000.wav|--param lookahead=10 --param sensitivity=6 --block 333"
    "interview.wav|--target-lufs -16 --max-true-peak -1.5"
)
for i in "${!render_cases[@]}"; do
    input=${render_cases[$i]%%|*}
    read -r -a options <<< "${render_cases[$i]#*|}"
    linux_inputs=(--demo) windows_inputs=(--demo) linux_options=() windows_options=()
    if [ "$input" != demo ]; then
        linux_inputs=("$work/$input")
        windows_inputs=("$(windows_path "$work/$input")")
    fi
    for option in "${options[@]}"; do
        if [ "${option%.preset}" != "$option" ]; then
            linux_options+=("$work/$option")
            windows_options+=("$(windows_path "$work/$option")")
        else
            linux_options+=("$option")
            windows_options+=("$option")
        fi
    done
    echo "$input ${options[*]}"
    "$linux_host" render "$linux_bundle" "${linux_inputs[@]}" "$work/linux-$i.wav" --bits 32f "${linux_options[@]}" > /dev/null
    host_on_windows render "$(windows_path "$windows_bundle")" "${windows_inputs[@]}" "$(windows_path "$work/windows-$i.wav")" \
        --bits 32f "${windows_options[@]}" > /dev/null
    python3 tests/daw/wav.py compare "$work/linux-$i.wav" 1e-6 "$work/windows-$i.wav" || fail "render $i differs"
done

step "Every audio format, read and written as on Linux"
# A passage at 48 kHz, a rate that Opus takes as it is, which the Linux tool writes in each format
# as the input; each tool renders it into the same format. The analyses (Windows' of its own
# render) must agree in format and length, and within 0.5 LU or dB in loudness and peaks; lossless
# renders must also equal Linux's sample for sample, within the tolerance given.
sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$work/chord-48000.wav" synth 5 sine 220 sine 331 tremolo 0.4 95 gain -20
format_cases=(
    "wav|1e-6"
    "aiff|1e-6"
    "flac|1e-6"
    "ogg|lossy"
    "opus|lossy"
    "mp3|lossy"
)
for format_case in "${format_cases[@]}"; do
    format=${format_case%%|*}
    tolerance=${format_case#*|}
    input=$work/input.$format linux_output=$work/linux.$format windows_output=$work/windows.$format
    "$linux_host" render "$linux_bundle" "$work/chord-48000.wav" "$input" > /dev/null
    "$linux_host" render "$linux_bundle" "$input" "$linux_output" > /dev/null
    host_on_windows render "$(windows_path "$windows_bundle")" "$(windows_path "$input")" "$(windows_path "$windows_output")" \
        > /dev/null || fail "volmira-host.exe could not render $format"
    "$linux_host" analyse --json "$linux_output" > "$work/linux.json"
    host_on_windows analyse --json "$(windows_path "$windows_output")" | tr -d '\r' > "$work/windows.json" \
        || fail "volmira-host.exe could not read its own $format render"
    echo -n "$format: "
    python3 tests/windows/analysis.py "$work/linux.json" "$work/windows.json" 0.5 || fail "the $format render's analysis differs"
    if [ "$tolerance" != lossy ]; then
        sox "$linux_output" -e floating-point -b 32 "$work/linux-$format.wav"
        sox "$windows_output" -e floating-point -b 32 "$work/windows-$format.wav"
        python3 tests/daw/wav.py compare "$work/linux-$format.wav" "$tolerance" "$work/windows-$format.wav" \
            || fail "the $format render differs"
    fi
done

step "A stop mid-write leaves nothing behind"
sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$work/long.wav" synth 300 pinknoise gain -20
mkdir "$work/stopped"
wine "$windows_host" render "$(windows_path "$windows_bundle")" "$(windows_path "$work/long.wav")" \
    "$(windows_path "$work/stopped/out.wav")" --block 64 > /dev/null 2> "$work/stop.txt" &
renderer=$!
for _ in $(seq 240); do
    compgen -G "$work/stopped/.out.wav.*.part" > /dev/null && break
    sleep 0.5
done
compgen -G "$work/stopped/.out.wav.*.part" > /dev/null || fail "the render wrote no temporary file in two minutes"
# Wine passes SIGINT on as Ctrl+C.
kill -INT $renderer
status=0
wait $renderer || status=$?
cat "$work/stop.txt"
[ $status = 130 ] || fail "the stopped render ended with status $status, not 130"
[ -z "$(ls -A "$work/stopped")" ] || fail "the stopped render left $(ls -A "$work/stopped")"

step "The editor's screenshot"
for panel in "" --presets; do
    "$linux_host" screenshot "$linux_bundle" "$work/linux.png" $panel
    host_on_windows screenshot "$(windows_path "$windows_bundle")" "$(windows_path "$work/windows.png")" $panel
    python3 tests/windows/screenshot.py "$work/windows.png" "$work/linux.png" $panel || fail "the editor looks otherwise"
done

step "The standalone app"
# The app's main window, once it holds the editor: "Volmira", at least the editor's 560 x 180
# times the display's scale, and no wider than that and the window's frame.
display_scale=1
editor_window() {
    xwininfo -root -tree | awk -v scale=$display_scale '/"Volmira": \("volmira.exe"/ {
        split($5, size, /[x+]/)
        if (size[1] >= 560 * scale && size[1] < 570 * scale && size[2] >= 180 * scale) print
    }'
}
# Starts the app, waits for its editor and asks it to close, as Windows does at log-off (taskkill
# without /F). Fails if the app does not show its editor or ends with an error; returns 1 if it is
# still running a minute after being asked, having printed where its threads were and ended it.
start_and_close_app() {
    wine "$windows_app" &
    local app=$!
    for _ in $(seq 120); do
        [ -n "$(editor_window)" ] && break
        kill -0 $app 2>/dev/null || fail "the app ended without showing its editor"
        sleep 1
    done
    [ -n "$(editor_window)" ] || fail "the app showed no editor in two minutes"
    editor_window
    wine taskkill /IM Volmira.exe
    for _ in $(seq 60); do
        kill -0 $app 2>/dev/null || break
        sleep 1
    done
    if kill -0 $app 2>/dev/null; then
        winedbg --command "bt all" 2>&1 | grep -v "not accessible" || true
        kill $app
        wait $app || true
        return 1
    fi
    wait $app || fail "the app did not end cleanly (status $?)"
}
# Under Wine the app has once stayed open after being asked to close (in some thirty runs), its
# main thread waiting in Wine's loader inside a window hook. Its threads are shown and it is
# started once more; a second failure in a row fails the test.
if ! start_and_close_app; then
    echo "WARNING: the app was still running a minute after it was asked to close; starting it again"
    start_and_close_app || fail "the app was still running a minute after it was asked to close, twice"
fi

step "The standalone app on a display at 192 DPI"
# A display at 200 % in Windows' settings: the app, which JUCE makes aware of each monitor's DPI,
# opens its window and the editor in it twice as large. Windows reads the DPI as a process starts.
desktop_key='HKCU\Control Panel\Desktop'
wine reg add "$desktop_key" /v LogPixels /t REG_DWORD /d 192 /f > /dev/null
wineserver -k
wineserver --wait
display_scale=2
if ! start_and_close_app; then
    echo "WARNING: the app was still running a minute after it was asked to close; starting it again"
    start_and_close_app || fail "the app at 192 DPI was still running a minute after it was asked to close, twice"
fi
display_scale=1
wine reg delete "$desktop_key" /v LogPixels /f > /dev/null
wineserver -k
wineserver --wait

step "The installer"
program_files="$WINEPREFIX/drive_c/Program Files"
installed=(
    "$program_files/Common Files/VST3/Volmira.vst3/Contents/x86_64-win/Volmira.vst3"
    "$program_files/Quillory/Volmira/Volmira.exe"
    "$program_files/Quillory/Volmira/Uninstall.exe"
    "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillory/Volmira - compressor and file leveller.lnk"
)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillory Volmira'
files_in_prefix() { find "$WINEPREFIX/drive_c" -path '*/Temp' -prune -o -print | sort; }

files_in_prefix > "$work/before-install"
wine "$windows_build/Volmira-$version-setup.exe" /S
wineserver --wait
for file in "${installed[@]}"; do
    [ -f "$file" ] || fail "the installer did not install $file"
done
cmp "$windows_bundle/Contents/x86_64-win/Volmira.vst3" "${installed[0]}" || fail "the installed bundle is not the built one"
shortcut=${installed[3]}
strings -a "$shortcut" | grep -qxF 'C:\Program Files\Quillory\Volmira\Volmira.exe' \
    || fail "the Start menu's shortcut does not lead to the installed app"
# The factory presets where VST3 hosts look for every user's, the very files of the Linux build.
installed_presets="$WINEPREFIX/drive_c/ProgramData/VST3 Presets/Quillory/Volmira"
diff -r "$linux_build/factory-presets" "$installed_presets" -x '*.ttl' \
    || fail "the installed factory presets are not the Linux build's"
wine reg query "$uninstall_key" /v QuietUninstallString || fail "the installer registered no uninstaller"

wine "C:\\Program Files\\Quillory\\Volmira\\Uninstall.exe" /S
wineserver --wait
files_in_prefix > "$work/after-uninstall"
diff "$work/before-install" "$work/after-uninstall" || fail "the uninstaller left or removed files"
if wine reg query "$uninstall_key" > /dev/null 2>&1; then
    fail "the uninstaller left its registry key"
fi

echo
echo "--- The Windows build passed under Wine ($(date +%T))"
