#!/usr/bin/env bash
# The graph import benchmark (not a test): mcgraph import of a generated
# 100,000-task DOT graph and a generated 100,000-task WfCommons JSON workflow
# (schema 1.5, structure and runtimes apart), median wall time and median CPU
# time (user + system; what the import costs on a shared machine) of RUNS
# runs and the largest peak resident memory (GNU time). Target: under 2 s
# and 500 MiB each. The graphs are layered: TASKS / 1,000 layers of 1,000 tasks,
# each task with arcs to ARCS tasks of the next layer (default 3).
#   bench/mcgraph_bench.sh BINDIR [RUNS]     (BINDIR e.g. build/release)
set -euo pipefail
bindir=$(cd "$1" && pwd)
runs=${2:-3}
tasks=${TASKS:-100000}
arcs=${ARCS:-3}
source "$(dirname "$0")/timing.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk -v n="$tasks" -v k="$arcs" 'BEGIN {
    w = 1000
    print "digraph layered {"
    for (i = 0; i < n; i++) printf "  t%d [wcet=%d];\n", i, 1 + (i * 7919) % 50
    for (i = 0; i + w < n; i++)
        for (j = 0; j < k; j++) {
            t = (int(i / w) + 1) * w + (i * 31 + j * 337) % w
            if (t < n) printf "  t%d -> t%d;\n", i, t
        }
    print "}"
}' > graph.dot

awk -v n="$tasks" -v k="$arcs" 'BEGIN {
    w = 1000
    for (i = 0; i + w < n; i++)
        for (j = 0; j < k; j++) {
            t = (int(i / w) + 1) * w + (i * 31 + j * 337) % w
            if (t >= n) continue
            kids[i] = kids[i] (kids[i] == "" ? "" : ", ") "\"t" t "\""
            if (!((i, t) in seen)) { seen[i, t] = 1; parents[t] = parents[t] (parents[t] == "" ? "" : ", ") "\"t" i "\"" }
        }
    print "{\"name\": \"layered\", \"schemaVersion\": \"1.5\", \"workflow\": {\"specification\": {\"tasks\": ["
    for (i = 0; i < n; i++)
        printf "{\"name\": \"t%d\", \"id\": \"t%d\", \"parents\": [%s], \"children\": [%s], \"inputFiles\": [], \"outputFiles\": []}%s\n", i, i, parents[i], kids[i], (i + 1 < n ? "," : "")
    print "], \"files\": []}, \"execution\": {\"makespanInSeconds\": 0, \"executedAt\": \"20260101T000000+0000\", \"tasks\": ["
    for (i = 0; i < n; i++)
        printf "{\"id\": \"t%d\", \"runtimeInSeconds\": %d.%02d}%s\n", i, 1 + (i * 7919) % 50, (i * 13) % 100, (i + 1 < n ? "," : "")
    print "]}}}"
}' > graph.json

measure() {  # label file
    time_runs "$runs" "$bindir/mcgraph" import "$2" --out out.txt
    printf '%-5s %8d tasks %8d arcs %6.1f MiB file   wall %6.2f s   cpu %6.2f s   peak %5.0f MiB\n' "$1" "$tasks" \
        "$(($(wc -l < out.txt) - tasks))" "$(awk -v b="$(stat -c %s "$2")" 'BEGIN { print b / 1048576 }')" \
        "$WALL" "$CPU" "$PEAK_MIB"
}
measure dot graph.dot
measure json graph.json
