"""Reader for the own pixel designs in fonts/glyphs/*.txt.

A source file is a list of glyphs, each a header line ``glyph U+XXXX note``, an optional
``advance N`` line, then no rows (an empty glyph, which needs the explicit advance) or exactly
ten rows of ``#`` and ``.``.  Rows 1-2 are the accent zone, rows 3-9 the body above the
baseline, row 10 the descender row.  One grid pixel is 100 font units.

Every file has a fixed set of characters and some characters have fixed advances: the
advances are what measurement depends on, so a design that contradicts them must stop the
build with the file and line that is wrong.
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

from bitmaps import PixelGlyph

ROWS = 10
PIXEL = 100
TOP = 900  # the top edge of row 1, in font units

_HEADER = re.compile(r"glyph U\+([0-9A-F]{4,6})(?:\s.*)?$")
_ADVANCE = re.compile(r"advance (\d+)$")


class GlyphSourceError(Exception):
    """A malformed or contradicting glyph source; str() names the file and line."""

    def __init__(self, path: Path | str, line: int | None, message: str):
        self.path = Path(path)
        self.line = line
        self.message = message
        where = f"{self.path}:{line}" if line is not None else f"{self.path}"
        super().__init__(f"{where}: {message}")


@dataclass(frozen=True)
class SourceGlyph:
    code: int
    columns: int  # 0 for an empty glyph
    rows: tuple[int, ...]  # top to bottom, bit c = column c (column 0 is the leftmost)
    advance: int  # in grid pixels
    explicit_advance: bool
    line: int  # line of the glyph header

    def pixel_glyph(self) -> PixelGlyph:
        return PixelGlyph(self.rows, self.columns, PIXEL, TOP, self.advance * PIXEL)


def _letters() -> set[int]:
    return set(range(ord("a"), ord("z") + 1)) | set(range(ord("A"), ord("Z") + 1))


def _digits() -> set[int]:
    return set(range(ord("0"), ord("9") + 1))


ZWNJ = 0x200C
SPACE = 0x20
SECTION = 0xA7
E_ACUTE = 0xE9
MODERN_NARROW_MARKS = tuple(ord(c) for c in "'\"()*{}")
FIRE = 0x1F525  # a modern-only pictograph drawn in our own grid

# Narrow letters of the main font; every other letter and digit is 5 columns, advance 6.
_NARROW = {"i": 2, "l": 3, "I": 4, "t": 4, "f": 5, "k": 5}
MAIN_ADVANCES = {c: _NARROW.get(chr(c), 6) for c in _letters() | _digits()}
MAIN_ADVANCES[SPACE] = 4
MAIN_ADVANCES[SECTION] = 6


@dataclass(frozen=True)
class FileRules:
    """What one source file must contain, and the advances it must give."""

    characters: frozenset[int]
    advances: dict[int, int]
    empty: frozenset[int] = frozenset()  # glyphs that must carry no rows
    explicit: frozenset[int] = frozenset()  # glyphs whose advance must be written out
    columns: int | None = None  # a fixed width for every inked glyph


SOURCE_FILES = ("legacy-ascii.txt", "legacy-latin.txt", "modern.txt", "legacy-controls.txt",
                "enchanting.txt", "illager.txt")


def file_rules(name: str, legacy_advances: dict[int, int] | None = None) -> FileRules:
    """The rules of one source file.  modern.txt's advances follow the legacy glyphs'."""
    if name == "legacy-ascii.txt":
        chars = frozenset(range(0x20, 0x7F))
        return FileRules(chars, {c: MAIN_ADVANCES[c] for c in chars if c in MAIN_ADVANCES},
                         empty=frozenset({SPACE}))
    if name == "legacy-latin.txt":
        return FileRules(frozenset({SECTION, E_ACUTE}), {SECTION: 6, E_ACUTE: 8},
                         explicit=frozenset({E_ACUTE}))
    if name == "modern.txt":
        legacy = legacy_advances or {}
        advances = {c: legacy[c] - 1 for c in MODERN_NARROW_MARKS if c in legacy}
        advances[E_ACUTE] = 6
        advances[FIRE] = 8
        return FileRules(frozenset(MODERN_NARROW_MARKS) | {E_ACUTE, FIRE}, advances)
    if name == "legacy-controls.txt":
        chars = frozenset(range(0x01, 0x20))
        return FileRules(chars, {c: 6 for c in chars}, columns=5)
    if name == "enchanting.txt":
        chars = frozenset(_letters() | {SPACE, ZWNJ})
        return FileRules(chars, {ord("a"): 6, ord("b"): 6, ord("s"): 3, SPACE: 4, ZWNJ: 0},
                         empty=frozenset({SPACE, ZWNJ}))
    if name == "illager.txt":
        chars = frozenset(_letters() | _digits() | {SPACE, ZWNJ} | {ord(c) for c in "!,-.?"})
        return FileRules(chars, {SPACE: 4, ZWNJ: 0}, empty=frozenset({SPACE, ZWNJ}))
    raise ValueError(f"no rules for glyph source {name}")


def parse_source(path: Path) -> dict[int, SourceGlyph]:
    """Parse one file into glyphs by code point, checking only the syntax."""
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        raise GlyphSourceError(path, None, "glyph source file is missing") from None
    except UnicodeDecodeError as error:
        raise GlyphSourceError(path, None, f"not UTF-8 text ({error.reason})") from None
    glyphs: dict[int, SourceGlyph] = {}
    pending: dict | None = None

    def finish() -> None:
        nonlocal pending
        if pending is None:
            return
        glyph = _finish_glyph(path, pending)
        if glyph.code in glyphs:
            raise GlyphSourceError(path, glyph.line,
                                   f"U+{glyph.code:04X} is defined twice "
                                   f"(first at line {glyphs[glyph.code].line})")
        glyphs[glyph.code] = glyph
        pending = None

    for number, raw in enumerate(text.splitlines(), start=1):
        line = raw.rstrip()
        if line.startswith(";"):
            continue
        if not line:
            if pending is not None and pending["rows"]:
                finish()
            continue
        header = _HEADER.match(line)
        if header:
            finish()
            pending = {"code": int(header.group(1), 16), "line": number, "advance": None,
                       "rows": []}
            continue
        if line.startswith("glyph"):
            raise GlyphSourceError(path, number,
                                   "malformed glyph header (expected 'glyph U+XXXX', "
                                   "4 to 6 upper-case hex digits)")
        if pending is None:
            raise GlyphSourceError(path, number, "text outside a glyph (expected 'glyph U+XXXX')")
        advance = _ADVANCE.match(line)
        if advance:
            if pending["rows"] or pending["advance"] is not None:
                raise GlyphSourceError(path, number,
                                       "'advance' must come right after the glyph header")
            pending["advance"] = int(advance.group(1))
            continue
        if line.startswith("advance"):
            raise GlyphSourceError(path, number, "malformed advance (expected 'advance N')")
        bad = next((ch for ch in line if ch not in "#."), None)
        if bad is not None:
            raise GlyphSourceError(path, number,
                                   f"unknown character {bad!r} in a glyph row "
                                   "(rows are made of '#' and '.')")
        rows = pending["rows"]
        if rows and len(line) != len(rows[0][1]):
            raise GlyphSourceError(path, number,
                                   f"row is {len(line)} columns wide, the glyph's first row "
                                   f"{len(rows[0][1])}")
        if len(rows) == ROWS:
            raise GlyphSourceError(path, number,
                                   f"U+{pending['code']:04X} has more than {ROWS} rows")
        rows.append((number, line))
    finish()
    return glyphs


def _finish_glyph(path: Path, pending: dict) -> SourceGlyph:
    code, line, rows = pending["code"], pending["line"], pending["rows"]
    if code > 0x10FFFF or 0xD800 <= code <= 0xDFFF:
        raise GlyphSourceError(path, line, f"U+{code:04X} is not a Unicode scalar value")
    if rows and len(rows) != ROWS:
        raise GlyphSourceError(path, rows[-1][0],
                               f"U+{code:04X} has {len(rows)} rows, a glyph needs exactly {ROWS}")
    if not rows and pending["advance"] is None:
        raise GlyphSourceError(path, line,
                               f"U+{code:04X} has no rows: an empty glyph needs an explicit "
                               "'advance N'")
    columns = len(rows[0][1]) if rows else 0
    bits = tuple(sum(1 << c for c, ch in enumerate(text) if ch == "#") for _, text in rows)
    explicit = pending["advance"] is not None
    advance = pending["advance"] if explicit else columns + 1
    return SourceGlyph(code, columns, bits, advance, explicit, line)


def check_rules(path: Path, glyphs: dict[int, SourceGlyph], rules: FileRules) -> None:
    """Check a parsed file against the characters and advances it must give."""
    for glyph in glyphs.values():
        code = glyph.code
        if code not in rules.characters:
            raise GlyphSourceError(path, glyph.line,
                                   f"U+{code:04X} does not belong in {path.name}")
        if code in rules.empty and glyph.rows:
            raise GlyphSourceError(path, glyph.line, f"U+{code:04X} must have no rows")
        if code in rules.explicit and not glyph.explicit_advance:
            raise GlyphSourceError(path, glyph.line,
                                   f"U+{code:04X} must state its advance "
                                   f"('advance {rules.advances[code]}')")
        if rules.columns is not None and glyph.columns != rules.columns:
            raise GlyphSourceError(path, glyph.line,
                                   f"U+{code:04X} is {glyph.columns} columns wide, "
                                   f"must be {rules.columns}")
        wanted = rules.advances.get(code)
        if wanted is not None and glyph.advance != wanted:
            how = "stated" if glyph.explicit_advance else f"{glyph.columns} columns + 1"
            raise GlyphSourceError(path, glyph.line,
                                   f"U+{code:04X} advances {glyph.advance} ({how}), "
                                   f"must advance {wanted}"
                                   + ("" if glyph.explicit_advance or wanted == 0
                                      else f" ({wanted - 1} columns)"))
    missing = sorted(rules.characters - glyphs.keys())
    if missing:
        listed = " ".join(f"U+{c:04X}" for c in missing[:12])
        more = f" and {len(missing) - 12} more" if len(missing) > 12 else ""
        raise GlyphSourceError(path, None, f"missing glyphs: {listed}{more}")


def read_sources(directory: Path) -> dict[str, dict[int, SourceGlyph]]:
    """Read and check all six source files; the result is keyed by file name."""
    result: dict[str, dict[int, SourceGlyph]] = {}
    legacy_advances: dict[int, int] = {}
    for name in SOURCE_FILES:
        path = directory / name
        glyphs = parse_source(path)
        check_rules(path, glyphs, file_rules(name, legacy_advances))
        if name == "legacy-ascii.txt":
            legacy_advances = {c: g.advance for c, g in glyphs.items()}
        result[name] = glyphs
    return result
