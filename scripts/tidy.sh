#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over every source file of ours that the Linux
# build compiles: both libraries, the tool, the tests and their probes, the fuzz targets, the
# examples and the benchmarks. The compile commands come from the "tidy" preset (the linux
# preset with the benchmarks on, but without the adapters of other settings libraries, so that
# the verdict does not depend on what is installed), which is configured here but not built.
# Windows-only sources are not in that build and so not checked. Fails when clang-tidy reports
# anything. A line per file shows the progress.
#
#   scripts/tidy.sh                                  the tidy preset
#   TARVO_TIDY_PEERS=1 scripts/tidy.sh               also the adapters of the benchmark peers
#                                                    that are installed (scripts/bench-setup.sh)
# TARVO_JOBS sets how many files are checked at once (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${TARVO_JOBS:-$(nproc)}"
build="build/tidy"

tidy=""
for candidate in clang-tidy clang-tidy-14; do
    if command -v "$candidate" >/dev/null 2>&1; then
        tidy="$candidate"
        break
    fi
done
if [ -z "$tidy" ]; then
    echo "tidy: clang-tidy is not installed (scripts/setup.sh test installs it)" >&2
    exit 1
fi

peers=OFF
[ "${TARVO_TIDY_PEERS:-0}" = 1 ] && peers=ON
cmake --preset tidy -DTARVO_BENCH_PEERS="$peers" >/dev/null

# Our own sources in the compile database, each once (the benchmarks compile some twice);
# anything in the build tree is generated and left out, and so is the source of the layering
# tests, whose compiles are meant to fail.
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
                     grep "^$root/" | grep -v -e "^$root/build" -e "^$root/tests/layering/" |
                     sort -u)
if [ ${#files[@]} -eq 0 ]; then
    echo "tidy: no sources found in $build/compile_commands.json" >&2
    exit 1
fi
echo "tidy: checking ${#files[@]} files with $("$tidy" --version | sed -n 's/.*LLVM version /LLVM /p') ($jobs at once)"

start=$SECONDS
status=0
runner=""
for candidate in run-clang-tidy run-clang-tidy-14; do
    if command -v "$candidate" >/dev/null 2>&1; then
        runner="$candidate"
        break
    fi
done
if [ -n "$runner" ]; then
    # run-clang-tidy takes regular expressions: each file, escaped and anchored.
    patterns=()
    for file in "${files[@]}"; do
        patterns+=("^$(printf '%s' "$file" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$")
    done
    set +e
    # run-clang-tidy prints each file's command line when the file is done: it becomes a
    # progress line ("tidy: [3/120] config/ScalarValues.cpp"); findings pass as they are.
    PYTHONUNBUFFERED=1 "$runner" -clang-tidy-binary "$(command -v "$tidy")" -p "$build" \
        -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option "${patterns[@]}" 2>&1 |
        grep --line-buffered -v -e 'warnings\{0,1\} generated\.$' |
        awk -v tidy="$(command -v "$tidy") " -v total="${#files[@]}" -v root="$root/" '
            index($0, tidy) == 1 {
                done++
                file = $NF
                if (index(file, root) == 1)
                    file = substr(file, length(root) + 1)
                printf "tidy: [%d/%d] %s\n", done, total, file
                fflush()
                next
            }
            { print; fflush() }'
    status=${PIPESTATUS[0]}
    set -e
else
    # One clang-tidy per file; a line per file as it is done, its output only when it has
    # findings.
    printf '%s\0' "${files[@]}" |
        xargs -0 -n 1 -P "$jobs" bash -c '
            out=$("$0" -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$2" 2>&1)
            rc=$?
            echo "tidy: ${2#"$3"/}"
            if [ $rc -ne 0 ]; then
                printf "%s\n" "$out" | grep -v "warnings\{0,1\} generated\.$"
            fi
            exit $rc' "$tidy" "$build" "$root" || status=$?
fi

elapsed=$((SECONDS - start))
if [ "$status" -ne 0 ]; then
    echo "tidy: FAILED, clang-tidy reported findings (${elapsed}s)" >&2
    exit 1
fi
echo "tidy: clean (${elapsed}s)"
