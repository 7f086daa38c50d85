#!/usr/bin/env bash
# Each program, short of memory (ulimit -v), ends with one line naming its
# input and its documented status instead of an abort:
#   out_of_memory.sh BUILD_DIR SANITIZED
# Skipped (77) in a sanitizer build, whose shadow memory cannot start under
# such a limit.
set -u
bindir=$1
[ "$2" = 1 ] && { echo "skipped: sanitizer build"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$bindir/mcs_bench" gen big.txt 200 100 5 0.5 1 >/dev/null || exit 1   # 20,000 jobs
printf '0 10 1 2 2\n' > one.txt
awk 'BEGIN { printf "{\"jobs\": [0"; for (i = 0; i < 3000000; i++) printf ",0"; print "]}" }' > big.json
awk 'BEGIN { print "index,file,jobs,arcs,processors,deltas"; for (i = 0; i < 1000000; i++) print i ",one.txt,1,0,1,1" }' > big.csv
fail=0
# limit (KiB), expected status, expected line, command
while IFS='|' read -r limit status line cmd; do
    ( ulimit -v "$limit"; exec $bindir/$cmd ) >out.txt 2>err.txt
    got=$?
    if [ "$got" != "$status" ] || [ "$(cat err.txt)" != "$line" ]; then
        echo "--- $cmd (ulimit -v $limit): status $got, expected $status; standard error:"
        cat err.txt
        echo "--- expected: $line"
        fail=1
    fi
done <<'CASES'
20000|5|mcplan: big.txt: out of memory|mcplan big.txt 1 2
20000|5|demandgauge: big.txt: out of memory|demandgauge -m big.txt 1
10000|5|timestretch: big.txt: out of memory|timestretch big.txt 2 scaled.txt
20000|7|mctable: big.txt: out of memory|mctable export big.txt --out t.json
30000|7|mctable: big.json (instance one.txt): out of memory|mctable verify one.txt big.json
20000|4|mcexp: run big.csv: out of memory|mcexp run big.csv --out r.csv
20000|5|mcgraph: big.txt: out of memory|mcgraph export big.txt --format dot --out g.dot
CASES
[ -e scaled.txt ] && { echo "--- timestretch left scaled.txt"; fail=1; }
[ -e t.json ] && { echo "--- mctable left t.json"; fail=1; }
[ -e r.csv ] && { echo "--- mcexp left r.csv"; fail=1; }
[ -e g.dot ] && { echo "--- mcgraph left g.dot"; fail=1; }
exit $fail
