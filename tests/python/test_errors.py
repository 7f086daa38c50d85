"""Errors: failed checks raise CheckFailure with the programs' report line, bad
arguments raise ValueError or TypeError, and the interpreter goes on."""
import os
import threading

import pytest

import mcsched

CHAIN = [(0, 20, "LO", 4), (0, 40, "HI", 5, 9), (5, 60, "HI", 6, 10)]
CHAIN_ARCS = [(0, 1), (1, 2)]


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return path


# Instance files whose reading fails a check: (name, file text, the same
# instance as Python lists or None when it has no such form).
BAD_FILES = [
    ("budget_past_window", "0 10 1 20 20\n", ([(0, 10, "LO", 20, 20)], [])),
    ("lo_job_unequal_budgets", "0 10 1 2 3\n", ([(0, 10, "LO", 2, 3)], [])),
    ("deadline_before_arrival", "5 5 2 1 1\n", ([(5, 5, "HI", 1, 1)], [])),
    ("cycle", "0 20 1 2 2\n0 20 1 2 2\n( J1 J2 )\n( J2 J1 )\n", ([(0, 20, "LO", 2)] * 2, [(0, 1), (1, 0)])),
    ("self_loop", "0 20 1 2 2\n( J1 J1 )\n", ([(0, 20, "LO", 2)], [("J1", "J1")])),
    ("malformed_line", "0 20 1 2 2\nnot a job\n", None),
]


@pytest.mark.parametrize("name,text,lists", BAD_FILES, ids=[c[0] for c in BAD_FILES])
def test_failed_checks_carry_the_programs_report(tmp_path, run, name, text, lists):
    path = write(tmp_path, "in.txt", text)
    expected = run("mcplan", path, 1, 1, cwd=tmp_path)
    assert expected.returncode == 3
    with pytest.raises(mcsched.CheckFailure) as info:
        mcsched.Instance.read(path)
    e = info.value
    assert expected.stderr == f"mcplan: {e}\n"
    assert str(e) == e.report == f"{e.file}:{e.line}: {e.function}: Assertion `{e.condition}' failed."
    assert e.file.startswith("src-lib/") and isinstance(e, ValueError)
    if lists is not None:
        with pytest.raises(mcsched.CheckFailure) as built:
            mcsched.Instance(*lists)
        assert str(built.value) == str(e)


@pytest.mark.parametrize("delta", [0, 9])
def test_engine_time_that_does_not_fit(tmp_path, run, delta):
    path = write(tmp_path, "in.txt", "0 10 1 2 2\n0 12 2 2 3\n( J1 J2 )\n")
    inst = mcsched.Instance.read(path)
    # demandgauge widens the engine deadlines, so a long engine time may still
    # give loads there while mcplan's tables fail.
    for program, call in [("mcplan", lambda: mcsched.analyse(inst, 1, delta)),
                          ("demandgauge", lambda: mcsched.loads(inst, delta))]:
        args = [path, delta] + ([1] if program == "mcplan" else [])
        expected = run(program, *args, cwd=tmp_path)
        if program == "mcplan" or expected.returncode != 0:
            assert expected.returncode == 3, expected.stderr
            with pytest.raises(mcsched.CheckFailure) as info:
                call()
            assert expected.stderr == f"{program}: {info.value}\n"
        else:
            assert expected.stdout == f"{call()}\n"
    # The instance stays usable after a failed check.
    again = mcsched.analyse(inst, 1, 1)
    fresh = mcsched.analyse(mcsched.Instance.read(path), 1, 1)
    assert (again.schedulable, again.lo_priorities, again.lo_table.intervals) == \
        (fresh.schedulable, fresh.lo_priorities, fresh.lo_table.intervals)


def test_stretch_past_the_int_range_fails_as_timestretch_does(tmp_path, run):
    path = write(tmp_path, "in.txt", "0 1000 1 4 4\n")
    expected = run("timestretch", path, 3000000, tmp_path / "out.txt")
    assert expected.returncode == 2
    with pytest.raises(ValueError) as info:
        mcsched.Instance.read(path).stretch(3000000)
    assert expected.stderr == f"timestretch: {info.value}\n"


def test_config_problems_carry_mcexp_messages(tmp_path, run):
    config = write(tmp_path, "c.toml", "processors = [1]\ndeltas = [1]\nutilisation = 0.5\n"
                                       "[[shape]]\nkind = \"layered\"\nlayers = 0\nwidth = 2\narcs_per_job = 1\n")
    expected = run("mcexp", "gen", config, "--out", tmp_path / "gen")
    assert expected.returncode == 1
    with pytest.raises(ValueError) as info:
        mcsched.generate(config)
    assert str(info.value) in expected.stderr and str(config) in str(info.value)
    with pytest.raises(ValueError, match="processors"):
        mcsched.generate({"deltas": [1], "utilisation": 0.5, "shape": [{"kind": "fft", "points": 4}]})
    with pytest.raises(FileNotFoundError):
        mcsched.generate(tmp_path / "missing.toml")


