"""No reference leaks: 100,000 calls across the module's entry points,
results and exceptions, leave no Python objects behind."""
import gc
import sys
import tracemalloc

import mcsched

JOBS = [(0, 20, "LO", 2), (0, 30, "HI", 3, 5), (2, 40, "HI", 2, 4)]
ARCS = [(0, 1), ("J2", "J3")]
CALLS = 100_000


def test_no_leak_over_100000_calls():
    inst = mcsched.Instance(JOBS, ARCS)
    arg = mcsched.Job(0, 20, "LO", 2)
    calls = [
        lambda: mcsched.Instance(JOBS, ARCS),
        lambda: mcsched.Instance([arg], []).jobs,
        lambda: inst.arcs,
        lambda: mcsched.loads(inst, 1),
        lambda: str(mcsched.loads(inst, 1, mixed=True)),
        lambda: mcsched.analyse(inst, 1, 1, tables=False).lo_priorities,
        lambda: mcsched.analyse(inst, 2, 1).lo_table.columns(),
        lambda: mcsched.analyse(inst, 2, 1).hi_table.intervals,
        lambda: inst.windows("HI"),
        lambda: mcsched.schedulable(inst, 1, "edf_ds_2t"),
    ]
    failing = [
        lambda: mcsched.loads(inst, 50),                      # CheckFailure
        lambda: mcsched.Instance([(0, 5, "LO", 9)]),           # CheckFailure
        lambda: mcsched.Instance(JOBS, [(0, 9)]),              # ValueError
        lambda: mcsched.analyse(inst, "2"),                    # TypeError
    ]

    def round_of_calls(n):
        for k in range(n):
            i = k % (len(calls) + len(failing))
            if i < len(calls):
                calls[i]()
            else:
                try:
                    failing[i - len(calls)]()
                except (ValueError, TypeError):
                    pass

    per_round = len(calls) + len(failing)
    round_of_calls(10 * per_round)  # caches, interned strings
    gc.collect()
    refs_before = sys.getrefcount(inst), sys.getrefcount(arg)
    tracemalloc.start()
    before = tracemalloc.take_snapshot()
    round_of_calls(CALLS)
    gc.collect()
    after = tracemalloc.take_snapshot()
    tracemalloc.stop()
    grown = sum(s.size_diff for s in after.compare_to(before, "filename") if s.size_diff > 0)
    # One leaked object per call would be over 100,000 x 16 bytes.
    assert grown < 64 * 1024, [str(s) for s in after.compare_to(before, "lineno")[:5]]
    assert (sys.getrefcount(inst), sys.getrefcount(arg)) == refs_before
