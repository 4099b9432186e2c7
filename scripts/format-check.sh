#!/usr/bin/env bash
# Checks that every tracked C and C++ source is formatted as .clang-format says; fails and
# names the files that differ. With --fix, formats them in place instead.
#
#   scripts/format-check.sh          check (the test command's format leg)
#   scripts/format-check.sh --fix    format the tree
set -euo pipefail
cd "$(dirname "$0")/.."

# Another version formats some constructs differently, so the check names its version.
format=clang-format-14
if ! command -v "$format" >/dev/null 2>&1; then
    echo "format: $format is not installed (scripts/setup.sh test installs it)" >&2
    exit 1
fi

mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp')
if [ "${1:-}" = --fix ]; then
    "$format" -i -- "${files[@]}"
    echo "format: ${#files[@]} files formatted"
    exit 0
fi

differ=()
for file in "${files[@]}"; do
    if ! "$format" --dry-run --Werror -- "$file" >/dev/null 2>&1; then
        differ+=("$file")
    fi
done
if [ "${#differ[@]}" -ne 0 ]; then
    echo "format: ${#differ[@]} of ${#files[@]} files differ from .clang-format:" >&2
    printf '  %s\n' "${differ[@]}" >&2
    echo "format: scripts/format-check.sh --fix formats them" >&2
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
