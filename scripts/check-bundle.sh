#!/usr/bin/env bash
# Checks that a built Volmira.vst3 or Volmira.lv2 is built as a plug-in: its library exports its
# format's entry points and nothing else, and holds no VST3 hosting, modal loops or audio file
# formats.
# usage: scripts/check-bundle.sh BUNDLE
set -euo pipefail

case "$1" in
    *.vst3) library="$1/Contents/x86_64-linux/Volmira.so"
            expected=$(printf '%s\n' GetPluginFactory ModuleEntry ModuleExit) ;;
    *.lv2)  library="$1/libVolmira.so"
            expected=$(printf '%s\n' lv2_descriptor lv2ui_descriptor) ;;
    *)      echo "$1 is neither a .vst3 nor a .lv2 bundle"; exit 1 ;;
esac
status=0

exported=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)

if [ "$exported" != "$expected" ]; then
    echo "$library exports more or less than its format's entry points:"
    echo "$exported"
    status=1
fi

symbols=$(nm -C "$library" 2>&1)

if [ "$(printf '%s\n' "$symbols" | wc -l)" -lt 100 ]; then
    echo "$library has no symbol table to check: $symbols"
    exit 1
fi

if printf '%s\n' "$symbols" | grep -E 'juce::(VST3PluginFormat|VST3HostContext|VST3PluginInstance|MessageManager::runDispatchLoopUntil|WavAudioFormat|AudioDeviceManager)'; then
    echo "$library holds code that a plug-in must not have (above)"
    status=1
fi

[ "$status" = 0 ] && echo "$library: exports only its format's entry points; no hosting code"
exit "$status"
