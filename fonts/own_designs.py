"""The own designs of both generations, read from fonts/glyphs/, resolved and checked.

Resolving turns every definition into a bitmap: drawn rows as they are, ``copy`` and
``compose`` from the bitmaps they name.  Checking holds each glyph to its advance: the six
fixed files to their fixed characters and advances, the ``modern-*.txt`` files to
game-advances.tsv, whose value bounds the ink (the advance includes a one-pixel gap).
"""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

from bitmaps import PixelGlyph
from composition import Bitmap, Mark, PlacementError, compose
from glyph_sources import (MODERN_PATTERN, PIXEL, TOP, Compose, Copy, Definition,
                           GlyphSourceError, SourceFile, code_name, parse_source)


@dataclass(frozen=True)
class SourceGlyph:
    code: int
    columns: int  # 0 for an empty glyph
    rows: tuple[int, ...]  # top to bottom, bit c = column c (column 0 is the leftmost)
    advance: int  # in grid pixels
    explicit_advance: bool
    line: int  # line of the glyph header
    path: Path

    def pixel_glyph(self) -> PixelGlyph:
        return PixelGlyph(self.rows, self.columns, PIXEL, TOP, self.advance * PIXEL)


# ---- the six fixed files -------------------------------------------------------------------

def _letters() -> set[int]:
    return set(range(ord("a"), ord("z") + 1)) | set(range(ord("A"), ord("Z") + 1))


def _digits() -> set[int]:
    return set(range(ord("0"), ord("9") + 1))


ZWNJ = 0x200C
SPACE = 0x20
SECTION = 0xA7
E_ACUTE = 0xE9
LEGACY_E_ACUTE = 8  # wider than its ink, as the older generation drew it
MODERN_NARROW_MARKS = tuple(ord(c) for c in "'\"()*{}")
FIRE = 0x1F525  # the modern faces' own fire pictograph
ASCII = frozenset(range(0x20, 0x7F))


@dataclass(frozen=True)
class FileRules:
    """What one fixed source file must contain, and the advances it must give."""

    characters: frozenset[int]
    advances: dict[int, int]
    empty: frozenset[int] = frozenset()  # glyphs that must carry no rows
    explicit: frozenset[int] = frozenset()  # glyphs whose advance must be written out
    columns: int | None = None  # a fixed width for every inked glyph


SOURCE_FILES = ("legacy-ascii.txt", "legacy-latin.txt", "modern.txt", "legacy-controls.txt",
                "enchanting.txt", "illager.txt")
LEGACY_FILES = ("legacy-ascii.txt", "legacy-latin.txt", "legacy-controls.txt")
MODERN_FILES = ("legacy-ascii.txt", "legacy-latin.txt", "modern.txt")  # modern.txt last


def file_rules(name: str, table: dict[int, int]) -> FileRules:
    """The rules of one fixed file.  ASCII takes the game's advances, except that the legacy
    generation draws the seven marks of modern.txt one pixel wider."""
    if name == "legacy-ascii.txt":
        wider = set(MODERN_NARROW_MARKS)
        return FileRules(ASCII, {c: table[c] + (c in wider) for c in ASCII if c in table},
                         empty=frozenset({SPACE}))
    if name == "legacy-latin.txt":
        return FileRules(frozenset({SECTION, E_ACUTE, ZWNJ}),
                         {SECTION: table.get(SECTION, 6), E_ACUTE: LEGACY_E_ACUTE, ZWNJ: 0},
                         empty=frozenset({ZWNJ}), explicit=frozenset({E_ACUTE, ZWNJ}))
    if name == "modern.txt":
        chars = frozenset(MODERN_NARROW_MARKS) | {E_ACUTE, FIRE}
        return FileRules(chars, {c: table[c] for c in chars if c in table})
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


def check_rules(path: Path, glyphs: dict[int, SourceGlyph], rules: FileRules) -> None:
    """Check a resolved fixed file against the characters and advances it must give."""
    for glyph in glyphs.values():
        _check_glyph_rules(path, glyph, rules)
    missing = sorted(rules.characters - glyphs.keys())
    if missing:
        listed = " ".join(code_name(c) for c in missing[:12])
        more = f" and {len(missing) - 12} more" if len(missing) > 12 else ""
        raise GlyphSourceError(path, None, f"missing glyphs: {listed}{more}")


def _check_glyph_rules(path: Path, glyph: SourceGlyph, rules: FileRules) -> None:
    code = glyph.code
    if code not in rules.characters:
        raise GlyphSourceError(path, glyph.line, f"U+{code:04X} does not belong in {path.name}")
    if code in rules.empty and glyph.rows:
        raise GlyphSourceError(path, glyph.line, f"U+{code:04X} must have no rows")
    if code in rules.explicit and not glyph.explicit_advance:
        raise GlyphSourceError(path, glyph.line, f"U+{code:04X} must state its advance "
                               f"('advance {rules.advances[code]}')")
    if rules.columns is not None and glyph.columns != rules.columns:
        raise GlyphSourceError(path, glyph.line, f"U+{code:04X} is {glyph.columns} columns "
                               f"wide, must be {rules.columns}")
    wanted = rules.advances.get(code)
    if wanted is not None and glyph.advance != wanted:
        how = "stated" if glyph.explicit_advance else f"{glyph.columns} columns + 1"
        raise GlyphSourceError(path, glyph.line,
                               f"U+{code:04X} advances {glyph.advance} ({how}), must advance "
                               f"{wanted}" + ("" if glyph.explicit_advance or wanted == 0
                                              else f" ({wanted - 1} columns)"))


