#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang-14 with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target at once for a bounded time, starting from
# its checked-in corpus in fuzz/corpus/. Fails when any target reports a finding (a crash, a
# sanitizer report, a leak, a timeout or a failed check) or cannot run.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 60 seconds, every target)
#
# New inputs go to a scratch folder, so the checked-in corpus stays as it is; a finding is kept
# in that folder (its path is printed) to be replayed with: build/fuzz/bin/TARGET FILE
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_ini_parser fuzz_config_manager fuzz_scan_double fuzz_ulong_list)
fi

echo "fuzz: building the targets (the fuzz preset)"
cmake --preset fuzz >/dev/null &&
    cmake --build --preset fuzz -j "${TARVO_JOBS:-$(nproc)}" >/dev/null ||
    { echo "fuzz: build failed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-fuzz.XXXXXX")"
declare -A pid
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/new" "$work/$t/findings"
    # One process per target; -rss_limit_mb guards against inputs that make memory grow.
    build/fuzz/bin/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$t/findings/" \
        "$work/$t/new" "fuzz/corpus/$t" >"$work/$t/log" 2>&1 &
    pid[$t]=$!
done

echo "fuzz: running ${targets[*]} for ${seconds} s"
# A line every 15 s while any target runs, so that a long run shows it is alive.
started=$SECONDS
while :; do
    running=()
    for t in "${targets[@]}"; do
        kill -0 "${pid[$t]}" 2>/dev/null && running+=("$t")
    done
    [ ${#running[@]} -eq 0 ] && break
    sleep 1
    elapsed=$((SECONDS - started))
    if [ $((elapsed % 15)) -eq 0 ]; then
        echo "fuzz: ${elapsed} of ${seconds} s, ${#running[@]} of ${#targets[@]} targets running"
    fi
done

failed=0
for t in "${targets[@]}"; do
    if wait "${pid[$t]}"; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log")"
        echo "fuzz: ${t}: no finding in ${seconds} s, ${runs:-?} executions"
    else
        failed=1
        echo "fuzz: ${t}: FINDING (kept in $work/$t)" >&2
        tail -n 40 "$work/$t/log" >&2
    fi
done
[ "$failed" = 0 ] && rm -rf "$work"
exit $failed
