"""A plain Python reader of legacy "§" codes: the baseline a Python user would write by hand.

It walks the text one character at a time and follows the same rules as Quarnel.parse: a code
always ends the current span, an upper-case ASCII code letter counts as its lower-case form, a
colour code or "r" resets the flags, formatting codes accumulate, unknown codes are dropped, and a
"§" at the very end stays in the text. Spans come back as (text, colour name or None, flags), the
flags in the order bold, italic, underlined, strikethrough, obfuscated.
"""

import re

SECTION = "\u00a7"

COLOR_NAMES = {
    "0": "black", "1": "dark_blue", "2": "dark_green", "3": "dark_aqua",
    "4": "dark_red", "5": "dark_purple", "6": "gold", "7": "gray",
    "8": "dark_gray", "9": "blue", "a": "green", "b": "aqua",
    "c": "red", "d": "light_purple", "e": "yellow", "f": "white",
}
FLAG_INDEX = {"l": 0, "o": 1, "n": 2, "m": 3, "k": 4}
PLAIN = (False, False, False, False, False)


def applied(code, color, flags):
    """The colour and flags after one code character."""
    if "A" <= code <= "Z":
        code = code.lower()
    if code == "r":
        return None, PLAIN
    if code in COLOR_NAMES:
        return COLOR_NAMES[code], PLAIN
    if code in FLAG_INDEX:
        changed = list(flags)
        changed[FLAG_INDEX[code]] = True
        return color, tuple(changed)
    return color, flags


def parse_legacy(text):
    spans = []
    current = []
    color = None
    flags = PLAIN
    i = 0
    n = len(text)
    while i < n:
        ch = text[i]
        if ch != SECTION or i + 1 == n:
            current.append(ch)
            i += 1
            continue
        code = text[i + 1]
        i += 2
        if current:
            spans.append(("".join(current), color, flags))
            current = []
        color, flags = applied(code, color, flags)
    if current:
        spans.append(("".join(current), color, flags))
    return spans


# The same reader on re.split: text and code characters alternate in its result.
CODE = re.compile(f"{SECTION}(.)", re.DOTALL)


def parse_legacy_regex(text):
    spans = []
    color = None
    flags = PLAIN
    parts = CODE.split(text)
    if parts[0]:
        spans.append((parts[0], color, flags))
    for i in range(1, len(parts), 2):
        color, flags = applied(parts[i], color, flags)
        if parts[i + 1]:
            spans.append((parts[i + 1], color, flags))
    return spans
