#!/usr/bin/env bash
# Ctrl-C stops mcrun cleanly: status 8, the run file written with what was
# recorded and marked interrupted, and that record keeps the run rules.
#   stop_test.sh BUILD_DIR
set -u
bindir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '0 30 2 3 6\n0 30 1 2 2\n2 40 2 4 7\n( J1 J3 )\n( J2 J3 )\n' > jobs.txt
"$bindir/mctable" export jobs.txt --processors 2 --out jobs.json || exit 1
# 1000 cycles of 40 units at 5 ms would take 200 s.
"$bindir/mcrun" jobs.txt jobs.json --unit 5ms --cycles 1000 --no-realtime --overrun J1=2 --out run.json \
    > out.txt 2> err.txt &
pid=$!
# A background job starts with Ctrl-C ignored: wait until mcrun catches it
# (bit 2 of SigCgt, signal 2), then let it run a moment.
for _ in $(seq 600); do
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
    [ -n "$caught" ] && (( (16#$caught >> 1) & 1 )) && break
    sleep 0.1
done
sleep 0.5
kill -INT "$pid"
start=$(date +%s)
wait "$pid"
status=$?
fail=0
[ "$status" -eq 8 ] || { echo "FAIL: mcrun ended with status $status after Ctrl-C, expected 8"; cat err.txt; fail=1; }
# Unstopped it would run 200 s; the sanitizers' exit checks take some seconds.
[ $(( $(date +%s) - start )) -le 60 ] || { echo "FAIL: mcrun took more than 60 s to stop"; fail=1; }
grep -q '^mcrun: stopped after' out.txt || { echo "FAIL: no summary of the stopped run:"; cat out.txt; fail=1; }
python3 -c 'import json,sys; d=json.load(open("run.json")); sys.exit(0 if d["interrupted"] and 0 < len(d["cycles"]) < 1000 else 1)' ||
    { echo "FAIL: run.json is not an interrupted run"; fail=1; }
"$bindir/mctable" verify-run jobs.txt jobs.json run.json > verify.txt
vstatus=$?
[ "$vstatus" -eq 8 ] || { echo "FAIL: verify-run of the interrupted run: status $vstatus, expected 8"; cat verify.txt; fail=1; }
[ $fail -eq 0 ] && echo "mcrun stopped cleanly by Ctrl-C"
exit $fail
