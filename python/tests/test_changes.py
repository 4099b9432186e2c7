"""Changes that belong together: a batch writes all its changes or none, an update reads and
writes under the writer lock so that increments from many processes are never lost, and a
snapshot reads one version of the file."""

import subprocess
import sys

import pytest

import tarvo

INCREMENTER = """
import sys
import tarvo
path, count = sys.argv[1], int(sys.argv[2])
with tarvo.Settings(path) as settings:
    for _ in range(count):
        settings.update(lambda s: s.set("C", "n", s.get("C", "n", 0, int) + 1))
"""


def test_batch_writes_everything_together(settings, ini):
    settings.set("S", "old", 1)
    with settings.batch() as batch:
        settings.set("S", "a", 1)
        batch.set("S", "b", [1, 2])
        settings.delete("S", "old")
        assert settings.get("S", "a") is None  # not yet written
    assert ini.read_text() == "[S]\na=1\nb=1 2\n"


def test_batch_with_a_refused_write_or_an_exception_writes_nothing(settings, ini):
    settings.set("S", "a", 1)
    before = ini.read_bytes()
    with pytest.raises(tarvo.RefusedInputError):
        with settings.batch():
            settings.set("S", "a", 2)
            try:
                settings.set("S", "b", "two\nlines")
            except tarvo.RefusedInputError:
                pass
    with pytest.raises(KeyError):
        with settings.batch():
            settings.set("S", "a", 3)
            raise KeyError("stop")
    assert ini.read_bytes() == before


def test_update_reads_its_own_writes_and_can_decline(settings, ini):
    settings.set("S", "n", 1)

    def double(view):
        view.set("S", "n", view.get("S", "n", type=int) * 2)
        assert settings.get("S", "n", type=int) == 2  # this thread sees the view
        return True

    assert settings.update(double) is True
    assert settings.update(lambda view: view.set("S", "n", 100) and False) is True
    assert settings.get("S", "n", type=int) == 100
    assert settings.update(lambda view: (view.set("S", "n", 7), False)[1]) is False
    with pytest.raises(ZeroDivisionError):
        settings.update(lambda view: (view.set("S", "n", 8), 1 / 0))
    assert settings.get("S", "n", type=int) == 100


def test_update_from_many_processes_loses_no_increment(ini):
    count = 40
    processes = [subprocess.Popen([sys.executable, "-c", INCREMENTER, str(ini), str(count)])
                 for _ in range(4)]
    for process in processes:
        assert process.wait(timeout=300) == 0
    with tarvo.Settings(ini) as settings:
        assert settings.get("C", "n", type=int) == 4 * count


def test_snapshot_reads_one_version(settings):
    settings.set("S", "a", "old")
    with tarvo.Settings(settings.path) as other:
        with settings.snapshot() as snapshot:
            other.set("S", "a", "new")
            assert settings.get("S", "a") == "old"
            assert snapshot.sections() == ["S"]
            with pytest.raises(tarvo.ReadOnlyError):
                snapshot.set("S", "a", "x")
        assert settings.get("S", "a") == "new"
