#!/usr/bin/env bash
# Builds and runs every test: Linux (g++), Linux with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build under Wine. Fails when any leg fails; every
# leg runs even after an earlier one failed, and the summary names each leg's outcome.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || { echo "test: set-up failed" >&2; exit 1; }

jobs="${TARVO_JOBS:-$(nproc)}"
legs=(linux linux-asan windows)
declare -A outcome
failed=0
for preset in "${legs[@]}"; do
    echo "=== ${preset}: configure, build, test"
    if cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$preset" -j "$jobs" &&
        ctest --preset "$preset" -j "$jobs"; then
        outcome[$preset]=passed
    else
        outcome[$preset]=FAILED
        failed=1
    fi
done

echo "=== summary"
for preset in "${legs[@]}"; do
    echo "  ${preset}: ${outcome[$preset]}"
done
exit $failed
