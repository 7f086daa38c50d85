"""TaskSet: periodic task sets read from their file or made from Python objects,
unrolled over the hyperperiod, against `mcgraph unroll` on a small hand-written
set, and the library's refusals as ValueError."""
import csv

import pytest

import mcsched

# Two tasks with hyperperiod 12: `sense` (period 4, deadline 3, a chain with a
# HI job) and `act` (period 6, offset 1, deadline period - offset = 5, one job
# whose window [1, 4] lies inside the deadline).
TWO_TASKS = """\
[[task]]
name = "sense"
period = 4
deadline = 3
jobs = [ { name = "read", wcet = 1 },
         { name = "filter", wcet = 1, wcet_hi = 2, criticality = "HI" } ]
arcs = [ ["read", "filter"] ]

[[task]]
name = "act"
period = 6
offset = 1
jobs = [ { name = "drive", wcet = 2, arrival = 1, deadline = 4 } ]
"""

# The hyperperiod written out: copies by release (sense#0 at 0, act#0 at 1,
# sense#1 at 4, act#1 at 7, sense#2 at 8), each job's window shifted by it.
UNROLLED_JOBS = [
    (0, 3, "LO", 1, 1), (0, 3, "HI", 1, 2),
    (2, 5, "LO", 2, 2),
    (4, 7, "LO", 1, 1), (4, 7, "HI", 1, 2),
    (8, 11, "LO", 2, 2),
    (8, 11, "LO", 1, 1), (8, 11, "HI", 1, 2),
]
UNROLLED_ARCS = [(0, 1), (3, 4), (6, 7)]
MAP = [
    (0, "sense", 0, "read", 0, 3), (1, "sense", 0, "filter", 0, 3),
    (2, "act", 0, "drive", 1, 6),
    (3, "sense", 1, "read", 4, 7), (4, "sense", 1, "filter", 4, 7),
    (5, "act", 1, "drive", 7, 12),
    (6, "sense", 2, "read", 8, 11), (7, "sense", 2, "filter", 8, 11),
]


@pytest.fixture
def two_tasks(tmp_path):
    path = tmp_path / "two.toml"
    path.write_text(TWO_TASKS)
    return path


def python_two_tasks():
    """The same set from Python objects: a job list with named nodes and an Instance."""
    drive = mcsched.Instance([(1, 4, "LO", 2)])
    return mcsched.TaskSet([
        {"name": "sense", "period": 4, "deadline": 3, "graph": [(0, 3, "LO", 1), (0, 3, "HI", 1, 2)],
         "arcs": [(0, 1)], "nodes": ["read", "filter"]},
        {"name": "act", "period": 6, "offset": 1, "graph": drive, "nodes": ["drive"]},
    ])


def test_unroll_gives_the_written_out_hyperperiod_and_map(two_tasks):
    ts = mcsched.TaskSet.read(two_tasks)
    assert (ts.hyperperiod, ts.num_jobs, len(ts)) == (12, 8, 2)
    assert [(t.name, t.period, t.deadline, t.offset, t.nodes) for t in ts.tasks] == [
        ("sense", 4, 3, 0, ("read", "filter")), ("act", 6, 5, 1, ("drive",))]
    u = ts.unroll()
    assert u.hyperperiod == 12
    assert [j.as_tuple() for j in u.instance.jobs] == UNROLLED_JOBS
    assert [tuple(a) for a in u.instance.arcs] == UNROLLED_ARCS
    assert [tuple(r) for r in u.map] == MAP
    assert u.map[5].task == "act" and u.map[5].copy == 1 and u.map[5].node == "drive"


@pytest.mark.parametrize("made", ["file", "python"])
def test_unroll_writes_what_mcgraph_unroll_writes(run, two_tasks, tmp_path, made):
    out, map_path = tmp_path / "inst.txt", tmp_path / "map.csv"
    r = run("mcgraph", "unroll", two_tasks, "--out", out, "--map", map_path)
    assert r.returncode == 0, r.stderr
    ts = mcsched.TaskSet.read(two_tasks) if made == "file" else python_two_tasks()
    u = ts.unroll()
    assert u.instance.text == out.read_text()
    assert u.map_text == map_path.read_text()
    with open(map_path, newline="") as f:
        rows = list(csv.DictReader(f))
    assert [(f"J{m.job + 1}", m.task, str(m.copy), m.node, str(m.release), str(m.deadline)) for m in u.map] == [
        tuple(row.values()) for row in rows]
    # The figures are the lines mcgraph prints after the task lines.
    figures = ts.figures(processors=1, delta=1)
    assert figures.text in r.stdout


def test_figures_per_task_and_conditions(two_tasks):
    ts = mcsched.TaskSet.read(two_tasks)
    f = ts.figures(processors=1, delta=1)
    sense, act = f.tasks
    assert (sense.name, sense.lo_work, sense.hi_work, sense.span, sense.span_fits) == ("sense", 2, 2, 5, False)
    assert sense.lo_utilisation == pytest.approx(2 / 4) and sense.hi_utilisation == pytest.approx(2 / 4)
    assert sense.density == pytest.approx(2 / 3)
    assert (act.lo_work, act.hi_work, act.span, act.span_fits) == (2, 0, 3, True)
    assert f.lo_utilisation == pytest.approx(2 / 4 + 2 / 6)
    assert f.max_lo_utilisation == pytest.approx(2 / 4)
    # 8 engine accesses of 1 in a hyperperiod of 12.
    assert f.engine_load == pytest.approx(8 / 12)
    assert (f.spans_fit, f.lo_fits, f.engine_fits, f.holds) == (False, True, True, False)
    # With no engine time the chain of `sense` (1 + 2 at HI) fits its deadline 3.
    assert ts.figures(delta=0).spans_fit


