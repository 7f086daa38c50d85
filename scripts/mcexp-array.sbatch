#!/bin/bash
# One shard of an mcexp experiment per Slurm array task.
#
#   sbatch --array=0-(N-1) scripts/mcexp-array.sbatch MANIFEST OUTDIR [N [MCEXP_RUN_OPTION...]]
#
# Array task K writes OUTDIR/results-K.csv with `mcexp run --shard K/N --resume`;
# `mcexp merge OUTDIR/results-*.csv --out results.csv` joins them afterwards.
# Give N, the number of shards, so that one task can be resubmitted alone
# (`sbatch --array=K ... MANIFEST OUTDIR N`): the task then continues the rows
# of its file. Without N, mcexp takes the shard from SLURM_ARRAY_TASK_ID,
# SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT, which only works for the
# whole array. The worker count follows --cpus-per-task; further arguments go
# to `mcexp run` as they are (e.g. --timeout 600). MCEXP names the mcexp
# program (default: mcexp on PATH). Exit status: that of mcexp run (2: the shard
# is complete but holds error rows, which a resubmission repeats).
#
#SBATCH --job-name=mcexp
#SBATCH --cpus-per-task=1
#SBATCH --output=mcexp-%A_%a.out
set -euo pipefail

usage="usage: sbatch --array=0-(N-1) mcexp-array.sbatch MANIFEST OUTDIR [N [MCEXP_RUN_OPTION...]]"
if [ $# -lt 2 ]; then echo "mcexp-array: $usage" >&2; exit 1; fi
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "mcexp-array: not an array task (SLURM_ARRAY_TASK_ID unset); $usage" >&2
    exit 1
fi
manifest=$1
outdir=$2
shift 2
shard=()
if [ $# -gt 0 ]; then
    shard=(--shard "$SLURM_ARRAY_TASK_ID/$1")
    shift
fi

mkdir -p "$outdir"
exec "${MCEXP:-mcexp}" run "$manifest" --out "$outdir/results-$SLURM_ARRAY_TASK_ID.csv" --resume \
    "${shard[@]}" -j "${SLURM_CPUS_PER_TASK:-1}" "$@"
