#!/usr/bin/env bash
# Soak test (not part of scripts/test.sh): several writer processes of several threads each and
# several reader processes use one INI file for a chosen time, while this script kills writers
# with SIGKILL at random moments and starts them again. At the end every write that a writer saw
# succeed must be in the file, and every line of the file must be one the writers make.
#
# Writers differ in what must not matter to the file's lock: writer N takes the Nth way of
# running from the list below (round again after the last): its environment (another
# XDG_RUNTIME_DIR, only HOME, no HOME) or its spelling of the file (relative from the file's
# folder, through a linked folder, with ".." from a folder beside).
#
#   scripts/soak.sh SECONDS [WRITERS] [THREADS]     (defaults: 7 writers, one of each way, 4
#                                                    threads each)
#
# Builds the linux preset (another with SOAK_PRESET=linux-asan, for instance). The file lives in
# a new folder under $TMPDIR (or /tmp), which is removed when the run passes and kept otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."

ways=(plain runtime-dir home-only no-home relative linked-folder dot-dot)
seconds="${1:?usage: scripts/soak.sh SECONDS [WRITERS] [THREADS]}"
writers="${2:-${#ways[@]}}"
threads="${3:-4}"
readers=2
keys=8
preset="${SOAK_PRESET:-linux}"

cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "${TARVO_JOBS:-8}" --target soak_worker >/dev/null ||
    { echo "soak: build failed" >&2; exit 1; }
worker="$PWD/build/$preset/bin/soak_worker"

dir="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-soak.XXXXXX")"
file="$dir/soak.ini"
printf '; soak test file: this line must stay\n' >"$file"
mkdir -p "$dir/env/runtime" "$dir/env/home" "$dir/env/tmp" "$dir/beside"
ln -s "$dir" "$dir/env/link"

declare -a pids
# Starts writer $1 in its way of running.
start_writer() {
    local spelling="$file" folder="$dir" settings=()
    case "${ways[$(($1 % ${#ways[@]}))]}" in
    runtime-dir) settings=(XDG_RUNTIME_DIR="$dir/env/runtime") ;;
    home-only) settings=(-u XDG_RUNTIME_DIR -u XDG_CACHE_HOME HOME="$dir/env/home") ;;
    no-home) settings=(-u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u HOME TMPDIR="$dir/env/tmp") ;;
    relative) spelling="soak.ini" ;;
    linked-folder) spelling="$dir/env/link/soak.ini" ;;
    dot-dot) spelling="../soak.ini" folder="$dir/beside" ;;
    esac
    (cd "$folder" &&
        exec env "${settings[@]}" "$worker" writer "$spelling" "$dir/log-$1" "$1" "$threads" "$keys") \
        2>>"$dir/errors" &
    pids[$1]=$!
}

reader_pids=()
for ((r = 0; r < readers; r++)); do
    "$worker" reader "$file" 2 "$seconds" >"$dir/reader-$r" 2>&1 &
    reader_pids+=($!)
done
for ((w = 0; w < writers; w++)); do
    start_writer "$w"
done

kills=0
deadline=$((SECONDS + seconds))
while ((SECONDS < deadline)); do
    # A pause of 0 to 999 ms, then one writer killed in the middle of whatever it does.
    sleep "0.$(printf '%03d' $((RANDOM % 1000)))"
    w=$((RANDOM % writers))
    kill -KILL "${pids[$w]}" 2>/dev/null
    wait "${pids[$w]}" 2>/dev/null
    kills=$((kills + 1))
    start_writer "$w"
done
for ((w = 0; w < writers; w++)); do
    kill -KILL "${pids[$w]}" 2>/dev/null
    wait "${pids[$w]}" 2>/dev/null
done
readers_ok=1
for ((r = 0; r < readers; r++)); do
    wait "${reader_pids[$r]}" || readers_ok=0
done

logs=("$dir"/log-*)
result="$("$worker" verify "$file" "${logs[@]}")"
verified=$?
temporaries=$(find "$dir" -maxdepth 1 -name '.soak.ini.tmp-*' | wc -l)

echo "soak: ${seconds} s, ${writers} writer processes of ${threads} threads, ${readers} readers of 2 threads"
echo "soak: writers' ways of running: $(for ((w = 0; w < writers; w++)); do printf '%s ' "${ways[$((w % ${#ways[@]}))]}"; done)"
echo "soak: writers killed: ${kills}; temporary files left by killed writers: ${temporaries}"
echo "soak: ${result}"
for ((r = 0; r < readers; r++)); do
    echo "soak: reader $r: $(cat "$dir/reader-$r")"
done
if [ "$verified" -eq 0 ] && [ "$readers_ok" -eq 1 ]; then
    echo "soak: passed"
    rm -rf "$dir"
    exit 0
fi
echo "soak: FAILED; the file, the logs and the readers' output are in $dir" >&2
exit 1
