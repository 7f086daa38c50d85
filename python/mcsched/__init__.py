"""Mixed-criticality scheduling of task graphs with a shared engine.

The library behind the programs mcplan, demandgauge, timestretch, mctable and
mcexp, for studies run from Python. Every job holds the one shared engine for
`delta` time units before it runs on one of the processors.

    import mcsched
    inst = mcsched.Instance.read("examples/small.txt")
    mcsched.loads(inst, delta=1)            # what `demandgauge small.txt 1` prints
    a = mcsched.analyse(inst, processors=2, delta=1)   # `mcplan small.txt 1 2`
    a.schedulable, a.deciding, a.lo_priorities
    pandas.DataFrame(a.lo_table.columns())  # the LO time table, one row per interval

Instances come from instance files (Instance.read), from lists of jobs and
arcs (Instance(jobs, arcs)) or from a networkx DiGraph whose nodes carry the
job attributes (Instance(graph), Instance.from_networkx). Studies come from
the experiment generator (generate), the same instances `mcexp gen` writes,
and from task-graph files (import_graph, with every option of `mcgraph
import`; graph_info and export_graph give what `mcgraph info` and `mcgraph
export` give).

Results agree with the programs: loads() prints what demandgauge prints,
analyse() finds mcplan's verdict, priority tables and time tables, and
export_tables() writes what `mctable export` writes.

Errors: a failed check of the library (an invalid job, a cyclic arc, an
engine time that does not fit) raises CheckFailure, a ValueError carrying the
report line the programs print; other bad arguments raise ValueError or
TypeError; files that cannot be read raise OSError. Nothing ends the
interpreter.

Threads: analyse(), loads(), schedulable() and generate() release the GIL, so
a concurrent.futures.ThreadPoolExecutor over many instances uses every core.
Analyses of one Instance object run one at a time.
"""

import collections as _collections
import collections.abc as _abc
import decimal as _decimal
import errno as _errno
import operator as _operator
import os as _os
import stat as _stat

from . import _mcsched
from ._config import to_toml as _to_toml, _value as _toml_value
from ._mcsched import Analysis, CheckFailure, Job, Loads, TimeTable

__version__ = _mcsched.__version__

__all__ = [
    "Instance", "Job", "Arc", "Loads", "Analysis", "TimeTable", "Interval", "Sample", "Study",
    "Violation", "Verification", "CheckFailure", "ANALYSES", "AnalysisInfo",
    "ImportReport", "GraphInfo", "TaskSet", "Task", "TaskFigures", "SetFigures", "Unrolled", "MapRow",
    "loads", "analyse", "schedulable", "analysis_info", "generate", "import_graph", "graph_info", "export_graph",
    "export_tables", "verify_tables",
]

Arc = _collections.namedtuple("Arc", "source target")
Arc.__doc__ = """A precedence arc between job ids: job `source` finishes before job `target` starts."""

Interval = _collections.namedtuple("Interval", "job resource processor start end")
Interval.__doc__ = """One row of a time table: job id, 'engine' or 'processor', the processor
(None on the engine), and the half-open interval [start, end)."""

Violation = _collections.namedtuple("Violation", "table rule text line")
Violation.__doc__ = """A broken rule of a time table: table ('LO', 'HI*', or '' for the instance
rule), the rule's name, what breaks it, and `line`, the line `mctable verify`
prints for it."""

AnalysisInfo = _collections.namedtuple("AnalysisInfo", "name models_engine schedulability_test runs decides cost")
AnalysisInfo.__doc__ = """What a library analysis is: its name (as mcexp's config and results name
it), whether its verdict accounts for the engine's time, whether True means
schedulable (else the verdict is a necessary condition: False rules the
instance out, True proves nothing), what it runs, what its verdict decides,
and its cost."""

_REGISTRY = tuple(AnalysisInfo(*entry) for entry in _mcsched._analyses())

ANALYSES = tuple(info.name for info in _REGISTRY)
"""The names of the library's analyses, the same as mcexp's (see analysis_info)."""

for _cls in (Analysis, CheckFailure, Job, Loads, TimeTable):
    _cls.__module__ = __name__

TimeTable.intervals = property(
    lambda self: self._intervals(Interval),
    doc="The rows as a list of Interval(job, resource, processor, start, end).")


def _int(value, name):
    # Any integer type, numpy's too (they say so through __index__); never bool.
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    value = _operator.index(value)
    if not -2**31 <= value < 2**31:
        raise ValueError(f"{name} {value} does not fit in a 32-bit integer")
    return value


def _path(value, name):
    try:
        path = _os.fsdecode(_os.fspath(value))
    except TypeError:
        raise TypeError(f"{name} must be a path (str or os.PathLike), not {type(value).__name__}") from None
    if "\0" in path:
        raise ValueError(f"{name} must not contain a NUL byte")
    return path


def _input_path(value, name):
    # Inputs are regular files: a FIFO or a device would block or never end.
    # A path that cannot be looked up is left to the reader's own error.
    path = _path(value, name)
    try:
        mode = _os.stat(path).st_mode
    except OSError:
        return path
    if _stat.S_ISDIR(mode):
        raise IsADirectoryError(_errno.EISDIR, _os.strerror(_errno.EISDIR), path)
    if not _stat.S_ISREG(mode):
        kind = ("a FIFO" if _stat.S_ISFIFO(mode) else "a character device" if _stat.S_ISCHR(mode)
                else "a block device" if _stat.S_ISBLK(mode) else "a socket" if _stat.S_ISSOCK(mode) else "special")
        raise OSError(f"{name} {path!r} is not a regular file ({kind})")
    return path


