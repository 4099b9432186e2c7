"""Settings.watch(): the changes of a file by this and other processes and by a program that
replaces the file, as an iterator and for a host's event loop; closing it ends the iteration."""

import os
import select
import sys

import pytest

import tarvo
from tarvo import Change, ChangeKind

from conftest import run_python

WAIT = 20  # seconds that a test waits at most for a change that must come


def test_changes_of_other_writers_come_in_file_order(settings, ini):
    settings.set("A", "x", "1")
    with settings.watch(timeout=WAIT) as watch:
        run_python(f"import tarvo\nwith tarvo.Settings({str(ini)!r}) as s:\n"
                   "    s.set('A', 'x', '2')\n")
        assert next(watch) == Change(ChangeKind.KEY_CHANGED, "A", "x", "1", "2")
        # An editor that renames a new file into place.
        replacement = ini.with_name("new.ini")
        replacement.write_text("; a comment\n[A]\nx = 2\n[B]\ny=\"q\"\n", encoding="utf-8")
        os.replace(replacement, ini)
        assert next(watch) == Change(ChangeKind.SECTION_ADDED, "B", None, None, None)
        assert next(watch) == Change(ChangeKind.KEY_ADDED, "B", "y", None, "q")
        settings.delete("A")
        assert [next(watch), next(watch)] == [
            Change(ChangeKind.KEY_DELETED, "A", "x", "2", None),
            Change(ChangeKind.SECTION_DELETED, "A", None, None, None),
        ]


def test_a_key_watch_reports_that_key_only_and_the_timeout_ends_the_iteration(settings):
    watch = settings.watch("Viewport", "Width", timeout=0.3)
    settings.set("Viewport", "Height", 480)
    settings.set("Viewport", "Width", 640)
    settings.set("Viewport", "Width", 640)  # the value it has: nothing to report
    assert list(watch) == [Change(ChangeKind.KEY_ADDED, "Viewport", "Width", None, "640")]
    watch.close()
    assert watch.closed and list(watch) == []
    with pytest.raises(ValueError):
        watch.changes()


def test_an_event_loop_waits_on_the_handle_and_takes_coalesced_changes(settings):
    with settings.watch("S") as watch:
        assert watch.changes() == [] and not watch.wait(0)
        for value in range(5):
            settings.set("S", "k", str(value))
        assert watch.wait(WAIT)
        if sys.platform != "win32":
            assert select.select([watch], [], [], WAIT)[0] == [watch]
        # Every write may have been seen on its own, or several at once: the last state comes,
        # each value in order, and nothing is taken twice.
        seen = []
        while not seen or seen[-1].new != "4":
            assert watch.wait(WAIT)
            seen += watch.changes()
        assert seen[0].kind == ChangeKind.SECTION_ADDED
        values = [change.new for change in seen[1:]]
        assert values == sorted(set(values)) and all(c.key == "k" for c in seen[1:])
        assert [c.old for c in seen[2:]] == values[:-1]
        assert watch.changes() == []


def test_the_watch_outlives_its_settings_and_refuses_what_no_file_holds(ini):
    with tarvo.Settings(ini) as settings:
        watch = settings.watch(timeout=WAIT)
        with pytest.raises(tarvo.InvalidArgumentError):
            settings.watch(None, "key")
        with pytest.raises(tarvo.InvalidArgumentError):
            settings.watch("S", "a=b")
        with pytest.raises(tarvo.InvalidArgumentError):
            settings.watch("S\0T")
    with tarvo.Settings(ini) as other:
        other.set("S", "k", "v")
    with watch:
        assert next(watch).kind == ChangeKind.SECTION_ADDED
        assert next(watch) == Change(ChangeKind.KEY_ADDED, "S", "k", None, "v")
