#!/usr/bin/env bash
# Runs the programs on the bundled example; outputs go to demo-out/.
set -euo pipefail
bindir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/demo-out"
cd "$root/demo-out"
echo "== timestretch examples/small.txt 2 demo-out/small_x2.txt"
"$bindir/timestretch" "$root/examples/small.txt" 2 small_x2.txt
cat small_x2.txt
