#!/usr/bin/env python3
"""Acceptance ratio of mcplan's analysis from Python: generates a small study,
analyses every instance on 1, 2 and 4 processors in a thread pool, and draws
the share of schedulable instances against the utilisation per processor.

    python3 acceptance.py [chart.png]      (default acceptance.png)

Needs the module mcsched and matplotlib.
"""
import collections
import concurrent.futures
import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

import mcsched  # noqa: E402

CONFIG = {
    "seed": 2026,
    "instances": 25,                 # per point
    "processors": [1, 2, 4],
    "deltas": [1],
    "utilisation": [0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5],
    "hi_share": 0.5,
    "hi_factor": 1.5,
    "slack": 0.5,
    "horizon": 1000,
    "shape": [{"kind": "layered", "layers": 4, "width": 6, "arcs_per_job": 2}],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "acceptance.png"
    study = mcsched.generate(CONFIG)
    runs = [(s, m) for s in study for m in study.processors]

    def verdict(run):
        sample, m = run
        return mcsched.analyse(sample.instance, processors=m, delta=1, tables=False).schedulable

    # The analyses release the GIL: the pool keeps every core busy.
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        verdicts = list(pool.map(verdict, runs, chunksize=8))

    # Acceptance per (processors, utilisation per processor).
    total, accepted = collections.Counter(), collections.Counter()
    for (sample, m), ok in zip(runs, verdicts):
        key = (m, sample.params["utilisation"] / m)
        total[key] += 1
        accepted[key] += ok

    fig, ax = plt.subplots(figsize=(6.4, 4.2))
    for m in study.processors:
        xs = sorted(u for (mm, u) in total if mm == m)
        ax.plot(xs, [accepted[m, u] / total[m, u] for u in xs], marker="o", label=f"m = {m}")
    ax.set_xlabel("LO utilisation per processor (U / m)")
    ax.set_ylabel("acceptance ratio")
    ax.set_ylim(-0.02, 1.02)
    ax.set_xlim(0, 1.6)
    ax.set_title(f"mcplan analysis, {len(study)} layered graphs of {len(study[0].instance)} jobs, engine time 1")
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(out, dpi=120)
    print(f"{len(runs)} analyses of {len(study)} instances; chart written to {out}")
    for line in study.failures:  # points the generator could not fill
        print(line)
    for m in study.processors:
        row = "  ".join(f"{u:.3g}:{accepted[m, u]}/{total[m, u]}" for (mm, u) in sorted(total) if mm == m)
        print(f"m={m}: {row}")


if __name__ == "__main__":
    main()
