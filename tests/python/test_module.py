import json
import random
import subprocess
import sys
import textwrap

import pytest

import quarnel
from hostile import StrSub

ALL = [
    "Quarnel", "SpanBuilder", "Span", "Color", "Style",
    "strip_codes", "count_visible_chars", "named_colors",
    "FontFamily", "FontSystem", "LayoutOptions", "RenderResult", "render", "render_family",
]


def test_all_lists_registered_names_in_order():
    assert quarnel.__all__ == ALL
    assert all(hasattr(quarnel, name) for name in ALL)


def test_only_the_entry_point_is_exported():
    nm = subprocess.run(["nm", "-D", "--defined-only", quarnel.__file__], capture_output=True, text=True)
    if nm.returncode != 0:
        pytest.skip("nm not available")
    assert [line.split()[-1] for line in nm.stdout.splitlines()] == ["PyInit_quarnel"]


def test_reimport_yields_same_module():
    first = sys.modules.pop("quarnel")
    try:
        import quarnel as again
        assert again is first
    finally:
        sys.modules["quarnel"] = first


def test_import_in_subinterpreter_fails():
    code = textwrap.dedent(
        """
        import _testcapi, quarnel
        result = _testcapi.run_in_subinterp("import quarnel")
        print(result)
        """
    )
    try:
        import _testcapi  # noqa: F401
    except ImportError:
        pytest.skip("_testcapi not available")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.stdout.strip() == "-1", out.stderr
    assert "ImportError" in out.stderr and "sub-interpreters" in out.stderr


# The rules are the core's (text_test.cpp); these cases cross the binding with what the UTF-8
# conversion must carry both ways: nothing, an embedded NUL, two- and four-byte characters.
@pytest.mark.parametrize(
    "text, stripped, visible",
    [
        ("", "", 0),
        ("a\x00b", "a\x00b", 3),
        ("\u00a7aHé\u00a7", "Hé", 2),
        ("\U0001f600\u00a7\U0001f600!", "\U0001f600!", 2),
    ],
)
def test_strip_and_count_agree(text, stripped, visible):
    assert quarnel.strip_codes(text) == stripped
    assert quarnel.count_visible_chars(text) == visible == len(stripped)
    assert quarnel.strip_codes(text=text) == stripped