# ---- the modern designs of game-advances.tsv ---------------------------------------------------

def check_table_design(glyph: SourceGlyph, definition: Definition, table: dict[int, int]) -> None:
    """A modern-*.txt glyph: a table character whose ink ends before its advance."""
    name = definition.name
    path, line = definition.path, definition.line
    if glyph.code not in table:
        raise GlyphSourceError(path, line, f"{name} is not in game-advances.tsv ({path.name} "
                               "holds designs of the table's characters only)")
    value = table[glyph.code]
    if definition.advance is not None:
        raise GlyphSourceError(path, line, f"{name} takes its advance {value} from "
                               "game-advances.tsv: remove the 'advance' line")
    ink = Bitmap(glyph.rows, glyph.columns).ink_columns()
    if ink is not None and ink[1] + 1 > max(value - 1, 0):
        room = (f"columns 0-{value - 2} ({value - 1} wide)" if value > 1
                else "no ink at all")
        raise GlyphSourceError(path, line, f"{name} has ink in columns {ink[0]}-{ink[1]}, but "
                               f"its advance {value} in game-advances.tsv leaves room for {room}")


# ---- resolving directives ------------------------------------------------------------------

class Resolver:
    """Bitmaps of definitions, following copy and compose through every file."""

    def __init__(self, by_code: dict[int, Definition], bases: dict[str, Definition],
                 marks: dict[str, Definition]):
        self.by_code, self.bases, self.marks = by_code, bases, marks
        self._done: dict[tuple[str, str, int], Bitmap] = {}

    def bitmap(self, definition: Definition, chain: tuple[Definition, ...] = ()) -> Bitmap:
        body = definition.body
        if body is None:
            return Bitmap((), 0)
        if isinstance(body, Bitmap):
            return body
        key = (str(definition.path), definition.name, definition.line)
        if key in self._done:
            return self._done[key]
        if any(d is definition for d in chain):
            cycle = " -> ".join(d.name for d in (*chain, definition))
            raise GlyphSourceError(chain[0].path, chain[0].line,
                                   f"{chain[0].name}: directives form a cycle: {cycle}")
        source = self.bitmap(self._lookup(body.source, definition, chain), (*chain, definition))
        result = source if isinstance(body, Copy) else self._compose(definition, body, source)
        self._done[key] = result
        return result

    def _lookup(self, name: str, definition: Definition,
                chain: tuple[Definition, ...]) -> Definition:
        found = (self.by_code.get(int(name[2:], 16)) if name.startswith("U+")
                 else self.bases.get(name))
        if found is None:
            what = "own design of the modern faces" if name.startswith("U+") else "base"
            raise GlyphSourceError(definition.path, definition.line,
                                   f"{definition.name}: unknown source {name} (no {what} "
                                   "of that name in any glyph file)")
        return found

    def _compose(self, definition: Definition, body: Compose, source: Bitmap) -> Bitmap:
        marks = []
        for placed in body.marks:
            mark = self.marks.get(placed.name)
            if mark is None:
                raise GlyphSourceError(definition.path, definition.line,
                                       f"{definition.name}: unknown mark {placed.name!r} (no "
                                       "'mark' of that name in any glyph file)")
            assert isinstance(mark.body, Bitmap) and mark.position is not None
            marks.append((Mark(mark.body, mark.position), placed.dx, placed.dy))
        try:
            return compose(source, marks)
        except PlacementError as error:
            raise GlyphSourceError(definition.path, definition.line,
                                   f"{definition.name}: compose {body.source} "
                                   f"{' '.join(p.name for p in body.marks)}: {error}") from None


# ---- reading every file ----------------------------------------------------------------------

@dataclass
class OwnDesigns:
    fixed: dict[str, dict[int, SourceGlyph]]  # the six fixed files by name
    table_designs: dict[int, SourceGlyph]  # the modern-*.txt glyphs

    def legacy(self) -> dict[int, PixelGlyph]:
        return self._pixel_glyphs(LEGACY_FILES)

    def modern(self) -> dict[int, PixelGlyph]:
        glyphs = self._pixel_glyphs(MODERN_FILES)
        glyphs.update({code: g.pixel_glyph() for code, g in self.table_designs.items()})
        return glyphs

    def alphabet(self, name: str) -> dict[int, PixelGlyph]:
        return self._pixel_glyphs((name,))

    def _pixel_glyphs(self, names: tuple[str, ...]) -> dict[int, PixelGlyph]:
        glyphs: dict[int, PixelGlyph] = {}
        for name in names:
            glyphs.update({code: g.pixel_glyph() for code, g in self.fixed.get(name, {}).items()})
        return glyphs


