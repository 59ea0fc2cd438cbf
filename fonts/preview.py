#!/usr/bin/env python3
"""Checks glyph source files and draws their glyphs, for the people drawing them.

    preview.py FILE.txt [FILE.txt ...] -o OUT.png [--scale N]
    preview.py --missing [--range 0370-03FF]

The first form checks the files the way the generator does (syntax, directives, ink against
game-advances.tsv), prints every error with its file and line, and draws every glyph, base
and mark of the files: enlarged in a labelled grid (grey: the advance; blue line: the
baseline; the two top rows are tinted), at one pixel per pixel as the faces draw them at
size 12, and in lines of text mixed with ASCII.  Directives may name definitions of the
other files of the same directory, which are read too.

The second form lists the characters of game-advances.tsv that no file designs yet.

A developer tool: it needs Pillow and is not part of the module.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from advance_tables import GAME_TABLE, TableError, game_advances, read_names  # noqa: E402
from composition import Bitmap  # noqa: E402
from glyph_sources import Definition, GlyphSourceError, parse_source  # noqa: E402
from own_designs import OwnDesigns, SourceGlyph, read_sources  # noqa: E402

GLYPHS = HERE / "glyphs"
ROWS = 10
PER_ROW = 16
LINE_WIDTH = 640  # pixels of a 1:1 text line before it wraps
INK, PAPER, ADVANCE, ACCENT, BASELINE, ERROR = ((0, 0, 0), (255, 255, 255), (222, 222, 222),
                                                (238, 232, 212), (70, 110, 220), (220, 40, 40))


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", type=Path, help="glyph source files to check")
    parser.add_argument("-o", "--output", type=Path, help="the PNG to draw")
    parser.add_argument("--scale", type=int, default=4, help="image pixels per glyph pixel")
    parser.add_argument("--missing", action="store_true",
                        help="list the table's characters without a design")
    parser.add_argument("--range", help="with --missing: only code points FIRST-LAST (hex)")
    parser.add_argument("--glyphs", type=Path, default=GLYPHS,
                        help="with --missing: the directory of the glyph sources")
    args = parser.parse_args(argv)
    try:
        table = game_advances()
        if args.missing:
            return list_missing(table, args.range, args.glyphs)
        if not args.files or args.output is None:
            parser.error("give the files to check and -o OUT.png (or --missing)")
        return check_and_draw(table, args.files, args.output, max(1, args.scale))
    except (TableError, GlyphSourceError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 1


# ---- --missing -----------------------------------------------------------------------------

def list_missing(table: dict[int, int], bounds: str | None, directory: Path) -> int:
    low, high = parse_range(bounds) if bounds else (0, 0x10FFFF)
    errors: list[GlyphSourceError] = []
    designs = read_sources(directory, table, errors).modern()
    names = read_names(GAME_TABLE)
    missing = [code for code in sorted(table) if low <= code <= high and code not in designs]
    for code in missing:
        print(f"U+{code:04X}\t{table[code]}\t{chr(code)}\t{names.get(code, '')}")
    print(f"{len(missing)} of {sum(1 for c in table if low <= c <= high)} table characters "
          "have no design" + (f" ({len(errors)} source errors: run preview.py on the files)"
                              if errors else ""))
    return 0


def parse_range(text: str) -> tuple[int, int]:
    first, sep, last = text.partition("-")
    try:
        return int(first, 16), int(last if sep else first, 16)
    except ValueError:
        raise SystemExit(f"error: malformed --range {text!r} (expected e.g. 0370-03FF)") \
            from None


# ---- checking and drawing ------------------------------------------------------------------

def check_and_draw(table: dict[int, int], files: list[Path], output: Path, scale: int) -> int:
    directory = files[0].resolve().parent
    errors: list[GlyphSourceError] = []
    designs = read_sources(directory, table, errors)
    for path in files:
        if path.resolve().parent != directory:
            print(f"error: {path}: all files must be in one directory ({directory})",
                  file=sys.stderr)
            return 1
    wanted = {path.resolve() for path in files}
    own = [e for e in errors if e.path.resolve() in wanted]
    for error in own:
        print(error, file=sys.stderr)
    others = len(errors) - len(own)
    if others:
        print(f"note: {others} error(s) in other files of {directory} (check them with "
              "preview.py too)", file=sys.stderr)
    entries = [entry for path in files for entry in _entries(path, designs)]
    draw(entries, designs, output, scale)
    print(f"{output}: {len(entries)} definitions drawn, {len(own)} error(s)")
    return 1 if own else 0


def _entries(path: Path, designs: OwnDesigns) -> list[tuple[Definition, SourceGlyph | None]]:
    """Every definition of the file with its resolved glyph (None where it has an error)."""
    try:
        source = parse_source(path)
    except GlyphSourceError:
        return []  # already reported
    resolved = dict(designs.table_designs)
    for glyphs in designs.fixed.values():
        resolved.update({code: g for code, g in glyphs.items() if g.path.resolve() == path.resolve()})
    result = [(d, resolved.get(code)) for code, d in source.glyphs.items()]
    result += [(d, None) for d in (*source.bases.values(), *source.marks.values())]
    return result


def _bitmap(definition: Definition, glyph: SourceGlyph | None) -> Bitmap | None:
    if glyph is not None:
        return Bitmap(glyph.rows, glyph.columns)
    if isinstance(definition.body, Bitmap):
        return definition.body
    return None


def draw(entries, designs: OwnDesigns, output: Path, scale: int) -> None:
    from PIL import Image, ImageDraw

    cell_w, cell_h = 12 * scale + 8, ROWS * scale + 16
    grid_rows = (len(entries) + PER_ROW - 1) // PER_ROW
    modern = designs.modern()
    glyphs = [g for _, g in entries if g is not None]
    lines = _text_lines(glyphs, modern)
    height = grid_rows * cell_h + 40 + len(lines) * 14 * 3
    image = Image.new("RGB", (max(PER_ROW * cell_w, LINE_WIDTH * 2 + 16), height), PAPER)
    pen = ImageDraw.Draw(image)
    for index, (definition, glyph) in enumerate(entries):
        x, y = (index % PER_ROW) * cell_w, (index // PER_ROW) * cell_h
        _draw_cell(pen, x, y, scale, definition, glyph)
    y = grid_rows * cell_h + 8
    pen.text((4, y), "at size 12 (1:1), then twice as large:", fill=INK)
    y += 14
    for line in lines:
        _draw_text(image, line, modern, 4, y, 1)
        y += 14
    for line in lines:
        _draw_text(image, line, modern, 4, y, 2)
        y += 28
    image.save(output)


def _draw_cell(pen, x: int, y: int, scale: int, definition: Definition,
               glyph: SourceGlyph | None) -> None:
    bitmap = _bitmap(definition, glyph)
    label = definition.name if definition.kind == "glyph" else definition.name[:10]
    if glyph is not None:
        label += f" {glyph.advance}"
    pen.text((x + 2, y), label, fill=ERROR if bitmap is None else INK)
    top, left = y + 12, x + 2
    advance = glyph.advance if glyph is not None else 0
    pen.rectangle((left, top, left + 12 * scale - 1, top + ROWS * scale - 1), outline=ADVANCE)
    if advance:
        pen.rectangle((left, top, left + advance * scale - 1, top + ROWS * scale - 1),
                      fill=ADVANCE)
    pen.rectangle((left, top, left + 12 * scale - 1, top + 2 * scale - 1), fill=ACCENT)
    baseline = top + 9 * scale
    pen.line((left, baseline, left + 12 * scale - 1, baseline), fill=BASELINE)
    if bitmap is None:
        pen.line((left, top, left + 12 * scale, top + ROWS * scale), fill=ERROR, width=2)
        return
    for r, row in enumerate(bitmap.rows):
        for c in range(bitmap.columns):
            if row >> c & 1:
                pen.rectangle((left + c * scale, top + r * scale, left + (c + 1) * scale - 1,
                               top + (r + 1) * scale - 1), fill=INK)


def _text_lines(glyphs: list[SourceGlyph], modern: dict) -> list[str]:
    """The glyphs in a row, then each between ASCII letters, wrapped to LINE_WIDTH."""
    chars = [chr(g.code) for g in glyphs]
    words = ["".join(chars)] + [f"n{c}o" for c in chars]
    text = "Hamburgefonts " + " ".join(words)
    lines, line, width = [], "", 0
    for ch in text:
        advance = modern[ord(ch)].advance // 100 if ord(ch) in modern else 6
        if width + advance > LINE_WIDTH:
            lines.append(line)
            line, width = "", 0
        line += ch
        width += advance
    return lines + [line]


def _draw_text(image, text: str, modern: dict, x: int, y: int, scale: int) -> None:
    """Draw with the own designs only; a character without one is a grey box."""
    for ch in text:
        glyph = modern.get(ord(ch))
        if glyph is None:
            for dy in range(1, 8 * scale):
                image.putpixel((x, y + dy), ADVANCE)
            x += 6 * scale
            continue
        for r, row in enumerate(glyph.rows):
            for c in range(glyph.columns):
                if row >> c & 1:
                    for dx in range(scale):
                        for dy in range(scale):
                            image.putpixel((x + c * scale + dx, y + r * scale + dy), INK)
        x += glyph.advance // 100 * scale


if __name__ == "__main__":
    sys.exit(main())
