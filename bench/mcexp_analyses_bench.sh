#!/usr/bin/env bash
# The analyses benchmark (not a test), three figures:
#  1. the example experiment (examples/experiment.toml) run with -j 2 with
#     mcplan's check alone, then with three analyses (check, edf_ds,
#     load_bound) on the same instances: wall and CPU time of each and their
#     ratio (target: three analyses under 1.5 x one);
#  2. 30,000 rows of 50-job instances (bench/mcexp_bench.toml) with -j 2
#     (target: at most 20 s);
#  3. the most threads any process of a run held, sampled every 20 ms, with
#     all processors allowed and with one (taskset -c 0), against the
#     processors allowed.
# CPU time is the user + system time of the run and its workers: on a shared
# machine it is the comparable figure; the load average is printed with the
# wall times. Each run is repeated REPEAT times (default 3) and the smallest
# CPU and wall times are shown.
#   bench/mcexp_analyses_bench.sh BINDIR     (BINDIR e.g. build/release)
# BASE_MCEXP=path/to/another/mcexp adds a run of the example with that
# program (e.g. one built before several analyses existed).
set -euo pipefail
bindir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repeat=${REPEAT:-3}

# run LABEL MCEXP MANIFEST OUT: prints LABEL, rows, the smallest wall and CPU
# seconds of REPEAT runs, and the load average.
run() {
    local label=$1 mcexp=$2 manifest=$3 out=$4 i wall user sys now
    cpu='' last_wall=''
    for ((i = 0; i < repeat; i++)); do
        /usr/bin/time -f '%e %U %S' -o "$work/time" "$mcexp" run "$manifest" --out "$out" -j 2 --force 2>/dev/null ||
            true  # error rows end with status 2; the rows are counted all the same
        read -r wall user sys < <(tail -n 1 "$work/time")
        now=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
        cpu=$(awk -v a="$now" -v b="${cpu:-$now}" 'BEGIN { print (a < b ? a : b) }')
        last_wall=$(awk -v a="$wall" -v b="${last_wall:-$wall}" 'BEGIN { print (a < b ? a : b) }')
    done
    printf '%-34s %6d rows  wall %6.2f s  CPU %6.2f s  (load average %s)\n' "$label" \
        $(($(wc -l < "$out") - 1)) "$last_wall" "$cpu" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

"$bindir/mcexp" gen "$root/examples/experiment.toml" --out "$work/one" >/dev/null
{ echo 'analyses = ["check", "edf_ds", "load_bound"]'; cat "$root/examples/experiment.toml"; } > "$work/three.toml"
"$bindir/mcexp" gen "$work/three.toml" --out "$work/three" >/dev/null

echo "1. the example experiment, -j 2"
if [ -n "${BASE_MCEXP:-}" ]; then
    "$BASE_MCEXP" gen "$root/examples/experiment.toml" --out "$work/base" >/dev/null
    run "check alone (BASE_MCEXP)" "$BASE_MCEXP" "$work/base/manifest.csv" "$work/base.csv"
fi
run "check alone" "$bindir/mcexp" "$work/one/manifest.csv" "$work/one.csv"
one_cpu=$cpu one_wall=$last_wall
run "check, edf_ds, load_bound" "$bindir/mcexp" "$work/three/manifest.csv" "$work/three.csv"
printf 'three analyses / one:  CPU %.2f x, wall %.2f x\n' "$(awk -v a="$cpu" -v b="$one_cpu" 'BEGIN { print a / b }')" \
    "$(awk -v a="$last_wall" -v b="$one_wall" 'BEGIN { print a / b }')"

echo "2. 10,000 random 50-job instances on 1, 2 and 4 processors, -j 2"
"$bindir/mcexp" gen "$root/bench/mcexp_bench.toml" --out "$work/big" >/dev/null
run "check alone" "$bindir/mcexp" "$work/big/manifest.csv" "$work/big.csv"

echo "3. threads per process (three analyses)"
# most_threads PID: the most threads the process PID or any of its
# descendants held while PID ran.
most_threads() {
    local top=$1 most=0
    while kill -0 "$top" 2>/dev/null; do
        local n
        n=$(ps -e -o pid=,ppid=,nlwp= | awk -v top="$top" '
            { parent[$1] = $2; threads[$1] = $3 }
            END { for (p in parent) { q = p; while (q != "" && q != top && q > 1) q = parent[q];
                                      if (q == top && threads[p] > most) most = threads[p] }
                  print most + 0 }')
        [ "$n" -gt "$most" ] && most=$n
        sleep 0.02
    done
    echo "$most"
}
all=$(nproc)
for jobs in 2 1; do
    for cpus in all 0; do
        if [ "$cpus" = all ]; then
            "$bindir/mcexp" run "$work/three/manifest.csv" --out "$work/t.csv" -j "$jobs" --force 2>/dev/null &
            allowed=$all
        else
            taskset -c 0 "$bindir/mcexp" run "$work/three/manifest.csv" --out "$work/t.csv" -j "$jobs" --force \
                2>/dev/null &
            allowed=1
        fi
        pid=$!
        most=$(most_threads "$pid")
        wait "$pid" || true
        printf -- '-j %d, %d CPUs allowed: at most %d threads in one process\n' "$jobs" "$allowed" "$most"
    done
done
