# Sourced by the comparison scripts (compare-levellers.sh, compare-riders.sh): reads their
# arguments, OUTDIR [BUNDLE], and sets out (OUTDIR, made if missing, as an absolute path), bundle
# (BUNDLE, or ~/.vst3/Volmira.vst3), repo and host (VOLMIRA_HOST, build/tools/volmira-host, or the
# volmira-host on the PATH); exits with a message when either is missing.
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 OUTDIR [BUNDLE]" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
bundle=${2:-$HOME/.vst3/Volmira.vst3}
repo=$(cd "$(dirname "$0")/.." && pwd)
host=${VOLMIRA_HOST:-$repo/build/tools/volmira-host}
[ -x "$host" ] || host=$(command -v volmira-host) || { echo "volmira-host not found" >&2; exit 1; }
bundle=${bundle%/}
[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }
