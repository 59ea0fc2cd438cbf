"""Size limits that hold: 100 MB texts, 100,000-deep JSON, a 16384 x 16384 image, and sizes from
NaN to 1e30. Each input gives its defined result or a clear Python exception, within bounded
memory; calls on 100 MB inputs must also end well within a generous bound, so that a hang or a
quadratic walk fails here rather than stalling the suite.
"""

from __future__ import annotations

import gc
import json
import math
import time
from typing import Callable

import numpy as np
import pytest

import quarnel
from process_memory import SANITIZED, resident_bytes, on_the_smallest_stack
from quarnel import FontFamily, FontSystem, LayoutOptions, Quarnel

# 100 MB inputs and a 16384 x 16384 image: run by `make test-stress`, not by the quick `make test`.
pytestmark = pytest.mark.stress

MB = 1_000_000
TEXT_BYTES = 100 * MB
HANG_BOUND = 30.0  # seconds for one call on 100 MB; the calls take well under 2 s

FONTS = FontSystem.modern()


def assert_grown_less_than(before: int, bound: int) -> None:
    if not SANITIZED:
        grown = resident_bytes() - before
        assert grown < bound, f"resident memory grew by {grown / MB:.0f} MB"


def unhung(call: Callable, *args):
    start = time.monotonic()
    result = call(*args)
    elapsed = time.monotonic() - start
    assert elapsed < HANG_BOUND, f"{call.__qualname__} took {elapsed:.1f} s"
    return result


def internal_failure(call: Callable, *args) -> str:
    try:
        call(*args)
    except BaseException as error:  # noqa: B902 - the internal-failure type derives from BaseException
        assert type(error).__name__ == "InternalError" and type(error).__bases__ == (BaseException,), error
        return str(error)
    raise AssertionError("no internal failure")


# ---------------------------------------------------------------------------------------------
# 100 MB legacy texts.

