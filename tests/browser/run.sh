#!/usr/bin/env bash
# Runs the time-table viewer's tests in headless Chromium.
#   run.sh BUILD_DIR PAGE_TOOL OUT_DIR
# BUILD_DIR holds the programs; PAGE_TOOL turns a JSON time table into the page.
# Screenshots and the timings of the 20,000-job table are written to OUT_DIR.
# Exit status 77 (skipped) when Chromium is not installed.
set -euo pipefail
bindir=$1
pagetool=$2
out=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
chromium=${CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
    echo "SKIPPED: no Chromium at $chromium (scripts/setup.sh installs the chromium package)"
    exit 77
fi
command -v node >/dev/null || { echo "run.sh: node is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
if [ ! -f "$root/viewer/node_modules/playwright-core/package.json" ] ||
   [ ! -f "$root/viewer/node_modules/@tracerbench/trace-model/package.json" ]; then
    (cd "$root/viewer" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
mkdir -p "$out"
export CHROMIUM="$chromium" TIMETABLE_PAGE="$pagetool" VIEWER_OUT="$out"
if [ -x "$bindir/mctable" ]; then
    export MCTABLE="$bindir/mctable" INSTANCE="$root/examples/small.txt"
fi
cd "$root/viewer"
node --test --test-reporter=tap test/
