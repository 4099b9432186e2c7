"""Settings files of the Tarvo 3D application, read and written through the tarvoconfig
library (its C interface, by ctypes), with the library's guarantees: atomic writes, no lost
update between threads and processes, and refused input that would change a file's structure.

    import tarvo

    with tarvo.Settings("scene.ini") as settings:
        settings.set("Viewport", "Width", 640)
        width = settings.get("Viewport", "Width", default=480, type=int)

The library is found by the rule of find_library(): the file named by TARVO_LIBRARY, else a
library in this package's folder, else the system's search.
"""

from ._errors import (
    InvalidArgumentError,
    ReadOnlyError,
    RefusedInputError,
    TarvoError,
    WriteError,
    WrongTypeError,
)
from ._library import API_VERSION, LibraryError, find_library
from ._settings import Settings, UInt
from ._watch import Change, ChangeKind, Watch

__all__ = [
    "API_VERSION",
    "Change",
    "ChangeKind",
    "InvalidArgumentError",
    "LibraryError",
    "ReadOnlyError",
    "RefusedInputError",
    "Settings",
    "TarvoError",
    "UInt",
    "Watch",
    "WriteError",
    "WrongTypeError",
    "find_library",
]
