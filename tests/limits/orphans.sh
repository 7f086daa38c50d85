#!/usr/bin/env bash
# No external analysis outlives its run: `mcexp run` killed with SIGKILL while
# an external command (and a child the command started) runs leaves neither
# behind, with one worker process and with the run's own process alone.
#   orphans.sh BUILD_DIR
set -u
bindir=$1
PATH="$bindir:$PATH"
work=$(mktemp -d)
cleanup() {
    for f in "$work"/*.pid; do [ -s "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
cat > slow.sh <<'SH'
#!/bin/sh
sleep 300 &
echo $! > "$(dirname "$0")/child.$$.pid"
echo $$ > "$(dirname "$0")/command.$$.pid"
wait
SH
chmod +x slow.sh
cat > exp.toml <<'TOML'
seed = 5
instances = 1
processors = [1]
deltas = [1]
utilisation = 0.6
horizon = 100
analyses = ["slow"]

[[analysis]]
name = "slow"
command = ["./slow.sh", "{instance}"]

[[shape]]
kind = "forkjoin"
stages = 1
branches = 3
TOML
mcexp gen exp.toml --out exp >/dev/null 2>&1 || { echo "--- mcexp gen failed"; exit 1; }
alive() { kill -0 "$1" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
fail=0
for jobs in 1 2; do
    rm -f ./*.pid r$jobs.csv*
    mcexp run exp/manifest.csv --out r$jobs.csv -j $jobs >/dev/null 2>&1 &
    runner=$!
    for _ in $(seq 100); do ls child.*.pid >/dev/null 2>&1 && [ -s "$(ls child.*.pid | head -1)" ] && break; sleep 0.1; done
    ls child.*.pid >/dev/null 2>&1 || { echo "--- -j $jobs: the command never started"; fail=1; kill -9 $runner; continue; }
    kill -9 $runner
    wait $runner 2>/dev/null
    for f in child.*.pid command.*.pid; do
        pid=$(cat "$f")
        for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
        if alive "$pid"; then
            echo "--- -j $jobs: ${f%%.*} $pid outlived the run killed with SIGKILL"
            kill -9 "$pid"
            fail=1
        fi
    done
done
exit $fail