def test_round_trips_through_text_and_tasks(two_tasks, tmp_path):
    ts = mcsched.TaskSet.read(two_tasks)
    copy = tmp_path / "copy.toml"
    ts.write(copy)
    again = mcsched.TaskSet.read(copy)
    rebuilt = mcsched.TaskSet(ts.tasks)
    for other in (again, rebuilt):
        assert other.unroll().map_text == ts.unroll().map_text
        assert other.unroll().instance.text == ts.unroll().instance.text


def test_graph_file_tasks_take_the_import_options(tmp_path):
    (tmp_path / "pipe.dot").write_text("digraph p {\n  a [wcet=2]; b [wcet=3, criticality=HI];\n  a -> b;\n}\n")
    (tmp_path / "set.toml").write_text(
        '[[task]]\nname = "pipe"\nperiod = 20\ndeadline = 15\ngraph = "pipe.dot"\n'
        'import = { hi_budget = "factor:2" }\n')
    from_file = mcsched.TaskSet.read(tmp_path / "set.toml")
    from_python = mcsched.TaskSet([{"name": "pipe", "period": 20, "deadline": 15, "graph": tmp_path / "pipe.dot",
                                    "import_options": {"hi_budget": "factor:2"}}])
    for ts in (from_file, from_python):
        (task,) = ts.tasks
        assert task.nodes == ("a", "b")
        # The default window is the task's whole deadline.
        assert [j.as_tuple() for j in task.instance.jobs] == [(0, 15, "LO", 2, 2), (0, 15, "HI", 3, 6)]
    assert from_python.unroll().map_text == from_file.unroll().map_text


@pytest.mark.parametrize("text, message", [
    ('[[task]]\nname = "a"\nperiod = 4\noffset = 1\ndeadline = 4\njobs = [ { wcet = 1 } ]\n',
     "two.toml:1: task 'a': deadline 4 is beyond period - offset = 4 - 1 = 3"),
    ('[[task]]\nname = "a"\nperiod = 10\ndeadline = 3\njobs = [ { name = "x", wcet = 1, deadline = 5 } ]\n',
     "task 'a': node 'x': its window [0, 5] does not fit the task's deadline 3"),
    ('[[task]]\nname = "a"\nperiod = 4\njobs = [ { wcet = 1 } ]\n' * 2, "task 'a' is named twice"),
    ('[[task]]\nname = "a"\nperiod = 4\njobs = [ { wcet = 1 } ]\ncolour = "red"\n', "unknown key 'colour'"),
    ('[[task]]\nname = "a"\nperiod = 4\ngraph = "missing.dot"\n', "task 'a'"),
])
def test_read_refuses_with_the_library_message(tmp_path, text, message):
    path = tmp_path / "two.toml"
    path.write_text(text)
    with pytest.raises(ValueError) as e:
        mcsched.TaskSet.read(path)
    assert message in str(e.value)
    assert str(e.value).startswith(str(path))


@pytest.mark.parametrize("tasks, message", [
    ([{"name": "a", "period": 4, "offset": 1, "deadline": 4, "graph": [(0, 1, "LO", 1)]}],
     "TaskSet: task 'a': deadline 4 is beyond period - offset = 4 - 1 = 3"),
    ([{"name": "a,b", "period": 4, "graph": [(0, 1, "LO", 1)]}], "task 'a,b': the name may not hold ','"),
    ([{"name": "a", "period": 4, "graph": [(0, 1, "LO", 1)], "nodes": ["x", "y"]}],
     "task 'a': 2 node names for 1 jobs"),
    ([{"name": "a", "period": 4, "graph": [(0, 1, "LO", 1)], "colour": "red"}], "task 0: unknown key 'colour'"),
    ([{"name": "a", "period": 4, "graph": "pipe.dot", "import_options": {"colour": "red"}}],
     "TaskSet: task 'a': unknown key 'colour' in the import options"),
])
def test_python_tasks_are_refused_with_the_library_message(tasks, message):
    with pytest.raises(ValueError) as e:
        mcsched.TaskSet(tasks)
    assert message in str(e.value)


def test_unroll_refuses_a_hyperperiod_over_the_limit(two_tasks):
    ts = mcsched.TaskSet.read(two_tasks)
    with pytest.raises(ValueError, match=r"hyperperiod 12 would hold 8 jobs, more than the 7 "):
        ts.unroll(max_jobs=7)
    assert len(ts.unroll(max_jobs=8).instance) == 8
    # Two prime periods: 999,983 + 1,000,003 copies of one job each.
    primes = mcsched.TaskSet([{"name": n, "period": p, "graph": [(0, 1, "LO", 1)]}
                              for n, p in (("a", 999983), ("b", 1000003))])
    assert primes.num_jobs == 1999986
    with pytest.raises(ValueError, match=r"would hold 1,999,986 jobs, more than the 1,000,000 "):
        primes.unroll()
    # Within the job bound, the hyperperiod still has to fit the instance's times.
    with pytest.raises(ValueError, match=r"beyond the instance time range"):
        primes.unroll(max_jobs=10**7)
    with pytest.raises(ValueError, match="max_jobs must be at least 1"):
        ts.unroll(max_jobs=0)
