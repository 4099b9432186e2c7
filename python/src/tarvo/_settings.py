"""Settings: one settings file, read and written through the C interface of tarvoconfig."""

import contextlib
import ctypes
import os
import threading

from . import _errors
from ._errors import error_for
from ._library import UPDATE_FUNCTION, load
from ._watch import Watch


class UInt(int):
    """The unsigned 32-bit type of the library. As a type, get(..., type=UInt) reads an unsigned
    number; as a value, set(..., UInt(5)) writes one where an int would be written signed."""


# The C types and function names of each value type that get and set take.
_SCALARS = {
    int: (ctypes.c_int32, "int"),
    UInt: (ctypes.c_uint32, "uint"),
    bool: (ctypes.c_int, "bool"),
    float: (ctypes.c_double, "double"),
}
_LISTS = {
    list[int]: (ctypes.c_int32, "int"),
    list[UInt]: (ctypes.c_uint32, "uint"),
    list[float]: (ctypes.c_double, "double"),
}
_TYPE_NAMES = "str, int, UInt, bool, float, list[int], list[UInt] or list[float]"


def _in_int32(value):
    # Comparisons, not membership of a range, which walks the range for subclasses of int.
    return -(2**31) <= value < 2**31


def _in_uint32(value):
    return 0 <= value < 2**32


_library = None
_library_lock = threading.Lock()


def _lib():
    global _library
    with _library_lock:
        if _library is None:
            _library = load()
        return _library


def _encoded(text, what):
    """UTF-8 bytes of a name or value; None when it holds a NUL, which a C string would cut."""
    if not isinstance(text, str):
        raise TypeError(f"the {what} must be a str, not {type(text).__name__}")
    if "\0" in text:
        return None
    return text.encode("utf-8")


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _scalar_type_of(value):
    """The value type that set writes `value` as, when no type is given."""
    if isinstance(value, bool):
        return bool
    if isinstance(value, UInt):
        return UInt
    if isinstance(value, int):
        if _in_int32(value):
            return int
        if _in_uint32(value):
            return UInt
        raise OverflowError(f"{value} is beyond 32 bits, signed or unsigned")
    if isinstance(value, float):
        return float
    if isinstance(value, str):
        return str
    raise TypeError(f"cannot store a {type(value).__name__}; give a str, a number, a bool or a "
                    "list of numbers")


def _list_type_of(values):
    if not all(_is_number(v) for v in values):
        raise TypeError("a list holds numbers only (ints or floats, no bools)")
    if any(isinstance(v, float) for v in values):
        return list[float]
    if all(isinstance(v, UInt) for v in values) and values:
        return list[UInt]
    if all(_in_int32(v) for v in values):
        return list[int]
    if all(_in_uint32(v) for v in values):
        return list[UInt]
    raise OverflowError("a list element is beyond 32 bits, signed or unsigned")


def _checked(value, kind):
    """`value` as the Python value that the C type of `kind` holds, or an error."""
    if kind is bool:
        if not isinstance(value, (bool, int)):
            raise TypeError(f"a bool value must be a bool, not {type(value).__name__}")
        return 1 if value else 0
    if kind is float:
        if not _is_number(value):
            raise TypeError(f"a float value must be a number, not {type(value).__name__}")
        return float(value)
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"an integer value must be an int, not {type(value).__name__}")
    if not (_in_uint32(value) if kind is UInt else _in_int32(value)):
        raise OverflowError(f"{value} is beyond the range of {kind.__name__}")
    return value


