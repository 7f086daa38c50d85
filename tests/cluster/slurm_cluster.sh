# One-node Slurm cluster for tests, sourced by bash test scripts.
#
#   cluster_start DIR   (DIR: an empty or new folder whose parent folders everyone
#                       may search, as munged demands of its socket's) starts munged, slurmctld and slurmd with a configuration
#                       written to DIR (every key, socket, state, spool, log and
#                       pid file lives there), on free non-default ports, and
#                       waits until the node is idle. Exports SLURM_CONF so that
#                       sbatch, squeue, sinfo and scancel talk to this cluster.
#   cluster_stop        cancels the cluster's jobs, stops the daemons by the
#                       process ids it started (TERM, bounded wait, then KILL)
#                       and any process left from the cluster's jobs. Safe to
#                       call more than once; call it from an EXIT trap.
#   cluster_pids        the process ids still running from this cluster, one a line.
#   cluster_sbatch      sbatch for this cluster (its job processes carry the
#                       marker), given up after 300 seconds so that --wait ends.
#
# Callers trap EXIT to call cluster_stop, and INT/TERM to exit, so that the EXIT
# trap runs. Should the calling shell be killed outright (SIGKILL, e.g. a test
# driver's timeout), a watchdog in its own session stops what is left.
#
# Daemons and jobs carry MCS_CLUSTER_RUN=DIR in their environment, so stray job
# steps are found by that value, never by a program name another cluster shares.
# Needs root (SlurmUser=root), slurm-wlm and munge.

CLUSTER_DIR=
CLUSTER_MUNGED_PID=
CLUSTER_CTLD_PID=
CLUSTER_SLURMD_PID=
CLUSTER_WATCHDOG_PID=

cluster_log() { echo "cluster: $*" >&2; }

# Prints a TCP port in 20000-59999 that nothing on this machine uses and that is
# not among the arguments.
cluster_free_port() {
    local used port
    used=$(ss -Htan 2>/dev/null | awk '{ n = split($4, a, ":"); print a[n] }')
    while :; do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        case " $* " in *" $port "*) continue ;; esac
        grep -qx "$port" <<<"$used" || { echo "$port"; return; }
    done
}

cluster_sbatch() {
    # In the background, so that a signal to the caller is handled at once,
    # also while sbatch --wait waits.
    MCS_CLUSTER_RUN=$CLUSTER_DIR timeout 300 sbatch "$@" &
    wait $!
}

# A process belongs to this cluster when it carries the cluster's marker
# (daemons, and jobs submitted through cluster_sbatch) or holds a file of the
# cluster's folder open (slurmstepd and slurmscriptd clear their environment but
# keep the node's log or a spool socket open).
cluster_pids() {
    [ -n "$CLUSTER_DIR" ] || return 0
    {
        grep -lzxF "MCS_CLUSTER_RUN=$CLUSTER_DIR" /proc/[0-9]*/environ
        find /proc/[0-9]*/fd -maxdepth 1 -lname "$CLUSTER_DIR/*"
    } 2>/dev/null | cut -d/ -f3 | sort -un | grep -vx -e "$$" -e "$BASHPID"
    return 0
}

# Sends TERM to the given pids, waits up to $1 seconds, then KILLs what is left.
cluster_kill() {
    local grace=$1 pid i left
    shift
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null
    for ((i = 0; i < grace * 10; i++)); do
        left=0
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && left=1; done
        [ $left -eq 0 ] && break
        sleep 0.1
    done
    kill -KILL "$@" 2>/dev/null
    for pid in "$@"; do wait "$pid" 2>/dev/null; done
    return 0
}

cluster_write_conf() {  # ctld_port slurmd_port
    local node=$1 ctld_port=$2 slurmd_port=$3 hw
    # The node's real CPUs, sockets, cores, threads and memory, as slurmd sees them.
    hw=$(slurmd -C | head -1 | sed 's/^NodeName=[^ ]* //')
    cat >"$CLUSTER_DIR/slurm.conf" <<EOF
ClusterName=mcstest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$CLUSTER_DIR/munge.sock
CredType=cred/munge
StateSaveLocation=$CLUSTER_DIR/state
SlurmdSpoolDir=$CLUSTER_DIR/spool
SlurmctldPidFile=$CLUSTER_DIR/slurmctld.pid
SlurmdPidFile=$CLUSTER_DIR/slurmd.pid
SlurmctldLogFile=$CLUSTER_DIR/slurmctld.log
SlurmdLogFile=$CLUSTER_DIR/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
ReturnToService=2
InactiveLimit=0
KillWait=5
MinJobAge=4
NodeName=$node NodeAddr=127.0.0.1 $hw State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
    echo "ConstrainCores=no" >"$CLUSTER_DIR/cgroup.conf"
}

