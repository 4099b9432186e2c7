#!/usr/bin/env bash
# Builds and runs the benchmarks (bench/bench_*.cpp): natively on Linux with Google Benchmark,
# then the Windows build under Wine with the stand-in runner of bench/shim, where the system's
# own profile functions run beside the engine. Not part of the tests. Arguments go to every
# benchmark program (for instance --benchmark_filter=WarmRead).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >/dev/null || { echo "bench: set-up failed" >&2; exit 1; }
jobs="${TARVO_JOBS:-8}"
for preset in linux windows; do
    echo "=== ${preset}"
    cmake --preset "$preset" -DTARVO_BUILD_BENCH=ON >/dev/null
    cmake --build --preset "$preset" -j "$jobs" >/dev/null
    for program in bench/bench_*.cpp; do
        name="$(basename "$program" .cpp)"
        echo "--- ${name}"
        if [ "$preset" = windows ]; then
            (cd build/windows/bin && ../../../scripts/wine-run "./${name}.exe" "$@")
        else
            "build/linux/bin/${name}" "$@"
        fi
    done
done
