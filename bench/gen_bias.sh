#!/usr/bin/env bash
# Does redrawing skew the generated graphs towards easy shapes at high
# utilisation? Generates two shapes at a low and a high utilisation and prints
# per point: the mean share of the LO budget held by the fork and the join
# job of a fork-join graph of 12 branches (2/14 = 0.143 without bias), and the
# mean arc count of a random DAG of 10 jobs with arc probability 0.3
# (0.3 x 45 = 13.5 without bias), with the instances made of those planned
# and the redraws the points needed.
#   bench/gen_bias.sh BINDIR [INSTANCES]     (BINDIR e.g. build/release)
set -euo pipefail
bindir=$(cd "$1" && pwd)
instances=${2:-400}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/bias.toml" <<TOML
seed = 7
instances = $instances
max_tries = 1000
hi_factor = 1.5
processors = 1
deltas = 1
[[shape]]
kind = "forkjoin"
stages = 1
branches = 12
utilisation = [0.25, 3.0]
[[shape]]
kind = "random"
jobs = 10
arc_probability = 0.3
utilisation = [0.5, 2.0, 4.0]
TOML
"$bindir/mcexp" gen "$work/bias.toml" --out "$work/exp" >/dev/null 2>"$work/gen.err" || true
# Per point: shape, utilisation, mean fork+join share (forkjoin) or mean
# arcs (random), and the redraws: the manifest's point_redraws where it has
# that column, else the `tries` column minus one summed over the instances.
awk -F, -v dir="$work/exp" -v planned="$instances" '
NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
{
    key = $col["shape"] " U=" $col["utilisation"]
    n[key]++
    if ("point_redraws" in col) extra[key] = $col["point_redraws"]
    else extra[key] += $col["tries"] - 1
    if ($col["shape"] == "forkjoin") {
        file = dir "/" $col["file"]; total = 0; k = 0
        while ((getline line < file) > 0) {
            split(line, f, " ")
            if (f[1] ~ /^[0-9]+$/ && f[2] ~ /^[0-9]+$/) { lo[k++] = f[4]; total += f[4] }
        }
        close(file)
        stat[key] += (lo[0] + lo[k - 1]) / total
    } else {
        stat[key] += $col["arcs"]
    }
}
END {
    for (key in n) {
        what = key ~ /^forkjoin/ ? "fork+join share" : "mean arcs      "
        printf "%-22s %s %.3f  (%d of %d instances, %d redraws)\n", key, what, stat[key] / n[key], n[key], planned, extra[key]
    }
}' "$work/exp/manifest.csv" | sort