def _is_graph(obj):
    return hasattr(obj, "nodes") and hasattr(obj, "edges") and hasattr(obj, "is_directed")


class Instance:
    """A task graph: jobs with windows, criticalities and budgets, and precedence arcs.

    Instance(jobs=(), arcs=())
    Instance(graph)

    jobs: each a Job, a tuple or list (arrival, deadline, criticality,
    lo_budget[, hi_budget]) or a dict with those keys; criticality 'LO' or
    'HI' (or 1, 2). Job k gets id k and name 'J<k+1>'.
    arcs: pairs (from, to) of job ids (0-based ints) or names ('J1').
    graph: a networkx DiGraph whose nodes carry the attributes arrival,
    deadline, criticality, lo_budget and hi_budget (see from_networkx).

    Every job and arc is checked as it is added, as when mcplan reads an
    instance file: a job whose budget does not fit its window or an arc that
    closes a cycle raises CheckFailure with the same report line.

    An Instance does not change after it is made; stretch() and
    engine_instance() make new ones.
    """

    __slots__ = ("_c", "nodes")

    def __init__(self, jobs=(), arcs=()):
        if _is_graph(jobs):
            if tuple(arcs):
                raise TypeError("Instance(graph) takes the arcs from the graph; give no arcs")
            other = Instance.from_networkx(jobs)
            self._c, self.nodes = other._c, other.nodes
            return
        self._c = _mcsched._Instance(jobs, arcs)
        self.nodes = None

    @classmethod
    def _wrap(cls, c, nodes=None):
        inst = cls.__new__(cls)
        inst._c = c
        inst.nodes = nodes
        return inst

    # ------------------------------------------------------------ files

    @classmethod
    def read(cls, path):
        """Reads an instance file (the format mcplan reads: one line per job, then '( Jx Jy )' per arc).

        Raises OSError when the file cannot be opened and CheckFailure when its
        content breaks a rule (with mcplan's report line).
        """
        return cls._wrap(_mcsched._Instance._read(_input_path(path, "path")))

    def write(self, path):
        """Writes the instance file: job lines in id order, then the arcs sorted by source and target.

        A regular file is replaced atomically (a failed write, a full disk
        included, leaves the old file as it was); a device or a FIFO is
        written in place. Raises OSError.
        """
        _mcsched._write_file(_path(path, "path"), self.text)

    @property
    def text(self):
        """The instance-file text, as write() and timestretch write it."""
        return self._c._text()

    @property
    def hash(self):
        """'fnv1a64:<16 hex digits>' of the instance-file text, as table files record it."""
        return self._c._hash()

    # ------------------------------------------------------------ content

    def __len__(self):
        return len(self._c)

    @property
    def jobs(self):
        """The jobs as a list of Job, in id order."""
        return self._c._jobs()

    @property
    def arcs(self):
        """The precedence arcs as a list of Arc(source, target), sorted by source, then target."""
        return self._c._arcs(Arc)

    @property
    def num_arcs(self):
        """Number of precedence arcs."""
        return self._c.num_arcs

    def num_jobs(self, criticality=None):
        """Number of jobs, or of the jobs of one criticality ('LO' or 'HI')."""
        return len(self._c) if criticality is None else self._c._num_jobs(criticality)

    def __getitem__(self, job):
        """The Job with id `job` (int) or name `job` ('J1')."""
        return self._c._job(job)

    def successors(self, job, criticality="LO", transitive=False):
        """Ids of the direct (or, with transitive=True, all) successors of a job among the arcs of a level.

        The HI level holds the arcs between HI jobs.
        """
        return self._c._neighbours(job, criticality, True, transitive)

    def predecessors(self, job, criticality="LO", transitive=False):
        """Ids of the direct (or all) predecessors of a job among the arcs of a level."""
        return self._c._neighbours(job, criticality, False, transitive)

    # ------------------------------------------------------------ derived

    def engine_instance(self, delta, rule="plain"):
        """The engine-access instance: every job preceded by its own engine job of budget `delta`.

        Ids 0..n-1 are the jobs, id n+i is the engine job of job i (same arrival
        and criticality), with arcs n+i -> i and, for every arc (f, t), f -> n+t.
        rule 'plain' (the one mcplan's priority tables use) gives the engine job
        the deadline d - W (W the job's budget at its own criticality); 'widened'
        (demandgauge's) max(d - W, arrival + delta).
        """
        return Instance._wrap(self._c._engine_instance(_int(delta, "delta"), rule))

    def windows(self, criticality="LO", method="both"):
        """Windows (arrival, deadline) per job after propagation along the arcs with the level's budgets.

        method 'asap' raises each arrival to the longest path from the sources,
        'alap' lowers each deadline to the latest end that leaves every chain of
        successors its budgets, 'both' does ALAP, then ASAP. The instance itself
        is not changed. Returns a list of (arrival, deadline) in id order.
        """
        return self._c._windows(criticality, method)

    def stretch(self, factor):
        """The instance with every time value multiplied by `factor` (an int >= 1), as timestretch writes it.

        Raises ValueError naming the first value whose product does not fit in a
        32-bit integer.
        """
        return Instance._wrap(self._c._stretch(factor), self.nodes)

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return Instance._wrap(self._c._copy(), self.nodes)

    # ------------------------------------------------------------ networkx

    @classmethod
    def from_networkx(cls, graph, *, arrival="arrival", deadline="deadline", criticality="criticality",
                      lo_budget="lo_budget", hi_budget="hi_budget"):
        """An instance from a networkx DiGraph whose nodes carry the job attributes.

        Job k is the k-th node of graph.nodes (its insertion order); the
        keyword arguments name the node attributes to read. A node without the
        hi_budget attribute gets its lo_budget. The result's `nodes` attribute
        lists the graph's nodes in id order, so inst.nodes[k] is job k's node.
        """
        if not _is_graph(graph):
            raise TypeError(f"expected a networkx DiGraph, not {type(graph).__name__}")
        if not graph.is_directed():
            raise ValueError("the graph must be directed (a networkx DiGraph)")
        nodes = list(graph.nodes)
        if not nodes:
            raise ValueError("the graph has no node: an instance needs at least one job")
        ids = {node: k for k, node in enumerate(nodes)}
        jobs = []
        for node in nodes:
            attrs = graph.nodes[node]
            try:
                job = (attrs[arrival], attrs[deadline], attrs[criticality], attrs[lo_budget], attrs.get(hi_budget))
            except KeyError as missing:
                raise ValueError(f"node {node!r} has no attribute {missing}") from None
            _check_window(node, job)
            jobs.append(job)
        # A MultiDiGraph gives (u, v, key): parallel edges are one arc.
        arcs = sorted({(ids[e[0]], ids[e[1]]) for e in graph.edges})
        _check_acyclic(nodes, arcs)
        return cls._wrap(_mcsched._Instance(jobs, arcs), tuple(nodes))

    def to_networkx(self):
        """A networkx DiGraph: node k for job k with the attributes name, arrival, deadline, criticality,
        lo_budget, hi_budget, and one edge per arc."""
        import networkx
        g = networkx.DiGraph()
        for j in self.jobs:
            g.add_node(j.id, name=j.name, arrival=j.arrival, deadline=j.deadline, criticality=j.criticality,
                       lo_budget=j.lo_budget, hi_budget=j.hi_budget)
        g.add_edges_from(self.arcs)
        return g

    def __repr__(self):
        return (f"<mcsched.Instance: {len(self)} jobs ({self._c._num_jobs('HI')} HI), "
                f"{self._c.num_arcs} arcs>")


