#!/usr/bin/env bash
# Installs what this machine lacks (Debian/Ubuntu) for one purpose, and only what is absent:
#
#   scripts/setup.sh demo    g++, CMake and Ninja: enough to build the libraries, tarvo-ini and
#                            the examples (scripts/demo.sh)
#   scripts/setup.sh test    (the default) everything the tests need as well: GoogleTest sources,
#                            Google Benchmark (the tidy leg compiles the benchmarks), mingw-w64 and
#                            Wine for the Windows build, pkg-config and make for the packaging
#                            check, flock for the Wine runner, clang-14 with its sanitizer and
#                            libFuzzer runtimes, clang-tidy, clang-format 14, the locales of the number tests, and
#                            Python 3 with pytest for the tests of the Python module
#
# While another package manager runs (an unattended upgrade, another installation), it waits
# for it instead of failing, up to TARVO_APT_WAIT seconds (default 900; scripts/apt-install.sh).
# Safe to run again.
set -euo pipefail

purpose="${1:-test}"
case "$purpose" in
demo | test) ;;
*)
    echo "usage: scripts/setup.sh [demo|test]" >&2
    exit 2
    ;;
esac

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd g++ || need+=(g++)
have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
if [ "$purpose" = test ]; then
    have_cmd x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix)
    have_cmd wine || need+=(wine)
    have_pkg wine64 || need+=(wine64)
    [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
    have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
    have_pkg locales || need+=(locales)
    have_cmd flock || need+=(util-linux)
    # The packaging check builds a consumer through pkg-config and make.
    have_cmd pkg-config || need+=(pkgconf)
    have_cmd make || need+=(make)
    # The fuzz targets (clang-14, libFuzzer and sanitizer runtimes) and the clang-tidy leg.
    have_cmd clang++-14 || need+=(clang-14)
    have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
    have_cmd clang-tidy || need+=(clang-tidy)
    # The format leg: the version whose output the tree is formatted to.
    have_cmd clang-format-14 || need+=(clang-format-14)
    # The Python module's tests run with Debian's interpreter and pytest (/usr/bin/python3).
    have_pkg python3-pytest || need+=(python3-pytest)
fi

if [ ${#need[@]} -gt 0 ]; then
    echo "setup ($purpose): installing ${need[*]}"
    "$(dirname "$0")/apt-install.sh" "${need[@]}"
fi

if [ "$purpose" = test ]; then
    # Locales with a decimal comma (German, French) for the number tests.
    for loc in de_DE fr_FR; do
        if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
            echo "setup: generating ${loc}.UTF-8"
            as_root localedef -i "$loc" -f UTF-8 "${loc}.UTF-8"
        fi
    done
fi
