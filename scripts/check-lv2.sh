#!/usr/bin/env bash
# Validates a Volmira.lv2 bundle's metadata with sord_validate against the LV2 schemas of
# Debian's lv2-dev, then loads it in jalv on a private JACK server (dummy driver) as a smoke
# test: the plug-in must come up with its stereo ports and its four parameters.
# usage: scripts/check-lv2.sh BUNDLE
set -euo pipefail

bundle=$(realpath "$1")
uri=$(sed -n 's/^<\(http[^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -1)
[ -n "$uri" ] || { echo "$bundle/manifest.ttl names no plug-in"; exit 1; }

# One line per finding: message | subject | predicate | object.
findings=$({ sord_validate $(dpkg -L lv2-dev | grep '\.ttl$') "$bundle"/*.ttl 2>&1 || true; } \
    | awk '/^error: / { if (line) print line; line = substr($0, 8); next }
           /^       / { sub(/^ +/, ""); line = line " | " $0 }
           END { if (line) print line }')

# What JUCE 7.0.5's metadata writer itself gets wrong; hosts read these bundles regardless:
# doap properties on a plug-in not declared a doap:Project, ui:noUserResize given as extension
# data, opts:interface given as a feature, and the default preset's undeclared Program property.
known='doap#Project> \| [^|]* \| http://usefulinc.com/ns/doap#(maintainer|release) '
known+='|lv2core#ExtensionData> \| [^|]* \| [^|]*#extensionData \| http://lv2plug.in/ns/extensions/ui#noUserResize$'
known+='|lv2core#Feature> \| [^|]* \| [^|]*#optionalFeature \| http://lv2plug.in/ns/ext/options#interface$'
known+="|^(Use of undefined property|Property <$uri:Program> has no label) \\| [^|]* \\| $uri:Program "

unexpected=$(printf '%s\n' "$findings" | grep -Ev "$known" | grep -v '^$' || true)
if [ -n "$unexpected" ]; then
    echo "sord_validate finds faults in $bundle:"
    printf '%s\n' "$unexpected"
    exit 1
fi
echo "$bundle: metadata valid against the LV2 schemas ($(printf '%s\n' "$findings" | grep -c . || true) known findings of JUCE's writer)"

server="volmira-lv2-check-$$"
log=$(mktemp -d)
jackd -n "$server" -d dummy -r 48000 -p 256 > "$log/jackd" 2>&1 &
jackd_pid=$!
trap 'kill "$jackd_pid" 2> /dev/null || true; wait "$jackd_pid" 2> /dev/null || true; rm -rf "$log"' EXIT
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1

for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done

# jalv runs until its console input ends; the ports are listed while it runs.
{ for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q '^volmira-check:audio_out_2$' && break; sleep 0.1; done
  jack_lsp 2> /dev/null | grep '^volmira-check:' > "$log/ports" || true
  echo controls; } \
    | LV2_PATH="$(dirname "$bundle")" timeout 30 jalv -x -n volmira-check "$uri" > "$log/jalv" 2>&1 \
    || { cat "$log/jalv"; echo "jalv failed to run $uri"; exit 1; }

expected_ports=$(printf 'volmira-check:%s\n' audio_in_1 audio_in_2 audio_out_1 audio_out_2)
[ "$(sort "$log/ports")" = "$expected_ports" ] \
    || { cat "$log/jalv"; echo "jalv's ports for $uri:"; cat "$log/ports"; exit 1; }
for parameter in lookahead sensitivity inputGain outputVolume; do
    grep -q "_${parameter} = " "$log/jalv" || { cat "$log/jalv"; echo "jalv shows no $parameter"; exit 1; }
done
echo "$bundle: jalv runs it with its stereo ports and its four parameters"
