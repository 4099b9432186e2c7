#!/usr/bin/env bash
# The README's main command: installs what is missing, builds everything (Linux preset), and
# runs a demonstration of tarvo-ini on a fresh example file in a temporary folder: typed
# writes, reads, lists, sections, refused input, the DefaultDir table, and where the default
# settings file would live. Nothing outside the temporary folder is changed: the per-user
# folders of the demonstration (XDG_DATA_HOME, XDG_CONFIG_HOME) lie inside it too.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "${TARVO_JOBS:-$(nproc)}"

tool="$PWD/build/linux/bin/tarvo-ini"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"

# Prints the command as a shell would take it, runs it, and shows a nonzero exit status.
run() {
    local shown
    shown="$(printf '%q ' "$@")"
    echo "\$ tarvo-ini ${shown% }"
    local status=0
    "$tool" "$@" || status=$?
    [ "$status" = 0 ] || echo "(exit status $status)"
    echo
}

heading() { printf '\n=== %s\n\n' "$*"; }

heading "Typed writes into a fresh file (Example.ini in $work)"
run --file Example.ini set Directories Scenes "scenes/demo"
run --file Example.ini set --type int Viewport Width 640
run --file Example.ini set --type float Viewport Gamma 2.2
run --file Example.ini set --type bool Viewport ShowGrid yes
run --file Example.ini set --type uint Viewport Mask 0xFF
run --file Example.ini set --type float-list Viewport Background "0.1 0.2 0.25"
run --file Example.ini set --type int-list Recent Sizes -- "-1 640 480"
echo "--- Example.ini now holds:"
cat Example.ini

heading "Reads: plain, typed, JSON"
run --file Example.ini get Directories Scenes
run --file Example.ini get --type float Viewport Gamma
run --file Example.ini get --type bool Viewport ShowGrid
run --file Example.ini get --json --type float-list Viewport Background
run --file Example.ini get Viewport Height

heading "Refused input: nothing is written"
run --file Example.ini set --type int Viewport Width abc
run --file Example.ini set Viewport Width "$(printf '1\n[Injected]')"

heading "Sections, keys and lists"
run --file Example.ini sections
run --file Example.ini keys Viewport
run --file Example.ini --json exists Viewport ShowGrid
run --file Example.ini exists Viewport Height
run --file Example.ini list Viewport
run --file Example.ini --json list
run --file Example.ini unset Viewport Mask
run --file Example.ini remove-section Recent
run --file Example.ini list

heading "The DefaultDir table (first rows)"
"$tool" dirs | head -12
echo "... ($("$tool" dirs | tail -n +2 | wc -l) rows)"

heading "Where the default settings file lives"
echo "(the per-user folders of this demonstration lie in $work/home)"
echo "Without --file, tarvo-ini uses the process-wide manager and its default file:"
echo
run path
echo "With roaming profiles (TARVOUTIL_ROAMING=1):"
TARVOUTIL_ROAMING=1 run path
echo "Without per-user profile folders (TARVOUTIL_PROFILE_DIRS=0):"
TARVOUTIL_PROFILE_DIRS=0 run path
echo "The start-up's -I switch points the process-wide manager at another file:"
run -I "$work/Example.ini" --type int get Viewport Width
