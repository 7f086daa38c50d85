#!/usr/bin/env bash
# Runs the main program on the bundled example, writes the interactive view of
# its time tables, then runs a small experiment; outputs go to demo-out/.
set -euo pipefail
bindir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/demo-out"
mkdir -p "$out"
cd "$out"
echo "== mcplan examples/small.txt 1 2 (engine time 1, 2 processors)"
"$bindir/mcplan" "$root/examples/small.txt" 1 2
echo "== mctable export examples/small.txt --delta 1 --processors 2 --format html --out small.html"
"$bindir/mctable" export "$root/examples/small.txt" --delta 1 --processors 2 --format html --out small.html
echo "== outputs"
for f in Output_LO.pdf Output_HI.pdf plots/Output_LO.txt plots/Output_HI.txt small.html; do
    if [ -f "$f" ]; then echo "$out/$f"; else echo "$out/$f (not written)"; fi
done

# A small experiment: generate instances, run the analysis on all of them, plot.
exp="$out/experiment"
rm -rf "$exp"
echo "== mcexp gen examples/experiment.toml, mcexp run -j 2, mcexp plot (about a minute)"
"$bindir/mcexp" gen "$root/examples/experiment.toml" --out "$exp"
"$bindir/mcexp" run "$exp/manifest.csv" --out "$exp/results.csv" -j 2
"$bindir/mcexp" plot "$exp/results.csv" --out "$exp/plots" >/dev/null
echo "== experiment outputs"
echo "$exp/results.csv (one row per instance, processor count and engine time)"
for f in "$exp"/plots/*.pdf; do echo "$f"; done
