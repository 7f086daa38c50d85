#!/usr/bin/env python3
"""Benchmark of the Python module against mcexp (not a test; prints figures).

    PYTHONPATH=build/release/python python3 bench/python_bench.py build/release [--instances 10000]

1. The study of bench/mcexp_bench.toml (10,000 random task graphs of 50 jobs;
   --instances takes fewer), written by mcsched.generate() as mcexp gen
   writes it; each instance runs on 1, 2 and 4 processors, engine time 1.
2. `mcexp run manifest.csv -j 2` on it, wall time.
3. The same rows from Python: per instance, read the file, both loads once
   (as mcexp shares them between an instance's rows) and per processor count
   mcplan's analysis with the time tables, over a ThreadPoolExecutor with 2
   workers, then with 1; the verdicts are compared with mcexp's results.
4. The GIL: a Python loop's rate alone and while another thread analyses.
5. Per-call overhead: Python wall time per call of analyse() and loads() on a
   one-job instance, less the library time the Analysis reports.
"""
import argparse
import concurrent.futures
import csv
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import threading
import time
import tomllib

import mcsched


def study_config(instances):
    with open(pathlib.Path(__file__).with_name("mcexp_bench.toml"), "rb") as f:
        config = tomllib.load(f)
    points = len(config["utilisation"])
    config["instances"] = max(1, min(config["instances"], instances // points))
    return config


PROCESSORS = (1, 2, 4)


def row_work(path):
    inst = mcsched.Instance.read(path)
    mcsched.loads(inst, 1)
    mcsched.loads(inst, 1, mixed=True)
    out = []
    for m in PROCESSORS:
        a = mcsched.analyse(inst, m, 1)
        out.append((a.schedulable, a.deciding or ""))
    return out


def pool_run(paths, workers):
    """(wall seconds, process CPU seconds, results): CPU over wall near the
    number of workers shows that the workers ran at once, whatever else the
    machine runs."""
    t0, c0 = time.perf_counter(), time.process_time()
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(row_work, paths, chunksize=16))
    return time.perf_counter() - t0, time.process_time() - c0, results


def per_call_overhead(calls=20000):
    inst = mcsched.Instance([(0, 10, "HI", 2, 3)])
    figures = {}
    for name, call in [("analyse", lambda: mcsched.analyse(inst, 1, 1, tables=False)),
                       ("loads", lambda: mcsched.loads(inst, 1))]:
        for _ in range(1000):
            call()
        t0 = time.perf_counter()
        inner = 0.0
        for _ in range(calls):
            r = call()
            if name == "analyse":
                inner += r.seconds
        wall = (time.perf_counter() - t0) / calls
        figures[name] = (wall * 1e6, inner / calls * 1e6)
    return figures


def gil_probe():
    """Iterations of a Python loop per second on the main thread, alone and
    while another thread runs one long analysis: equal rates show that the
    analysis does not hold the GIL."""
    study = mcsched.generate({"processors": [4], "deltas": [1], "utilisation": 3.0, "horizon": 100000,
                              "instances": 1, "shape": [{"kind": "layered", "layers": 20, "width": 40,
                                                         "arcs_per_job": 3}]})
    inst = study[0].instance
    done = []

    def count(seconds=None):
        n, t0 = 0, time.perf_counter()
        while (time.perf_counter() - t0 < seconds) if seconds else not done:
            n += 1
        return n / (time.perf_counter() - t0)

    alone = count(0.5)
    worker = threading.Thread(target=lambda: (mcsched.analyse(inst, 4, 1), done.append(1)))
    worker.start()
    during = count()
    worker.join()
    return alone, during


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build", help="release build folder holding mcexp")
    ap.add_argument("--instances", type=int, default=10000)
    args = ap.parse_args()
    build = pathlib.Path(args.build).resolve()
    cpus = len(os.sched_getaffinity(0))
    print(f"CPUs this process may use: {cpus}")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        t0 = time.perf_counter()
        study = mcsched.generate(study_config(args.instances), out=tmp / "study")
        print(f"generate: {len(study)} instances of {len(study[0].instance)} jobs in {time.perf_counter() - t0:.2f} s")
        paths = [str(tmp / "study" / f"instances/{s.index:06d}.txt") for s in study]

        t0, r0 = time.perf_counter(), resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([str(build / "mcexp"), "run", str(tmp / "study/manifest.csv"), "--out",
                        str(tmp / "results.csv"), "-j", "2"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        mcexp_s = time.perf_counter() - t0
        r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        mcexp_cpu = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
        rows = list(csv.DictReader((tmp / "results.csv").read_text().splitlines()))
        expected = [(r["sched"] == "1", r["deciding"]) for r in rows]
        assert study.processors == list(PROCESSORS) and study.deltas == [1]

        two_s, two_cpu, two = pool_run(paths, 2)
        one_s, one_cpu, one = pool_run(paths, 1)
        two = [v for per_instance in two for v in per_instance]
        one = [v for per_instance in one for v in per_instance]
        assert two == one == expected, "the Python results differ from mcexp's"
        accepted = sum(s for s, _ in two)
        print(f"mcexp run -j 2:           {mcexp_s:7.2f} s wall, {mcexp_cpu:7.2f} s CPU "
              f"({len(rows)} rows, {accepted} schedulable)")
        print(f"Python, 2 worker threads: {two_s:7.2f} s wall, {two_cpu:7.2f} s CPU = "
              f"{two_s / mcexp_s:.2f} x mcexp's wall time, {two_cpu / mcexp_cpu:.2f} x its CPU time")
        print(f"Python, 1 worker thread:  {one_s:7.2f} s wall, {one_cpu:7.2f} s CPU "
              f"-> 2 threads are {one_s / two_s:.2f} x faster")
        # On a machine with other work, the wall times say how much CPU the
        # runs got; CPU over wall says how many cores a run kept busy.
        print(f"cores kept busy (CPU/wall): mcexp {mcexp_cpu / mcexp_s:.2f}, Python 2 threads "
              f"{two_cpu / two_s:.2f}, 1 thread {one_cpu / one_s:.2f}")
    alone, during = gil_probe()
    print(f"Python loop on the main thread: {alone / 1e6:.2f} M iterations/s alone, {during / 1e6:.2f} M/s "
          f"while another thread analyses an 800-job instance")
    for name, (wall, inner) in per_call_overhead().items():
        extra = f", library {inner:.2f} us, overhead {wall - inner:.2f} us" if inner else ""
        print(f"per call of {name}() on a one-job instance: {wall:.2f} us{extra}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