def _check_window(node, job):
    """Refuses, naming the node, a budget that cannot fit its window."""
    a, d, _, lo, hi = job
    try:
        a, d, lo = _operator.index(a), _operator.index(d), _operator.index(lo)
        hi = lo if hi is None else _operator.index(hi)
    except TypeError:
        return  # the job's own check names the field that is not an int
    if d <= a:
        raise ValueError(f"node {node!r}: deadline {d} is not after arrival {a}")
    if max(lo, hi) > d - a:
        raise ValueError(f"node {node!r}: budget {max(lo, hi)} does not fit the window [{a}, {d})")


def _check_acyclic(nodes, arcs):
    """Refuses a cycle, naming its nodes in order ('a -> b -> a')."""
    succ = [[] for _ in nodes]
    for u, v in arcs:
        succ[u].append(v)
    state = [0] * len(nodes)  # 0 unseen, 1 on the path, 2 done
    for root in range(len(nodes)):
        if state[root]:
            continue
        path, stack = [root], [iter(succ[root])]
        state[root] = 1
        while stack:
            nxt = next(stack[-1], None)
            if nxt is None:
                state[path.pop()] = 2
                stack.pop()
            elif state[nxt] == 1:
                cycle = path[path.index(nxt):] + [nxt]
                raise ValueError("the graph has a cycle: " + " -> ".join(repr(nodes[k]) for k in cycle))
            elif state[nxt] == 0:
                state[nxt] = 1
                path.append(nxt)
                stack.append(iter(succ[nxt]))


def _instance(obj):
    if not isinstance(obj, Instance):
        raise TypeError(f"expected a mcsched.Instance, not {type(obj).__name__}")
    return obj._c


def loads(instance, delta, mixed=False):
    """The loads of the engine-access instance on one processor, as `demandgauge [-m] FILE delta` prints them.

    Returns Loads: engine, lo and hi, or with mixed=True engine and mix;
    print() of it prints demandgauge's output. A delta that does not fit the jobs
    raises CheckFailure with demandgauge's report line.
    """
    return _mcsched._loads(_instance(instance), _int(delta, "delta"), bool(mixed))


def analyse(instance, processors=1, delta=1, *, tables=True, threads=1):
    """mcplan's analysis: priority tables, the mixed-criticality verdict and the time tables.

    The LO and HI priority tables are EDF with density separation on the
    engine-access instance; the verdict comes from simulating the LO scenario,
    then one scenario per HI job overrunning alone; when the instance is
    schedulable the LO and HI* time tables with engine access are built
    (tables=False skips them). The results are those of
    `mcplan FILE delta processors`.

    threads: threads that simulate the overrun scenarios of this one call
    (default 1, the right choice when a thread pool runs many analyses; 0 for
    the CPUs the process may use, for one large instance).

    Returns Analysis. The GIL is released while the library works.
    """
    return _mcsched._analyse(_instance(instance), _int(processors, "processors"), _int(delta, "delta"),
                             bool(tables), _int(threads, "threads"))


