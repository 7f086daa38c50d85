"""import_graph with mcgraph import's options and its report, graph_info and
export_graph, each against the program on small hand-written graphs."""
import pytest

import mcsched

# One source, `width` parallel tasks, one sink, none with a cost.
def fan(width):
    middle = "".join(f"  s -> m{k}; m{k} -> t;\n" for k in range(width))
    return "digraph fan {\n" + middle + "}\n"


GRAPHS = {
    "fan.dot": fan(6),
    "wide.dot": fan(20),
    # An interior task measured at 0 and one with a negative cost: raised to the minimum budget.
    "zero.dot": "digraph z {\n  a [wcet=2.5]; b [wcet=0]; c [wcet=-2]; d [wcet=3, criticality=HI];\n"
                "  a -> b; b -> c; c -> d;\n}\n",
    "pipeline.tgff": """@HYPERPERIOD 600

@TASK_GRAPH 0 {
	PERIOD 300
	TASK t0_0	TYPE 1
	TASK t0_1	TYPE 0
	TASK t0_2	TYPE 1
	ARC a0_0 	FROM t0_0  TO  t0_1 TYPE 0
	ARC a0_1 	FROM t0_0  TO  t0_2 TYPE 0
	HARD_DEADLINE d0_0 ON t0_2 AT 250
}

@TASK_GRAPH 1 {
	PERIOD 600
	TASK t1_0	TYPE 0
	TASK t1_1	TYPE 1
	ARC a1_0 	FROM t1_0  TO  t1_1 TYPE 0
	HARD_DEADLINE d1_0 ON t1_1 AT 500
}

@PE 0 {
# type version valid exec_time
  0    0    1    12.5
  1    0    1    30
}

@PE 1 {
# type version valid exec_time
  0    0    1    6
  1    0    1    15
}
""",
}


