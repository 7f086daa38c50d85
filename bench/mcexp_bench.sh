#!/usr/bin/env bash
# The runner benchmark (not a test): 10,000 random 50-job instances on 1, 2 and
# 4 processors (30,000 rows) through `mcexp run -j 2`, against the same work
# done by a shell loop calling the single-instance programs per instance
# (demandgauge in both forms, then mcplan per processor count, charts
# included, as a user would without mcexp). The loop runs on an evenly spread
# sample of SAMPLE instances and is scaled to all of them.
#   bench/mcexp_bench.sh BINDIR [SAMPLE]     (BINDIR e.g. build/release)
set -euo pipefail
bindir=$(cd "$1" && pwd)
sample=${2:-100}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bindir/mcexp" gen "$root/bench/mcexp_bench.toml" --out "$work/exp" >/dev/null
instances=$(($(wc -l < "$work/exp/manifest.csv") - 1))

start=$(date +%s.%N)
"$bindir/mcexp" run "$work/exp/manifest.csv" --out "$work/results.csv" -j 2 2>/dev/null
run_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
rows=$(($(wc -l < "$work/results.csv") - 1))

step=$((instances / sample))
mkdir "$work/loop"
cd "$work/loop"
start=$(date +%s.%N)
for ((i = 0; i < sample; i++)); do
    f="$work/exp/instances/$(printf '%06d' $((i * step))).txt"
    "$bindir/demandgauge" "$f" 1 >/dev/null
    "$bindir/demandgauge" -m "$f" 1 >/dev/null
    for m in 1 2 4; do "$bindir/mcplan" "$f" 1 "$m" out >/dev/null 2>&1; done
done
loop_sample_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
loop_s=$(awk -v s="$loop_sample_s" -v n="$instances" -v k="$sample" 'BEGIN { print s * n / k }')

printf 'mcexp run -j 2:  %d rows in %.1f s\n' "$rows" "$run_s"
printf 'shell loop:      %d instances in %.1f s, so about %.0f s for all %d\n' "$sample" "$loop_sample_s" "$loop_s" "$instances"
printf 'ratio:           %.0f\n' "$(awk -v l="$loop_s" -v r="$run_s" 'BEGIN { print l / r }')"
