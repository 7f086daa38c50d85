"""The module against the programs: loads (demandgauge), verdicts and priority
tables (mcplan), time tables and table files (mctable export), generated
instances (mcexp gen) and results rows (mcexp run), on the bundled example and
a generated sample."""
import csv
import itertools
import json

import pytest

import mcsched

# A small study with schedulable and unschedulable instances, failures in the
# LO scenario and in HI overruns, several shapes and two engine times.
SAMPLE_CONFIG = {
    "seed": 7,
    "instances": 3,
    "processors": [1, 2],
    "deltas": [1, 3],
    "window_delta": 3,
    "analyses": ["check"],
    "utilisation": [0.4, 1.2, 2.5],
    "hi_share": 0.5,
    "hi_factor": 3.0,
    "slack": [0.2, 0.8],
    "horizon": 200,
    "shape": [
        {"kind": "layered", "layers": 3, "width": 4, "arcs_per_job": 2},
        {"kind": "random", "jobs": 10, "arc_probability": 0.2},
        {"kind": "forkjoin", "stages": 1, "branches": 5},
    ],
}


@pytest.fixture(scope="module")
def sample(tmp_path_factory, examples):
    """(study, folder written by generate(), instance files to run the programs on)."""
    out = tmp_path_factory.mktemp("study")
    study = mcsched.generate(SAMPLE_CONFIG, out=out)
    files = [out / f"instances/{s.index:06d}.txt" for s in study]
    return study, out, [examples / "small.txt"] + files


def csv_rows(table_name, table):
    key = "HI" if table_name == "HI*" else "LO"
    return [f"{key},{iv.job},J{iv.job + 1},{iv.resource},{'' if iv.processor is None else iv.processor},"
            f"{iv.start},{iv.end}" for iv in table.intervals]


def test_generated_instances_are_those_of_mcexp_gen(sample, run, tmp_path):
    study, out, _ = sample
    config = tmp_path / "config.toml"
    config.write_text(mcsched._config.to_toml(SAMPLE_CONFIG))
    result = run("mcexp", "gen", config, "--out", tmp_path / "gen")
    # Some points cannot be generated (too long a critical path for the
    # horizon): mcexp reports them and writes the rest, and so does generate().
    assert result.returncode == 2, result.stderr
    # Points that only needed redraws are named too; the failures are those of generate().
    failed = [line for line in result.stderr.splitlines()[:-1] if " redraws for " not in line]
    assert failed == [f"mcexp gen: {line}" for line in study.failures] != []
    manifest = (tmp_path / "gen/manifest.csv").read_text()
    assert (out / "manifest.csv").read_text() == manifest
    rows = list(csv.DictReader(manifest.splitlines()))
    assert len(rows) == len(study) > 20
    for s, row in zip(study, rows):
        assert (int(row["index"]), int(row["point"]), int(row["replica"]), int(row["seed"])) == \
            (s.index, s.point, s.replica, s.seed)
        assert s.instance.text == (tmp_path / "gen" / row["file"]).read_text()
        assert (s.params["shape"], int(row["jobs"])) == (row["shape"], len(s.instance))
    assert study.processors == [1, 2] and study.deltas == [1, 3]
    in_memory = mcsched.generate(SAMPLE_CONFIG)
    assert in_memory.failures == study.failures and [s.instance.text for s in in_memory] == \
        [s.instance.text for s in study]


def test_loads_print_what_demandgauge_prints(sample, run):
    _, _, files = sample
    for path, delta, mixed in itertools.product(files, (1, 3), (False, True)):
        expected = run("demandgauge", *(["-m"] if mixed else []), path, delta)
        assert expected.returncode == 0, expected.stderr
        got = mcsched.loads(mcsched.Instance.read(path), delta, mixed=mixed)
        assert str(got) + "\n" == expected.stdout, (path, delta, mixed)