def analysis_info(name):
    """The AnalysisInfo of the library analysis `name` (one of ANALYSES)."""
    for info in _REGISTRY:
        if info.name == name:
            return info
    raise ValueError(f"unknown analysis {name!r} (known: {', '.join(ANALYSES)})")


def schedulable(instance, processors=1, analysis="check", *, delta=1, threads=1):
    """The verdict of one of the library's analyses, chosen by its mcexp name (see ANALYSES).

    The verdict is the `sched` column mcexp run writes for the analysis on
    `processors` processors and engine time `delta`: 'check' is
    analyse(instance, processors, delta).schedulable; 'load_bound' is a
    necessary condition only; the edf analyses analyse the instance as given,
    without engine jobs (their verdict does not depend on delta).
    analysis_info(name) says what each one runs and decides.

    threads: threads that simulate the overrun scenarios (default 1; 0 for
    the CPUs the process may use).
    """
    inst = _instance(instance)
    if analysis not in ANALYSES:
        raise ValueError(f"unknown analysis {analysis!r} (known: {', '.join(ANALYSES)})")
    return _mcsched._verdict(inst, analysis, _int(processors, "processors"), _int(delta, "delta"),
                             _int(threads, "threads"))[0]


class Sample:
    """One generated instance of a study.

    index     its row in mcexp's manifest (instances/<index>.txt)
    instance  the Instance
    point     0-based grid point; replica: 0-based instance of the point
    seed      the instance's own seed; tries: budget draws it took
    params    the point's parameters: shape, the shape's own parameters (graph
              for a file shape), utilisation, hi_share, hi_factor (or
              hi_utilisation when the point sets it), slack, horizon,
              max_job_utilisation, budget_split
    """

    __slots__ = ("index", "instance", "point", "replica", "seed", "tries", "params")

    def __init__(self, index, instance, point, replica, seed, tries, params):
        self.index, self.instance, self.point, self.replica = index, instance, point, replica
        self.seed, self.tries, self.params = seed, tries, params

    def __repr__(self):
        return f"<mcsched.Sample {self.index}: point {self.point} replica {self.replica}, {self.instance!r}>"


class _Items(_abc.Sequence):
    """A read-only sequence."""

    def __init__(self, items):
        self._items = list(items)

    def __getitem__(self, index):
        return self._items[index]

    def __len__(self):
        return len(self._items)

    def __eq__(self, other):
        return list(self) == list(other) if isinstance(other, _abc.Sequence) else NotImplemented


class Study(_Items):
    """The samples of generate(), in manifest order (a sequence of Sample).

    processors, deltas   the config's lists: the runs mcexp makes of each sample
    failures             one line per point whose instances could not all be
                         generated, as mcexp gen reports them
    seed, instances_per_point  the config's base seed and instances per point
    """

    def __init__(self, samples, processors, deltas, failures, seed, instances):
        super().__init__(samples)
        self.processors, self.deltas, self.failures = list(processors), list(deltas), list(failures)
        self.seed, self.instances_per_point = seed, instances

    def __repr__(self):
        return f"<mcsched.Study: {len(self)} samples, processors {self.processors}, deltas {self.deltas}>"


def generate(config, out=None):
    """Generates the instances of an experiment config, as `mcexp gen CONFIG --out DIR` does.

    config: the path of a TOML config (see mcexp's manual page) or a dict of
    the same keys, e.g.
        {"seed": 1, "instances": 10, "processors": [2], "deltas": [1],
         "utilisation": [0.5, 1.0, 1.5],
         "shape": [{"kind": "layered", "layers": 5, "width": 10, "arcs_per_job": 2}]}
    out: when given, the folder mcexp gen would write (instances/ and
    manifest.csv) is written there as well.

    Returns a Study: a sequence of Sample, the same instances with the same
    indices as mcexp's manifest. A config problem raises ValueError with
    mcexp's message ("FILE:LINE:COLUMN: what").
    """
    if isinstance(config, dict):
        text, name = _to_toml(config), "config"
    else:
        name = _input_path(config, "config")
        with open(name, encoding="utf-8") as f:
            text = f.read()
    samples, processors, deltas, failures, seed, instances = _mcsched._generate(
        text, name, "" if out is None else _path(out, "out"))
    return Study([Sample(i, Instance._wrap(c), p, r, s, t, params) for i, c, p, r, s, t, params in samples],
                 processors, deltas, failures, seed, instances)


ImportReport = _collections.namedtuple(
    "ImportReport", "summary format notes mapping feasibility fewest_processors warnings job_tasks")
ImportReport.__doc__ = """What import_graph() read and assumed, as `mcgraph import` reports it.

summary             the line 'read PATH (FORMAT): 1 DAG, 3 tasks, 2 arcs'
format              the format read ('dot', 'stg', ...)
notes               what the reader and the mapping assumed (mcgraph's 'note:' lines)
mapping             one line per DAG ('DAG 1: 3 tasks, 2 arcs; ...; windows slack, deadline 24'),
                    then 'HI jobs: MODE', for each instance
feasibility         per instance the line 'feasibility: engine utilisation ...; fewest processors ...'
fewest_processors   per instance the fewest processors that could work, None when no count can
warnings            per instance that no processor count can schedule, why (mcgraph's warning)
job_tasks           per instance the task id each job comes from, in job order"""

_IMPORT_OPTIONS = tuple(_mcsched._import_option_names())


