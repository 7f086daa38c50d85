#!/usr/bin/env bash
# Runs every fuzz target (or those named) for a set time each and prints, per
# target, the executions and the coverage reached.
#   fuzz/run.sh [--smoke] [--runs N] <fuzz build dir> <seconds per target> [target ...]
# With --runs a target also stops after N executions, whichever comes first.
# A target fuzz_<name> starts from fuzz/seeds/<name>/ and, for the targets that
# read instance files, from every instance file among the project's fixtures,
# with the dictionary of its format; a graph reader's target graph_<format>
# also from every graph file of that format among mcgraph's fixtures. Without --smoke the corpus grows in
# <build>/corpus/<name>/ from run to run; with --smoke it lives in a temporary
# directory, and so do its logs (a failing target's log is kept next to its
# input), so a smoke run never touches the files of a longer run going on at
# the same time. Inputs that fail are kept in <build>/findings/. The status is 1
# when any target failed.
set -u
smoke=0
runs=()
while [ $# -gt 0 ]; do
    case $1 in
        --smoke) smoke=1; shift ;;
        --runs) runs=(-runs="${2:?--runs needs a number}"); shift 2 ;;
        *) break ;;
    esac
done
if [ $# -lt 2 ]; then
    echo "usage: $0 [--smoke] [--runs N] <fuzz build dir> <seconds per target> [target ...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
here="$root/fuzz"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for bin in "$build"/fuzz/fuzz_*; do [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')"); done
fi
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets in $build/fuzz" >&2; exit 2; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings" "$build/logs"

# The fixtures' instance files, once, under names of their own.
instances="$work/instances"
mkdir -p "$instances"
cp "$here"/seeds/instance/* "$instances"/ 2>/dev/null
k=0
for f in "$root"/tests/e2e/*/*/input/*.txt "$root"/examples/*.txt; do
    [ -f "$f" ] || continue
    k=$((k + 1))
    cp "$f" "$instances/fixture$k.txt"
done

# mcgraph's fixtures by format, each folder the seeds of one graph reader.
for f in "$root"/tests/e2e/mcgraph/*/input/*; do
    case $f in
        *.dot | *.gv) fmt=dot ;; *.stg) fmt=stg ;; *.dax) fmt=dax ;; *.json) fmt=wfjson ;;
        *.tgff) fmt=tgff ;; *.xml) fmt=mcdag ;; *.graphml) fmt=graphml ;; *.csv) fmt=csv ;; *) continue ;;
    esac
    # Node-link JSON holds nodes and no workflow.
    if [ $fmt = wfjson ] && ! grep -q '"workflow"' "$f" && grep -q '"nodes"' "$f"; then fmt=nodelink; fi
    k=$((k + 1))
    mkdir -p "$work/graphs/$fmt"
    cp "$f" "$work/graphs/$fmt/fixture$k-$(basename "$f")"
done

failed=0
printf '%-22s %12s %10s %8s %8s  %s\n' target executions exec/s cov ft result
for t in "${targets[@]}"; do
    bin="$build/fuzz/fuzz_$t"
    if [ ! -x "$bin" ]; then echo "$t: no program $bin" >&2; failed=1; continue; fi
    seeds=()
    [ -d "$here/seeds/$t" ] && seeds+=("$here/seeds/$t")
    [ -d "$work/graphs/${t#graph_}" ] && [ "$t" != "${t#graph_}" ] && seeds+=("$work/graphs/${t#graph_}")
    dict=()
    case $t in
        instance_reader | mcplan_analysis | demandgauge_loads | archive | text_forms | table_export)
            seeds+=("$instances"); dict=(-dict="$here/instance.dict") ;;
        experiment_files)
            dict=() ;;
        priority_table | sim_trace | readtrace)
            dict=(-dict="$here/trace.dict") ;;
    esac
    [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
    if [ $smoke -eq 1 ]; then corpus="$work/corpus-$t"; else corpus="$build/corpus/$t"; fi
    mkdir -p "$corpus"
    if [ $smoke -eq 1 ]; then log="$work/$t.log"; else log="$build/logs/$t.log"; fi
    "$bin" "$corpus" "${seeds[@]}" "${dict[@]}" -max_total_time="$seconds" "${runs[@]}" -timeout=30 -rss_limit_mb=4096 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" >"$log" 2>&1
    status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -ao 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -ao 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    result=ok
    if [ $status -ne 0 ]; then
        if [ $smoke -eq 1 ]; then
            cp "$log" "$build/findings/$t-smoke-$$.log"
            log="$build/findings/$t-smoke-$$.log"
        fi
        result="FAILED (exit $status, log $log)"
        failed=1
    fi
    printf '%-22s %12s %10s %8s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
    if [ $status -ne 0 ]; then grep -aE 'ERROR|runtime error|fuzz finding|Test unit written' "$log" | head -5; fi
done
exit $failed
