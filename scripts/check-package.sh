#!/usr/bin/env bash
# Packaging check of one built preset (linux or windows): installs the build into a temporary
# prefix, checks what was installed, then builds the consumers in examples/consumer (a C++
# program and a C program on the C interface) from that prefix through find_package and
# through pkg-config, and runs them (the Windows programs under Wine) together with the
# installed tarvo-ini. On Windows the C program is also linked through an import library made
# from the installed .def, as another compiler's linker would make it; on Linux the consumers
# are also built with the checkout as a subproject, and the installed Python package reads what
# the C program wrote. Exits nonzero at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

preset="${1:?usage: scripts/check-package.sh linux|windows}"
build="build/$preset"
[ -d "$build" ] || { echo "package: $build is not built" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

step() { echo "--- package ($preset): $*"; }
fail() { echo "package ($preset): FAILED: $*" >&2; exit 1; }

step "install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

step "installed files"
expect=(include/tarvo/ConfigManager.h include/tarvo/DefaultDir.h include/tarvo/tarvo.h
        include/tarvo/Settings.h include/tarvoutil/WStr.h include/tarvoutil/Array.h
        share/tarvo/python/pyproject.toml share/tarvo/python/src/tarvo/__init__.py
        share/tarvo/python/src/tarvo/_settings.py lib/cmake/Tarvo/TarvoConfig.cmake
        lib/cmake/Tarvo/TarvoConfigVersion.cmake lib/cmake/Tarvo/TarvoExports.cmake
        lib/pkgconfig/tarvoutil.pc lib/pkgconfig/tarvoconfig.pc)
if [ "$preset" = windows ]; then
    expect+=(bin/tarvoutil.dll bin/tarvoconfig.dll bin/tarvo-ini.exe lib/tarvoutil.dll.a
             lib/tarvoconfig.dll.a lib/tarvoconfig.def bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll
             bin/libwinpthread-1.dll)
else
    expect+=(lib/libtarvoutil.so lib/libtarvoconfig.so bin/tarvo-ini)
fi
for f in "${expect[@]}"; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
if grep -rqE 'tarvo_(rules|os|internals|base)' "$prefix/lib/cmake" "$prefix/lib/pkgconfig"; then
    fail "the installed interface names an internal library (tarvo_rules, tarvo_os)"
fi
if [ "$preset" != windows ]; then
    for lib in tarvoutil tarvoconfig; do
        soname="$(readelf -d "$prefix/lib/lib$lib.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')"
        [ -n "$soname" ] && [ -e "$prefix/lib/$soname" ] || fail "lib$lib.so has no SONAME link"
    done
fi

# How to run a program of this preset, and what it needs to find the installed libraries.
if [ "$preset" = windows ]; then
    run() { WINEPATH="$(native "$prefix/bin")" "$root/scripts/wine-run" "$@"; }
    native() { local p="$1"; echo "Z:${p//\//\\}"; }
    exe=.exe
    cmake_cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
                 -DTarvo_DIR="$prefix/lib/cmake/Tarvo")
    make_cross=(CXX=x86_64-w64-mingw32-g++-posix CC=x86_64-w64-mingw32-gcc-posix EXE=.exe)
    pkg_env=(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=)
else
    run() { "$@"; }
    native() { echo "$1"; }
    exe=
    cmake_cross=(-DCMAKE_PREFIX_PATH="$prefix")
    make_cross=(LDFLAGS="-Wl,-rpath,$prefix/lib")
    pkg_env=(PKG_CONFIG_PATH="$prefix/lib/pkgconfig")
fi

step "consumer through find_package(Tarvo)"
cmake -S examples/consumer -B "$work/find-package" -G Ninja "${cmake_cross[@]}" >/dev/null
cmake --build "$work/find-package" >/dev/null
run "$work/find-package/tarvo-consumer$exe" "$(native "$work/find-package.ini")" ||
    fail "the find_package consumer"
run "$work/find-package/tarvo-consumer-c$exe" "$(native "$work/find-package-c.ini")" ||
    fail "the find_package C consumer"

step "consumer through pkg-config"
mkdir -p "$work/pkg-config"
env "${pkg_env[@]}" make -s -C examples/consumer OUT="$work/pkg-config" "${make_cross[@]}"
run "$work/pkg-config/tarvo-consumer$exe" "$(native "$work/pkg-config.ini")" ||
    fail "the pkg-config consumer"
run "$work/pkg-config/tarvo-consumer-c$exe" "$(native "$work/pkg-config-c.ini")" ||
    fail "the pkg-config C consumer"

if [ "$preset" = windows ]; then
    # Another compiler's linker takes no MinGW import library: it makes its own from the .def.
    step "C consumer through an import library made from the installed tarvoconfig.def"
    mkdir -p "$work/def"
    x86_64-w64-mingw32-dlltool -d "$prefix/lib/tarvoconfig.def" -l "$work/def/libtarvoconfig.a"
    x86_64-w64-mingw32-gcc-posix -std=c11 -Wall -Werror -I"$prefix/include" \
        -o "$work/def/tarvo-consumer-c.exe" examples/consumer/consumer_c.c "$work/def/libtarvoconfig.a"
    run "$work/def/tarvo-consumer-c.exe" "$(native "$work/def.ini")" >/dev/null ||
        fail "the C consumer linked through the .def"
fi

if [ "$preset" != windows ]; then
    # The checkout itself as a subproject (Linux: the build tree's run paths find the
    # libraries; the Windows build would need its DLLs gathered first).
    step "consumer with the checkout as a subproject (add_subdirectory)"
    cmake -S examples/consumer -B "$work/subproject" -G Ninja -DTARVO_SOURCE_DIR="$root" \
        >/dev/null
    cmake --build "$work/subproject" -j "${TARVO_JOBS:-$(nproc)}" >/dev/null
    run "$work/subproject/tarvo-consumer" "$work/subproject.ini" >/dev/null ||
        fail "the add_subdirectory consumer"
    run "$work/subproject/tarvo-consumer-c" "$work/subproject-c.ini" >/dev/null ||
        fail "the add_subdirectory C consumer"

    step "installed Python package reads what the C consumer wrote"
    width="$(TARVO_LIBRARY="$prefix/lib/libtarvoconfig.so" \
             PYTHONPATH="$prefix/share/tarvo/python/src" PYTHONDONTWRITEBYTECODE=1 \
             "${TARVO_PYTHON:-/usr/bin/python3}" -c 'import sys, tarvo
with tarvo.Settings(sys.argv[1]) as s:
    print(s.get("Viewport", "Width", type=int), s.get("Viewport", "Color", type=list[float]))' \
             "$work/pkg-config-c.ini")" || fail "the installed Python package"
    [ "$width" = "640 [0.25, 0.5, 1.0]" ] || fail "the Python package read '$width'"
fi

step "installed tarvo-ini reads what the consumer wrote"
value="$(run "$prefix/bin/tarvo-ini$exe" --file "$(native "$work/pkg-config.ini")" --type int get Viewport Width)"
[ "${value%$'\r'}" = 640 ] || fail "tarvo-ini read '$value' instead of 640"

echo "package ($preset): passed"