def test_str_subclass_is_accepted():
    assert quarnel.strip_codes(StrSub("\u00a7cx")) == "x"


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "strip_codes() missing 1 required positional argument: 'text'"),
        (("a", "b"), {}, "strip_codes() takes 1 positional arguments but 2 were given"),
        (("a",), {"text": "b"}, "strip_codes() got multiple values for argument 'text'"),
        ((), {"txt": "a"}, "strip_codes() got an unexpected keyword argument 'txt'"),
        ((5,), {}, "argument 'text': 'int' object cannot be converted to 'str'"),
        ((b"a",), {}, "argument 'text': 'bytes' object cannot be converted to 'str'"),
        ((None,), {}, "argument 'text': 'NoneType' object cannot be converted to 'str'"),
        (("a",), {"txt": "b"}, "strip_codes() got an unexpected keyword argument 'txt'"),
    ],
)
def test_strip_codes_binding_errors(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        quarnel.strip_codes(*args, **kwargs)
    assert str(info.value) == message


def test_count_binding_error_names_callable():
    with pytest.raises(TypeError, match=r"^count_visible_chars\(\) takes 1 positional arguments but 3 were given$"):
        quarnel.count_visible_chars("a", "b", "c")


@pytest.mark.parametrize("function", [quarnel.strip_codes, quarnel.count_visible_chars])
def test_lone_surrogate_raises_interpreters_encode_error(function):
    with pytest.raises(UnicodeEncodeError) as info:
        function("a\ud800")
    assert info.type is UnicodeEncodeError


MODERN = quarnel.FontSystem.modern()


def same(text):
    return text


# Every callable that takes a str, each with the argument it is given for a text: the callables
# that read the str where it lies, then those that read it as UTF-8.
STR_READERS = {
    "strip_codes": (same, quarnel.strip_codes),
    "count_visible_chars": (same, quarnel.count_visible_chars),
    "Quarnel.parse": (same, quarnel.Quarnel.parse),
    "FontSystem.measure": (same, lambda text: MODERN.measure(text, 16)),
    "FontSystem.measure_family": (same, lambda text: MODERN.measure_family(text, 16, quarnel.FontFamily.Enchanting)),
    "Quarnel.parse_json": (lambda text: json.dumps(text, ensure_ascii=False), quarnel.Quarnel.parse_json),
    "Quarnel.span": (same, lambda text: quarnel.Quarnel().span(text)),
    "SpanBuilder.then": (same, lambda text: quarnel.Quarnel().span("a").then(text)),
    "SpanBuilder.color": (same, lambda text: quarnel.Quarnel().span("a").color(text)),
    "LayoutOptions.with_align": (same, lambda text: quarnel.LayoutOptions(16).with_align(text)),
    "render_family": (same, lambda text: quarnel.render_family(MODERN, text, 4, 4, 16, quarnel.FontFamily.Minecraft)),
}


@pytest.mark.parametrize("argument, read", STR_READERS.values(), ids=STR_READERS.keys())
@pytest.mark.parametrize(
    "text", ["Caf\u00e9 \u00a7a\u00fcber", "\u65e5\u00a7b\u8a9e\u00a7", "\U0001f525\u00a7c\U0001f525x"],
    ids=["1-byte", "2-byte", "4-byte"],
)
def test_reading_a_str_leaves_no_utf8_copy_attached(argument, read, text):
    fresh = "".join(list(argument(text)))  # a new str, with nothing attached yet
    before = sys.getsizeof(fresh)
    read(fresh)
    assert sys.getsizeof(fresh) == before


@pytest.mark.parametrize("argument, read", STR_READERS.values(), ids=STR_READERS.keys())
@pytest.mark.parametrize("text", ["a\ud800", "\u65e5\udfff\u00a7", "\U0001f525\ud83d"])
def test_surrogates_raise_the_utf8_encoders_error(argument, read, text):
    with pytest.raises(UnicodeEncodeError) as info:
        read(argument(text))
    with pytest.raises(UnicodeEncodeError) as encoding:
        argument(text).encode()
    assert str(info.value) == str(encoding.value)


@pytest.mark.parametrize("wide", ["\u65e5", "\U0001f525"], ids=["2-byte", "4-byte"])
def test_a_surrogate_anywhere_in_a_long_str_raises_and_its_neighbours_do_not(wide):
    # The wider forms are searched for surrogates many code points at a time: one at every place
    # of such a block, and the code points on either side of the surrogate range, which are text.
    for at in range(40):
        for surrogate in ("\ud800", "\udbff", "\udc00", "\udfff"):
            text = wide + "a" * at + surrogate + "b" * (39 - at) + wide
            with pytest.raises(UnicodeEncodeError):
                quarnel.Quarnel.parse(text)
            with pytest.raises(UnicodeEncodeError):
                quarnel.strip_codes(text)
        for neighbour in ("\ud7ff", "\ue000"):
            text = wide + "a" * at + neighbour + "\u00a7lb" * (39 - at) + wide
            assert quarnel.Quarnel.parse(text).plain_text() == text.replace("\u00a7l", "")


# parse_json makes the UTF-8 form of its argument a block of characters at a time, an ASCII run
# in one step: a non-ASCII character at every place within and across blocks, in each width a str
# may take, with the characters next to the surrogates, which are no surrogates.
@pytest.mark.parametrize("wide", ["\u00e9", "\u65e5", "\ud7ff\ue000", "\U0001f525"], ids=["1", "2", "2-edges", "4"])
@pytest.mark.parametrize("at", range(40))
def test_parse_json_reads_non_ascii_at_every_place(wide, at):
    text = "a" * at + wide + "b" * (37 - at) + wide * 3 + "c" * 17
    assert quarnel.Quarnel.parse_json(json.dumps({"text": text}, ensure_ascii=False)).plain_text() == text


# Code points on both sides of each UTF-8 length boundary, in every width a str may take: within
# a block, what lies between its first and last non-ASCII code point is converted one at a time,
# ASCII included, and the next block starts just past the last.
UTF8_EDGES = {
    1: "a~\x80\xff",
    2: "a~\x80\xff\u0100\u07ff\u0800\ud7ff\ue000\uffff",
    4: "a~\x80\u07ff\u0800\uffff\U00010000\U0010ffff",
}


@pytest.mark.parametrize("width", UTF8_EDGES)
@pytest.mark.parametrize("read", [quarnel.Quarnel.parse_json, quarnel.Quarnel.from_json],
                         ids=["parse_json", "from_json"])
def test_mixed_code_points_read_as_their_utf8_form(width, read):
    rng = random.Random(width)
    wide = {1: "\xe9", 2: "\u65e5", 4: "\U0001f525"}[width]
    for length in range(60):
        for _ in range(4):
            text = "".join(rng.choice(UTF8_EDGES[width]) for _ in range(length)) + wide
            document = json.dumps({"text": text}, ensure_ascii=False)
            assert read(document).plain_text() == text


@pytest.mark.parametrize("wide", ["\u65e5", "\u00e9\U0001f525"], ids=["2", "4"])
@pytest.mark.parametrize("at", range(0, 20))
def test_a_surrogate_among_other_non_ascii_raises_the_utf8_encoders_error(wide, at):
    document = '"' + "\u0436a" * (at // 2) + "b" * (at % 2) + "\ud83d" + wide + "c" * 20 + '"'
    with pytest.raises(UnicodeEncodeError) as info:
        quarnel.Quarnel.parse_json(document)
    with pytest.raises(UnicodeEncodeError) as encoding:
        document.encode()
    assert str(info.value) == str(encoding.value)


@pytest.mark.parametrize("wide", ["", "\U0001f525"], ids=["2", "4"])
@pytest.mark.parametrize("at", range(0, 40, 3))
def test_a_surrogate_at_any_place_raises_the_utf8_encoders_error(wide, at):
    document = '"' + wide + "a" * at + "\udfff" + "b" * 20 + '"'
    with pytest.raises(UnicodeEncodeError) as info:
        quarnel.Quarnel.parse_json(document)
    with pytest.raises(UnicodeEncodeError) as encoding:
        document.encode()
    assert str(info.value) == str(encoding.value)


def test_named_colors():
    colors = quarnel.named_colors()
    assert len(colors) == 16
    assert colors[0] == ("black", "0", (0, 0, 0))
    assert colors[6] == ("gold", "6", (255, 170, 0))
    assert colors[15] == ("white", "f", (255, 255, 255))
    assert [code for _, code, _ in colors] == list("0123456789abcdef")
    assert quarnel.named_colors() is not colors
    with pytest.raises(TypeError):
        quarnel.named_colors(1)


@pytest.mark.parametrize(
    "function, signature",
    [
        (quarnel.strip_codes, "(text)"),
        (quarnel.count_visible_chars, "(text)"),
        (quarnel.named_colors, "()"),
    ],
)
def test_text_signatures(function, signature):
    assert function.__text_signature__ == signature
    assert function.__doc__ is None
    assert function.__module__ == "quarnel"


def test_large_text_is_stripped_and_counted():
    text = ("\u00a7aab\u00e9\U0001f600 " * 10_000_000)[: 100_000_000]
    assert quarnel.count_visible_chars(text) == len(quarnel.strip_codes(text))
