"""GNU Unifont as 16-row bitmaps: the BMP from unifont.hex, plane 1 from unifont_upper.otf.

Unifont pixels are 50 font units.  Row 0 is the top; the baseline lies under row 13, so
rows 0-13 cover 700..0 and rows 14-15 cover 0..-100.  Each glyph is shifted so that its
leftmost inked column starts at the pen, and advances its inked width plus two pixels
(100 units); a blank glyph advances 400, like the space.
"""

from __future__ import annotations

from pathlib import Path

from bitmaps import PixelGlyph

ROWS = 16
PIXEL = 50
TOP = 700
BLANK_ADVANCE = 400
SPACING = 100


class UnifontError(Exception):
    pass


def place(rows: tuple[int, ...]) -> PixelGlyph:
    """Shift a bitmap (bit c = column c) to its leftmost ink and give it its advance."""
    ink = 0
    for row in rows:
        ink |= row
    if not ink:
        return PixelGlyph((), 0, PIXEL, TOP, BLANK_ADVANCE)
    shift = (ink & -ink).bit_length() - 1
    width = (ink >> shift).bit_length()
    return PixelGlyph(tuple(row >> shift for row in rows), width, PIXEL, TOP,
                      width * PIXEL + SPACING)


def _reverse_bits(value: int, width: int) -> int:
    # hex rows have the leftmost pixel in the most significant bit
    return int(format(value, f"0{width}b")[::-1], 2)


def read_hex(path: Path) -> dict[int, PixelGlyph]:
    """All glyphs of a .hex file by code point."""
    if not path.is_file():
        raise UnifontError(f"{path}: GNU Unifont's unifont.hex is missing; install the Debian "
                           "package `unifont` (or point QUARNEL_UNIFONT_HEX at the file)")
    glyphs: dict[int, PixelGlyph] = {}
    with path.open(encoding="ascii") as lines:
        for number, line in enumerate(lines, start=1):
            line = line.strip()
            if not line:
                continue
            code, sep, digits = line.partition(":")
            try:
                if not sep or len(digits) not in (32, 64):
                    raise ValueError
                value = int(code, 16)
                data = bytes.fromhex(digits)
            except ValueError:
                raise UnifontError(f"{path}:{number}: malformed line (expected XXXX: and 32 "
                                   "or 64 hex digits)") from None
            width = len(data) // ROWS * 8
            step = width // 8
            rows = tuple(_reverse_bits(int.from_bytes(data[r * step:(r + 1) * step], "big"),
                                       width) for r in range(ROWS))
            glyphs[value] = place(rows)
    return glyphs


def read_otf(path: Path, codes: list[int]) -> dict[int, PixelGlyph]:
    """Bitmaps of some characters read back from Unifont's OpenType outlines by sampling the
    centre of every pixel with the non-zero rule."""
    if not path.is_file():
        raise UnifontError(f"{path}: GNU Unifont's unifont_upper.otf is missing; install the "
                           "Debian package `fonts-unifont` (or point QUARNEL_UNIFONT_UPPER at "
                           "the file)")
    import logging

    from fontTools.pens.recordingPen import DecomposingRecordingPen
    from fontTools.ttLib import TTFont

    # the file's head dates are Unix times where 1904-based ones belong; fontTools says so
    logging.getLogger("fontTools.ttLib.tables._h_e_a_d").setLevel(logging.ERROR)

    font = TTFont(str(path), lazy=True)
    units = font["head"].unitsPerEm
    if units % ROWS:
        raise UnifontError(f"{path}: {units} units per em is not a 16-pixel grid")
    pixel = units // ROWS
    ascent = 14 * pixel  # top of row 0
    cmap = font.getBestCmap()
    glyph_set = font.getGlyphSet()
    result: dict[int, PixelGlyph] = {}
    for code in codes:
        name = cmap.get(code)
        if name is None:
            raise UnifontError(f"{path}: has no glyph for U+{code:04X}")
        glyph = glyph_set[name]
        pen = DecomposingRecordingPen(glyph_set)
        glyph.draw(pen)
        edges = _polygon_edges(pen.value, path, code)
        columns = glyph.width // pixel
        rows = []
        for r in range(ROWS):
            cy = ascent - r * pixel - pixel / 2
            row = 0
            for c in range(columns):
                if _winding(edges, c * pixel + pixel / 2, cy):
                    row |= 1 << c
            rows.append(row)
        result[code] = place(tuple(rows))
    return result


def _polygon_edges(operations, path: Path, code: int) -> list[tuple[float, float, float, float]]:
    edges = []
    start = current = None
    for operator, points in operations:
        if operator == "moveTo":
            start = current = points[0]
        elif operator == "lineTo":
            edges.append((*current, *points[0]))
            current = points[0]
        elif operator in ("closePath", "endPath"):
            if current != start:
                edges.append((*current, *start))
            current = start
        else:
            raise UnifontError(f"{path}: U+{code:04X} has a curve ({operator}); only pixel "
                               "outlines can be read back into bitmaps")
    return edges


def _winding(edges, x: float, y: float) -> int:
    winding = 0
    for x0, y0, x1, y1 in edges:
        if (y0 <= y) != (y1 <= y):
            crossing = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            if crossing > x:
                winding += 1 if y1 > y0 else -1
    return winding
