#!/usr/bin/env bash
# Runs every benchmark and writes docs/benchmarks.md and its charts (docs/benchmarks/*.svg).
# Installs what is missing (scripts/setup.sh and scripts/bench-setup.sh), makes Release builds
# for Linux (build/bench-linux) and Windows (build/bench-windows, run under Wine), and runs there
#   - the engine's and the manager's benchmarks (bench/bench_*.cpp, Google Benchmark),
#   - bench_floors: the engine against the floor of each operation (the bytes read, the bytes
#     written as durably with plain system calls, one status query),
#   - bench_peers: our library against inih, SimpleIni, GKeyFile and QSettings on Linux, and
#     against the system's own profile functions under Wine,
#   - the memory probe, one process per library and file, and a system-call trace of each
#     library's save.
# bench_floors and bench_peers measure the contenders of each comparison in turns
# (bench/runner/RoundRobin.h). Results go to build/bench-results; scripts/bench_report.py turns
# them into the report, beside the figures of docs/benchmarks/before.json when that exists.
#
#   scripts/bench.sh [--quick] [--repetitions N] [--min-time S] [--save-before] [--no-report]
#                    [benchmark arguments...]
#
# --repetitions N   turns of every comparison of bench_floors and bench_peers (default 30)
# --min-time S      seconds of each Google Benchmark benchmark (default 0.5)
# --quick           a trial run: 5 repetitions and 0.05 s
# --save-before     also keeps this run's goal figures as docs/benchmarks/before.json, the
#                   "before" column of later reports
# --no-report       leaves docs/benchmarks.md and the charts alone
# Other arguments go to every benchmark program, for instance --benchmark_filter=WarmRead (the
# report then covers only what ran). TARVO_JOBS sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=30
min_time=0.5
report=1
save_before=0
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) repetitions=5; min_time=0.05 ;;
    --repetitions) repetitions="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    --save-before) save_before=1 ;;
    --no-report) report=0 ;;
    *) args+=("$1") ;;
    esac
    shift
done

scripts/setup.sh >/dev/null || { echo "bench: set-up failed" >&2; exit 1; }
scripts/bench-setup.sh >/dev/null || { echo "bench: benchmark set-up failed" >&2; exit 1; }

cores="$(nproc)"
jobs="${TARVO_JOBS:-$((cores < 8 ? cores : 8))}"
results=build/bench-results
rm -rf "$results"
mkdir -p "$results/files"
git describe --always --dirty >"${results}/revision.txt" 2>/dev/null || true
date -u +%Y-%m-%dT%H:%M:%SZ >"${results}/started.txt"
echo "repetitions=${repetitions} min_time=${min_time}" >"${results}/settings.txt"

# The machine is shared: the load average at each stage goes into the report.
load() { echo "$1 $(cut -d' ' -f1-3 /proc/loadavg)" >>"${results}/loadavg.txt"; }

build() {
    echo "=== build ${1} (Release)"
    cmake --preset "$1" -B "build/bench-$1" -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_BENCH=ON \
        -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_TOOLS=OFF >/dev/null
    cmake --build "build/bench-$1" -j "$jobs" >/dev/null
}

# Google Benchmark programs run each benchmark for a time; the comparison programs take turns.
programs=()
for source in bench/bench_*.cpp; do
    programs+=("$(basename "$source" .cpp)")
done
comparisons=(bench_floors bench_peers)

# One program of one platform, its results in JSON beside the console output.
run() {
    local platform="$1" name="$2" timing="$3"
    echo "--- ${platform}: ${name}"
    if [ "$platform" = windows ]; then
        (cd build/bench-windows/bin &&
            ../../../scripts/wine-run "./${name}.exe" "$timing" \
                --benchmark_out="../../bench-results/windows-${name}.json" \
                --benchmark_out_format=json ${args[@]+"${args[@]}"}) | tr -d '\r'
    else
        "build/bench-linux/bin/${name}" "$timing" \
            --benchmark_out="${results}/linux-${name}.json" --benchmark_out_format=json \
            ${args[@]+"${args[@]}"}
    fi
}

# The probe of one platform, with paths relative to the results folder.
probe() {
    local platform="$1"
    shift
    if [ "$platform" = windows ]; then
        (cd "$results" && ../../scripts/wine-run ../bench-windows/bin/bench_peers_probe.exe "$@") |
            tr -d '\r'
    else
        (cd "$results" && ../bench-linux/bin/bench_peers_probe "$@")
    fi
}

# Memory of each library holding each benchmark file (10, 1,000 and 50,000 keys, and the 5 MB
# file of the re-parse), each in a process of its own. Lines: ENCODING KEYS JSON.
memory() {
    local platform="$1"
    echo "--- ${platform}: memory"
    local -A keys_of
    for encoding in utf8 utf16le; do
        probe "$platform" --write 10 "$encoding" "files/warmup-${encoding}.ini"
        for keys in 10 1000 50000; do
            probe "$platform" --write "$keys" "$encoding" "files/k${keys}-${encoding}.ini"
        done
        keys_of[$encoding]="$(probe "$platform" --write-bytes 5000000 "$encoding" \
            files/large-${encoding}.ini)"
    done
    local libraries
    libraries="$(probe "$platform" --list)"
    for library in $libraries; do
        for encoding in utf8 utf16le; do
            for keys in 10 1000 50000 large; do
                local file="files/k${keys}-${encoding}.ini" count="$keys"
                if [ "$keys" = large ]; then
                    file="files/large-${encoding}.ini"
                    count="${keys_of[$encoding]}"
                fi
                line="$(probe "$platform" "$library" "files/warmup-${encoding}.ini" "$file" ||
                    true)"
                echo "${encoding} ${count} ${line}" | tee -a "${results}/${platform}-memory.txt"
            done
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
    libraries="$(probe "$platform" --list)"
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

# Every program of one platform, then its memory and its save traces.
platform() {
    local name
    echo "=== $1"
    load "$1"
    for name in "${programs[@]}"; do
        run "$1" "$name" --benchmark_min_time="$min_time"
    done
    for name in "${comparisons[@]}"; do
        load "$1:${name}"
        run "$1" "$name" --benchmark_repetitions="$repetitions"
    done
    if [ "$1" = windows ]; then
        (cd build/bench-windows/bin && ../../../scripts/wine-run ./bench_peers.exe --describe) |
            tr -d '\r' >"${results}/windows-peers.json"
    else
        build/bench-linux/bin/bench_peers --describe >"${results}/linux-peers.json"
    fi
    memory "$1"
    traces "$1"
    load "$1:end"
}

started=$SECONDS
build linux
build windows
platform linux
platform windows
echo "=== measured in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"

before=()
[ -f docs/benchmarks/before.json ] && before=(--before docs/benchmarks/before.json)
if [ "$save_before" = 1 ]; then
    /usr/bin/python3 scripts/bench_report.py --goals "$results" docs/benchmarks/before.json
    before=(--before docs/benchmarks/before.json)
    echo "=== wrote docs/benchmarks/before.json"
fi
if [ "$report" = 1 ]; then
    # Debian's interpreter, which has Debian's matplotlib (another python3 may come first).
    /usr/bin/python3 scripts/bench_report.py ${before[@]+"${before[@]}"} --charts docs/benchmarks \
        "$results" docs/benchmarks.md
    echo "=== wrote docs/benchmarks.md and docs/benchmarks/*.svg"
fi