def _option_text(name, value):
    # The option's text as mcgraph takes it: decimals exactly as written (floats by repr).
    if name == "strict":
        if not isinstance(value, bool):
            raise TypeError(f"strict must be True or False, not {type(value).__name__}")
        return "true" if value else "false"
    if name == "nodes":
        return _input_path(value, "nodes")
    if isinstance(value, bool):
        raise TypeError(f"{name} must not be a bool")
    if isinstance(value, str):
        return value
    if hasattr(type(value), "__index__"):
        return str(_operator.index(value))
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, _decimal.Decimal):
        return str(value)
    raise TypeError(f"{name} must be a number or text, not {type(value).__name__}")


def _import_options(function, options, hi_share=None):
    if "hi_factor" in options:
        raise TypeError("hi_factor is not an option: give hi_budget='factor:F' (the HI budget of every HI job is "
                        "its LO budget x F), as mcgraph's --hi-budget")
    for name in options:
        if name not in _IMPORT_OPTIONS:
            raise TypeError(f"{function}() got an unexpected keyword argument {name!r} "
                            f"(the options are {', '.join(_IMPORT_OPTIONS)})")
    if hi_share is not None:
        # The older spelling of hi='share:P'.
        if "hi" in options:
            raise TypeError("give hi='share:P' or hi_share=P, not both")
        if isinstance(hi_share, bool) or not isinstance(hi_share, (int, float, str, _decimal.Decimal)):
            raise TypeError(f"hi_share must be a number or decimal text, not {type(hi_share).__name__}")
        try:
            share = _decimal.Decimal(hi_share if isinstance(hi_share, str) else repr(hi_share))
        except _decimal.InvalidOperation:
            share = None
        if share is None or share.is_nan() or not 0 <= share <= 1:
            raise ValueError(f"hi_share must lie in [0, 1], got {hi_share!r}")
        options = dict(options, hi="share:" + _option_text("hi_share", hi_share))
    if "seed" in options:
        seed = options["seed"]
        if isinstance(seed, bool) or not hasattr(type(seed), "__index__"):
            raise TypeError(f"seed must be an int, not {type(seed).__name__}")
        if not 0 <= _operator.index(seed) < 2**64:
            raise ValueError(f"seed must lie in [0, 2**64 - 1], got {seed}")
    return [(name, _option_text(name, value)) for name, value in options.items() if value is not None]


def import_graph(path, format=None, *, report=False, hi_share=None, **options):
    """A task-graph file as `mcgraph import FILE --out X [options]` maps it.

    path: a Graphviz DOT, STG, Pegasus DAX, WfCommons JSON, TGFF,
    mixed-criticality DAG XML, GraphML, node-link JSON or CSV edge-list file,
    also gzip-compressed or as the one file of a zip archive; format: "dot",
    "stg", "dax", "wfjson", "tgff", "mcdag", "graphml", "nodelink" or "csv",
    or None to tell it from the extension or the content.

    options: every option of `mcgraph import` under its name with '_' for
    '-', valued as on the command line: cost, nodes, scale, rounding
    ("up", "nearest"), hi ("auto", "none", "all", "attr:NAME", "share:P"),
    seed, hi_budget ("auto", "attr:NAME", "factor:F"), window ("auto",
    "slack", "dag", "attr", "asap-alap", "platform"), slack, delta,
    deadline_attr, arrival_attr, table, strict (True: refuse what is read only
    with an assumption), min_cost, default_cost (N or "uniform:A:B"),
    processors (of window="platform" and the feasibility line), dags
    ("merge", "split"). Numbers may be ints (numpy's too), floats (taken as
    their repr, an exact decimal) or text. hi_share=P is hi="share:P".

    Returns the Instance (with dags="split" a list, one per DAG); with
    report=True a pair (that, ImportReport): the notes mcgraph prints on
    standard error, its mapping lines, the feasibility line of each instance
    and the warning when no processor count can schedule it.

    A fault of the file raises ValueError naming the file, the place and the
    reason; an unreadable file raises OSError; a bad option value raises
    ValueError naming the option.
    """
    if format is not None:
        options["format"] = format
    given = _import_options("import_graph", options, hi_share)
    instances, summary, fmt, notes, mapping, feasibility, job_tasks = _mcsched._import_graph(
        _input_path(path, "path"), given)
    instances = [Instance._wrap(c) for c in instances]
    result = instances if options.get("dags") == "split" else instances[0]
    if not report:
        return result
    warnings = [f"no processor count can schedule this instance: {why} (window='platform' sizes the windows "
                f"for the platform)" for _, fewest, why in feasibility if not fewest]
    return result, ImportReport(summary, fmt, list(notes), list(mapping), [line for line, _, _ in feasibility],
                                [fewest or None for _, fewest, _ in feasibility], warnings,
                                [list(t) for t in job_tasks])


GraphInfo = _collections.namedtuple("GraphInfo", "format dags notes mapping figures text feasibility fewest_processors")
GraphInfo.__doc__ = """What graph_info() found, as `mcgraph info` prints it.

format              the graph format read, None for an instance file
dags                the number of DAGs in the graph file (0 for an instance file)
notes, mapping      as in ImportReport (empty for an instance file)
figures             dict: jobs, hi_jobs, lo_jobs, arcs, depth, widest_level,
                    critical_path_lo, critical_path_hi (engine time per job),
                    work_lo (all jobs), work_hi (HI jobs), first_arrival,
                    deadline, span, engine_utilisation (None without a span)
                    and utilisation {processors: (LO, HI)}
text                the figures' lines as mcgraph info prints them
feasibility         the feasibility line at the first processor count
fewest_processors   the fewest processors that could work, None when no count can"""


