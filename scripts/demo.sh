#!/usr/bin/env bash
# The README's main command: installs what the demonstration needs and is missing (g++, CMake,
# Ninja), builds the libraries, tarvo-ini and the examples (the "demo" preset, in build/demo),
# and runs them in a fresh temporary folder that stands in for a new user's home: the first
# program twice, then a tarvo-ini session on the default settings file and on an example
# file. Every per-user folder (HOME, the XDG folders, the runtime and temporary folders) points
# into that folder, which is removed at the end: outside it and build/demo nothing is changed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo -j "${TARVO_JOBS:-$(nproc)}"

bin="$PWD/build/demo/bin"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/tmp"
chmod 700 "$work/run"
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_DOCUMENTS_DIR="$HOME/Documents" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
unset TARVOUTIL_COMPANY TARVOUTIL_PRODUCT TARVOUTIL_PROFILE_DIRS TARVOUTIL_ROAMING \
      TARVOUTIL_LANGUAGE TARVOUTIL_PLUGIN_INI ZEVR_TARVO_ENVVAR_TOKEN_SUPPORT
cd "$work"

# Prints the command as a shell would take it, runs it, and shows a nonzero exit status.
show() {
    local shown
    shown="$(printf '%q ' "$@")"
    echo "\$ ${shown% }"
    local status=0
    "$@" || status=$?
    [ "$status" = 0 ] || echo "(exit status $status)"
    echo
}
tool() { show tarvo-ini "$@"; }
tarvo-ini() { "$bin/tarvo-ini" "$@"; }
tarvo-first() { "$bin/tarvo-first" "$@"; }

heading() { printf '\n=== %s\n\n' "$*"; }

heading "The README's first program, twice, in a fresh home ($HOME)"
show tarvo-first
show tarvo-first
echo "The second run found what the first one stored. The file records this installation:"
echo
cat "$XDG_DATA_HOME/Zevr/Tarvo/en-US/Tarvo.ini"

heading "tarvo-ini on the same default file (no --file: the process-wide manager)"
tool get --type int Viewport Runs
tool set --type int Viewport Width 640
tool get Viewport Width
tool get --default 480 Viewport Height
tool path

heading "Typed writes into a fresh file of its own (--file Example.ini, in the current folder)"
tool --file Example.ini set Directories Scenes "scenes/demo"
tool --file Example.ini set --type int Viewport Width 640
tool --file Example.ini set --type float Viewport Gamma 2.2
tool -f Example.ini set --type bool Viewport ShowGrid yes
tool -f Example.ini set --type uint Viewport Mask 0xFF
tool -f Example.ini set --type float-list Viewport Background "0.1 0.2 0.25"
tool -f Example.ini set --type int-list Recent Sizes -- "-1 640 480"
echo "A value of - is read from standard input:"
echo "\$ echo 'Hello from a pipe' | tarvo-ini -f Example.ini set Viewport Title -"
echo 'Hello from a pipe' | tarvo-ini -f Example.ini set Viewport Title -
echo
echo "--- Example.ini now holds:"
cat Example.ini

heading "Reads: plain, typed, JSON, absent"
tool -f Example.ini get Directories Scenes
tool -f Example.ini get --type float Viewport Gamma
tool -f Example.ini get --type bool Viewport ShowGrid
tool -f Example.ini get --json --type float-list Viewport Background
tool -f Example.ini get Viewport Height
tool -f Example.ini --json get Viewport Height
tool -f Example.ini get --type int Viewport Title

heading "Refused input: the cause is named and nothing is written"
tool -f Example.ini set --type int Viewport Width abc
tool -f Example.ini set Viewport Width "$(printf '1\n[Injected]')"
tool -f Example.ini set Viewport "a=b" 1
tool -f Example.ini set Viewport Width "$(printf 'caf\351')"

heading "Sections, keys, lists and deletes"
tool -f Example.ini sections
tool -f Example.ini keys Viewport
tool -f Example.ini --json exists Viewport ShowGrid
tool -f Example.ini exists Viewport Height
tool -f Example.ini list Viewport
tool -f Example.ini unset Viewport Mask
tool -f Example.ini --json unset Viewport Mask
tool -f Example.ini remove-section Recent
tool -f Example.ini --json list
tool -f Missing.ini list

heading "The DefaultDir table (first rows)"
tarvo-ini dirs | head -12
echo "... ($(tarvo-ini dirs | tail -n +2 | wc -l) rows)"

heading "Where the default settings file lives"
echo "With roaming profiles (TARVOUTIL_ROAMING=1):"
TARVOUTIL_ROAMING=1 tool path
echo "Without per-user profile folders (TARVOUTIL_PROFILE_DIRS=0):"
TARVOUTIL_PROFILE_DIRS=0 tool path
echo "The start-up's -I switch points the process-wide manager at another file (a relative"
echo "name is taken in the default INI folder, as the library takes it):"
tool -I "$work/Example.ini" --type int get Viewport Width
echo "tarvo-ini help COMMAND tells more, for example:"
echo
tool help unset