def repeated(unit: str, size_in_bytes: int) -> str:
    return unit * (size_in_bytes // len(unit.encode()))


# Realistic chat with a code every dozen characters; nothing but codes; nothing but astral
# characters (four bytes each); and a text that no code breaks up.
LEGACY_CASES = {
    "chat": ("\u00a7aHello, \u00a7lworld\u00a7r! Some plain chat text h\u00e9r\u00e9. ", 3),
    "codes only": ("\u00a7\u00a7\u00a7k\u00a7z", 0),
    "astral": ("\U0001f600", 1),
    "plain": ("plain ascii text ", 1),
}


@pytest.mark.parametrize("case", list(LEGACY_CASES))
def test_100_mb_legacy_text_is_parsed_stripped_and_counted(case):
    unit, spans_per_unit = LEGACY_CASES[case]
    text = repeated(unit, TEXT_BYTES)
    units = len(text) // len(unit)
    visible_per_unit = len(quarnel.strip_codes(unit))
    gc.collect()
    before = resident_bytes()

    assert unhung(quarnel.count_visible_chars, text) == units * visible_per_unit
    stripped = unhung(quarnel.strip_codes, text)
    assert len(stripped) == units * visible_per_unit and stripped[:visible_per_unit] == quarnel.strip_codes(unit)
    parsed = unhung(Quarnel.parse, text)
    assert len(parsed) == len(stripped)
    assert unhung(parsed.plain_text) == stripped
    if spans_per_unit <= 1:  # a text broken into millions of spans is not listed again in Python
        assert len(parsed.spans()) == (1 if units and spans_per_unit else 0)
    # The text's UTF-8 form, the stripped copy and the spans: a few bytes per input byte, not more.
    assert_grown_less_than(before, 6 * TEXT_BYTES)
    del parsed, stripped, text


# ---------------------------------------------------------------------------------------------
# 100 MB JSON, valid and invalid.

COMPONENT = '{"text":"ab \u00a7lcd","color":"#FFAA00","italic":true,"extra":["x",{"text":"y","bold":false}]}'


def fault_message(reason: str, document: str, index: int) -> str:
    """The reader's display form for a fault detected with `index` characters read: the line, and
    the bytes since the line began."""
    before = document[:index].encode()
    line = 1 + before.count(b"\n")
    column = len(before) - before.rfind(b"\n") - 1
    return f"invalid JSON: {reason} at line {line} column {column}"


@pytest.fixture(scope="module")
def many_components() -> str:
    count = TEXT_BYTES // (len(COMPONENT) + 2)
    return "[" + ",\n".join([COMPONENT] * count) + "]"


def test_100_mb_json_of_many_components(many_components):
    count = many_components.count("\n") + 1
    gc.collect()
    before = resident_bytes()
    parsed = unhung(Quarnel.parse_json, many_components)
    assert len(parsed) == count * len(Quarnel.parse_json(COMPONENT))
    assert_grown_less_than(before, 3 * TEXT_BYTES)
    # Spans are written one by one, each with its own codes, so the whole is the first one repeated.
    assert unhung(parsed.to_legacy) == Quarnel.parse_json(COMPONENT).to_legacy() * count
    del parsed


def closed_early(document: str) -> str:
    """The list closed after a component near the middle, with the rest left trailing."""
    k = document.index(",\n", len(document) // 2)
    return document[:k] + "]" + document[k:]


@pytest.mark.parametrize("fault, reason, index", [
    # (how the valid document is broken, the reason, the bytes read when it is detected)
    (lambda d: d[:-1], "EOF while parsing a list", len),
    (lambda d: d[:-1] + ",]", "trailing comma", len),
    (lambda d: d + " x", "trailing characters", len),
    (closed_early, "trailing characters", lambda d: d.index("],\n") + 2),
    (lambda d: d.replace('"italic":true', '"italic":tru', 1), "expected ident", lambda d: d.index("tru,") + 4),
])
def test_100_mb_invalid_json_names_the_fault_exactly(many_components, fault, reason, index):
    document = fault(many_components)
    with pytest.raises(ValueError) as info:
        unhung(Quarnel.parse_json, document)
    assert type(info.value) is ValueError
    assert str(info.value) == fault_message(reason, document, index(document))


def test_100_mb_json_text_with_escapes():
    unit = "a\\u00e9\\n\\\"\u00e9\\ud83d\\ude00 "  # a, é, line feed, quote, é, 😀, space
    document = '{"text":"' + repeated(unit, TEXT_BYTES - 11) + '"}'
    units = (len(document) - 11) // len(unit)
    parsed = unhung(Quarnel.parse_json, document)
    assert len(parsed) == units * 7 and len(parsed.spans()) == 1
    assert parsed.spans()[0].text[:8] == 'a\u00e9\n"\u00e9\U0001f600 a'


# ---------------------------------------------------------------------------------------------
# JSON nested 100,000 deep: a ValueError at the 128th level, never a RecursionError.

def opening_index(document: str, level: int) -> int:
    """Characters read when the `level`-th array or object opens."""
    opened = 0
    for i, c in enumerate(document):
        if c in "[{":
            opened += 1
            if opened == level:
                return i + 1
    raise AssertionError("not that deep")


@pytest.mark.parametrize("document", [
    "[" * 100_000,
    "[" * 100_000 + "]" * 100_000,
    '{"extra":[' * 50_000 + '"x"' + "]}" * 50_000,
    '{"text":' * 100_000,
    '[{"a":' * 50_000,
    " \n[\n" * 100_000,
])
def test_deep_nesting_fails_at_the_depth_limit(document):
    with pytest.raises(ValueError) as info:
        unhung(Quarnel.parse_json, document)
    assert type(info.value) is ValueError
    assert str(info.value) == fault_message("recursion limit exceeded", document, opening_index(document, 128))


def nested(levels: int, wrap: Callable, leaf):
    for _ in range(levels):
        leaf = wrap(leaf)
    return leaf


OBJECTS = '{"text":"a","extra":[' * 63 + '{"text":"b","bold":true}' + "]}" * 63  # 127 levels
ARRAYS = "[" * 125 + '[{"text":"a"},{"text":"b","bold":true}]' + "]" * 125
# 127 levels of each shape, as Python objects.
LISTS = nested(125, lambda c: [c], [{"text": "b", "bold": True}])
DICTS_AND_LISTS = nested(63, lambda c: {"text": "a", "extra": [c]}, {"text": "b", "bold": True})
TRANSLATES = nested(63, lambda c: {"translate": "k", "with": [c]}, {"text": "b", "bold": True})
ONE_ARGUMENT = {"k": "a%s"}


@pytest.mark.parametrize("read, texts", [
    (lambda: Quarnel.parse_json(OBJECTS), ["a"] * 63 + ["b"]),
    (lambda: Quarnel.parse_json(ARRAYS), ["a", "b"]),
    (lambda: Quarnel.from_json(OBJECTS), ["a"] * 63 + ["b"]),
    (lambda: Quarnel.from_json(ARRAYS, game_codes=True), ["a", "b"]),
    (lambda: Quarnel.from_json(OBJECTS, translations={}), ["a"] * 63 + ["b"]),
    (lambda: Quarnel.from_json(json.dumps(TRANSLATES), translations=ONE_ARGUMENT), ["a"] * 63 + ["b"]),
    (lambda: Quarnel.from_component(LISTS), ["b"]),
    (lambda: Quarnel.from_component(DICTS_AND_LISTS), ["a"] * 63 + ["b"]),
    (lambda: Quarnel.from_component(TRANSLATES, translations=ONE_ARGUMENT), ["a"] * 63 + ["b"]),
], ids=["parse_json-objects", "parse_json-arrays", "from_json-objects", "from_json-arrays",
        "from_json-translations", "from_json-translates", "from_component-lists",
        "from_component-dicts-and-lists", "from_component-translates"])
def test_nesting_to_the_limit_is_read_on_the_smallest_stack(read, texts):
    parsed = on_the_smallest_stack(read)
    assert [s.text for s in parsed.spans()] == texts
    assert parsed.spans()[-1].style.bold


# ---------------------------------------------------------------------------------------------
# Images: 16384 x 16384, and sizes beyond any allocation.

SIDE = 16384
IMAGE_BYTES = SIDE * SIDE * 4


# The UTF-8 form of a str that is not ASCII is made in a buffer kept from call to call, but not
# once a large str has made it large: the 20 MB of spaces leave a result of one span behind.
@pytest.mark.parametrize("wide", ["\u00e9", "\u65e5", "\U0001f525"], ids=["1-byte", "2-byte", "4-byte"])
@pytest.mark.parametrize("read", [Quarnel.parse_json, Quarnel.from_json], ids=["parse_json", "from_json"])
def test_a_large_str_leaves_no_large_buffer_behind(wide, read):
    document = '"' + wide + '"' + " " * (20 * MB)
    gc.collect()
    before = resident_bytes()
    assert unhung(read, document).plain_text() == wide
    assert_grown_less_than(before, 8 * MB)


@pytest.mark.parametrize("render, drawn", [
    (lambda: quarnel.render(FONTS, Quarnel.parse("\u00a7aHello \u00a7lworld\nline two"), SIDE, SIDE,
                            LayoutOptions(16).with_shadow(True)), 64 * MB),
    (lambda: quarnel.render_family(FONTS, "Hello", SIDE, SIDE, 16, FontFamily.Enchanting), 64 * MB),
    # Glyphs thousands of pixels high: the image, plus coverage of at most a byte per pixel.
    (lambda: quarnel.render(FONTS, Quarnel.parse("Ag"), SIDE, SIDE, LayoutOptions(8000)), IMAGE_BYTES + SIDE * SIDE),
    (lambda: quarnel.render_family(FONTS, "AW", SIDE, SIDE, 12000, FontFamily.Minecraft), IMAGE_BYTES + SIDE * SIDE),
])
def test_16384_square_image_is_made_within_bounded_memory(render, drawn):
    gc.collect()
    before = resident_bytes()
    try:
        result = unhung(render)
    except MemoryError:
        pytest.skip("1 GiB could not be had here")
    assert (result.width, result.height) == (SIDE, SIDE)
    # Pages of the zeroed image are only made resident where glyphs are drawn.
    assert_grown_less_than(before, drawn)
    del result


@pytest.mark.parametrize("width, height", [(2**32 - 1, 65536), (65536, 2**32 - 1)])
def test_image_beyond_any_memory_raises_memory_error(width, height):
    with pytest.raises(MemoryError):
        quarnel.render(FONTS, Quarnel.parse("x"), width, height, LayoutOptions(16))
    with pytest.raises(MemoryError):
        quarnel.render_family(FONTS, "x", width, height, 16, FontFamily.Minecraft)


def test_image_beyond_63_bits_is_a_capacity_overflow():
    side = 2**32 - 1
    assert internal_failure(quarnel.render, FONTS, Quarnel(), side, side, LayoutOptions(1)) == "capacity overflow"
    assert internal_failure(quarnel.render_family, FONTS, "", side, side, 1, FontFamily.Illager) == "capacity overflow"


# ---------------------------------------------------------------------------------------------
# Sizes of every kind.

SIZES = [1e30, math.nan, math.inf, -math.inf, -1.0, 0.0, -0.0, 1e5, 3.4e38, 1e39, 5e-324]


def advance_units(text: str, family: FontFamily | None) -> list[np.float32]:
    """Each character's advance in font units (the width at 1200 px, the faces' units per em)."""
    if family is None:
        return [np.float32(FONTS.measure(c, 1200)) for c in text]
    return [np.float32(FONTS.measure_family(c, 1200, family)) for c in text]


def expected_width(text: str, size: float, family: FontFamily | None) -> float:
    """(size / 1200) x units per character, summed, all in 32-bit floats."""
    with np.errstate(all="ignore"):
        per_unit = np.float32(size) / np.float32(1200)
        width = np.float32(0)
        for units in advance_units(text, family):
            width = np.float32(width + per_unit * units)
    return float(width)


@pytest.mark.parametrize("size", SIZES)
@pytest.mark.parametrize("family", [None, FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager])
def test_measure_follows_32_bit_arithmetic_at_every_size(size, family):
    got = FONTS.measure("Aig", size) if family is None else FONTS.measure_family("Aig", size, family)
    want = expected_width("Aig", size, family)
    assert got == want or (math.isnan(got) and math.isnan(want))


@pytest.mark.parametrize("size", SIZES)
def test_render_at_every_size_draws_nothing_that_would_not_fit(size):
    # None of these sizes puts any ink inside a 64 x 32 image: zero, negative and NaN sizes have no
    # glyphs, and from 1e5 up the first baseline lies far below the image.
    text = Quarnel.parse("\u00a7aHello \u00a7lworld")
    for result in (quarnel.render(FONTS, text, 64, 32, LayoutOptions(size).with_shadow(True)),
                   quarnel.render_family(FONTS, "Hello", 64, 32, size, FontFamily.Minecraft),
                   quarnel.render_family(FONTS, "Hello", 64, 32, size, FontFamily.Illager)):
        assert (result.width, result.height) == (64, 32)
        assert result.data() == bytes(64 * 32 * 4)


@pytest.mark.parametrize("options", [
    LayoutOptions(16).with_max_width(0), LayoutOptions(16).with_max_width(-1),
    LayoutOptions(16).with_max_width(math.nan), LayoutOptions(16).with_max_width(math.inf),
    LayoutOptions(16).with_max_width(1e-30), LayoutOptions(16).with_line_spacing(1e30),
    LayoutOptions(16).with_line_spacing(math.nan), LayoutOptions(16).with_line_spacing(-math.inf),
    LayoutOptions(math.nan).with_max_width(math.nan).with_line_spacing(math.nan).with_align("center"),
    LayoutOptions(1e5).with_max_width(3).with_align("right"),
])
def test_layout_of_a_long_text_with_any_settings_ends(options):
    # 100,000 words: any width, spacing or size gives an image in time, however many lines.
    text = Quarnel.parse("word \u00a7lbold\u00a7r " * 50_000)
    result = unhung(quarnel.render, FONTS, text, 96, 64, options)
    assert (result.width, result.height) == (96, 64)
    laid_out = unhung(quarnel.layout, FONTS, text, options)
    assert laid_out.line_count == len(laid_out.lines) >= 1
    assert isinstance(unhung(FONTS.measure_text, text, 16), float)
