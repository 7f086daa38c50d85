#!/usr/bin/env bash
# A small experiment as a Slurm job array of 4 shards on a one-node cluster,
# through scripts/mcexp-array.sbatch: merged, it equals a single-machine run
# byte for byte except for the timing columns. Then one task is made to look
# interrupted and resubmitted alone with the shard count, as docs/cluster.md tells;
# it continues its file and the merge is again the single run.
#   mcexp_array_test.sh BUILD_DIR SOURCE_DIR
set -u
bindir=$(cd "$1" && pwd)
srcdir=$(cd "$2" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skipped: the test cluster runs its daemons as root"; exit 77; }
source "$srcdir/tests/cluster/slurm_cluster.sh"

work=$(mktemp -d)
trap 'cluster_stop; rm -rf "$work"' EXIT
trap 'exit 143' INT TERM
chmod 755 "$work"
cd "$work"
export MCEXP=$bindir/mcexp

die() { echo "--- $*"; for f in logs/*; do [ -f "$f" ] && { echo "--- $f:"; cat "$f"; }; done; exit 1; }

# Results without the timing columns cpu_s and peak_kib.
untimed() {
    awk -F, -v OFS=, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "cpu_s" || $i == "peak_kib") skip[i] = 1 }
        { line = ""; n = 0
          for (i = 1; i <= NF; i++) if (!(i in skip)) line = line (n++ ? OFS : "") $i
          print line }' "$1"
}

same_as_single() {  # label
    "$MCEXP" merge shards/results-{0,1,2,3}.csv --out merged.csv >logs/merge.out 2>&1 ||
        die "$1: merge failed: $(cat logs/merge.out)"
    untimed single.csv >single.untimed
    untimed merged.csv >merged.untimed
    cmp -s single.untimed merged.untimed || { diff -u single.untimed merged.untimed | head -20; die "$1: merged results differ from the single run"; }
}

# 12 instances of two shapes; both LO-decided failures and schedulable rows.
cat >exp.toml <<'EOF'
seed = 7
instances = 3
processors = [1, 2]
deltas = [1, 2]
utilisation = [0.5, 1.2]
horizon = 2000
[[shape]]
kind = "layered"
layers = 3
width = 3
arcs_per_job = 2
[[shape]]
kind = "forkjoin"
stages = 2
branches = 3
EOF
mkdir logs
"$MCEXP" gen exp.toml --out exp >logs/gen.out 2>&1 || die "mcexp gen failed"
"$MCEXP" run exp/manifest.csv --out single.csv >logs/single.out 2>&1 || die "single run failed"
[ "$(wc -l <single.csv)" -eq 49 ] || die "the single run has $(wc -l <single.csv) lines, expected 49"

cluster_start "$work/cluster" || die "the cluster did not start"

submit() {  # array [shard count]
    cluster_sbatch --wait --quiet --array="$1" --output="$work/logs/task-%a.out" \
        "$srcdir/scripts/mcexp-array.sbatch" exp/manifest.csv shards ${2:+"$2"}
}

# The whole array leaves the shard to the Slurm variables; the resubmitted task
# names the shard count, and both must agree on what shard 2 of 4 is.
submit 0-3 || die "the array job failed"
for k in 0 1 2 3; do
    rows=$(($(wc -l <shards/results-$k.csv) - 1))
    [ "$rows" -gt 0 ] || die "shard $k holds no rows"
done
same_as_single "array of 4"

# Task 2 as if killed while writing its second row.
head -c "$(($(head -2 shards/results-2.csv | wc -c) + 10))" shards/results-2.csv >torn.csv
mv torn.csv shards/results-2.csv
sed -i 's/^complete=1$/complete=0/' shards/results-2.csv.meta
if "$MCEXP" merge shards/results-{0,1,2,3}.csv --out merged.csv >logs/merge.out 2>&1; then
    die "merge accepted an interrupted shard"
fi
submit 2 4 || die "the resubmitted task failed"
grep -q 'half-written' logs/task-2.out || die "the resubmitted task did not continue its file"
same_as_single "resubmitted task 2"
echo "ok: 4 array tasks and a resubmitted one merge to the single run"
