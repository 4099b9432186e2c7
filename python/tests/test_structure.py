"""Sections, keys, deletes and the lifetime of a Settings object through the Python module, and
the process-wide manager's file."""

import uuid

import pytest

import tarvo

from conftest import run_python


def test_names_come_in_file_order_each_once(settings, ini):
    ini.write_text("[A]\nx=1\n[b]\ny=1\nY=2\nz=3\n[a]\nw=1\n[Empty]\n")
    assert settings.sections() == ["A", "b", "Empty"]
    assert settings.keys(" B ") == ["y", "z"]
    assert settings.keys("Empty") == []
    assert settings.keys("missing") == []
    assert settings.exists("a")
    assert settings.exists("B", "Z")
    assert not settings.exists("B", "x")
    assert not settings.exists("Em")


def test_many_names_fill_more_than_the_first_buffer(settings):
    names = [f"key-{i:04d}-" + "x" * 20 for i in range(100)]
    for name in names:
        settings.set("S", name, name)
    assert settings.keys("S") == names
    assert settings.get("S", names[-1]) == names[-1]


def test_deletes_say_whether_anything_was_there(settings, ini):
    ini.write_text("; kept\n[S]\nk=1\nj=2\n[T]\nt=1\n")
    assert settings.delete("s", "K") is True
    assert settings.delete("S", "k") is False
    assert settings.delete("T") is True
    assert settings.delete("T") is False
    assert ini.read_text() == "; kept\n[S]\nj=2\n"


def test_a_closed_settings_refuses_every_call(ini):
    with tarvo.Settings(str(ini)) as settings:
        settings.set("S", "k", "v")
        assert settings.path == str(ini)
    assert settings.closed
    with pytest.raises(ValueError, match="closed"):
        settings.get("S", "k")
    settings.close()  # again: nothing happens


def test_a_relative_path_counts_from_the_current_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with tarvo.Settings("plain.ini") as settings:
        settings.set("S", "k", 1)
        assert settings.path == str(tmp_path / "plain.ini")
    assert (tmp_path / "plain.ini").exists()


def test_an_empty_path_is_an_invalid_argument():
    with pytest.raises(tarvo.InvalidArgumentError, match="path is empty"):
        tarvo.Settings("")


def test_the_default_file_is_the_process_wide_managers(tmp_path):
    # Per-user profile folders inside tmp_path, for a company of this test's own.
    env = {
        "TARVOUTIL_PROFILE_DIRS": "1",
        "TARVOUTIL_ROAMING": None,
        "TARVOUTIL_COMPANY": "PyTest" + uuid.uuid4().hex[:8],
        "TARVOUTIL_PRODUCT": None,
        "TARVOUTIL_LANGUAGE": None,
        "XDG_DATA_HOME": str(tmp_path / "data"),
        "XDG_CONFIG_HOME": str(tmp_path / "config"),
    }
    code = (
        "import tarvo\n"
        "with tarvo.Settings.default() as s:\n"
        "    runs = s.get('Viewport', 'Runs', default=0, type=int)\n"
        "    s.set('Viewport', 'Runs', runs + 1)\n"
        "    print(s.path, runs + 1)\n")
    first = run_python(code, env).split()
    second = run_python(code, env).split()
    assert first[0] == second[0]
    assert first[0].startswith(str(tmp_path / "data"))
    assert first[0].endswith("Tarvo.ini")
    assert (first[1], second[1]) == ("1", "2")  # the start-up keeps a file this installation made
