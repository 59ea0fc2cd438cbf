"""The two width tables in fonts/tables/, read as build inputs.

game-advances.tsv gives the advance of every character the modern faces draw as an own design
(``codepoint<TAB>advance<TAB>name``); legacy-unicode-advances.tsv the advances of the legacy
faces' Unifont glyphs (``codepoint<TAB>advance``).  Both start with ``#`` comment lines that
say where the figures come from, then one header line naming the columns.  Advances are in
grid pixels of 100 font units.
"""

from __future__ import annotations

import re
from pathlib import Path

TABLES = Path(__file__).resolve().parent / "tables"
GAME_TABLE = TABLES / "game-advances.tsv"
LEGACY_TABLE = TABLES / "legacy-unicode-advances.tsv"

_CODEPOINT = re.compile(r"U\+([0-9A-F]{4,6})$")
_ADVANCE = re.compile(r"[0-9]{1,3}$")
_MAX_ADVANCE = 64  # far beyond any glyph of the 10-row grid; larger is a typing slip


class TableError(Exception):
    """A malformed width table; str() names the table and the line."""


def read_table(path: Path, columns: tuple[str, ...]) -> dict[int, int]:
    """code point -> advance in grid pixels, checking every row."""
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        raise TableError(f"{path}: width table is missing") from None
    except UnicodeDecodeError as error:
        raise TableError(f"{path}: not UTF-8 text ({error.reason})") from None
    advances: dict[int, int] = {}
    lines: dict[int, int] = {}
    header_seen = False
    for number, line in enumerate(text.splitlines(), start=1):
        if line.startswith("#"):
            continue
        fields = line.split("\t")
        if not header_seen:
            if tuple(fields) != columns:
                raise TableError(f"{path}:{number}: expected the header line "
                                 f"{'<TAB>'.join(columns)!r}")
            header_seen = True
            continue
        code, advance = _parse_row(path, number, fields, len(columns))
        if code in advances:
            raise TableError(f"{path}:{number}: U+{code:04X} is listed twice "
                             f"(first at line {lines[code]})")
        advances[code] = advance
        lines[code] = number
    if not header_seen:
        raise TableError(f"{path}: no header line {'<TAB>'.join(columns)!r}")
    return advances


def _parse_row(path: Path, number: int, fields: list[str], count: int) -> tuple[int, int]:
    if len(fields) != count:
        raise TableError(f"{path}:{number}: malformed row (expected {count} tab-separated "
                         f"fields, found {len(fields)})")
    match = _CODEPOINT.match(fields[0])
    if not match:
        raise TableError(f"{path}:{number}: malformed code point {fields[0]!r} "
                         "(expected U+ and 4 to 6 upper-case hex digits)")
    code = int(match.group(1), 16)
    if code > 0x10FFFF or 0xD800 <= code <= 0xDFFF:
        raise TableError(f"{path}:{number}: U+{code:04X} is not a Unicode scalar value")
    if not _ADVANCE.match(fields[1]) or int(fields[1]) > _MAX_ADVANCE:
        raise TableError(f"{path}:{number}: malformed advance {fields[1]!r} (expected a whole "
                         f"number of pixels, 0 to {_MAX_ADVANCE})")
    return code, int(fields[1])


def game_advances(path: Path = GAME_TABLE) -> dict[int, int]:
    return read_table(path, ("codepoint", "advance", "name"))


def legacy_advances(path: Path = LEGACY_TABLE) -> dict[int, int]:
    return read_table(path, ("codepoint", "advance"))


def is_control(code: int) -> bool:
    return code < 0x20 or 0x7F <= code <= 0x9F


def usable_legacy_advances(table: dict[int, int]) -> dict[int, int]:
    """The rows the legacy faces follow: a 1 there mostly means the old pages had no glyph,
    and the controls keep their own symbols or Unifont's boxes."""
    return {code: value for code, value in table.items()
            if value != 1 and not is_control(code)}


def read_names(path: Path = GAME_TABLE) -> dict[int, str]:
    """The character names of game-advances.tsv, for listings."""
    names = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[0].startswith("U+"):
            names[int(fields[0][2:], 16)] = fields[2]
    return names
