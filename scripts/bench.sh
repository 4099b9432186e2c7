#!/usr/bin/env bash
# Runs every benchmark and writes docs/benchmarks.md. Installs what is missing (scripts/setup.sh
# and scripts/bench-setup.sh), makes Release builds for Linux (build/bench-linux) and Windows
# (build/bench-windows, run under Wine), and runs there
#   - the engine's and the manager's benchmarks (bench/bench_*.cpp),
#   - bench/peers: our library against inih, SimpleIni, GKeyFile and QSettings on Linux, and
#     against the system's own profile functions under Wine,
#   - the peak-memory probe, one process per library, and (Linux) a system-call trace of each
#     library's save.
# Results go to build/bench-results; scripts/bench_report.py turns them into the report.
#
#   scripts/bench.sh [--quick] [--no-report] [benchmark arguments...]
#
# --quick runs each benchmark for 0.05 s instead of 0.5 s (a trial run); --no-report leaves
# docs/benchmarks.md alone. Other arguments go to every benchmark program, for instance
# --benchmark_filter=WarmRead (the report then covers only what ran).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
report=1
args=()
for arg in "$@"; do
    case "$arg" in
    --quick) quick=1 ;;
    --no-report) report=0 ;;
    *) args+=("$arg") ;;
    esac
done
min_time=0.5
[ "$quick" = 1 ] && min_time=0.05

scripts/setup.sh >/dev/null || { echo "bench: set-up failed" >&2; exit 1; }
scripts/bench-setup.sh >/dev/null || { echo "bench: benchmark set-up failed" >&2; exit 1; }

cores="$(nproc)"
jobs="${TARVO_JOBS:-$((cores < 8 ? cores : 8))}"
results=build/bench-results
rm -rf "$results"
mkdir -p "$results/files"
git describe --always --dirty >"${results}/revision.txt" 2>/dev/null || true

build() {
    echo "=== build ${1} (Release)"
    cmake --preset "$1" -B "build/bench-$1" -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_BENCH=ON \
        -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_TOOLS=OFF >/dev/null
    cmake --build "build/bench-$1" -j "$jobs" >/dev/null
}

programs=()
for source in bench/bench_*.cpp; do
    programs+=("$(basename "$source" .cpp)")
done
programs+=(bench_peers)

# One program of one platform, its results in JSON beside the console output.
run() {
    local platform="$1" name="$2"
    echo "--- ${platform}: ${name}"
    if [ "$platform" = windows ]; then
        (cd build/bench-windows/bin &&
            ../../../scripts/wine-run "./${name}.exe" --benchmark_min_time="$min_time" \
                --benchmark_out="../../bench-results/windows-${name}.json" \
                --benchmark_out_format=json ${args[@]+"${args[@]}"})
    else
        "build/bench-linux/bin/${name}" --benchmark_min_time="$min_time" \
            --benchmark_out="${results}/linux-${name}.json" --benchmark_out_format=json \
            ${args[@]+"${args[@]}"}
    fi
}

# The probe of one platform, with paths relative to the results folder.
probe() {
    local platform="$1"
    shift
    if [ "$platform" = windows ]; then
        (cd "$results" && ../../scripts/wine-run ../bench-windows/bin/bench_peers_probe.exe "$@")
    else
        (cd "$results" && ../bench-linux/bin/bench_peers_probe "$@")
    fi
}

# Peak memory of each library holding the 50,000-key file, each in a process of its own.
memory() {
    local platform="$1"
    echo "--- ${platform}: peak memory"
    for encoding in utf8 utf16le; do
        probe "$platform" --write 10 "$encoding" "files/warmup-${encoding}.ini"
        probe "$platform" --write 50000 "$encoding" "files/k50000-${encoding}.ini"
    done
    local libraries
    libraries="$(probe "$platform" --list | tr -d '\r')"
    for library in $libraries; do
        for encoding in utf8 utf16le; do
            line="$(probe "$platform" "$library" "files/warmup-${encoding}.ini" \
                "files/k50000-${encoding}.ini" |
                tr -d '\r' || true)"
            echo "${encoding} ${line}" | tee -a "${results}/${platform}-memory.txt"
        done
    done
}

# How each library saves: the file-system calls of one save of a 10-key file, traced with
# strace. Under Wine the file system is used by the Wine server too, so the trace starts only
# once no server of the prefix runs, and the new one is traced with the program.
traces() {
    local platform="$1"
    if ! command -v strace >/dev/null 2>&1; then
        echo "--- strace is missing: no save traces"
        return
    fi
    echo "--- ${platform}: save traces"
    local encoding=utf8 program=../bench-linux/bin/bench_peers_probe
    if [ "$platform" = windows ]; then
        encoding=utf16le
        program=../bench-windows/bin/bench_peers_probe.exe
    fi
    local libraries
    libraries="$(probe "$platform" --list | tr -d '\r')"
    probe "$platform" --write 10 "$encoding" files/trace-source.ini
    for library in $libraries; do
        local trace="${platform}-strace-${library}.txt"
        cp "${results}/files/trace-source.ini" "${results}/files/save-${library}.ini"
        if [ "$platform" = windows ]; then
            WINEPREFIX="${TARVO_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvo/wineprefix}" \
                wineserver -w || true
            (cd "$results" && strace -f -y -o "$trace" -e trace="$traced_calls" \
                ../../scripts/wine-run "$program" --save "$library" "files/save-${library}.ini") ||
                echo "no save" >"${results}/${trace}"
        else
            (cd "$results" && strace -f -y -o "$trace" -e trace="$traced_calls" \
                "$program" --save "$library" "files/save-${library}.ini") ||
                echo "no save" >"${results}/${trace}"
        fi
        echo "  ${library}"
    done
}
traced_calls=openat,open,creat,rename,renameat,renameat2,link,linkat,unlink,unlinkat,fsync,fdatasync,sync_file_range,syncfs,ftruncate

build linux
build windows

echo "=== linux"
for name in "${programs[@]}"; do
    run linux "$name"
done
build/bench-linux/bin/bench_peers --describe >"${results}/linux-peers.json"
memory linux
traces linux

echo "=== windows (under Wine)"
for name in "${programs[@]}"; do
    run windows "$name"
done
(cd build/bench-windows/bin && ../../../scripts/wine-run ./bench_peers.exe --describe) |
    tr -d '\r' >"${results}/windows-peers.json"
memory windows
traces windows

if [ "$report" = 1 ]; then
    python3 scripts/bench_report.py "$results" docs/benchmarks.md
    echo "=== wrote docs/benchmarks.md"
fi
