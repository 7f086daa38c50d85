# Timing shared by the benchmark scripts (sourced, not run).

# The middle of VALUES (the upper middle of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# time_runs RUNS CMD...: runs CMD RUNS times under GNU time, its standard output
# discarded, and sets WALL and CPU (medians in s; CPU is user + system) and
# PEAK_MIB (the largest peak resident size). A failed run ends the script.
time_runs() {
    local runs=$1 times=() cpus=() peak=0 t u s m record
    shift
    record=$(mktemp)
    for _ in $(seq "$runs"); do
        /usr/bin/time -f '%e %U %S %M' -o "$record" "$@" > /dev/null
        read -r t u s m < <(tail -n 1 "$record")
        times+=("$t")
        cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')")
        [ "$m" -gt "$peak" ] && peak=$m
    done
    rm -f "$record"
    WALL=$(median "${times[@]}")
    CPU=$(median "${cpus[@]}")
    PEAK_MIB=$(awk -v k="$peak" 'BEGIN { print k / 1024 }')
}

# Makes a temporary folder $work (removed at exit) holding a gnuplot that does
# nothing, in $work/nognu (charts are not what is timed), and $work/plots,
# and goes there.
enter_work_folder() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/nognu" "$work/plots"
    printf '#!/bin/sh\nexit 0\n' > "$work/nognu/gnuplot"
    chmod +x "$work/nognu/gnuplot"
    cd "$work"
}