class _Errors:
    """Raises at the first error, or collects them all for a report."""

    def __init__(self, collected: list[GlyphSourceError] | None):
        self.collected = collected

    def report(self, error: GlyphSourceError) -> None:
        if self.collected is None:
            raise error
        self.collected.append(error)


def table_design_files(directory: Path) -> list[Path]:
    return sorted(directory.glob(MODERN_PATTERN))


def read_sources(directory: Path, table: dict[int, int],
                 errors: list[GlyphSourceError] | None = None) -> OwnDesigns:
    """Read, resolve and check every source file.  With an errors list, every error found is
    appended to it and the glyphs at fault are left out; without, the first one raises."""
    sink = _Errors(errors)
    parsed = _parse_all(directory, sink)
    resolver = Resolver(_modern_namespace(parsed, sink), *_shared_names(parsed, sink))
    fixed = {name: _resolve_fixed(parsed[name], resolver, table, sink)
             for name in SOURCE_FILES if name in parsed}
    table_designs: dict[int, SourceGlyph] = {}
    for name, source in parsed.items():
        if name not in SOURCE_FILES:
            table_designs.update(_resolve_table_file(source, resolver, table, sink))
    return OwnDesigns(fixed, table_designs)


def _parse_all(directory: Path, sink: _Errors) -> dict[str, SourceFile]:
    parsed: dict[str, SourceFile] = {}
    paths = [directory / name for name in SOURCE_FILES] + table_design_files(directory)
    for path in paths:
        try:
            parsed[path.name] = parse_source(path)
        except GlyphSourceError as error:
            sink.report(error)
    return parsed


def _shared_names(parsed: dict[str, SourceFile],
                  sink: _Errors) -> tuple[dict[str, Definition], dict[str, Definition]]:
    """Bases and marks of all files; a name defined in two files is an error."""
    bases: dict[str, Definition] = {}
    marks: dict[str, Definition] = {}
    for source in parsed.values():
        for merged, own in ((bases, source.bases), (marks, source.marks)):
            for name, definition in own.items():
                _add_unique(merged, name, definition, sink)
    return bases, marks


def _add_unique(merged: dict, key, definition: Definition, sink: _Errors) -> None:
    first = merged.get(key)
    if first is None:
        merged[key] = definition
        return
    what = definition.name if definition.kind == "glyph" else \
        f"{definition.kind} {definition.name}"
    sink.report(GlyphSourceError(definition.path, definition.line,
                                 f"{what} is defined twice: at {first.where} and here"))


def _modern_namespace(parsed: dict[str, SourceFile], sink: _Errors) -> dict[int, Definition]:
    """The modern faces' own design of each code point, as directives name them.  modern.txt
    replaces the legacy designs of its characters; every other overlap is an error."""
    by_code: dict[int, Definition] = {}
    for name in MODERN_FILES:
        if name in parsed:
            by_code.update(parsed[name].glyphs)
    for name, source in parsed.items():
        if name not in SOURCE_FILES:
            for code, definition in source.glyphs.items():
                _add_unique(by_code, code, definition, sink)
    return by_code


def _source_glyph(definition: Definition, bitmap: Bitmap, advance: int) -> SourceGlyph:
    return SourceGlyph(definition.code, bitmap.columns, bitmap.rows, advance,
                       definition.advance is not None, definition.line, definition.path)


def _resolve_fixed(source: SourceFile, resolver: Resolver, table: dict[int, int],
                   sink: _Errors) -> dict[int, SourceGlyph]:
    glyphs: dict[int, SourceGlyph] = {}
    for code, definition in source.glyphs.items():
        try:
            bitmap = resolver.bitmap(definition)
        except GlyphSourceError as error:
            sink.report(error)
            continue
        if definition.body is None and definition.advance is None:
            sink.report(GlyphSourceError(source.path, definition.line,
                                         f"{definition.name} has no rows: an empty glyph needs "
                                         "an explicit 'advance N'"))
            continue
        advance = definition.advance if definition.advance is not None else bitmap.columns + 1
        glyphs[code] = _source_glyph(definition, bitmap, advance)
    try:
        check_rules(source.path, glyphs, file_rules(source.path.name, table))
    except GlyphSourceError as error:
        sink.report(error)
    return glyphs


def _resolve_table_file(source: SourceFile, resolver: Resolver, table: dict[int, int],
                        sink: _Errors) -> dict[int, SourceGlyph]:
    glyphs: dict[int, SourceGlyph] = {}
    for code, definition in source.glyphs.items():
        try:
            glyph = _source_glyph(definition, resolver.bitmap(definition), table.get(code, 0))
            check_table_design(glyph, definition, table)
        except GlyphSourceError as error:
            sink.report(error)
            continue
        glyphs[code] = glyph
    for definition in source.bases.values():  # a base is checked even when nothing uses it
        try:
            resolver.bitmap(definition)
        except GlyphSourceError as error:
            sink.report(error)
    return glyphs
