#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted as the root .clang-format says, with
# clang-format 14, Debian 12's own: later versions format some constructs differently.
# Prints the files that are not, and exits 1 if there are any. Reformat one with
#   clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format-14}
command -v "$formatter" > /dev/null || { echo "$formatter not found (scripts/install-deps.sh --test)" >&2; exit 1; }

unformatted=()
while IFS= read -r -d '' file; do
    "$formatter" --dry-run -Werror "$file" > /dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')

if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'not formatted with %s: %s\n' "$formatter" "${unformatted[@]}"
    exit 1
fi

echo "all C++ files formatted with $formatter"
