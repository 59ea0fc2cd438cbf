"""strip_codes and count_visible_chars against a plain loop, on str objects in each of CPython's
three forms: signs at every offset around the 16- and 32-byte blocks the scan reads, codes whose
character was the only one that needed a wider form, and texts long enough to be stripped in
pieces. A result must be in the narrowest form that holds it, as every str is: str equality and
sizes rely on it, so results are checked for both."""

import sys

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quarnel

S = "\u00a7"


def reference_strip(text):
    out = []
    i = 0
    while i < len(text):
        if text[i] == S:
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


# The four forms: (largest code point, bytes per code point, bytes before the first).
FORMS = [(limit, width, sys.getsizeof(chr(limit) * 100) - 101 * width)
         for limit, width in ((0x7F, 1), (0xFF, 1), (0xFFFF, 2), (0x10FFFF, 4))]


def narrowest_size(text):
    """sys.getsizeof of a str holding `text` in the narrowest form, with nothing attached."""
    largest = max(map(ord, text), default=0)
    limit, width, header = next(form for form in FORMS if largest <= form[0])
    return header + (len(text) + 1) * width


def check(text):
    expected = reference_strip(text)
    stripped = quarnel.strip_codes(text)
    assert stripped == expected
    # Equal strings in different forms can compare equal on their code points only by accident:
    # the size gives the form, and isascii() the flag the narrowest form carries.
    if len(stripped) > 1:  # shorter ones may be the interpreter's shared ones, with more attached
        assert sys.getsizeof(stripped) == narrowest_size(expected)
    assert stripped.isascii() == all(ord(c) < 0x80 for c in expected)
    assert quarnel.count_visible_chars(text) == len(expected)


FILLERS = {"ascii": "a", "latin-1": "\u00e9", "2-byte": "\u65e5", "4-byte": "\U0001f525"}
LONGEST = 2 * 32 + 10  # past two 32-byte blocks of 4-byte characters


@pytest.mark.parametrize("filler", FILLERS.values(), ids=FILLERS.keys())
def test_one_or_two_signs_at_every_offset(filler):
    for length in range(LONGEST + 1):
        for first in range(length + 1):  # `length`: no sign
            for second in range(first, length + 1, 3):
                chars = [filler] * length
                for at in (first, second):
                    if at < length:
                        chars[at] = S
                check("".join(chars))


# The code's character is the only one needing the text's form: the result is narrower.
@pytest.mark.parametrize("wide", ["\u00e9", "\u0100", "\uffff", "\U00010000", "\U0010ffff"])
@pytest.mark.parametrize("rest", ["a", "\u00e9", "\u0101"], ids=["ascii", "latin-1", "2-byte"])
def test_a_code_on_the_only_wide_character_narrows_the_result(wide, rest):
    for length in range(2, LONGEST + 1):
        for sign in range(length - 1):
            chars = [rest] * length
            chars[sign] = S
            chars[sign + 1] = wide
            check("".join(chars))


@pytest.mark.parametrize(
    "text, stripped",
    [
        ("", ""),
        (S, ""),
        (S + S, ""),
        (S + S + S, ""),
        (S + S + "a", "a"),
        ("a" + S, "a"),
        ("\u65e5" + S, "\u65e5"),
        ("\U0001f525" + S, "\U0001f525"),
        (S + "\U0001f525", ""),
        ("x" + S + "\U0001f525" + "\u00e9", "x\u00e9"),
        ("\x00" + S + "\x00", "\x00"),
        (S + "a" * 40, "a" * 39),
    ],
)
def test_small_cases(text, stripped):
    assert quarnel.strip_codes(text) == stripped
    check(text)


# A long one-byte text is written as ASCII until a kept character is not, a piece of 64 KiB at a
# time: signs and the first non-ASCII character just before, on and after a piece's end.
@pytest.mark.parametrize("offset", [-2, -1, 0, 1])
@pytest.mark.parametrize("pieces", [1, 2, 3])
def test_long_one_byte_texts_across_pieces(pieces, offset):
    at = pieces * 65536 + offset
    check("a" * at + S + "\u00e9" + "b" * 100)  # the code's character: the result stays ASCII
    check("a" * at + "\u00e9" + "b" * 100)  # kept only after the first piece
    check("a" * at + S + "x" + S + "\u00e9" + "\u00ff")
    check("\u00e9" + "a" * at + S)


@pytest.mark.parametrize("pieces", [1, 2])
def test_long_wide_texts_narrowed_at_the_end(pieces):
    at = pieces * 65536
    check("a" * at + S + "\U0001f525" + "b" * 10)
    check("\u00e9" * at + S + "\u65e5" + S)
    check("\u65e5" * at + S + "\U0001f525" + "\u0100")


CHARACTERS = st.sampled_from(["a", "Z", "\x00", "\x7f", "\x80", "\u00e9", "\u00ff", "\u0100", "\u65e5", "\uffff",
                              "\U00010000", "\U0001f525", "\U0010ffff", S, S, S])


@settings(deadline=None, max_examples=500)
@given(st.lists(CHARACTERS, max_size=150), st.integers(0, 80))
def test_strips_as_the_plain_loop(chars, padding):
    check("a" * padding + "".join(chars))