def graph_info(path, *, processors=(1, 2, 4, 8), hi_share=None, **options):
    """The figures `mcgraph info PATH` prints, as a GraphInfo.

    path: an instance file (.txt, unless format is given) or a graph file,
    mapped as import_graph() maps it with the same options (every DAG in one
    instance); processors: the counts of the utilisation table, the first
    also of window="platform" and of the feasibility line; delta: the engine
    time in the figures.
    """
    counts = [_int(m, "processors") for m in processors]
    if not counts:
        raise ValueError("processors must name at least one processor count")
    if "dags" in options:
        raise TypeError("graph_info() maps every DAG in one instance; it takes no dags")
    given = _import_options("graph_info", dict(options, processors=counts[0]), hi_share)
    path = _input_path(path, "path")
    instance_file = options.get("format") is None and path.endswith(".txt")
    fmt, dags, notes, mapping, figures, text, (line, fewest, _) = _mcsched._graph_info(
        path, instance_file, given, counts)
    figures["utilisation"] = dict(figures["utilisation"])
    return GraphInfo(fmt, dags, list(notes), list(mapping), figures, text, line, fewest or None)


def export_graph(instance, path=None, format="dot", *, name=None, rank_asap=False, delta=1):
    """Writes the instance as `mcgraph export INSTANCE --format FORMAT` does.

    format: "dot" (Graphviz, read back exactly by import_graph) or "wfjson"
    (a WfCommons workflow); name: the graph's or workflow's name (default: the
    file name of `path` without folder and extension, else "instance");
    rank_asap and delta: dot's one rank per ASAP start time with engine time
    delta. Writes the file atomically and returns None; without a path,
    returns the text.
    """
    if not isinstance(instance, Instance):
        raise TypeError(f"instance must be a mcsched.Instance, not {type(instance).__name__}")
    if not isinstance(rank_asap, bool):
        raise TypeError(f"rank_asap must be True or False, not {type(rank_asap).__name__}")
    out = None if path is None else _path(path, "path")
    if name is None:
        name = "instance"
        if out is not None:
            base = _os.path.basename(out)
            stem = base.rsplit(".", 1)[0] if base.rfind(".") > 0 else base
            name = stem or name
    text = _mcsched._export_graph(instance._c, str(format), str(name), rank_asap, _int(delta, "delta"))
    if out is None:
        return text
    _mcsched._write_file(out, text)
    return None


def export_tables(instance_path, delta=1, processors=1, format="json", program="mcsched", partial=False):
    """The LO and HI* time tables of an instance file as `mctable export` writes them.

    format: 'json', 'csv', 'html' (the interactive page) or 'trace' (trace-event
    JSON for trace viewers). The text names the
    instance path as given and its content hash, and `program` as the program
    that wrote it (mctable writes 'mctable'). Returns None when the instance
    is not schedulable (mctable then writes nothing), unless `partial` is
    true: then, as `mctable export --partial`, a failure gives the tables up
    to the miss, marked partial, with the failing scenario (and, for an
    instance that is not schedulable, that scenario as the check ran it).
    """
    if not isinstance(partial, bool):
        raise TypeError(f"partial must be True or False, not {type(partial).__name__}")
    return _mcsched._export_tables(_path(instance_path, "instance_path"), _int(delta, "delta"),
                                   _int(processors, "processors"), format, program, partial)


class Verification(_Items):
    """The violations verify_tables() found (a sequence of Violation; empty when the
    tables keep the rules), with the number of jobs each table lists (lo_jobs,
    hi_jobs). For a file with partial tables (written with partial=True after a
    failure) `partial` is true and `scenario` names the failing scenario
    ('LO', 'HI-J<k>' or 'HI*'), `schedulable` the check's verdict; such a file
    is never valid, even when its intervals keep the rules (mctable verify
    exits with status 8 then, 5 with violations)."""

    def __init__(self, violations, lo_jobs, hi_jobs, scenario=None, not_schedulable=False):
        super().__init__(violations)
        self.lo_jobs, self.hi_jobs = lo_jobs, hi_jobs
        self.scenario = scenario
        self.partial = scenario is not None
        self.schedulable = not not_schedulable

    @property
    def valid(self):
        """True when no rule is broken and the tables are complete."""
        return len(self) == 0 and not self.partial

    def __repr__(self):
        kind = f", partial (scenario {self.scenario})" if self.partial else ""
        return f"<mcsched.Verification: {len(self)} violations{kind}>"


def verify_tables(instance_path, table_path):
    """Checks a JSON table file against its instance file, as `mctable verify` does.

    Returns a Verification: the violations in mctable's order (each
    Violation's `line` is the line mctable prints). Raises OSError for a file
    that cannot be read and ValueError for a malformed table file.
    """
    violations, lo, hi, scenario, not_schedulable = _mcsched._verify_tables(
        _path(instance_path, "instance_path"), _path(table_path, "table_path"))
    return Verification([Violation(*v) for v in violations], lo, hi, scenario, not_schedulable)


