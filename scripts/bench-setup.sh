#!/usr/bin/env bash
# Installs what the benchmarks need beyond the build (Debian/Ubuntu), and only what is absent:
# the other settings libraries that bench/peers measures ours against (inih, SimpleIni, GLib,
# Qt 6), pkg-config to find them, Python with matplotlib for the report and its charts (Debian's
# python3-matplotlib, for Debian's /usr/bin/python3), and strace, which shows how each library
# saves. Called by scripts/bench.sh; the tests need none of it, and scripts/test.sh
# builds none of it. Waits for another package manager as scripts/apt-install.sh does.
set -euo pipefail

have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

need=()
for pkg in libinih-dev libsimpleini-dev libglib2.0-dev qt6-base-dev pkg-config; do
    have_pkg "$pkg" || need+=("$pkg")
done
[ -x /usr/bin/python3 ] || need+=(python3)
have_pkg python3-matplotlib || need+=(python3-matplotlib)
have_cmd strace || need+=(strace)

if [ ${#need[@]} -gt 0 ]; then
    echo "bench-setup: installing ${need[*]}"
    "$(dirname "$0")/apt-install.sh" "${need[@]}"
fi
