#!/usr/bin/env bash
# Builds and runs every test: Linux (g++), Linux with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build under Wine. The linux and windows legs also
# check the packaging (scripts/check-package.sh: install, then build and run a consumer from
# the installed prefix). Fails when any leg fails; every leg runs even after an earlier one
# failed, and the summary names each leg's outcome and the step that failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || { echo "test: set-up failed" >&2; exit 1; }

jobs="${TARVO_JOBS:-$(nproc)}"
legs=(linux linux-asan windows)
declare -A outcome
failed=0
# Legs whose installed form is checked as well.
declare -A packaged=([linux]=1 [windows]=1)
for preset in "${legs[@]}"; do
    echo "=== ${preset}: configure, build, test"
    if ! cmake --preset "$preset" >/dev/null; then
        outcome[$preset]="FAILED (configure)"
    elif ! cmake --build --preset "$preset" -j "$jobs"; then
        outcome[$preset]="FAILED (build)"
    else
        tests=passed
        ctest --preset "$preset" -j "$jobs" || tests=FAILED
        if [ -n "${packaged[$preset]:-}" ]; then
            echo "=== ${preset}: packaging"
            package=passed
            scripts/check-package.sh "$preset" || package=FAILED
            outcome[$preset]="tests ${tests}, packaging ${package}"
        else
            outcome[$preset]="tests ${tests}"
        fi
    fi
    case "${outcome[$preset]}" in *FAILED*) failed=1 ;; esac
done

echo "=== summary"
for preset in "${legs[@]}"; do
    echo "  ${preset}: ${outcome[$preset]}"
done
exit $failed