Task = _collections.namedtuple("Task", "name period deadline offset instance nodes")
Task.__doc__ = """One periodic task of a TaskSet: its name, period, deadline (relative to
the release) and offset, its graph as an Instance whose windows are relative
to the copy's release, and the name of each of its jobs (nodes[k] is job k)."""

TaskFigures = _collections.namedtuple(
    "TaskFigures", "name lo_work hi_work lo_utilisation hi_utilisation density span span_fits")
TaskFigures.__doc__ = """The figures of one task: LO work (sum of its LO budgets), HI work (of its
HI jobs), LO and HI utilisation (work / period), density (LO work /
deadline), span (longest chain, each job its engine time plus its budget,
HI for HI jobs) and whether the span fits the deadline."""

SetFigures = _collections.namedtuple(
    "SetFigures", "processors delta hyperperiod tasks lo_utilisation hi_utilisation max_lo_utilisation "
    "max_hi_utilisation max_density engine_load spans_fit lo_fits hi_fits engine_fits holds text")
SetFigures.__doc__ = """The task-level figures of a set on `processors` processors with engine time
`delta`, as `mcgraph unroll` prints them (`text`): per task a TaskFigures,
the sums and largest values over the tasks, the engine load of a
hyperperiod, and the necessary conditions: every span within its deadline
(spans_fit), the LO and HI work of a hyperperiod within processors x
hyperperiod (lo_fits, hi_fits), an engine load of at most 1 (engine_fits);
holds: all four. They are necessary only: a set that breaks one has no valid
table, a set that keeps all may still miss."""

MapRow = _collections.namedtuple("MapRow", "job task copy node release deadline")
MapRow.__doc__ = """One job of an unrolled set: its id in the instance (0-based; the map file
names it 'J<job+1>'), the task's name, the copy (0-based), the node's name,
and the copy's release and absolute deadline."""

Unrolled = _collections.namedtuple("Unrolled", "hyperperiod instance map map_text")
Unrolled.__doc__ = """A set unrolled over its hyperperiod: the hyperperiod, the Instance (the
copies in release order, then task order, each copy's jobs in its task's
order), the map as a list of MapRow (one per job, in job order) and the map
as the CSV text `mcgraph unroll --map` writes."""

_TASK_KEYS = ("name", "period", "deadline", "offset", "graph", "arcs", "nodes", "import_options")


def _task_entry(index, given):
    # One task given from Python as the library takes it: a graph file as a
    # one-task set text (the set file's own reading and import options), any
    # other graph as an Instance with its node names.
    if isinstance(given, Task):
        given = {"name": given.name, "period": given.period, "deadline": given.deadline, "offset": given.offset,
                "graph": given.instance, "nodes": given.nodes}
    if not isinstance(given, _abc.Mapping):
        raise TypeError(f"task {index}: a task is a dict or a mcsched.Task, not {type(given).__name__}")
    unknown = sorted(set(given) - set(_TASK_KEYS))
    if unknown:
        raise ValueError(f"task {index}: unknown key {unknown[0]!r} (known: {', '.join(_TASK_KEYS)})")
    for key in ("name", "period", "graph"):
        if key not in given:
            raise ValueError(f"task {index}: no {key!r}")
    name = given["name"]
    if not isinstance(name, str):
        raise TypeError(f"task {index}: name must be a str, not {type(name).__name__}")
    where = f"task {name!r}"
    period = _int(given["period"], f"{where}: period")
    offset = _int(given.get("offset", 0), f"{where}: offset")
    deadline = given.get("deadline")
    deadline = None if deadline is None else _int(deadline, f"{where}: deadline")
    graph = given["graph"]
    if isinstance(graph, (str, bytes)) or hasattr(graph, "__fspath__"):
        for key in ("arcs", "nodes"):
            if key in given:
                raise ValueError(f"{where}: {key!r} belongs to a graph given as jobs, not to a graph file")
        options = given.get("import_options") or {}
        if not isinstance(options, _abc.Mapping):
            raise TypeError(f"{where}: import_options must be a dict, not {type(options).__name__}")
        lines = ["[[task]]", f"name = {_toml_value(name, 'name')}", f"period = {period}", f"offset = {offset}"]
        if deadline is not None:
            lines.append(f"deadline = {deadline}")
        lines.append(f"graph = {_toml_value(_path(graph, where + ': graph'), 'graph')}")
        lines.append("[task.import]")
        for key, value in options.items():
            if not isinstance(key, str) or not key.isidentifier():
                raise ValueError(f"{where}: import option {key!r} is not an option name")
            lines.append(f"{key} = {_toml_value(value, key)}")
        return ("file", name, "\n".join(lines) + "\n")
    if "import_options" in given:
        raise ValueError(f"{where}: 'import_options' belongs to a graph file")
    if isinstance(graph, Instance):
        if "arcs" in given:
            raise ValueError(f"{where}: 'arcs' belongs to a job list; an Instance has its own")
        inst = graph
    elif _is_graph(graph):
        inst = Instance.from_networkx(graph)
    else:
        inst = Instance(graph, given.get("arcs", ()))
    nodes = given.get("nodes")
    if nodes is None:
        nodes = inst.nodes if inst.nodes is not None else [j.name for j in inst.jobs]
    nodes = [str(n) for n in nodes]
    if len(nodes) != len(inst):
        raise ValueError(f"{where}: {len(nodes)} node names for {len(inst)} jobs")
    return ("jobs", name, period, deadline, offset, inst._c, nodes)


