"""Shared set-up of the tests of the Python module. They run against the library named by
TARVO_LIBRARY (ctest sets it to the build's library, TARVO_CPP_WRITER to the C++ writer
program of the tests, and PYTHONPATH to the package's sources)."""

import os
import subprocess
import sys

import pytest

import tarvo


@pytest.fixture
def ini(tmp_path):
    """The path of a settings file that does not exist yet."""
    return tmp_path / "test.ini"


@pytest.fixture
def settings(ini):
    with tarvo.Settings(ini) as opened:
        yield opened


def run_python(code, env=None, cwd=None):
    """Runs `code` in another Python process of this interpreter, with this process's
    environment and `env` (a value of None removes a variable); returns its standard output."""
    environment = dict(os.environ)
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    done = subprocess.run([sys.executable, "-c", code], env=environment, cwd=cwd,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout
