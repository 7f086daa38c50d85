#!/usr/bin/env bash
# A test that fails while its cluster runs jobs, or that is killed outright,
# leaves no daemon, job step or job process of that cluster behind.
#   cleanup_test.sh SOURCE_DIR
set -u
lib=$1/tests/cluster/slurm_cluster.sh
[ "$(id -u)" -eq 0 ] || { echo "skipped: the test cluster runs its daemons as root"; exit 77; }
source "$lib"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail=0

for how in fail kill; do
    dir=$work/$how
    mkdir -p "$dir/cluster"
    # The "test": a cluster with two running jobs, then a failure or SIGKILL.
    bash -c '
        source "$1"
        trap cluster_stop EXIT
        trap "exit 143" INT TERM
        cluster_start "$2/cluster" || exit 3
        cluster_sbatch --array=0-1 --output=/dev/null --wrap "sleep 300" >/dev/null || exit 3
        # A job counts as running in squeue before its step and shell exist:
        # wait (bounded) for the processes themselves.
        for ((i = 0; i < 300; i++)); do
            [ "$(squeue -h -t R -o %i | wc -l)" -eq 2 ] && [ "$(cluster_pids | wc -l)" -ge 8 ] && break
            sleep 0.1
        done
        cluster_pids | wc -l >"$2/running"
        case $3 in
            fail) exit 1 ;;
            kill) while :; do sleep 0.2; done ;;
        esac
    ' cleanup-case "$lib" "$dir" "$how" &
    pid=$!
    if [ "$how" = kill ]; then
        for ((i = 0; i < 600; i++)); do
            [ -s "$dir/running" ] || ! kill -0 "$pid" 2>/dev/null && break
            sleep 0.1
        done
        kill -KILL "$pid"
    fi
    wait "$pid" 2>/dev/null
    status=$?

    # Two jobs ran: munged, slurmctld, slurmscriptd, slurmd, two slurmstepd,
    # two job shells and their sleeps.
    running=$(cat "$dir/running" 2>/dev/null || echo 0)
    if [ "$running" -lt 8 ]; then
        echo "--- $how: only $running processes ran in the cluster"; fail=1
    fi
    [ "$status" -ne 0 ] || { echo "--- $how: the failing script exited 0"; fail=1; }
    # The watchdog notices a killed shell within a second, then stops everything.
    CLUSTER_DIR=$(cd "$dir/cluster" && pwd)
    for ((i = 0; i < 300; i++)); do
        left=$(cluster_pids)
        [ -z "$left" ] && break
        sleep 0.1
    done
    if [ -n "$left" ]; then
        echo "--- $how: processes left running:"
        for p in $left; do ps -o pid=,args= -p "$p"; done
        kill -KILL $left 2>/dev/null
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "ok: no process left after a failing or killed cluster test"
exit $fail
