#!/usr/bin/env bash
# Runs the main program on the bundled example, writes the interactive view of
# its time tables, imports and analyses a bundled DOT task graph, then runs a
# small experiment; outputs go to demo-out/.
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

# A task graph from another format: imported, described, analysed and drawn.
echo "== mcgraph import examples/control_loop.dot --out control_loop.txt (a DOT task graph)"
"$bindir/mcgraph" import "$root/examples/control_loop.dot" --out control_loop.txt
echo "== mcgraph info control_loop.txt --processors 1,2"
"$bindir/mcgraph" info control_loop.txt --processors 1,2
echo "== mcplan control_loop.txt 1 2 control_loop"
"$bindir/mcplan" control_loop.txt 1 2 control_loop | grep -v '^$'
echo "== mcgraph export control_loop.txt --format dot --rank-asap --out control_loop.gv"
"$bindir/mcgraph" export control_loop.txt --format dot --rank-asap --out control_loop.gv
if command -v dot >/dev/null; then dot -Tpdf -o control_loop_graph.pdf control_loop.gv; fi
for f in control_loop.txt control_loop_LO.pdf control_loop_HI.pdf control_loop.gv control_loop_graph.pdf; do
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
echo "$exp/results.csv (one row per instance, processor count, engine time and analysis)"
for f in "$exp"/plots/*.pdf; do echo "$f"; done