class Settings:
    """A settings file, read and written through tarvoconfig with the guarantees of the library:
    every write is atomic and on the disk when set() or delete() returns, writers of one file in
    any thread or process exclude each other, and input that would change the file's structure
    is refused (RefusedInputError). Names of sections and keys match without regard to case.

    Settings(path) names exactly that file (a relative path counts from the current folder);
    Settings.default() the process-wide manager's file. Nothing is read or created until a call
    needs it. Use it as a context manager, or call close(). An object may be shared by threads.
    """

    def __init__(self, path):
        self._handle = None
        self._views = threading.local()
        # Kept with the object, so that closing needs no module state (it may be gone when an
        # object is collected at the interpreter's exit).
        self._lib = _lib()
        encoded = _encoded(os.fspath(path), "path")
        if encoded is None:
            raise _errors.InvalidArgumentError(_errors.INVALID_ARGUMENT, "the path holds a NUL")
        handle = ctypes.c_void_p()
        self._check(self._lib.tarvo_open(encoded, ctypes.byref(handle)))
        self._handle = handle

    @classmethod
    def default(cls):
        """The file of the process-wide manager: the product's INI file in the default folder
        (its first use in a process runs the library's start-up)."""
        settings = cls.__new__(cls)
        settings._handle = None
        settings._views = threading.local()
        settings._lib = _lib()
        handle = ctypes.c_void_p()
        settings._check(settings._lib.tarvo_open_default(ctypes.byref(handle)))
        settings._handle = handle
        return settings

    # --- Lifetime -------------------------------------------------------------------------------

    def close(self):
        """Releases the handle; writes nothing (every write is already on the disk). No other
        thread may use the object meanwhile."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle is not None:
            self._lib.tarvo_close(handle)

    @property
    def closed(self):
        return self._handle is None and getattr(self, "_borrowed", None) is None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()

    @property
    def path(self):
        """The full path of the file."""
        return self._read_text(lambda buffer, size, needed:
                               self._lib.tarvo_path(self._open(), buffer, size, needed))

    # --- Values ---------------------------------------------------------------------------------

    def get(self, section, key, default=None, type=str):
        """The value of `key` in `section` as `type` (str, int, UInt, bool, float, list[int],
        list[UInt] or list[float]), or `default` when the file, the section or the key is
        missing (or a number or bool is empty). Typed reads take the whole stored text:
        WrongTypeError for text that is not wholly a value of the type ("12abc" as an int)."""
        s, k = _encoded(section, "section"), _encoded(key, "key")
        if type is not str and type not in _SCALARS and type not in _LISTS:
            raise TypeError(f"type must be one of {_TYPE_NAMES}, not {type!r}")
        if s is None or k is None:
            return default
        lib, handle = self._lib, self._open()
        if type is str:
            return self._read_text(
                lambda buffer, size, needed:
                    lib.tarvo_get_text(handle, s, k, None, buffer, size, needed),
                absent=default)
        if type in _SCALARS:
            c_type, name = _SCALARS[type]
            value = c_type()
            status = getattr(lib, f"tarvo_get_{name}")(handle, s, k, 0, ctypes.byref(value))
            if status == _errors.ABSENT:
                return default
            self._check(status)
            return bool(value.value) if type is bool else value.value
        c_type, name = _LISTS[type]
        read = getattr(lib, f"tarvo_get_{name}_list")
        capacity = 16
        while True:
            values = (c_type * capacity)()
            count = ctypes.c_size_t()
            status = read(handle, s, k, values, capacity, ctypes.byref(count))
            if status == _errors.BUFFER_TOO_SMALL and count.value > capacity:
                capacity = count.value
                continue
            if status == _errors.ABSENT:
                return default
            self._check(status)
            return list(values[: count.value])

    def set(self, section, key, value, type=None):
        """Stores `value` as the value of `key` in `section`, creating the file, the section and
        the key as needed. Without `type` the value's own type decides: str as text, bool as 1
        or 0, int signed (or unsigned beyond the signed range; UInt(n) always unsigned), float as
        the shortest text that reads back the same, a list or tuple of numbers as a list
        (floats when any element is one). RefusedInputError when the input would change the
        file's structure, WriteError when the file cannot be written."""
        s, k = _encoded(section, "section"), _encoded(key, "key")
        is_list = isinstance(value, (list, tuple))
        if type is None:
            type = _list_type_of(list(value)) if is_list else _scalar_type_of(value)
        lib, handle = self._lib, self._open()
        if type is str:
            if not isinstance(value, str):
                raise TypeError(f"a text value must be a str, not {value.__class__.__name__}")
            v = _encoded(value, "value")
            if s is None or k is None or v is None:
                raise self._nul()
            self._check(lib.tarvo_set_text(handle, s, k, v))
        elif type in _SCALARS:
            c_type, name = _SCALARS[type]
            checked = _checked(value, type)
            if s is None or k is None:
                raise self._nul()
            self._check(getattr(lib, f"tarvo_set_{name}")(handle, s, k, c_type(checked)))
        elif type in _LISTS:
            if not is_list:
                raise TypeError(f"a list value must be a list or tuple, not "
                                f"{value.__class__.__name__}")
            c_type, name = _LISTS[type]
            element = type.__args__[0]
            checked = [_checked(v, element) for v in value]
            if s is None or k is None:
                raise self._nul()
            array = (c_type * len(checked))(*checked)
            self._check(getattr(lib, f"tarvo_set_{name}_list")(handle, s, k, array, len(checked)))
        else:
            raise TypeError(f"type must be one of {_TYPE_NAMES}, not {type!r}")

    # --- Sections and keys ----------------------------------------------------------------------

    def exists(self, section, key=None):
        """Whether the section (key None), or the key in it, is there."""
        s = _encoded(section, "section")
        k = None if key is None else _encoded(key, "key")
        if s is None or (key is not None and k is None):
            return False
        status = self._lib.tarvo_exists(self._open(), s, k)
        if status == _errors.ABSENT:
            return False
        self._check(status)
        return True

    def delete(self, section, key=None):
        """Deletes the key, or (key None) the section with all its keys. True when something
        was deleted, False when it was not there (nothing is written then)."""
        s = _encoded(section, "section")
        k = None if key is None else _encoded(key, "key")
        if s is None or (key is not None and k is None):
            return False
        lib, handle = self._lib, self._open()
        status = lib.tarvo_delete_section(handle, s) if key is None else \
            lib.tarvo_delete_key(handle, s, k)
        if status == _errors.ABSENT:
            return False
        self._check(status)
        return True

    def sections(self):
        """The file's section names in file order, each once ([] for a missing file)."""
        handle = self._open()
        return self._read_names(lambda buffer, size, needed, count:
                                self._lib.tarvo_sections(handle, buffer, size, needed, count))

    def keys(self, section):
        """The key names of `section` in file order, each once ([] for a missing section)."""
        s = _encoded(section, "section")
        if s is None:
            return []
        handle = self._open()
        return self._read_names(lambda buffer, size, needed, count:
                                self._lib.tarvo_keys(handle, s, buffer, size, needed, count),
                                absent=[])

    # --- Changes that belong together ---------------------------------------------------------

    @contextlib.contextmanager
    def batch(self):
        """Collects the writes of the block (set and delete, through this object on this thread
        or through the object that the block receives) and writes them all as one replace of the
        file when the block ends, or none of them when it raises or a write was refused
        (RefusedInputError at the end of the block). Reads in the block read the file as it is.

            with settings.batch():
                settings.set("Window", "Width", 1280)
                settings.set("Window", "Height", 720)
        """
        handle = ctypes.c_void_p()
        self._check(self._lib.tarvo_begin_batch(self._open(), ctypes.byref(handle)))
        view = self._view_of(handle)
        try:
            with self._routed(handle):
                yield view
        except BaseException:
            self._lib.tarvo_close(handle)
            raise
        self._check(self._lib.tarvo_commit(handle))

    def update(self, function):
        """A read-modify-write: calls function(view) under the file's writer lock, with reads
        that see the file's current content and the function's own writes; these are written as
        one when it returns anything but False, and no other writer, in any process, comes
        between. Inside the function, this object on this thread reads and writes the view as
        well. Returns True when written, False when the function returned False (nothing
        written); an exception of the function passes on (nothing written).

            settings.update(lambda s: s.set("Stats", "Runs", s.get("Stats", "Runs", 0, int) + 1))
        """
        raised = []
        declined = []

        def call(view_handle, _context):
            try:
                with self._routed(ctypes.c_void_p(view_handle)):
                    result = function(self._view_of(ctypes.c_void_p(view_handle)))
            except BaseException as error:  # returned to the caller after the lock is let go
                raised.append(error)
                return 0
            if result is False:
                declined.append(True)
                return 0
            return 1

        status = self._lib.tarvo_update(self._open(), UPDATE_FUNCTION(call), None)
        if raised:
            raise raised[0]
        if declined and status == _errors.ABSENT:
            return False
        self._check(status)
        return True

    @contextlib.contextmanager
    def snapshot(self):
        """Reads from one version of the file: every read of the block (through this object on
        this thread, or the object that the block receives) comes from the file as it was when
        the block began. Writes through the snapshot raise ReadOnlyError."""
        handle = ctypes.c_void_p()
        self._check(self._lib.tarvo_snapshot(self._open(), ctypes.byref(handle)))
        try:
            with self._routed(handle):
                yield self._view_of(handle)
        finally:
            self._lib.tarvo_close(handle)

    def _view_of(self, handle):
        """A Settings on a handle that the library owns for the time of a batch, update or
        snapshot; closing it closes nothing."""
        view = Settings.__new__(Settings)
        view._lib = self._lib
        view._views = threading.local()
        view._handle = None
        view._borrowed = handle
        return view

    @contextlib.contextmanager
    def _routed(self, handle):
        """This thread's calls on this object go to `handle` meanwhile."""
        previous = getattr(self._views, "handle", None)
        self._views.handle = handle
        try:
            yield
        finally:
            self._views.handle = previous
    # --- Watching for changes ----------------------------------------------------------------

    def watch(self, section=None, key=None, timeout=None):
        """A Watch of the file's changes by anyone: every section, `section` only, or only `key`
        in it. The content now is the starting point. Iterate it for Change tuples as they come
        (with `timeout` in seconds, the iteration ends when none comes within it); it outlives
        a close() of these settings."""
        if key is not None and section is None:
            raise _errors.InvalidArgumentError(_errors.INVALID_ARGUMENT,
                                               "a key is watched within a section")
        s = None if section is None else _encoded(section, "section")
        k = None if key is None else _encoded(key, "key")
        if (section is not None and s is None) or (key is not None and k is None):
            raise _errors.InvalidArgumentError(_errors.INVALID_ARGUMENT,
                                               "a name holds a NUL, which no file can hold")
        return Watch(self._lib, self._open(), s, k, timeout)

    # --- Calls ----------------------------------------------------------------------------------

    def _open(self):
        routed = getattr(self._views, "handle", None)
        if routed is not None:
            return routed
        handle = self._handle if self._handle is not None else getattr(self, "_borrowed", None)
        if handle is None:
            raise ValueError("the settings are closed")
        return handle

    def _check(self, status):
        if status != _errors.OK:
            message = self._lib.tarvo_last_error().decode("utf-8")
            raise error_for(status, message)

    @staticmethod
    def _nul():
        return _errors.RefusedInputError(
            _errors.REFUSED, "refused: a name or value holds a NUL; nothing was written")

    def _read_text(self, read, absent=None):
        """Text by `read(buffer, size, needed)`, again with a larger buffer while it does not
        fit (another writer may lengthen it between two calls)."""
        size = 256
        while True:
            buffer = ctypes.create_string_buffer(size)
            needed = ctypes.c_size_t()
            status = read(buffer, size, ctypes.byref(needed))
            if status == _errors.BUFFER_TOO_SMALL and needed.value > size:
                size = needed.value
                continue
            if status == _errors.ABSENT:
                return absent
            self._check(status)
            return buffer.raw[: needed.value - 1].decode("utf-8")

    def _read_names(self, read, absent=None):
        size = 1024
        while True:
            buffer = ctypes.create_string_buffer(size)
            needed, count = ctypes.c_size_t(), ctypes.c_size_t()
            status = read(buffer, size, ctypes.byref(needed), ctypes.byref(count))
            if status == _errors.BUFFER_TOO_SMALL and needed.value > size:
                size = needed.value
                continue
            if status == _errors.ABSENT:
                return absent
            self._check(status)
            names = buffer.raw[: needed.value].split(b"\0")[: count.value]
            return [name.decode("utf-8") for name in names]