INST = mcsched.Instance(CHAIN, CHAIN_ARCS)

# (what, call, exception, part of the message)
BAD_ARGUMENTS = [
    ("criticality name", lambda: mcsched.Instance([(0, 10, "MID", 2)]), ValueError, "'LO' or 'HI'"),
    ("criticality type", lambda: mcsched.Instance([(0, 10, 1.0, 2)]), TypeError, "criticality"),
    ("job too short", lambda: mcsched.Instance([(0, 10, "LO")]), ValueError, "got 3 values"),
    ("job of no form", lambda: mcsched.Instance([object()]), TypeError, "job 0"),
    ("dict without key", lambda: mcsched.Instance([{"arrival": 0, "deadline": 9, "criticality": "LO"}]),
     ValueError, "'lo_budget'"),
    ("float time", lambda: mcsched.Instance([(0, 10.5, "LO", 2)]), TypeError, "deadline must be an int"),
    ("time past int", lambda: mcsched.Instance([(0, 2**40, "LO", 2)]), ValueError, "32-bit"),
    ("arc to no job", lambda: mcsched.Instance(CHAIN, [(0, 5)]), ValueError, "no job 5 among 3"),
    ("arc by bad name", lambda: mcsched.Instance(CHAIN, [(0, "X1")]), ValueError, "not a job name"),
    ("arc by zero name", lambda: mcsched.Instance(CHAIN, [(0, "J0")]), ValueError, "not a job name"),
    ("arc not a pair", lambda: mcsched.Instance(CHAIN, [(0,)]), TypeError, "pair"),
    ("graph and arcs", lambda: mcsched.Instance(INST.to_networkx(), [(0, 1)]), TypeError, "no arcs"),
    ("no instance", lambda: mcsched.analyse("in.txt"), TypeError, "mcsched.Instance"),
    ("processors zero", lambda: mcsched.analyse(INST, 0), ValueError, "processors must be at least 1"),
    ("processors float", lambda: mcsched.analyse(INST, 1.5), TypeError, "processors must be an int"),
    ("threads negative", lambda: mcsched.analyse(INST, threads=-1), ValueError, "threads"),
    ("unknown analysis", lambda: mcsched.schedulable(INST, analysis="edf-drop"), ValueError, "edf_ds_md_2t"),
    ("unknown analysis info", lambda: mcsched.analysis_info("mcplan"), ValueError, "load_bound"),
    ("window method", lambda: INST.windows(method="late"), ValueError, "'asap', 'alap' or 'both'"),
    ("engine rule", lambda: INST.engine_instance(1, rule="wide"), ValueError, "'plain' or 'widened'"),
    ("stretch zero", lambda: INST.stretch(0), ValueError, "factor must be at least 1"),
    ("job by name", lambda: INST["J4"], ValueError, "no job J4"),
    ("missing file", lambda: mcsched.Instance.read("/nonexistent/in.txt"), FileNotFoundError, "in.txt"),
    ("path type", lambda: mcsched.Instance.read(3), TypeError, "path"),
    ("export format", lambda: mcsched.export_tables("in.txt", format="xml"), ValueError, "json, csv, html"),
    ("config value", lambda: mcsched.generate({"processors": [1], "x": {1, 2}}), TypeError, "'x'"),
]


