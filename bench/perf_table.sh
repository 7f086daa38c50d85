#!/usr/bin/env bash
# Whole-process timings of the programs on generated instances, as a Markdown
# table: demandgauge (both forms), timestretch, mcplan with gnuplot replaced
# by a no-op, and mctable export (JSON) and verify of that export, all with
# 4 processors and engine time 1. Each cell is the median wall time of RUNS
# runs, the median CPU time (user + system) in brackets, and the largest peak
# resident memory (GNU time); CPU time is the figure to compare on a shared
# machine. Layered instances (100 jobs per layer, 10 arcs per job to the next
# layer, half HI) of each of SIZES jobs, then the other shapes (chains, tiled
# Cholesky factorisation, wide) of each of SHAPE_JOBS jobs. A command still
# running after LIMIT seconds (default 900) is stopped and shown as "> LIMIT s".
# Then mcplan's growth between the two largest sizes of each shape, from
# runs of the two sizes taken in turn.
#   bash bench/perf_table.sh [BUILD_DIR [RUNS]]     (make bench)
#   SIZES="10000 20000 50000 100000" SHAPE_JOBS="10000 100000" bash bench/perf_table.sh build/release 3
set -eu
build=${1:-build/release}
runs=${2:-3}
sizes=${SIZES:-"1000 2000 5000 10000 20000 50000 100000"}
shape_jobs=${SHAPE_JOBS:-"10000 20000 50000 100000"}
limit=${LIMIT:-900}
bench=$(cd "$build" && pwd)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
source "$(dirname "$0")/timing.sh"
enter_work_folder

# median wall seconds, median CPU seconds and peak MiB of RUNS runs of a command
measure() {
    local walls=() cpus=() peak=0 t u s m
    for _ in $(seq "$runs"); do
        local status=0
        PATH="$work/nognu:$PATH" /usr/bin/time -f '%e %U %S %M' -o "$work/.time" \
            timeout "$limit" "$@" > /dev/null || status=$?
        if [ "$status" -eq 124 ]; then printf '> %s s | -' "$limit"; return; fi
        if [ "$status" -ne 0 ]; then printf 'status %s | -' "$status"; return; fi
        read -r t u s m < "$work/.time"
        walls+=("$t")
        cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.2f", u + s}')")
        [ "$m" -gt "$peak" ] && peak=$m
    done
    printf '%s s (%s s) | %d MiB' "$(median "${walls[@]}")" "$(median "${cpus[@]}")" $(( (peak + 1023) / 1024 ))
}


row() {  # shape file
    local jobs arcs
    jobs=$(grep -c -v '^(' "$2")
    arcs=$(grep -c '^(' "$2" || true)
    "$bench/mctable" export "$2" --delta 1 --processors 4 --out "$2.json"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$jobs" "$arcs" \
        "$(measure "$bench/demandgauge" "$2" 1)" "$(measure "$bench/demandgauge" -m "$2" 1)" \
        "$(measure "$bench/timestretch" "$2" 2 "$2.scaled")" \
        "$(measure "$bench/mcplan" "$2" 1 4 Bench)" \
        "$(measure "$bench/mctable" export "$2" --delta 1 --processors 4 --out "$2.json")" \
        "$(measure "$bench/mctable" verify "$2" "$2.json" --delta 1 --processors 4)"
    rm -f "$2.json" "$2.scaled"
}

echo "| shape | jobs | arcs | demandgauge | memory | demandgauge -m | memory | timestretch | memory | mcplan (no gnuplot) | memory | mctable export | memory | mctable verify | memory |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in $sizes; do
    "$bench/mcs_bench" shape "layered_$n.txt" layered "$n" > /dev/null
    row layered "layered_$n.txt"
done
for shape in chains cholesky wide; do
    for n in $shape_jobs; do
        "$bench/mcs_bench" shape "${shape}_$n.txt" "$shape" "$n" > /dev/null
        row "$shape" "${shape}_$n.txt"
    done
done
echo
echo "wall time median (CPU time median) of $runs runs, peak resident memory; $(nproc) hardware threads; load average at the start: $load_start, at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# mcplan's growth between the two largest sizes of each shape, from runs of
# the two taken in turn: the speed of a shared machine drifts over minutes,
# so each ratio compares two runs taken seconds apart.
wall() {
    PATH="$work/nognu:$PATH" /usr/bin/time -f '%e' -o "$work/.time" timeout "$limit" "$@" > /dev/null || return 1
    cat "$work/.time"
}
growth() {  # shape smaller-file larger-file
    local ratios=() a b
    for _ in $(seq "$runs"); do
        a=$(wall "$bench/mcplan" "$2" 1 4 Bench) || { echo "| $1 | failed | - |"; return; }
        b=$(wall "$bench/mcplan" "$3" 1 4 Bench) || { echo "| $1 | failed | - |"; return; }
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", b / a}')")
    done
    echo "| $1 | $(grep -c -v '^(' "$2") -> $(grep -c -v '^(' "$3") | x$(median "${ratios[@]}") (runs: ${ratios[*]}) |"
}
last_two() { printf '%s\n' $1 | tail -n 2; }
if [ "$(last_two "$sizes" | wc -l)" -eq 2 ] || [ "$(last_two "$shape_jobs" | wc -l)" -eq 2 ]; then
    echo
    echo "| shape | jobs | mcplan growth, median of $runs paired runs |"
    echo "|---|---|---|"
    if [ "$(last_two "$sizes" | wc -l)" -eq 2 ]; then
        set -- $(last_two "$sizes")
        growth layered "layered_$1.txt" "layered_$2.txt"
    fi
    if [ "$(last_two "$shape_jobs" | wc -l)" -eq 2 ]; then
        set -- $(last_two "$shape_jobs")
        for shape in chains cholesky wide; do growth "$shape" "${shape}_$1.txt" "${shape}_$2.txt"; done
    fi
fi
