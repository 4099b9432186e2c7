#!/usr/bin/env bash
# Installs the packages named on the command line with apt-get (Debian/Ubuntu), as root or with
# sudo. While another package manager runs (an unattended upgrade, another installation), it
# waits for it instead of failing, up to TARVO_APT_WAIT seconds (default 900): dpkg's lock is
# waited for by apt itself (DPkg::Lock::Timeout); apt-get update takes the lock of the package
# lists, for which apt has no such wait, so a run that finds any of apt's locks held is tried
# again every 10 s until the limit.
#
#   scripts/apt-install.sh PACKAGE...
set -euo pipefail
[ $# -gt 0 ] || exit 0

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

wait_limit="${TARVO_APT_WAIT:-900}"
deadline=$((SECONDS + wait_limit))
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

apt_get() {
    local status
    while :; do
        set +e
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait_limit" \
            "$@" 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
        set -e
        [ "$status" = 0 ] && return 0
        if ! grep -q -e 'Could not get lock' -e 'Unable to lock' -e 'is another process using it' \
                "$log" || [ "$SECONDS" -ge "$deadline" ]; then
            return "$status"
        fi
        echo "apt-install: another package manager holds apt's lock; trying again in 10 s" \
             "(waiting up to $((deadline - SECONDS)) s more)"
        sleep 10
    done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "$@"
