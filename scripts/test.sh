#!/usr/bin/env bash
# Builds and runs every test: Linux (g++), Linux with AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, and the Windows build
# under Wine. The linux and windows legs also check the packaging (scripts/check-package.sh:
# install, then build and run a consumer from the installed prefix). Then every fuzz target runs
# for a minute (scripts/fuzz.sh; FUZZ_SECONDS changes it) and clang-tidy checks our sources
# (scripts/tidy.sh). The format leg, first because it takes seconds, checks that every tracked
# source is formatted as .clang-format says (scripts/format-check.sh). Fails when any leg fails; every leg runs even after an earlier one failed,
# and the summary names each leg's outcome, the step that failed and the time it took. No leg
# depends on optional packages: the benchmark peers (scripts/bench-setup.sh) are never built
# here, whether or not they are installed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test || { echo "test: set-up failed" >&2; exit 1; }

jobs="${TARVO_JOBS:-$(nproc)}"
legs=(format linux linux-asan linux-tsan windows fuzz tidy)
declare -A outcome
declare -A took
# Legs whose installed form is checked as well.
declare -A packaged=([linux]=1 [windows]=1)

# Configures, builds and tests one CMake preset; prints the leg's outcome.
run_preset() {
    local preset="$1"
    if ! cmake --preset "$preset" >/dev/null; then
        echo "FAILED (configure)"
    elif ! cmake --build --preset "$preset" -j "$jobs" >&2; then
        echo "FAILED (build)"
    else
        local tests=passed package
        ctest --preset "$preset" -j "$jobs" >&2 || tests=FAILED
        if [ -n "${packaged[$preset]:-}" ]; then
            echo "=== ${preset}: packaging" >&2
            package=passed
            scripts/check-package.sh "$preset" >&2 || package=FAILED
            echo "tests ${tests}, packaging ${package}"
        else
            echo "tests ${tests}"
        fi
    fi
}

# "1m 05s" for a number of seconds.
duration() {
    printf '%dm %02ds' $(($1 / 60)) $(($1 % 60))
}

failed=0
for leg in "${legs[@]}"; do
    started=$SECONDS
    case "$leg" in
    format)
        echo "=== format: clang-format"
        if scripts/format-check.sh; then outcome[$leg]=clean; else outcome[$leg]=FAILED; fi
        ;;
    fuzz)
        echo "=== fuzz: every target for ${FUZZ_SECONDS:-60} s"
        if scripts/fuzz.sh "${FUZZ_SECONDS:-60}"; then outcome[$leg]="no finding"; else outcome[$leg]=FAILED; fi
        ;;
    tidy)
        echo "=== tidy: clang-tidy"
        if scripts/tidy.sh; then outcome[$leg]=clean; else outcome[$leg]=FAILED; fi
        ;;
    *)
        echo "=== ${leg}: configure, build, test"
        outcome[$leg]="$(run_preset "$leg")"
        ;;
    esac
    took[$leg]="$(duration $((SECONDS - started)))"
    echo "=== ${leg}: ${outcome[$leg]} (${took[$leg]})"
    case "${outcome[$leg]}" in *FAILED*) failed=1 ;; esac
done

echo "=== summary ($(duration "$SECONDS") in all)"
for leg in "${legs[@]}"; do
    echo "  ${leg}: ${outcome[$leg]} (${took[$leg]})"
done
exit $failed
