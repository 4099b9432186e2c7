"""Writers of one file in several threads and processes lose nothing: this process, another
Python process and a C++ process (the tests' writer program, through the UTF-8 C++ layer)
write keys of their own into the same file at the same time."""

import os
import subprocess
import sys
import threading

import pytest

import tarvo

KEYS = 150

PYTHON_WRITER = """
import sys
import tarvo
path, prefix, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
with tarvo.Settings(path) as settings:
    for i in range(count):
        settings.set("Shared", f"{prefix}-{i}", i)
"""


def test_threads_sharing_one_settings_lose_nothing(settings):
    def write(thread):
        for i in range(20):
            settings.set(f"T{thread}", f"k{i}", i)

    threads = [threading.Thread(target=write, args=(t,)) for t in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for t in range(4):
        assert settings.keys(f"T{t}") == [f"k{i}" for i in range(20)]


def test_python_and_cpp_processes_writing_one_file_lose_nothing(settings, ini):
    cpp_writer = os.environ.get("TARVO_CPP_WRITER")
    if not cpp_writer:
        pytest.skip("TARVO_CPP_WRITER names no C++ writer program (ctest sets it)")
    children = [
        subprocess.Popen([sys.executable, "-c", PYTHON_WRITER, str(ini), "py", str(KEYS)],
                         stderr=subprocess.PIPE, text=True),
        subprocess.Popen([cpp_writer, str(ini), "Shared", "cpp", str(KEYS)],
                         stderr=subprocess.PIPE, text=True),
    ]
    for i in range(KEYS):
        settings.set("Shared", f"main-{i}", i)
    for child in children:
        _, errors = child.communicate(timeout=120)
        assert child.returncode == 0, errors
    for prefix in ("main", "py", "cpp"):
        for i in range(KEYS):
            assert settings.get("Shared", f"{prefix}-{i}", type=int) == i, f"{prefix}-{i}"
    assert len(settings.keys("Shared")) == 3 * KEYS
