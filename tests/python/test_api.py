"""The model side of the module: the ways to build an instance, what it
derives (windows, engine-access instance, stretch), the EDF drivers, table
columns, and results that do not depend on threads."""
import concurrent.futures
import copy

import networkx
import numpy
import pytest

import mcsched

CHAIN = [(0, 20, "LO", 4), (0, 40, "HI", 5, 9), (5, 60, "HI", 6, 10)]
CHAIN_TEXT = "0 20 1 4 4\n0 40 2 5 9\n5 60 2 6 10\n( J1 J2 )\n( J2 J3 )\n"


def chain_graph():
    g = networkx.DiGraph()
    for name, (a, d, x, lo, *hi) in zip("abc", CHAIN):
        g.add_node(name, arrival=a, deadline=d, criticality=x, lo_budget=lo, **({"hi_budget": hi[0]} if hi else {}))
    g.add_edges_from([("a", "b"), ("b", "c")])
    return g


@pytest.mark.parametrize("build", [
    lambda: mcsched.Instance(CHAIN, [(0, 1), (1, 2)]),
    lambda: mcsched.Instance([list(j) for j in CHAIN], [["J1", "J2"], ("J2", 2)]),
    lambda: mcsched.Instance([mcsched.Job(*j) for j in CHAIN], ((0, 1), (1, 2))),
    lambda: mcsched.Instance([dict(zip(("arrival", "deadline", "criticality", "lo_budget", "hi_budget"), j))
                              for j in CHAIN], [(0, 1), (1, 2)]),
    lambda: mcsched.Instance([(a, d, 1 if x == "LO" else 2, *b) for a, d, x, *b in CHAIN], [(0, 1), (1, 2)]),
    lambda: mcsched.Instance(chain_graph()),
], ids=["tuples", "lists_and_names", "jobs", "dicts", "numeric_criticality", "networkx"])
def test_every_form_builds_the_same_instance(build, tmp_path):
    inst = build()
    assert inst.text == CHAIN_TEXT
    assert inst.arcs == [(0, 1), (1, 2)] and inst.arcs[0].target == 1
    j = inst["J2"]
    assert (j.id, j.name, j.criticality, j.lo_budget, j.hi_budget) == (1, "J2", "HI", 5, 9)
    assert inst.jobs[0] == mcsched.Job(0, 20, "LO", 4) and inst.jobs[0].hi_budget == 4
    path = tmp_path / "in.txt"
    inst.write(path)
    assert path.read_text() == CHAIN_TEXT and mcsched.Instance.read(path).text == CHAIN_TEXT


def test_networkx_round_trip_and_attribute_names():
    inst = mcsched.Instance(chain_graph())
    assert inst.nodes == ("a", "b", "c")
    g = inst.to_networkx()
    assert list(g.edges) == [(0, 1), (1, 2)] and g.nodes[1]["name"] == "J2" and g.nodes[2]["hi_budget"] == 10
    renamed = networkx.relabel_nodes(chain_graph(), {"a": "x"})
    for _, attrs in renamed.nodes(data=True):
        attrs["wcet"] = attrs.pop("lo_budget")
    assert mcsched.Instance.from_networkx(renamed, lo_budget="wcet").text.splitlines()[:3] == \
        CHAIN_TEXT.splitlines()[:3] and renamed.number_of_nodes() == 3
    with pytest.raises(ValueError, match="no attribute 'lo_budget'"):
        mcsched.Instance.from_networkx(renamed)
    with pytest.raises(ValueError, match="directed"):
        mcsched.Instance(networkx.Graph(chain_graph()))


def test_dependencies_by_level():
    inst = mcsched.Instance(CHAIN, [(0, 1), (1, 2)])
    assert inst.successors(0) == [1] and inst.successors(0, transitive=True) == [1, 2]
    assert inst.predecessors("J3", "HI") == [1] and inst.predecessors(1, "HI") == []  # J1 is LO
    assert (len(inst), inst.num_jobs("HI"), inst.num_arcs) == (3, 2, 2)


def test_windows_propagated_with_the_level_budgets():
    inst = mcsched.Instance(CHAIN, [(0, 1), (1, 2)])
    # ASAP: J2 may start after J1's 4 units, J3 after J2's 5 (9 in HI, where J1 -> J2 is no arc).
    assert inst.windows("LO", "asap") == [(0, 20), (4, 40), (9, 60)]
    assert inst.windows("HI", "asap") == [(0, 20), (0, 40), (9, 60)]
    tight = mcsched.Instance([(0, 50, "LO", 4), (0, 20, "LO", 6)], [(0, 1)])
    assert tight.windows("LO", "alap") == [(0, 14), (0, 20)]
    assert tight.windows("LO", "both") == [(0, 14), (4, 20)]
    assert inst.text == CHAIN_TEXT  # unchanged


def test_engine_instance():
    inst = mcsched.Instance(CHAIN, [(0, 1), (1, 2)])
    plain = inst.engine_instance(2)
    assert len(plain) == 6 and plain.arcs == [(0, 4), (1, 5), (3, 0), (4, 1), (5, 2)]
    # Engine job of J1: deadline 20 - 4; widened: never shorter than delta.
    assert [(j.arrival, j.deadline, j.lo_budget) for j in plain.jobs[3:]] == [(0, 16, 2), (0, 31, 2), (5, 50, 2)]
    narrow = mcsched.Instance([(0, 10, "LO", 9)])
    assert narrow.engine_instance(3, rule="widened").jobs[1].deadline == 3
    with pytest.raises(mcsched.CheckFailure):
        narrow.engine_instance(3)


def test_stretch_writes_what_timestretch_writes(tmp_path, run, examples):
    src = examples / "small.txt"
    out = run("timestretch", src, 7, tmp_path / "out.txt")
    assert out.returncode == 0
    assert mcsched.Instance.read(src).stretch(7).text == (tmp_path / "out.txt").read_text()


def test_analyses_by_name():
    # Two jobs of density 0.8 in the same window fit on two processors, not on one.
    pair = mcsched.Instance([(0, 10, "HI", 4, 8), (0, 10, "HI", 4, 8)])
    for analysis in ("edf", "edf_ds_2t", "edf_allhi"):
        assert not mcsched.schedulable(pair, 1, analysis)
        assert mcsched.schedulable(pair, 2, analysis)
    assert mcsched.schedulable(pair, 2) == mcsched.analyse(pair, 2).schedulable
    # The load bound rules out one processor for the engine-access pair (two
    # engine jobs of 6 in a window of 10) and says nothing for more.
    assert not mcsched.schedulable(pair, 2, "load_bound", delta=6)
    assert mcsched.schedulable(pair, 2, "load_bound", delta=1)


def test_processors_beyond_the_jobs_answer_as_just_above(examples):
    # The simulations never use more processors than there are jobs, so the
    # largest count costs no more than the job count (it once ran out of memory).
    for inst in (mcsched.Instance(CHAIN, [(0, 1), (1, 2)]), mcsched.Instance.read(examples / "small.txt")):
        def key(a):
            return (a.schedulable, a.deciding, a.lo_priorities, a.hi_priorities,
                    [t.intervals if t else None for t in (a.lo_table, a.hi_table)])
        just_above = key(mcsched.analyse(inst, len(inst) + 1, 1))
        assert key(mcsched.analyse(inst, 2**31 - 1, 1)) == just_above
        for analysis in mcsched.ANALYSES:
            assert mcsched.schedulable(inst, 2**31 - 1, analysis) == \
                mcsched.schedulable(inst, len(inst) + 1, analysis), analysis


def test_table_columns_are_numpy_arrays(examples):
    a = mcsched.analyse(mcsched.Instance.read(examples / "small.txt"), 2, 1)
    cols = a.lo_table.columns()
    assert list(cols) == ["job", "resource", "processor", "start", "end"]
    assert all(isinstance(c, numpy.ndarray) and len(c) == len(a.lo_table) for c in cols.values())
    assert cols["start"].dtype == numpy.int32 and cols["resource"].dtype.kind == "U"
    engine = cols["resource"] == "engine"
    assert (cols["processor"][engine] == -1).all() and (cols["end"][engine] - cols["start"][engine] == 1).all()
    assert list(cols["job"][~engine]) == [iv.job for iv in a.lo_table.intervals if iv.resource == "processor"]
    assert a.hi_table.name == "HI*" and set(cols["job"]) >= set(a.hi_table.columns()["job"])


def test_results_do_not_depend_on_threads(examples):
    study = mcsched.generate({"seed": 3, "instances": 6, "processors": [2], "deltas": [1],
                              "utilisation": [0.5, 1.5], "shape": [{"kind": "random", "jobs": 15,
                                                                    "arc_probability": 0.1}]})
    def key(inst, threads=1):
        a = mcsched.analyse(inst, 2, 1, threads=threads)
        return a.schedulable, a.deciding, a.lo_priorities, a.lo_table.intervals if a.lo_table else None
    sequential = [key(s.instance) for s in study]
    assert [key(s.instance, threads=0) for s in study] == sequential
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        # Each instance twice at once: analyses of one instance wait for each other.
        parallel = list(pool.map(key, [s.instance for s in study for _ in range(2)]))
    assert parallel[::2] == parallel[1::2] == sequential
    clone = copy.deepcopy(study[0].instance)
    assert clone.text == study[0].instance.text and clone._c is not study[0].instance._c


def test_every_public_name_is_documented():
    undocumented = [name for name in mcsched.__all__ if not (getattr(mcsched, name).__doc__ or "").strip()]
    assert undocumented == []
    assert set(mcsched.__all__) <= set(dir(mcsched)) and mcsched.Analysis.__module__ == "mcsched"