def test_analysis_agrees_with_mcplan(sample, run, tmp_path):
    _, _, files = sample
    verdicts = set()
    # mcplan draws its charts through gnuplot: a part of the sample suffices.
    for path, (m, delta) in itertools.product(files[:10], [(1, 1), (2, 3)]):
        out = run("mcplan", path, delta, m, cwd=tmp_path)
        assert out.returncode == 0, out.stderr
        a = mcsched.analyse(mcsched.Instance.read(path), processors=m, delta=delta)
        lines = out.stdout.splitlines()
        lo = next(l for l in lines if l.startswith("Generated LO priority table: "))
        hi = next(l for l in lines if l.startswith("Generated HI priority table: "))
        assert lo == "Generated LO priority table: " + "".join(f"{i} " for i in a.lo_priorities)
        assert hi == "Generated HI priority table: " + "".join(f"{i} " for i in a.hi_priorities)
        assert ("instance NOT schedulable" in lines) == (not a.schedulable), (path, m, delta)
        if a.schedulable:
            assert ("LO time-table  generated..." in lines) == a.lo_table.generated
            assert ("HI* time-table generated..." in lines) == a.hi_table.generated
        else:
            assert a.lo_table is None and a.hi_table is None
        verdicts.add(a.schedulable)
    assert verdicts == {True, False}


def test_time_tables_are_those_mctable_exports(sample, run):
    _, _, files = sample
    exported = 0
    for path, m, delta in itertools.product(files, (1, 2), (1, 3)):
        out = run("mctable", "export", path, "--delta", delta, "--processors", m, "--format", "csv")
        a = mcsched.analyse(mcsched.Instance.read(path), processors=m, delta=delta)
        if not a.schedulable:
            assert out.stdout == "" and out.returncode != 0
            assert mcsched.export_tables(path, delta, m) is None
            continue
        rows = csv_rows("LO", a.lo_table) + csv_rows("HI*", a.hi_table)
        assert out.stdout.splitlines()[1:] == rows, (path, m, delta)
        cols = a.lo_table.columns()
        assert [f"{j},{r},{p},{s},{e}" for j, r, p, s, e in
                zip(cols["job"], cols["resource"], cols["processor"], cols["start"], cols["end"])] == \
            [f"{iv.job},{iv.resource},{-1 if iv.processor is None else iv.processor},{iv.start},{iv.end}"
             for iv in a.lo_table.intervals]
        # The exporter writes mctable's bytes, in every format (a few
        # instances suffice: the rows are compared above for all).
        for fmt in ("json", "csv", "html", "trace") if exported < 4 else ():
            text = run("mctable", "export", path, "--delta", delta, "--processors", m, "--format", fmt).stdout
            assert mcsched.export_tables(path, delta, m, format=fmt, program="mctable") == text
        exported += 1
    assert exported > 10


def test_verifier_agrees_with_mctable_verify(sample, run, tmp_path):
    _, _, files = sample
    path = files[0]
    table = tmp_path / "t.json"
    table.write_text(mcsched.export_tables(path, 1, 2))
    assert mcsched.verify_tables(path, table).valid
    # Break rules: move J1's processor interval and drop the engine of J2.
    doc = json.loads(table.read_text())
    lo = doc["tables"]["LO"]["jobs"]
    lo[0]["processors"][0]["start"] += 1
    lo[1]["engine"] = []
    table.write_text(json.dumps(doc))
    found = mcsched.verify_tables(path, table)
    out = run("mctable", "verify", path, table)
    assert not found.valid and found.lo_jobs == len(lo)
    assert [v.line for v in found] == out.stdout.splitlines()
    assert {v.rule for v in found} >= {"budget", "engine-access"}


