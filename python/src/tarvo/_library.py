"""Finding and loading tarvoconfig, and the functions of its C interface (tarvo.h) with their
C types. Only the UTF-8 forms are used: Python text crosses as UTF-8."""

import ctypes
import os
import sys
from pathlib import Path

from . import _watch

# The version of the C interface that this module is written for (TARVO_API_VERSION).
API_VERSION = 3

_PACKAGE_FOLDER = Path(__file__).resolve().parent


def _library_names():
    """File names of tarvoconfig on this system, the loader's name first."""
    if sys.platform == "win32":
        return ["tarvoconfig.dll"]
    return ["libtarvoconfig.so.2025", "libtarvoconfig.so"]


def find_library():
    """The library that the module loads, as a path or a name for the system's loader:

    1. the file named by the environment variable TARVO_LIBRARY, when it is set and not empty;
    2. else a tarvoconfig library in the package's own folder;
    3. else the loader's name of the library, which the system searches for (Linux:
       LD_LIBRARY_PATH, run paths and the loader's cache; Windows: the folders given to
       os.add_dll_directory).
    """
    named = os.environ.get("TARVO_LIBRARY")
    if named:
        return named
    for name in _library_names():
        beside = _PACKAGE_FOLDER / name
        if beside.is_file():
            return str(beside)
    return _library_names()[0]


# tarvo_update_function: int (*)(tarvo_settings* view, void* context).
UPDATE_FUNCTION = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class LibraryError(ImportError):
    """tarvoconfig could not be loaded, or is older than this module."""


def _declare(library):
    c_int, c_char_p, c_size_t, c_double = ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_double
    handle, text, buffer = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p
    size_p = ctypes.POINTER(c_size_t)
    i32, u32 = ctypes.c_int32, ctypes.c_uint32
    signatures = {
        "tarvo_api_version": (c_int, []),
        "tarvo_status_text": (c_char_p, [c_int]),
        "tarvo_last_error": (c_char_p, []),
        "tarvo_open": (c_int, [text, ctypes.POINTER(handle)]),
        "tarvo_open_default": (c_int, [ctypes.POINTER(handle)]),
        "tarvo_close": (c_int, [handle]),
        "tarvo_path": (c_int, [handle, buffer, c_size_t, size_p]),
        "tarvo_get_text": (c_int, [handle, text, text, text, buffer, c_size_t, size_p]),
        "tarvo_get_int": (c_int, [handle, text, text, i32, ctypes.POINTER(i32)]),
        "tarvo_get_uint": (c_int, [handle, text, text, u32, ctypes.POINTER(u32)]),
        "tarvo_get_bool": (c_int, [handle, text, text, c_int, ctypes.POINTER(c_int)]),
        "tarvo_get_double": (c_int, [handle, text, text, c_double, ctypes.POINTER(c_double)]),
        "tarvo_get_int_list": (c_int, [handle, text, text, ctypes.POINTER(i32), c_size_t, size_p]),
        "tarvo_get_uint_list": (c_int, [handle, text, text, ctypes.POINTER(u32), c_size_t, size_p]),
        "tarvo_get_double_list": (
            c_int, [handle, text, text, ctypes.POINTER(c_double), c_size_t, size_p]),
        "tarvo_set_text": (c_int, [handle, text, text, text]),
        "tarvo_set_int": (c_int, [handle, text, text, i32]),
        "tarvo_set_uint": (c_int, [handle, text, text, u32]),
        "tarvo_set_bool": (c_int, [handle, text, text, c_int]),
        "tarvo_set_double": (c_int, [handle, text, text, c_double]),
        "tarvo_set_int_list": (c_int, [handle, text, text, ctypes.POINTER(i32), c_size_t]),
        "tarvo_set_uint_list": (c_int, [handle, text, text, ctypes.POINTER(u32), c_size_t]),
        "tarvo_set_double_list": (c_int, [handle, text, text, ctypes.POINTER(c_double), c_size_t]),
        "tarvo_exists": (c_int, [handle, text, text]),
        "tarvo_delete_key": (c_int, [handle, text, text]),
        "tarvo_delete_section": (c_int, [handle, text]),
        "tarvo_sections": (c_int, [handle, buffer, c_size_t, size_p, size_p]),
        "tarvo_keys": (c_int, [handle, text, buffer, c_size_t, size_p, size_p]),
        "tarvo_begin_batch": (c_int, [handle, ctypes.POINTER(handle)]),
        "tarvo_commit": (c_int, [handle]),
        "tarvo_update": (c_int, [handle, UPDATE_FUNCTION, ctypes.c_void_p]),
        "tarvo_snapshot": (c_int, [handle, ctypes.POINTER(handle)]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    _watch.declare(library)


def load():
    """The loaded library, its functions declared; LibraryError when it cannot be used."""
    where = find_library()
    try:
        library = ctypes.CDLL(where)
    except OSError as error:
        raise LibraryError(
            f"cannot load the tarvoconfig library ({where}): {error}; set TARVO_LIBRARY to "
            "its file") from error
    try:
        _declare(library)
    except AttributeError as error:
        raise LibraryError(f"{where} lacks a function of the C interface: {error}") from error
    version = library.tarvo_api_version()
    if version < API_VERSION:
        raise LibraryError(
            f"{where} provides version {version} of the C interface; this module needs "
            f"{API_VERSION}")
    return library
