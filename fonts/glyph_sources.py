"""Reader for the own pixel designs in fonts/glyphs/*.txt.

A source file lists definitions, each a header line and its body:

- ``glyph U+XXXX note``: a character.  An optional ``advance N`` line, then no body (an empty
  glyph), exactly ten rows of ``#`` and ``.``, or one directive line (below).
- ``base NAME`` and ten rows (or a directive): a bitmap mapped to no character, used only by
  directives (a shorter capital, a dotless letter).
- ``mark NAME above|below|overlay`` and one to three rows: a mark drawn once.
- ``compose SOURCE MARK[@DX,DY] ...``: SOURCE's bitmap (``U+XXXX`` or a base name) with the
  marks placed by rule (composition.py), each shifted DX columns right and DY rows down.
- ``copy SOURCE``: SOURCE's bitmap unchanged.

Rows 0-1 are the accent zone, rows 2-8 the body above the baseline, row 9 the descender row.
One grid pixel is 100 font units.  Directives may name definitions of any file in any order;
a code point named by a directive is the modern faces' own design for it.

The six fixed files (SOURCE_FILES) have fixed characters and advances.  Every other
``modern-*.txt`` holds designs of characters of game-advances.tsv for the modern faces; each
advances the table's value, so its ink must end at least one column before the advance.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from pathlib import Path

from composition import POSITIONS, ROWS, Bitmap

PIXEL = 100
TOP = 900  # the top edge of row 0, in font units
MARK_ROWS = (1, 3)
MODERN_PATTERN = "modern-*.txt"

_HEADER = re.compile(r"glyph U\+([0-9A-F]{4,6})(?:\s.*)?$")
_ADVANCE = re.compile(r"advance (\d+)$")
_BASE = re.compile(r"base (\S+)$")
_MARK = re.compile(r"mark (\S+)(?: (\S+))?$")
_MARK_NAME = re.compile(r"[a-z0-9]+(?:-[a-z0-9]+)*$")
_BASE_NAME = re.compile(r"(?!U\+)[A-Za-z0-9][A-Za-z0-9._-]*$")
_CODE_NAME = re.compile(r"U\+([0-9A-F]{4,6})$")
_PLACED_MARK = re.compile(r"([a-z0-9]+(?:-[a-z0-9]+)*)(?:@(-?\d+),(-?\d+))?$")


class GlyphSourceError(Exception):
    """A malformed or contradicting glyph source; str() names the file and line."""

    def __init__(self, path: Path | str, line: int | None, message: str):
        self.path = Path(path)
        self.line = line
        self.message = message
        where = f"{self.path}:{line}" if line is not None else f"{self.path}"
        super().__init__(f"{where}: {message}")


# ---- what a file says ----------------------------------------------------------------------

@dataclass(frozen=True)
class PlacedMark:
    name: str
    dx: int
    dy: int


@dataclass(frozen=True)
class Compose:
    source: str
    marks: tuple[PlacedMark, ...]


@dataclass(frozen=True)
class Copy:
    source: str


Body = Bitmap | Compose | Copy | None  # None: an empty glyph


@dataclass(frozen=True)
class Definition:
    """One glyph, base or mark as written, before directives are resolved."""

    kind: str  # "glyph", "base" or "mark"
    name: str  # "U+00C0", "A.short", "acute"
    path: Path
    line: int
    body: Body
    advance: int | None = None  # an explicit 'advance N'
    position: str | None = None  # of a mark

    @property
    def where(self) -> str:
        return f"{self.path.name}:{self.line}"

    @property
    def code(self) -> int:
        return int(self.name[2:], 16)


@dataclass
class SourceFile:
    path: Path
    glyphs: dict[int, Definition] = field(default_factory=dict)
    bases: dict[str, Definition] = field(default_factory=dict)
    marks: dict[str, Definition] = field(default_factory=dict)


def code_name(code: int) -> str:
    return f"U+{code:04X}"


# ---- parsing ---------------------------------------------------------------------------------

class _Pending:
    """The definition being read."""

    def __init__(self, kind: str, name: str, line: int, position: str | None = None):
        self.kind, self.name, self.line, self.position = kind, name, line, position
        self.advance: int | None = None
        self.rows: list[tuple[int, str]] = []
        self.directive: Compose | Copy | None = None

    @property
    def has_body(self) -> bool:
        return bool(self.rows) or self.directive is not None


def parse_source(path: Path) -> SourceFile:
    """Parse one file, checking the syntax only; directives are resolved later."""
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        raise GlyphSourceError(path, None, "glyph source file is missing") from None
    except UnicodeDecodeError as error:
        raise GlyphSourceError(path, None, f"not UTF-8 text ({error.reason})") from None
    source = SourceFile(path)
    pending: _Pending | None = None
    for number, raw in enumerate(text.splitlines(), start=1):
        line = raw.rstrip()
        if line.startswith(";"):
            continue
        if not line:
            if pending is not None and pending.has_body:
                _store(source, _finish(path, pending))
                pending = None
            continue
        header = _parse_header(path, number, line)
        if header is not None:
            if pending is not None:
                _store(source, _finish(path, pending))
            pending = header
            continue
        if pending is None:
            raise GlyphSourceError(path, number, "text outside a glyph (expected 'glyph U+XXXX', "
                                   "'base NAME' or 'mark NAME above|below|overlay')")
        _parse_body_line(path, number, line, pending)
    if pending is not None:
        _store(source, _finish(path, pending))
    return source


def _parse_header(path: Path, number: int, line: str) -> _Pending | None:
    header = _HEADER.match(line)
    if header:
        return _Pending("glyph", f"U+{header.group(1)}", number)
    if line.startswith("glyph"):
        raise GlyphSourceError(path, number, "malformed glyph header (expected 'glyph U+XXXX', "
                               "4 to 6 upper-case hex digits)")
    if line.startswith("base ") or line == "base":
        base = _BASE.match(line)
        if not base or not _BASE_NAME.match(base.group(1)):
            raise GlyphSourceError(path, number, "malformed base header (expected 'base NAME', "
                                   "a name of letters, digits, '.', '-' and '_')")
        return _Pending("base", base.group(1), number)
    if line.startswith("mark ") or line == "mark":
        mark = _MARK.match(line)
        if not mark or not _MARK_NAME.match(mark.group(1)) or mark.group(2) not in POSITIONS:
            raise GlyphSourceError(path, number, "malformed mark header (expected 'mark NAME "
                                   "above|below|overlay', a name of lower-case words joined "
                                   "by '-')")
        return _Pending("mark", mark.group(1), number, mark.group(2))
    return None


def _parse_body_line(path: Path, number: int, line: str, pending: _Pending) -> None:
    label = _label(pending)
    if line.startswith("advance"):
        advance = _ADVANCE.match(line)
        if not advance:
            raise GlyphSourceError(path, number, "malformed advance (expected 'advance N')")
        if pending.kind != "glyph":
            raise GlyphSourceError(path, number, f"{label}: only glyphs have an advance")
        if pending.has_body or pending.advance is not None:
            raise GlyphSourceError(path, number,
                                   "'advance' must come right after the glyph header")
        pending.advance = int(advance.group(1))
        return
    if line.startswith(("compose", "copy")):
        if pending.kind == "mark":
            raise GlyphSourceError(path, number, f"{label}: a mark is drawn, not composed")
        if pending.has_body:
            raise GlyphSourceError(path, number, f"{label}: a directive must be the glyph's "
                                   "only body line")
        pending.directive = _parse_directive(path, number, line, label)
        return
    if pending.directive is not None:
        raise GlyphSourceError(path, number, f"{label}: rows after a directive (a directive "
                               "must be the glyph's only body line)")
    _add_row(path, number, line, pending, label)


def _add_row(path: Path, number: int, line: str, pending: _Pending, label: str) -> None:
    bad = next((ch for ch in line if ch not in "#."), None)
    if bad is not None:
        raise GlyphSourceError(path, number, f"unknown character {bad!r} in a glyph row "
                               "(rows are made of '#' and '.')")
    rows = pending.rows
    if rows and len(line) != len(rows[0][1]):
        raise GlyphSourceError(path, number, f"row is {len(line)} columns wide, the glyph's "
                               f"first row {len(rows[0][1])}")
    limit = MARK_ROWS[1] if pending.kind == "mark" else ROWS
    if len(rows) == limit:
        raise GlyphSourceError(path, number, f"{label} has more than {limit} rows")
    rows.append((number, line))


def _parse_directive(path: Path, number: int, line: str, label: str) -> Compose | Copy:
    words = line.split()
    if words[0] == "copy":
        if len(words) != 2 or not _is_source_name(words[1]):
            raise GlyphSourceError(path, number, f"{label}: malformed copy (expected "
                                   "'copy U+XXXX' or 'copy BASE')")
        return Copy(words[1])
    if words[0] != "compose" or len(words) < 3 or not _is_source_name(words[1]):
        raise GlyphSourceError(path, number, f"{label}: malformed compose (expected 'compose "
                               "SOURCE MARK[@DX,DY] ...', SOURCE a U+XXXX or a base name)")
    marks = []
    for word in words[2:]:
        placed = _PLACED_MARK.match(word)
        if not placed:
            raise GlyphSourceError(path, number, f"{label}: malformed mark {word!r} (expected "
                                   "NAME or NAME@DX,DY, e.g. acute@1,-1)")
        marks.append(PlacedMark(placed.group(1), int(placed.group(2) or 0),
                                int(placed.group(3) or 0)))
    return Compose(words[1], tuple(marks))


def _is_source_name(word: str) -> bool:
    return bool(_CODE_NAME.match(word) or _BASE_NAME.match(word))


def _label(pending: _Pending) -> str:
    return pending.name if pending.kind == "glyph" else f"{pending.kind} {pending.name}"


def _finish(path: Path, pending: _Pending) -> Definition:
    label = _label(pending)
    if pending.kind == "glyph":
        code = int(pending.name[2:], 16)
        if code > 0x10FFFF or 0xD800 <= code <= 0xDFFF:
            raise GlyphSourceError(path, pending.line, f"{label} is not a Unicode scalar value")
    rows = pending.rows
    body: Body = pending.directive
    if rows:
        low, high = MARK_ROWS if pending.kind == "mark" else (ROWS, ROWS)
        if not low <= len(rows) <= high:
            wanted = f"{low} to {high}" if low != high else f"exactly {high}"
            raise GlyphSourceError(path, rows[-1][0], f"{label} has {len(rows)} rows, a "
                                   f"{pending.kind} needs {wanted}")
        bits = tuple(sum(1 << c for c, ch in enumerate(text) if ch == "#") for _, text in rows)
        body = Bitmap(bits, len(rows[0][1]))
    if pending.kind == "mark" and (not isinstance(body, Bitmap) or not body.ink):
        raise GlyphSourceError(path, pending.line, f"{label} has no ink (a mark needs 1 to 3 "
                               "rows with at least one '#')")
    if pending.kind == "base" and body is None:
        raise GlyphSourceError(path, pending.line, f"{label} has no rows (a base needs "
                               f"{ROWS} rows or a directive)")
    return Definition(pending.kind, pending.name, path, pending.line, body, pending.advance,
                      pending.position)


def _store(source: SourceFile, definition: Definition) -> None:
    if definition.kind == "glyph":
        table: dict = source.glyphs
        key: int | str = definition.code
    else:
        table = source.bases if definition.kind == "base" else source.marks
        key = definition.name
    first = table.get(key)
    if first is not None:
        what = definition.name if definition.kind == "glyph" else \
            f"{definition.kind} {definition.name}"
        raise GlyphSourceError(source.path, definition.line,
                               f"{what} is defined twice (first at line {first.line})")
    table[key] = definition
