#!/usr/bin/env bash
# Builds the Linux preset and runs the example program on a fresh settings file in a
# temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "${TARVO_JOBS:-$(nproc)}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/linux/bin/tarvo-quickstart "$work/Example.ini"
echo "--- $work/Example.ini"
cat "$work/Example.ini"
