"""Watch: the changes of a settings file, as an iterator, drained through the C interface's
poll handle on the caller's thread."""

import collections
import ctypes
import enum
import select
import sys
import time
from typing import NamedTuple, Optional

from . import _errors
from ._errors import error_for


class ChangeKind(enum.Enum):
    KEY_ADDED = 1
    KEY_CHANGED = 2
    KEY_DELETED = 3
    SECTION_ADDED = 4
    SECTION_DELETED = 5


class Change(NamedTuple):
    """One change: its kind, the section, the key (None for a section's change), the value
    before (None when the key was absent) and the value now (None when it is absent)."""

    kind: ChangeKind
    section: str
    key: Optional[str]
    old: Optional[str]
    new: Optional[str]


class _CChange(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("section", ctypes.c_char_p),
        ("key", ctypes.c_char_p),
        ("old_value", ctypes.c_char_p),
        ("new_value", ctypes.c_char_p),
    ]


CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_CChange), ctypes.c_size_t)


def declare(library):
    """The C types of the watch's functions."""
    handle = ctypes.c_void_p
    signatures = {
        "tarvo_watch_open": (ctypes.c_int, [handle, ctypes.c_char_p, ctypes.c_char_p, CALLBACK,
                                            ctypes.c_void_p, ctypes.POINTER(handle)]),
        "tarvo_watch_handle": (ctypes.c_int, [handle, ctypes.POINTER(ctypes.c_ssize_t)]),
        "tarvo_watch_drain": (ctypes.c_int, [handle, CALLBACK, ctypes.c_void_p,
                                             ctypes.POINTER(ctypes.c_size_t)]),
        "tarvo_watch_close": (ctypes.c_int, [handle]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments


def _text(value):
    return None if value is None else value.decode("utf-8")


def _wait_for(handle, timeout):
    """True when the poll handle is ready within `timeout` seconds (None: without end)."""
    if sys.platform == "win32":
        infinite = 0xFFFFFFFF
        milliseconds = infinite if timeout is None else max(0, int(timeout * 1000))
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
        kernel32.WaitForSingleObject.restype = ctypes.c_uint32
        kernel32.WaitForSingleObject.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        return kernel32.WaitForSingleObject(handle, milliseconds) == 0
    poller = select.poll()
    poller.register(handle, select.POLLIN)
    return bool(poller.poll(None if timeout is None else max(0, int(timeout * 1000))))


class Watch:
    """The changes of a settings file (of one section, of one key), whoever makes them: other
    Settings and processes, editors, other programs. Only what reads would see differently is
    reported, each change once; changes that come faster than they are taken are coalesced per
    key, from the value last taken to the latest one.

    Iterating yields Change tuples as they come, waiting for the next one; with a `timeout`
    (seconds) the iteration ends when none comes within it. changes() takes those that wait
    without waiting; fileno() is the descriptor (Windows: the event handle) that is ready while
    some wait, for a host's own event loop. Use it as a context manager, or call close(). One
    thread at a time may use it. (On Windows, the wait without a timeout sees Ctrl+C only when
    the next change comes.)
    """

    def __init__(self, lib, settings_handle, section, key, timeout):
        self._lib = lib
        self._watch = None
        self._timeout = timeout
        self._pending = collections.deque()
        watch = ctypes.c_void_p()
        status = lib.tarvo_watch_open(settings_handle, section, key, CALLBACK(), None,
                                      ctypes.byref(watch))
        self._check(status)
        self._watch = watch
        handle = ctypes.c_ssize_t()
        self._check(lib.tarvo_watch_handle(watch, ctypes.byref(handle)))
        self._handle = handle.value
        # Kept alive for as long as the library may call it.
        self._callback = CALLBACK(self._receive)

    def _check(self, status):
        if status != _errors.OK:
            raise error_for(status, self._lib.tarvo_last_error().decode("utf-8"))

    def _receive(self, _context, changes, count):
        for i in range(count):
            c = changes[i]
            self._pending.append(Change(ChangeKind(c.kind), _text(c.section), _text(c.key),
                                        _text(c.old_value), _text(c.new_value)))

    def _watching(self):
        if self._watch is None:
            raise ValueError("the watch is closed")
        return self._watch

    def _drain(self):
        self._check(self._lib.tarvo_watch_drain(self._watching(), self._callback, None, None))

    def changes(self):
        """The changes that wait, in file order (an empty list when none wait); never waits."""
        self._drain()
        taken = list(self._pending)
        self._pending.clear()
        return taken

    def wait(self, timeout=None):
        """True when changes wait, or come within `timeout` seconds (None: waits for them)."""
        if self._pending:
            return True
        return _wait_for(self._handle, timeout) if self._watch is not None else False

    def fileno(self):
        """The poll handle: readable (Linux) or signalled (Windows) while changes wait."""
        self._watching()
        return self._handle

    def __iter__(self):
        return self

    def __next__(self):
        deadline = None if self._timeout is None else time.monotonic() + self._timeout
        while not self._pending:
            if self._watch is None:
                raise StopIteration
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                raise StopIteration
            if _wait_for(self._handle, left):
                self._drain()
        return self._pending.popleft()

    def close(self):
        """Ends the watch; nothing comes afterwards."""
        watch, self._watch = getattr(self, "_watch", None), None
        if watch is not None:
            self._pending.clear()
            self._lib.tarvo_watch_close(watch)

    @property
    def closed(self):
        return self._watch is None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()