# Starts the daemons once; returns 1 when one of them does not come up (e.g. a
# port taken between choosing and binding), after stopping what did.
cluster_try_start() {
    local node ctld_port slurmd_port i state
    node=$(hostname -s)
    ctld_port=$(cluster_free_port)
    slurmd_port=$(cluster_free_port "$ctld_port")
    cluster_write_conf "$node" "$ctld_port" "$slurmd_port"
    export SLURM_CONF=$CLUSTER_DIR/slurm.conf

    MCS_CLUSTER_RUN=$CLUSTER_DIR slurmctld -D -i -f "$SLURM_CONF" \
        >>"$CLUSTER_DIR/slurmctld.out" 2>&1 &
    CLUSTER_CTLD_PID=$!
    MCS_CLUSTER_RUN=$CLUSTER_DIR slurmd -D -N "$node" -f "$SLURM_CONF" \
        >>"$CLUSTER_DIR/slurmd.out" 2>&1 &
    CLUSTER_SLURMD_PID=$!

    for ((i = 0; i < 300; i++)); do
        state=$(sinfo -h -N -o %t 2>/dev/null | head -1)
        [ "$state" = idle ] && { cluster_log "node $node idle (ports $ctld_port, $slurmd_port)"; return 0; }
        kill -0 "$CLUSTER_CTLD_PID" 2>/dev/null && kill -0 "$CLUSTER_SLURMD_PID" 2>/dev/null || break
        sleep 0.1
    done
    cluster_log "daemons did not come up (node state '${state:-none}'); logs:"
    tail -n 5 "$CLUSTER_DIR"/slurmctld.log "$CLUSTER_DIR"/slurmd.log >&2 2>/dev/null
    cluster_kill 10 "$CLUSTER_SLURMD_PID" "$CLUSTER_CTLD_PID"
    CLUSTER_CTLD_PID= CLUSTER_SLURMD_PID=
    return 1
}

cluster_start() {
    local dir
    [ -n "${1:-}" ] && mkdir -p "$1" && dir=$(cd "$1" && pwd) || { cluster_log "cannot use folder '${1:-}'"; return 1; }
    if [ "$dir" = / ] || [ -n "$(ls -A "$dir")" ]; then
        cluster_log "the cluster's folder '$dir' must be empty"
        return 1
    fi
    CLUSTER_DIR=$dir
    mkdir -p "$CLUSTER_DIR/state" "$CLUSTER_DIR/spool"
    # munged wants its socket's folders searchable by everyone; the key stays 0600.
    chmod 755 "$CLUSTER_DIR"
    local up=$CLUSTER_DIR
    while up=${up%/*}; [ -n "$up" ]; do
        if [ "$(( 0$(stat -c %a "$up") & 1 ))" -eq 0 ]; then
            cluster_log "'$up' must be searchable by everyone (munged refuses its socket below it)"
            return 1
        fi
    done
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
                    source "$2"; CLUSTER_DIR=$3; cluster_stop' \
        cluster-watchdog "$$" "${BASH_SOURCE[0]}" "$CLUSTER_DIR" </dev/null >/dev/null 2>&1 &
    CLUSTER_WATCHDOG_PID=$!
    mungekey --create --keyfile="$CLUSTER_DIR/munge.key" || return 1
    MCS_CLUSTER_RUN=$CLUSTER_DIR munged --foreground --socket="$CLUSTER_DIR/munge.sock" \
        --key-file="$CLUSTER_DIR/munge.key" --pid-file="$CLUSTER_DIR/munged.pid" \
        --seed-file="$CLUSTER_DIR/munged.seed" --log-file="$CLUSTER_DIR/munged.log" \
        >>"$CLUSTER_DIR/munged.out" 2>&1 &
    CLUSTER_MUNGED_PID=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [ -S "$CLUSTER_DIR/munge.sock" ] && break
        kill -0 "$CLUSTER_MUNGED_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -S "$CLUSTER_DIR/munge.sock" ]; then
        cluster_log "munged did not start:"; cat "$CLUSTER_DIR/munged.out" >&2
        return 1
    fi
    for i in 1 2 3; do
        cluster_try_start && return 0
    done
    return 1
}

cluster_stop() {
    local i pid left
    [ -z "$CLUSTER_WATCHDOG_PID" ] || kill "$CLUSTER_WATCHDOG_PID" 2>/dev/null
    CLUSTER_WATCHDOG_PID=
    # Jobs end through Slurm first, so that the node reports them before it stops.
    if [ -n "$CLUSTER_CTLD_PID" ] && kill -0 "$CLUSTER_CTLD_PID" 2>/dev/null; then
        timeout 5 scancel --quiet --partition=test 2>/dev/null
        for ((i = 0; i < 100; i++)); do
            [ -z "$(timeout 5 squeue -h -o %i 2>/dev/null)" ] && break
            sleep 0.1
        done
    fi
    # The daemons, in reverse start order, by the process ids started here.
    for pid in $CLUSTER_SLURMD_PID $CLUSTER_CTLD_PID $CLUSTER_MUNGED_PID; do
        cluster_kill 10 "$pid"
    done
    CLUSTER_MUNGED_PID= CLUSTER_CTLD_PID= CLUSTER_SLURMD_PID=
    # Whatever a job, step or daemon left behind.
    left=($(cluster_pids))
    cluster_kill 5 "${left[@]}"
    return 0
}
