#!/usr/bin/env bash
# Installs what building, testing, fuzzing, charting, the cluster test, the
# browser tests, the manual pages and the Debian package need, only when missing.
set -euo pipefail
need=()
missing() { ! dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
command -v pdftoppm >/dev/null || need+=(poppler-utils)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v man >/dev/null || need+=(man-db)
command -v groff >/dev/null || need+=(groff-base)
command -v pkg-config >/dev/null || need+=(pkgconf)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v ss >/dev/null || need+=(iproute2)
for p in libcli11-dev libtomlplusplus-dev nlohmann-json3-dev clang libfuzzer-14-dev \
         slurm-wlm munge chromium libgraphviz-dev libpugixml-dev zlib1g-dev libzip-dev libbenchmark-dev \
         pybind11-dev python3-dev python3-pytest python3-numpy python3-matplotlib python3-networkx \
         python3-pandas python3-setuptools python3-wheel python3-pip python3-venv; do
    missing "$p" && need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    echo "setup: installing ${need[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

# The viewer's browser tests drive Chromium through playwright-core, pinned in
# viewer/package-lock.json (it never downloads a browser of its own), and read
# the trace export with a trace-model library.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/viewer/node_modules/playwright-core/package.json" ] ||
   [ ! -f "$root/viewer/node_modules/@tracerbench/trace-model/package.json" ]; then
    echo "setup: installing the viewer's test packages (npm ci in viewer/)"
    (cd "$root/viewer" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