@pytest.mark.parametrize("what,call,exc,text", BAD_ARGUMENTS, ids=[c[0] for c in BAD_ARGUMENTS])
def test_bad_arguments(what, call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert not isinstance(info.value, mcsched.CheckFailure)
    assert text in str(info.value)


def test_unreadable_and_malformed_table_files(tmp_path):
    inst = write(tmp_path, "in.txt", "0 20 1 2 2\n")
    table = write(tmp_path, "t.json", '{"format": "mcsched-timetable"')
    with pytest.raises(ValueError, match="t.json"):
        mcsched.verify_tables(inst, table)
    with pytest.raises(OSError, match="nope.json"):
        mcsched.verify_tables(inst, tmp_path / "nope.json")
    with pytest.raises(FileNotFoundError):
        mcsched.export_tables(tmp_path / "nope.txt")


def test_files_that_are_not_what_they_seem(tmp_path):
    # Inputs that are no regular file are refused at once, never waited on;
    # a NUL in a path is refused rather than cut short there.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(OSError, match="not a regular file \\(a FIFO\\)"):
        mcsched.Instance.read(fifo)
    with pytest.raises(OSError, match="not a regular file \\(a FIFO\\)"):
        mcsched.import_graph(fifo, "dot")
    with pytest.raises(OSError, match="not a regular file \\(a FIFO\\)"):
        mcsched.generate(fifo)
    with pytest.raises(IsADirectoryError):
        mcsched.Instance.read(tmp_path)
    write(tmp_path, "a", "0 10 1 2 2\n")
    for call in (lambda p: mcsched.Instance.read(p), lambda p: INST.write(p)):
        with pytest.raises(ValueError, match="NUL"):
            call(str(tmp_path / "a") + "\0.txt")

    # Written to a FIFO in place (the FIFO stays), to a regular file by
    # replacing it whole.
    got = []
    reader = threading.Thread(target=lambda: got.append(fifo.read_text()))
    reader.start()
    INST.write(fifo)
    reader.join()
    assert got == [INST.text] and fifo.is_fifo()
    target = write(tmp_path, "inst.txt", "old")
    INST.write(target)
    assert target.read_text() == INST.text
    assert sorted(os.listdir(tmp_path)) == ["a", "fifo", "inst.txt"], "a temporary file was left"
    with pytest.raises(IsADirectoryError):
        INST.write(tmp_path)


def test_a_hostile_config_is_refused_and_the_interpreter_goes_on(tmp_path):
    deep = write(tmp_path, "deep.toml", "seed = 1\nk" + ".k" * 100000 + " = 1\n")
    with pytest.raises(ValueError, match="deep.toml:2:64: a key of more than 32 dotted parts"):
        mcsched.generate(deep)
    nested = 1
    for _ in range(40):
        nested = [nested]
    with pytest.raises(ValueError, match="nested more than 32 deep"):
        mcsched.generate({"processors": [1], "deltas": [1], "k": nested})


def test_arguments_take_the_programs_ranges_and_any_int(tmp_path):
    graph = write(tmp_path, "g.dot", "digraph g { a [wcet=2]; b [wcet=3]; a -> b; }\n")
    for share in (7, "1.5", -0.1, "nan"):
        with pytest.raises(ValueError, match="hi_share"):
            mcsched.import_graph(graph, hi_share=share)
    assert len(mcsched.import_graph(graph, hi_share="1", seed=2**64 - 1)) == 2
    for seed, exc in ((2**64, ValueError), (-1, ValueError), (1.5, TypeError)):
        with pytest.raises(exc, match="seed"):
            mcsched.import_graph(graph, hi_share=0.5, seed=seed)
    # A time of any size is a ValueError naming it, never a failed conversion.
    with pytest.raises(ValueError, match="arrival"):
        mcsched.Instance([(2**200, 10, "LO", 1)])


class _Stop(Exception):
    pass


def _layered(jobs):
    # Ten jobs per layer, a layer every 5 time units, each job waiting for the
    # one ten before it; every other job HI: enough scenarios to take a while.
    rows = [(layer * 5, layer * 5 + 200, "HI" if i % 2 else "LO", 1, 2 if i % 2 else 1)
            for layer in range(jobs // 10) for i in range(10)]
    return mcsched.Instance(rows, [(i, i + 10) for i in range(jobs - 10)])


@pytest.mark.parametrize("call", [
    lambda inst: mcsched.analyse(inst, 2, 1, tables=False),
    lambda inst: mcsched.schedulable(inst, 2, "edf_ds"),
])
def test_a_signal_stops_a_long_analysis_within_a_second(call):
    # A handler that raises (Ctrl-C raises KeyboardInterrupt) is heard between
    # scenarios; an analysis done before the timer is retried on a larger
    # instance, so the test does not depend on the machine's speed.
    import signal
    import time

    def stop(signo, frame):
        raise _Stop()

    previous = signal.signal(signal.SIGALRM, stop)
    try:
        for jobs in (2000, 8000, 32000, 128000):
            inst = _layered(jobs)
            start = time.monotonic()
            signal.setitimer(signal.ITIMER_REAL, 0.05)
            try:
                call(inst)
            except _Stop:
                late = time.monotonic() - start - 0.05
                assert late < 1.0, f"stopped {late:.2f} s after the signal"
                break
            finally:
                signal.setitimer(signal.ITIMER_REAL, 0)
        else:
            pytest.fail("no analysis lasted 50 ms")
        assert mcsched.schedulable(mcsched.Instance(CHAIN, CHAIN_ARCS), 2)  # and the module goes on
    finally:
        signal.signal(signal.SIGALRM, previous)