def test_partial_tables_as_mctable_writes_and_verifies_them(sample, run, tmp_path):
    _, _, files = sample
    partial = 0
    for path, m, delta in itertools.product(files, (1, 2), (1, 3)):
        out = run("mctable", "export", path, "--delta", delta, "--processors", m, "--partial")
        if out.returncode not in (2, 6):
            continue
        text = mcsched.export_tables(path, delta, m, program="mctable", partial=True)
        assert text == out.stdout, (path, m, delta)
        table = tmp_path / "partial.json"
        table.write_text(text)
        found = mcsched.verify_tables(path, table)
        status = run("mctable", "verify", path, table).returncode
        assert (len(found), found.partial, found.valid, status) == (0, True, False, 8), (path, m, delta)
        assert found.scenario == json.loads(text)["partial"]["scenario"]
        assert found.schedulable == (out.returncode == 6)
        partial += 1
    assert partial > 0
    with pytest.raises(TypeError, match="partial"):
        mcsched.export_tables(files[0], partial="yes")


def test_results_rows_of_mcexp_run(sample, run):
    study, out, _ = sample
    result = run("mcexp", "run", out / "manifest.csv", "--out", out / "results.csv", "-j", "1")
    assert result.returncode == 0, result.stderr
    rows = list(csv.DictReader((out / "results.csv").read_text().splitlines()))
    assert len(rows) == len(study) * 4
    for row in rows:
        s = study[int(row["index"])]
        m, delta = int(row["m"]), int(row["delta"])
        a = mcsched.analyse(s.instance, m, delta)
        split = str(mcsched.loads(s.instance, delta)).splitlines()
        mixed = str(mcsched.loads(s.instance, delta, mixed=True)).splitlines()
        values = [line.split(":", 1)[1].strip() for line in split + mixed]
        assert [row[k] for k in ("load_engine", "load_lo", "load_hi", "load_engine_mix", "load_mix")] == values
        assert row["sched"] == ("1" if a.schedulable else "0")
        assert row["deciding"] == (a.deciding or "")
        if a.schedulable:
            assert (row["lo_table"], row["hi_table"]) == (str(int(a.lo_table.generated)),
                                                          str(int(a.hi_table.generated)))
    assert {r["deciding"] for r in rows} > {"", "LO"}  # some HI overrun decides too


def test_every_analysis_gives_the_verdict_of_mcexp_run(run, tmp_path):
    # mcexp knows exactly the module's analysis names: an unknown one is
    # refused with the list, and every listed one runs.
    config = tmp_path / "config.toml"
    study_config = dict(SAMPLE_CONFIG, instances=2, deltas=[1, 3], analyses=["nonesuch"])
    config.write_text(mcsched._config.to_toml(study_config))
    refused = run("mcexp", "gen", config, "--out", tmp_path / "refused")
    known = refused.stderr.split("(the library's: ", 1)[1].split(";", 1)[0]
    assert tuple(known.split(", ")) == mcsched.ANALYSES
    study_config["analyses"] = list(mcsched.ANALYSES)
    config.write_text(mcsched._config.to_toml(study_config))
    assert run("mcexp", "gen", config, "--out", tmp_path / "gen").returncode in (0, 2)
    done = run("mcexp", "run", tmp_path / "gen/manifest.csv", "--out", tmp_path / "results.csv", "-j", "1")
    assert done.returncode == 0, done.stderr
    rows = list(csv.DictReader((tmp_path / "results.csv").read_text().splitlines()))
    instances = {}
    seen = set()
    for row in rows:
        path = tmp_path / "gen" / "instances" / f"{int(row['index']):06d}.txt"
        inst = instances.setdefault(path, mcsched.Instance.read(path))
        verdict = mcsched.schedulable(inst, int(row["m"]), row["analysis"], delta=int(row["delta"]))
        assert row["sched"] == ("1" if verdict else "0"), row
        seen.add((row["analysis"], verdict))
    assert {a for a, _ in seen} == set(mcsched.ANALYSES)
    assert {v for _, v in seen} == {True, False}
    info = mcsched.analysis_info("load_bound")
    assert info.models_engine and not info.schedulability_test
    assert not mcsched.analysis_info("edf").models_engine


