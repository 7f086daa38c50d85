#!/usr/bin/env bash
# Release latency of the reference executive: mcrun runs a small table of
# eight jobs on two processors for enough cycles to give a few hundred
# dispatches, at a given time unit, on the machine as it is ("idle") and with
# one busy process per CPU beside it ("loaded"); mctable verify-run prints the
# figures (lateness: start - table start; release latency: wake-up - table
# start). Timing, never a test.
#   executive_latency.sh BUILD_DIR [UNIT...]      (default units: 1ms 100us)
set -euo pipefail
bindir=$(cd "$1" && pwd)
shift
units=("$@")
[ ${#units[@]} -gt 0 ] || units=(1ms 100us)
work=$(mktemp -d)
loaders=()
cleanup() {
    for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cat > jobs.txt <<'JOBS'
0 40 2 2 4
0 40 1 2 2
0 40 2 3 5
4 50 1 2 2
4 50 2 2 3
8 60 1 3 3
8 60 2 2 4
12 60 1 2 2
( J1 J3 )
( J2 J4 )
( J3 J5 )
( J4 J6 )
( J5 J7 )
( J6 J8 )
JOBS
"$bindir/mctable" export jobs.txt --processors 2 --out jobs.json
cpus=$(nproc)
for load in idle loaded; do
    if [ "$load" = loaded ]; then
        for _ in $(seq "$cpus"); do (while :; do :; done) & loaders+=($!); done
    fi
    for unit in "${units[@]}"; do
        # 60 units a cycle: 20 cycles at 1ms (1.2 s), 100 at 100us (0.6 s).
        cycles=20
        [ "$unit" = 100us ] && cycles=100
        "$bindir/mcrun" jobs.txt jobs.json --unit "$unit" --cycles "$cycles" --out "run-$load-$unit.json" \
            > run.txt 2> notes.txt || true
        echo "== $load machine, unit $unit, $cycles cycles: $(sed 's/^mcrun: //' run.txt)"
        sed 's/^/   /' notes.txt
        "$bindir/mctable" verify-run jobs.txt jobs.json "run-$load-$unit.json" | sed 's/^/   /'
    done
done
