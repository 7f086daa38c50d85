#!/usr/bin/env bash
# Installs what building, testing, fuzzing, charting, the cluster test and the
# browser tests need, only when missing.
set -euo pipefail
need=()
missing() { ! dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
command -v pdftoppm >/dev/null || need+=(poppler-utils)
command -v ss >/dev/null || need+=(iproute2)
for p in libcli11-dev libtomlplusplus-dev nlohmann-json3-dev clang libfuzzer-14-dev \
         slurm-wlm munge chromium; do
    missing "$p" && need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    echo "setup: installing ${need[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