# Graph files give the instance `mcgraph import` writes, with its defaults and
# with a seeded HI share; a fault of the file is a ValueError naming it.
@pytest.mark.parametrize("options,flags", [
    ({}, []),
    ({"hi_share": 0.5, "seed": 7, "slack": "1.5"}, ["--hi", "share:0.5", "--seed", "7", "--slack", "1.5"]),
])
def test_graph_import_agrees_with_mcgraph(examples, run, tmp_path, options, flags):
    graph = examples / "control_loop.dot"
    out = tmp_path / "mcgraph.txt"
    done = run("mcgraph", "import", graph, "--out", out, *flags)
    assert done.returncode == 0, done.stderr
    inst = mcsched.import_graph(graph, **options)
    assert inst.text == out.read_text()


# The graph formats of the Python world as networkx writes them (GraphML,
# node-link JSON under both arc spellings) and a CSV edge list with its node
# table as pandas writes them (an unnamed index column), each also
# gzip-compressed: the module reads them as mcgraph does, all as one graph.
def test_python_world_graph_formats_agree_with_mcgraph(run, tmp_path):
    import gzip
    import networkx as nx
    g = nx.DiGraph(name="video")
    g.add_node("fetch", wcet=2.5)
    g.add_node("decode", wcet=6.0, criticality="HI", wcet_hi=9.0)
    g.add_node(7, wcet=3.0)
    g.add_edges_from([("fetch", "decode"), ("decode", 7), ("fetch", 7)])
    files = {}
    nx.write_graphml(g, tmp_path / "g.graphml")
    files["graphml"] = (tmp_path / "g.graphml", None)
    data = nx.node_link_data(g)
    arcs = data.pop("links", None) or data.pop("edges")
    for spelling in ("links", "edges"):
        (tmp_path / f"{spelling}.json").write_text(json.dumps({**data, spelling: arcs}))
        files[spelling] = (tmp_path / f"{spelling}.json", None)
    with open(tmp_path / "edges.csv", "w", newline="") as f:
        csv.writer(f).writerows([["source", "target"], *g.edges()])
    with open(tmp_path / "nodes.csv", "w", newline="") as f:
        columns = ["wcet", "criticality", "wcet_hi"]
        csv.writer(f).writerows([["", *columns], *([n, *(a.get(c, "") for c in columns)] for n, a in g.nodes(data=True))])
    files["csv"] = (tmp_path / "edges.csv", tmp_path / "nodes.csv")
    for name, (path, nodes) in list(files.items()):
        packed = path.with_name(path.name + ".gz")
        packed.write_bytes(gzip.compress(path.read_bytes()))
        files[name + ".gz"] = (packed, nodes)
    for name, (path, nodes) in files.items():
        out = tmp_path / (name + ".txt")
        done = run("mcgraph", "import", path, "--out", out, *(["--nodes", nodes] if nodes else []))
        assert done.returncode == 0, (name, done.stderr)
        assert out.read_text() == "0 36 1 3 3\n0 36 2 6 9\n0 36 1 3 3\n( J1 J2 )\n( J1 J3 )\n( J2 J3 )\n", name
        assert mcsched.import_graph(path, nodes=nodes).text == out.read_text(), name
    with pytest.raises(ValueError, match="a node table goes with a CSV edge list"):
        mcsched.import_graph(tmp_path / "g.graphml", nodes=tmp_path / "nodes.csv")
    with pytest.raises(OSError) as missing:
        mcsched.import_graph(tmp_path / "edges.csv", nodes=tmp_path / "absent.csv")
    assert missing.value.filename == str(tmp_path / "absent.csv")


def test_graph_import_faults(tmp_path):
    bad = tmp_path / "cycle.dot"
    bad.write_text('digraph g { a [wcet=1]; b [wcet=2]; a -> b; b -> a; }\n')
    with pytest.raises(ValueError, match="cycle.dot"):
        mcsched.import_graph(bad)
    with pytest.raises(ValueError, match="format: 'gml': not one of dot, "):
        mcsched.import_graph(bad, format="gml")
    with pytest.raises(OSError):
        mcsched.import_graph(tmp_path / "missing.dot")
