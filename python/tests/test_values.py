"""Values through the Python module: each type written in the library's text form and read back,
the type that set chooses by itself, strict typed reads, defaults of absent values, and refused
input that leaves the file as it was."""

import math

import pytest

import tarvo


@pytest.mark.parametrize("value, kind, stored", [
    ("a = b ; c", str, "a = b ; c"),
    ("Gr\u00fc\u00dfe \u2713 \U0001d11e", str, "Gr\u00fc\u00dfe \u2713 \U0001d11e"),
    (-2**31, int, "-2147483648"),
    (tarvo.UInt(2**32 - 1), tarvo.UInt, "4294967295"),
    (True, bool, "1"),
    (False, bool, "0"),
    (0.1, float, "0.1"),
    (1e-7, float, "1e-07"),
    (-math.inf, float, "-inf"),
    ([1, -2, 3], list[int], "1 -2 3"),
    ([7, 2**32 - 1], list[tarvo.UInt], "7 4294967295"),
    ([0.5, 2.0, 1e-7], list[float], "0.5 2 1e-07"),
    ([], list[int], ""),
])
def test_values_are_stored_as_the_library_writes_them_and_read_back(settings, value, kind, stored):
    settings.set("S", "k", value)
    assert settings.get("S", "k") == stored
    assert settings.get("s", "K", type=kind) == value


def test_nan_reads_back_as_nan(settings):
    settings.set("S", "k", math.nan)
    assert settings.get("S", "k") == "nan"
    assert math.isnan(settings.get("S", "k", type=float))


@pytest.mark.parametrize("value, stored, kind", [
    (5, "5", int),
    (2**31, "2147483648", tarvo.UInt),      # beyond the signed range: unsigned
    (2.0, "2", float),
    ((3, 4), "3 4", list[int]),              # a tuple is a list
    ([1, 2.5], "1 2.5", list[float]),        # one float makes a list of floats
    ([1, 2**31], "1 2147483648", list[tarvo.UInt]),
])
def test_set_chooses_the_type_from_the_value(settings, value, stored, kind):
    settings.set("S", "k", value)
    assert settings.get("S", "k") == stored
    assert settings.get("S", "k", type=kind) == (list(value) if isinstance(value, tuple) else value)


@pytest.mark.parametrize("value, kind, error", [
    (2**32, None, OverflowError),
    ([-1, 2**31], None, OverflowError),
    (None, None, TypeError),
    ([True], None, TypeError),
    (["1"], None, TypeError),
    (-1, tarvo.UInt, OverflowError),
    ("5", int, TypeError),
    (5, list[int], TypeError),
])
def test_values_that_no_type_holds_are_refused_before_the_library_is_called(settings, ini,
                                                                            value, kind, error):
    with pytest.raises(error):
        settings.set("S", "k", value, type=kind)
    assert not ini.exists()


STORED = "[S]\nnum=42\nsigned=-7\nhex=0x1F\nmixed=12abc\nword=true\nreal=1.5\ncomma=2,5\n" \
         "empty=\nlist=1 2 x\nints=1 2 3\nnone=\n"


@pytest.mark.parametrize("key, kind, expected", [
    ("num", int, 42),
    ("num", bool, True),
    ("num", float, 42.0),
    ("signed", int, -7),
    ("signed", tarvo.UInt, tarvo.WrongTypeError),
    ("hex", tarvo.UInt, 31),
    ("hex", int, tarvo.WrongTypeError),
    ("mixed", int, tarvo.WrongTypeError),    # the manager would read 12
    ("word", bool, tarvo.WrongTypeError),    # the manager would read false
    ("real", float, 1.5),
    ("real", int, tarvo.WrongTypeError),
    ("comma", float, tarvo.WrongTypeError),  # never through a locale
    ("list", list[int], tarvo.WrongTypeError),
    ("ints", list[float], [1.0, 2.0, 3.0]),
    ("ints", int, tarvo.WrongTypeError),
    ("none", list[int], []),                 # the empty text is the empty list
])
def test_typed_reads_take_only_the_whole_text(settings, ini, key, kind, expected):
    ini.write_text(STORED)
    if isinstance(expected, type) and issubclass(expected, Exception):
        with pytest.raises(expected) as raised:
            settings.get("S", key, type=kind)
        assert raised.value.status == 4
        assert f"key '{key}' in section [S]" in str(raised.value)
    else:
        assert settings.get("S", key, type=kind) == expected


@pytest.mark.parametrize("section, key", [("S", "missing"), ("T", "num"), ("S", "empty")])
def test_absent_values_give_the_default(settings, ini, section, key):
    ini.write_text(STORED)
    assert settings.get(section, key, default=480, type=int) == 480
    assert settings.get(section, key, type=float) is None
    assert settings.get(section, key, default="d") == ("" if key == "empty" else "d")


def test_reads_of_a_missing_file_create_nothing(settings, ini):
    assert settings.get("S", "k", default=1, type=int) == 1
    assert settings.sections() == []
    assert not ini.exists()


@pytest.mark.parametrize("section, key, value, cause", [
    ("a\nb", "k", "v", "section name contains a line break"),
    ("S", "k=v", "v", "contains '='"),
    ("S", "[k", "v", "starts with '['"),
    ("S", ";k", "v", "starts with ';'"),
    ("S", "k", "v\r", "value contains a line break"),
    ("S", "k", "v\n[evil]\nx=1", "value contains a line break"),
    ("S", "k", "a\0[evil]", "NUL"),
    ("S", "k\0", "v", "NUL"),
])
def test_input_that_would_change_the_structure_is_refused(settings, ini, section, key, value,
                                                          cause):
    ini.write_bytes(b"[S]\nk=old\n")
    with pytest.raises(tarvo.RefusedInputError, match=cause.replace("[", "\\[")):
        settings.set(section, key, value)
    assert ini.read_bytes() == b"[S]\nk=old\n"
    assert settings.get("S", "k") == "old"


def test_names_with_a_nul_are_found_nowhere(settings):
    settings.set("S", "k", 1)
    assert settings.get("S", "k\0x", default="none") == "none"
    assert not settings.exists("S\0")
    assert not settings.delete("S", "k\0")
    assert settings.keys("S\0") == []


def test_a_write_that_fails_is_a_write_error(tmp_path):
    with tarvo.Settings(tmp_path / "no-such-folder" / "a.ini") as settings:
        with pytest.raises(tarvo.WriteError, match="cannot write") as raised:
            settings.set("S", "k", 1)
        assert isinstance(raised.value, OSError)


def test_get_names_the_types_it_takes(settings):
    with pytest.raises(TypeError, match="list\\[float\\]"):
        settings.get("S", "k", type=list)
