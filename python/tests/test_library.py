"""How the module finds tarvoconfig: TARVO_LIBRARY, else the package's own folder, else the
system's search; and what it says when none of them gives a library."""

import os
import shutil
from pathlib import Path

import pytest

import tarvo

from conftest import run_python

PACKAGE = Path(tarvo.__file__).resolve().parent
PROBE = ("import tarvo\n"
         "print(tarvo.find_library())\n"
         "with tarvo.Settings('probe.ini') as s:\n"
         "    s.set('S', 'k', 1)\n")


def built_library():
    library = os.environ.get("TARVO_LIBRARY")
    if not library:
        pytest.skip("TARVO_LIBRARY names no built library (ctest sets it)")
    return Path(library).resolve()


def package_copy(folder):
    """A copy of the package's sources below `folder` (the folder for PYTHONPATH)."""
    shutil.copytree(PACKAGE, folder / "tarvo", ignore=shutil.ignore_patterns("__pycache__"))
    return folder


def test_tarvo_library_names_the_file(monkeypatch):
    monkeypatch.setenv("TARVO_LIBRARY", "/some/where/libtarvoconfig.so")
    assert tarvo.find_library() == "/some/where/libtarvoconfig.so"


def test_a_library_beside_the_package_is_found(tmp_path):
    library = built_library()
    folder = package_copy(tmp_path / "site")
    (folder / "tarvo" / "libtarvoconfig.so.2025").symlink_to(library)
    out = run_python(PROBE, {"TARVO_LIBRARY": None, "PYTHONPATH": str(folder)}, cwd=tmp_path)
    assert out.splitlines()[0] == str(folder / "tarvo" / "libtarvoconfig.so.2025")
    assert (tmp_path / "probe.ini").exists()


def test_else_the_system_search_finds_it(tmp_path):
    library = built_library()
    folder = package_copy(tmp_path / "site")
    env = {"TARVO_LIBRARY": None, "PYTHONPATH": str(folder),
           "LD_LIBRARY_PATH": str(library.parent)}
    out = run_python(PROBE, env, cwd=tmp_path)
    assert out.splitlines()[0] == "libtarvoconfig.so.2025"
    assert (tmp_path / "probe.ini").exists()


def test_a_library_that_cannot_be_loaded_is_named(tmp_path):
    missing = tmp_path / "libtarvoconfig.so"
    code = ("import tarvo\n"
            "try:\n"
            "    tarvo.Settings('x.ini')\n"
            "except tarvo.LibraryError as error:\n"
            "    print(error)\n")
    out = run_python(code, {"TARVO_LIBRARY": str(missing)}, cwd=tmp_path)
    assert str(missing) in out and "TARVO_LIBRARY" in out