class Index:
    """An integer type that is not int, as numpy's are: it says so through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.fixture
def graphs(tmp_path):
    for name, text in GRAPHS.items():
        (tmp_path / name).write_text(text)
    return tmp_path


# Each case: the file, the keywords and the flags meaning the same. The
# instances, the notes, the mapping and feasibility lines and the warnings are
# mcgraph's.
IMPORT_CASES = [
    ("fan.dot", {"default_cost": 3, "window": "platform", "processors": Index(2)},
     ["--default-cost", "3", "--window", "platform", "--processors", "2"]),
    ("fan.dot", {"default_cost": "uniform:2:9", "seed": Index(5), "slack": 1.5},
     ["--default-cost", "uniform:2:9", "--seed", "5", "--slack", "1.5"]),
    ("wide.dot", {"default_cost": 1}, ["--default-cost", "1"]),
    ("wide.dot", {"default_cost": 1, "window": "platform", "processors": 4, "delta": 3},
     ["--default-cost", "1", "--window", "platform", "--processors", "4", "--delta", "3"]),
    ("zero.dot", {"min_cost": 3}, ["--min-cost", "3"]),
    ("zero.dot", {"hi": "all", "hi_budget": "factor:1.5", "rounding": "nearest", "scale": "0.5"},
     ["--hi", "all", "--hi-budget", "factor:1.5", "--rounding", "nearest", "--scale", "0.5"]),
    ("zero.dot", {"hi_share": 0.5, "seed": 2**64 - 1, "window": "asap-alap"},
     ["--hi", "share:0.5", "--seed", str(2**64 - 1), "--window", "asap-alap"]),
    ("pipeline.tgff", {"table": "PE 1", "dags": "split", "window": "asap-alap", "delta": 2},
     ["--table", "PE 1", "--dags", "split", "--window", "asap-alap", "--delta", "2"]),
    ("pipeline.tgff", {"cost": "exec_time", "window": "dag"}, ["--cost", "exec_time", "--window", "dag"]),
]


@pytest.mark.parametrize("name,options,flags", IMPORT_CASES)
def test_import_options_and_report_agree_with_mcgraph(graphs, run, name, options, flags):
    path = str(graphs / name)
    out = graphs / "out.txt"
    done = run("mcgraph", "import", path, "--out", out, *flags)
    assert done.returncode == 0, done.stderr
    result, report = mcsched.import_graph(path, report=True, **options)
    if options.get("dags") == "split":
        assert [i.text for i in result] == [(graphs / f"out-{k}.txt").read_text() for k in (1, 2)]
    else:
        assert result.text == out.read_text()
    printed = [line for line in done.stdout.splitlines() if not line.startswith("wrote ")]
    assert printed == [report.summary, *report.mapping, *report.feasibility]
    errors = done.stderr.splitlines()
    assert [line[len("mcgraph: note: "):] for line in errors if line.startswith("mcgraph: note: ")] == report.notes
    warned = [line.split("warning: ")[1].split(" (--window")[0] for line in errors if "warning: " in line]
    assert warned == [w.split(" (window=")[0] for w in report.warnings]
    assert len(report.fewest_processors) == len(report.feasibility)
    assert all((f is None) == ("processors that could work: none" in line)
               for f, line in zip(report.fewest_processors, report.feasibility))
    assert [len(tasks) for tasks in report.job_tasks] == [len(i) for i in (result if isinstance(result, list)
                                                                             else [result])]


def test_import_report_details(graphs):
    inst, report = mcsched.import_graph(graphs / "zero.dot", report=True)
    assert report.format == "dot"
    assert report.job_tasks == [["a", "b", "c", "d"]]
    assert [n for n in report.notes if "'b'" in n or "'c'" in n] and len(report.notes) >= 2
    assert [j.lo_budget for j in inst.jobs] == [3, 1, 1, 3]
    # Twenty engine accesses and more cannot fit twice the critical path: the report says so.
    _, wide = mcsched.import_graph(graphs / "wide.dot", report=True, default_cost=1)
    assert wide.fewest_processors == [None] and "engine is held 22 x 1" in wide.warnings[0]
    _, fits = mcsched.import_graph(graphs / "wide.dot", report=True, default_cost=1, window="platform",
                                   processors=4)
    assert fits.fewest_processors[0] is not None and fits.warnings == []


# Refusals: the file's fault with mcgraph's message, a bad value naming the
# keyword, a keyword that is no option.
def test_import_refusals(graphs, run):
    done = run("mcgraph", "import", graphs / "zero.dot", "--strict", "--out", graphs / "x.txt")
    assert done.returncode != 0
    with pytest.raises(ValueError) as strict:
        mcsched.import_graph(str(graphs / "zero.dot"), strict=True)
    assert done.stderr.splitlines()[-1] == f"mcgraph: {strict.value}"
    with pytest.raises(ValueError, match="default-cost|default_cost"):
        mcsched.import_graph(graphs / "fan.dot")
    for options, text in [({"window": "wide"}, "window: 'wide'"),
                          ({"hi_budget": "factor:0.5"}, "hi_budget: 'factor:0.5'"),
                          ({"hi": "share:1.5"}, "hi: 'share:1.5'"),
                          ({"min_cost": 0}, "min_cost: '0'"),
                          ({"default_cost": "uniform:9:2"}, "default_cost"),
                          ({"dags": "both"}, "dags: 'both'")]:
        with pytest.raises(ValueError, match=text):
            mcsched.import_graph(graphs / "zero.dot", **options)
    for options, text in [({"hi_factor": 2}, "hi_budget='factor:F'"), ({"colour": "red"}, "colour"),
                          ({"strict": 1}, "strict"), ({"delta": True}, "delta"),
                          ({"hi": "all", "hi_share": 0.5}, "not both")]:
        with pytest.raises(TypeError, match=text):
            mcsched.import_graph(graphs / "zero.dot", **options)


SMALL = "0 20 1 2 2\n0 20 2 3 5\n0 20 1 4 4\n( J1 J2 )\n"


def test_graph_info_agrees_with_mcgraph(graphs, run):
    cases = [("wide.dot", {"default_cost": 1, "window": "platform"}, ["--default-cost", "1", "--window", "platform"]),
             ("pipeline.tgff", {"table": "PE 0", "delta": 2}, ["--table", "PE 0", "--delta", "2"])]
    for name, options, flags in cases:
        path = str(graphs / name)
        done = run("mcgraph", "info", path, "--processors", "2,4", *flags)
        assert done.returncode == 0, done.stderr
        info = mcsched.graph_info(path, processors=(2, 4), **options)
        header = f"graph {path} ({info.format}), {info.dags} DAG{'s' if info.dags != 1 else ''}"
        assert done.stdout == "\n".join([header, *info.mapping]) + "\n" + info.text + info.feasibility + "\n", name
    (graphs / "small.txt").write_text(SMALL)
    done = run("mcgraph", "info", graphs / "small.txt", "--processors", "2")
    info = mcsched.graph_info(graphs / "small.txt", processors=[2])
    assert done.stdout == f"instance {graphs / 'small.txt'}\n" + info.text + info.feasibility + "\n"
    assert info.format is None and info.notes == []
    assert info.figures == {
        "jobs": 3, "hi_jobs": 1, "lo_jobs": 2, "arcs": 1, "depth": 2, "widest_level": 2,
        "critical_path_lo": 7, "critical_path_hi": 9, "work_lo": 9, "work_hi": 5, "first_arrival": 0,
        "deadline": 20, "span": 20, "engine_utilisation": 3 / 20, "utilisation": {2: (9 / 40, 5 / 40)}}
    assert info.fewest_processors == 1
    with pytest.raises(TypeError, match="dags"):
        mcsched.graph_info(graphs / "pipeline.tgff", dags="split")


def test_export_graph_agrees_with_mcgraph(graphs, run):
    (graphs / "small.txt").write_text(SMALL)
    inst = mcsched.Instance.read(graphs / "small.txt")
    for fmt, flags, options in [("dot", ["--rank-asap", "--delta", "2"], {"rank_asap": True, "delta": 2}),
                                ("dot", [], {}), ("wfjson", [], {})]:
        expected = graphs / f"mcgraph.{fmt}"
        done = run("mcgraph", "export", graphs / "small.txt", "--format", fmt, "--out", expected, *flags)
        assert done.returncode == 0, done.stderr
        mine = graphs / f"small.{fmt}"   # the default name is the file's, as mcgraph's is the instance's
        assert mcsched.export_graph(inst, mine, fmt, **options) is None
        assert mine.read_text() == expected.read_text()
        assert mcsched.export_graph(inst, format=fmt, name="small", **options) == expected.read_text()
        # Both exports read back as the same instance.
        assert mcsched.import_graph(mine).text == SMALL
    with pytest.raises(ValueError, match="format"):
        mcsched.export_graph(inst, format="svg")
    with pytest.raises(TypeError):
        mcsched.export_graph(SMALL, graphs / "x.dot")
