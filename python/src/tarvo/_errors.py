"""The statuses of the C interface (tarvo_status) and the exceptions that they become."""

OK = 0
ABSENT = 1
INVALID_ARGUMENT = 2
REFUSED = 3
WRONG_TYPE = 4
BUFFER_TOO_SMALL = 5
IO_ERROR = 6
OUT_OF_MEMORY = 7
INTERNAL_ERROR = 8
READ_ONLY = 9


class TarvoError(Exception):
    """A call of the library failed; `status` is its tarvo_status, the text its message."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class InvalidArgumentError(TarvoError, ValueError):
    """An argument that the library cannot take (an empty path, a name it cannot encode)."""


class RefusedInputError(TarvoError, ValueError):
    """A section, key or value that would change the file's structure: a line break or NUL
    anywhere, "=" in a key, a key that starts with "[" or ";". Nothing was written."""


class WrongTypeError(TarvoError, ValueError):
    """The stored text is not wholly a value of the type that was asked for."""


class WriteError(TarvoError, OSError):
    """The file could not be written; the old file is whole."""


class ReadOnlyError(TarvoError):
    """A write through a snapshot, which only reads. Nothing was written."""


_EXCEPTIONS = {
    READ_ONLY: ReadOnlyError,
    INVALID_ARGUMENT: InvalidArgumentError,
    REFUSED: RefusedInputError,
    WRONG_TYPE: WrongTypeError,
    IO_ERROR: WriteError,
}


def error_for(status, message):
    """The exception for a failed call's status and message."""
    if status == OUT_OF_MEMORY:
        return MemoryError(message)
    return _EXCEPTIONS.get(status, TarvoError)(status, message)
