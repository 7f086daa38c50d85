#!/usr/bin/env bash
# The task-set unrolling benchmark (not a test): mcgraph unroll of a generated
# automotive-style set (periods 1, 2, 5, 10, 20, 50, 100, 200 and 1000, one task
# each, hyperperiod 1000, 1,886 copies) whose hyperperiod holds about JOBS jobs
# (default 1,000,000), with the instance and the map written; median wall
# time and median CPU time (user + system) of RUNS runs and the largest peak
# resident memory (GNU time). Target: under 5 s and 1 GiB. Each task's graph
# is an inline layered DAG (layers of 10 nodes, each node with arcs to 2 nodes
# of the next layer). A second set puts the same graphs in STG files, so the
# graph import is timed too.
#   bench/taskset_bench.sh BINDIR [RUNS]     (BINDIR e.g. build/release)
set -euo pipefail
bindir=$(cd "$1" && pwd)
runs=${2:-3}
jobs=${JOBS:-1000000}
source "$(dirname "$0")/timing.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Nodes per task (whole layers of 10) so that the 1,886 copies hold about JOBS jobs.
nodes=$((jobs / 1886 / 10 * 10))
periods="1 2 5 10 20 50 100 200 1000"

# Inline set.
awk -v n="$nodes" -v periods="$periods" 'BEGIN {
    split(periods, p, " ")
    for (t = 1; t <= 9; t++) {
        printf "[[task]]\nname = \"t%d\"\nperiod = %d\njobs = [\n", p[t], p[t] * 1000
        for (i = 0; i < n; i++) printf "  { wcet = %d },\n", 1 + (i * 7) % 3
        printf "]\narcs = [\n"
        for (i = 0; i + 10 < n; i++)
            for (j = 0; j < 2; j++) printf "  [\"n%d\", \"n%d\"],\n", i + 1, (int(i / 10) + 1) * 10 + (i * 3 + j * 5) % 10 + 1
        printf "]\n"
    }
}' > inline.toml

# The same graphs as STG files (dummy entry 0 and exit n+1, nodes 1..n).
awk -v n="$nodes" 'BEGIN {
    print n
    print "0 0 0"
    for (i = 0; i < n; i++) {
        preds = ""; k = 0
        if (i < 10) { preds = " 0"; k = 1 }
        else
            for (q = int(i / 10) * 10 - 10; q < int(i / 10) * 10; q++)
                for (j = 0; j < 2; j++)
                    if ((int(q / 10) + 1) * 10 + (q * 3 + j * 5) % 10 == i && index(preds " ", " " q + 1 " ") == 0) {
                        preds = preds " " q + 1; k++
                    }
        if (k == 0) { preds = " 0"; k = 1 }
        printf "%d %d %d%s\n", i + 1, 1 + (i * 7) % 3, k, preds
    }
    printf "%d 0 %d", n + 1, 10
    for (i = n - 10; i < n; i++) printf " %d", i + 1
    print ""
}' > graph.stg
awk -v periods="$periods" 'BEGIN {
    split(periods, p, " ")
    for (t = 1; t <= 9; t++) printf "[[task]]\nname = \"t%d\"\nperiod = %d\ngraph = \"graph.stg\"\n", p[t], p[t] * 1000
}' > files.toml

measure() {  # label set
    time_runs "$runs" "$bindir/mcgraph" unroll "$2" --out out.txt --map map.csv
    printf '%-7s %8d jobs %8d arcs   wall %6.2f s   cpu %6.2f s   peak %5.0f MiB\n' "$1" \
        "$(($(wc -l < map.csv) - 1))" "$(grep -c '^(' out.txt)" "$WALL" "$CPU" "$PEAK_MIB"
}
measure inline inline.toml
measure files files.toml
