#!/usr/bin/env bash
# Whole-process timings of mcplan (gnuplot replaced by a no-op) and mctable
# export (JSON) on the stress families of `mcs_bench family` (bench/families.h),
# 4 processors, engine time 1: mcplan on one scenario thread (MCS_THREADS=1)
# and on the default, mctable export on the default. Each cell is the median
# CPU time (user + system) of RUNS runs, the largest peak resident memory in
# brackets; a command still running after LIMIT seconds (default 600) is
# stopped and shown as "> LIMIT s". Then, per family, mcplan's growth per
# doubling of the job count between successive sizes (one thread, CPU time,
# r^(log 2 / log(n2/n1)) for a ratio r from n1 to n2 jobs), and the table's rows
# sorted by mcplan's time at the largest size, worst first.
#   bash bench/perf_families.sh [BUILD_DIR [RUNS]]
#   SIZES="10000 20000 50000 100000" FAMILIES="periodic loaded" bash bench/perf_families.sh build/release 3
set -eu
build=${1:-build/release}
runs=${2:-3}
sizes=${SIZES:-"10000 20000 50000 100000"}
families=${FAMILIES:-"periodic loaded tight mosthi chains overlap high-layered high-chains high-cholesky high-wide"}
limit=${LIMIT:-600}
bench=$(cd "$build" && pwd)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
source "$(dirname "$0")/timing.sh"
enter_work_folder


# median CPU seconds and peak MiB of RUNS runs ("-" and the reason if it fails)
measure() {
    local cpus=() peak=0 u s m status
    for _ in $(seq "$runs"); do
        status=0
        PATH="$work/nognu:$PATH" /usr/bin/time -f '%U %S %M' -o "$work/.time" \
            timeout "$limit" "$@" > /dev/null 2>&1 || status=$?
        if [ "$status" -eq 124 ]; then echo "> $limit s"; return; fi
        # 6: mctable wrote a table marked not generated, as mcplan reports it
        if [ "$status" -ne 0 ] && [ "$status" -ne 6 ]; then echo "status $status"; return; fi
        # GNU time puts "Command exited with non-zero status" first then
        read -r u s m < <(tail -n 1 "$work/.time")
        cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.2f", u + s}')")
        [ "$m" -gt "$peak" ] && peak=$m
    done
    echo "$(median "${cpus[@]}") s ($(( (peak + 1023) / 1024 )) MiB)"
}

rows=$work/rows
growth=$work/growth
: > "$rows"
: > "$growth"
for f in $families; do
    prev=""
    prevjobs=""
    ratios=""
    last=""
    for n in $sizes; do
        "$bench/mcs_bench" family "in_$n.txt" "$f" "$n" > "$work/.gen" || { echo "| $f | $n | no instance |" >> "$rows"; continue; }
        jobs=$(grep -c -v '^(' "in_$n.txt")
        one=$(MCS_THREADS=1 measure "$bench/mcplan" "in_$n.txt" 1 4 Bench)
        dflt=$(measure "$bench/mcplan" "in_$n.txt" 1 4 Bench)
        table=$(measure "$bench/mctable" export "in_$n.txt" --delta 1 --processors 4 --out "in_$n.json")
        verdict=$(PATH="$work/nognu:$PATH" MCS_THREADS=1 timeout "$limit" "$bench/mcplan" "in_$n.txt" 1 4 Bench 2>&1 |
                  grep -o -m1 'NOT schedulable\|Could not generate [A-Z*]* time-table' | head -1 || true)
        t=${one%% s*}
        last=$t
        printf '%s|%s|%s|%s|%s|%s|%s\n' "$f" "$jobs" "$one" "$dflt" "$table" "${verdict:-schedulable, both tables}" "$t" >> "$rows"
        # growth from the size before, as a factor per doubling of the jobs
        if [ -n "$prev" ] && [[ $t =~ ^[0-9.]+$ ]] && [[ $prev =~ ^[0-9.]+$ ]]; then
            ratios="$ratios x$(awk -v a="$prev" -v b="$t" -v m="$prevjobs" -v n="$jobs" \
                'BEGIN {printf "%.2f", (a > 0 ? exp(log(b / a) * log(2) / log(n / m)) : 0)}')"
        fi
        prev=$t
        prevjobs=$jobs
        rm -f "in_$n.txt" "in_$n.json"
    done
    echo "$f|${ratios# }|$last" >> "$growth"
done

# Worst family first: by mcplan's one-thread time at the largest size
# ("> LIMIT s" counts as the limit).
order=$(sort -t'|' -k3 -g -r "$growth" | sed 's/> \([0-9]*\) s/\1/' | cut -d'|' -f1)
echo "| family | jobs | mcplan, 1 thread | mcplan, default threads | mctable export | outcome |"
echo "|---|---|---|---|---|---|"
for f in $order; do
    grep "^$f|" "$rows" | awk -F'|' '{printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6}'
done
echo
echo "| family | mcplan growth per doubling, between successive sizes (1 thread) |"
echo "|---|---|"
for f in $order; do grep "^$f|" "$growth" | awk -F'|' '{printf "| %s | %s |\n", $1, $2}'; done
echo
echo "median CPU time (user + system) of $runs runs, peak resident memory; $(nproc) hardware threads; load average at the start: $load_start, at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
