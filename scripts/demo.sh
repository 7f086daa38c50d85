#!/usr/bin/env bash
# Runs the main program on the bundled example; outputs go to demo-out/.
set -euo pipefail
bindir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/demo-out"
cd "$root/demo-out"
echo "== mcplan examples/small.txt 1 2 (engine time 1, 2 processors)"
"$bindir/mcplan" "$root/examples/small.txt" 1 2