class TaskSet:
    """A set of periodic DAG tasks, unrolled over its hyperperiod into one Instance.

    TaskSet.read(path)          a task-set file (TOML, as `mcgraph unroll` reads it)
    TaskSet(tasks, name="TaskSet")

    tasks: each a dict (or a Task from another set's `tasks`) with
      name      unique; no ',', '#', '"' or control characters
      period    > 0
      deadline  relative to the release; default and largest period - offset
      offset    default 0
      graph     an Instance (windows relative to the copy's release), a job
                list as Instance() takes it (with 'arcs'), a networkx DiGraph,
                or the path of a graph file (relative to the working folder),
                imported as a set file imports it, with 'import_options' as
                the file's `import` table (format, cost, scale, hi, seed,
                hi_budget, window, slack, delta, deadline_attr, arrival_attr,
                table; window "task", the default, gives every job the whole
                deadline)
      nodes     the name of each job (default the networkx nodes or J1, J2, ...)

    Copy k of a task is released at k x period + offset; its jobs keep their
    windows shifted by the release. A set the library refuses (a deadline
    beyond period - offset, a window that does not fit the deadline, a task
    named twice, a fault of a graph file, a hyperperiod over max_jobs jobs)
    raises ValueError with its message, naming the file and the task.
    """

    __slots__ = ("_c", "_contents")

    def __init__(self, tasks, *, name="TaskSet"):
        if isinstance(tasks, (str, bytes)) or hasattr(tasks, "__fspath__"):
            raise TypeError("TaskSet(tasks) takes tasks; read a set file with TaskSet.read(path)")
        entries = [_task_entry(k, given) for k, given in enumerate(tasks)]
        self._c = _mcsched._TaskSet._build(entries, str(name))
        self._c._check()
        self._contents = None

    @classmethod
    def read(cls, path):
        """Reads a task-set file; graph files are taken relative to its folder.

        Raises OSError for a file that cannot be read and ValueError, with the
        message `mcgraph unroll` prints ("FILE:LINE: task 'x': ..."), for a set
        the library refuses.
        """
        path = _input_path(path, "path")
        with open(path, "rb"):
            pass  # OSError for a file that cannot be opened, before the library reads it
        ts = cls.__new__(cls)
        ts._c = _mcsched._TaskSet._read(path)
        ts._c._check()
        ts._contents = None
        return ts

    def _content(self):
        if self._contents is None:
            tasks, hyperperiod, jobs = self._c._contents()
            self._contents = (tuple(Task(n, p, d, o, Instance._wrap(c), tuple(nodes))
                                    for n, p, d, o, c, nodes in tasks), hyperperiod, jobs)
        return self._contents

    @property
    def tasks(self):
        """The tasks as a tuple of Task(name, period, deadline, offset, instance, nodes)."""
        return self._content()[0]

    @property
    def hyperperiod(self):
        """The least common multiple of the periods (an int, however large)."""
        return self._content()[1]

    @property
    def num_jobs(self):
        """The jobs of one hyperperiod: the sum of copies x jobs over the tasks."""
        return self._content()[2]

    def __len__(self):
        return len(self.tasks)

    def figures(self, processors=1, delta=1):
        """The task-level figures and necessary conditions as a SetFigures (what `mcgraph unroll
        --processors P --delta D` prints). Raises ValueError for a cycle in a task's graph."""
        tasks, d, text = self._c._figures(_int(processors, "processors"), _int(delta, "delta"))
        per_task = tuple(TaskFigures(t.name, *f) for t, f in zip(self.tasks, tasks))
        return SetFigures(d["processors"], d["delta"], d["hyperperiod"], per_task, d["lo_utilisation"],
                          d["hi_utilisation"], d["max_lo_utilisation"], d["max_hi_utilisation"], d["max_density"],
                          d["engine_load"], d["spans_fit"], d["lo_fits"], d["hi_fits"], d["engine_fits"], d["holds"],
                          text)

    def unroll(self, max_jobs=1000000):
        """The hyperperiod instance and its map, as Unrolled(hyperperiod, instance, map, map_text):
        what `mcgraph unroll SET --out INSTANCE --map MAP --max-jobs MAX_JOBS` writes.

        Raises ValueError, with the library's message, for a hyperperiod that
        would hold more than max_jobs jobs (saying how many) or that is beyond
        the instance time range (2147483647). Releases the GIL while unrolling.
        """
        if isinstance(max_jobs, bool) or not hasattr(type(max_jobs), "__index__"):
            raise TypeError(f"max_jobs must be an int, not {type(max_jobs).__name__}")
        max_jobs = _operator.index(max_jobs)
        if max_jobs < 1:
            raise ValueError(f"max_jobs must be at least 1, got {max_jobs}")
        hyperperiod, c, rows, text = self._c._unroll(min(max_jobs, 2**63 - 1), MapRow)
        return Unrolled(hyperperiod, Instance._wrap(c), rows, text)

    @property
    def text(self):
        """The set as a set file with every task's jobs written inline (graph files are not kept);
        TaskSet.read() of it gives the same set."""
        return self._c._text()

    def write(self, path):
        """Writes `text` to a set file, atomically. Raises OSError."""
        _mcsched._write_file(_path(path, "path"), self.text)

    def __repr__(self):
        return (f"<mcsched.TaskSet {self._c._file!r}: {len(self)} tasks, hyperperiod {self.hyperperiod}, "
                f"{self.num_jobs} jobs>")
