"""Shared fixtures: the programs of the build under test and a way to run them.

MCS_BUILD_DIR names the build folder holding the programs; the module is
imported from PYTHONPATH (<build>/python when run through ctest).
"""
import os
import pathlib
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def build_dir():
    path = os.environ.get("MCS_BUILD_DIR")
    if not path:
        pytest.skip("MCS_BUILD_DIR is not set: no programs to compare with")
    return pathlib.Path(path)


@pytest.fixture(scope="session")
def run(build_dir):
    """run(program, *args, cwd=None) -> CompletedProcess with text stdout and stderr."""
    def run_program(program, *args, cwd=None):
        # The sanitizer runtime preloaded into the interpreter, and its
        # options, are not the programs' business: they link their own.
        env = dict(os.environ)
        if env.pop("MCS_PRELOADED_SANITIZER", None):
            env.pop("LD_PRELOAD", None)
            env.pop("ASAN_OPTIONS", None)
        return subprocess.run([str(build_dir / program), *map(str, args)], cwd=cwd, env=env,
                              capture_output=True, text=True, check=False)
    return run_program


@pytest.fixture(scope="session")
def examples():
    return SOURCE_DIR / "examples"
