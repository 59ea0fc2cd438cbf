"""Write fonts/glyphs/modern-box.txt: box drawing and block elements, drawn by rule.

A box-drawing character is a set of arms (up, down, left, right), each single or double.
Single strokes are one pixel: the vertical on column 2, the horizontal on row 5, the middle
of the ten rows.  A double stroke is two lines two pixels apart (columns 2 and 4, rows 4
and 6), drawn as a three-pixel band with its middle line taken out, so that corners, tees
and crossings join the way a pen would draw them.  Arms run to the cell edge: rows 0 and 9,
column 0 and the last ink column.  The ink is one column narrower than the width table's
advance (the gap after every glyph), so a cell with a right arm is 8 columns wide and one
without is 5 (7 where the vertical is double).

Run: python3 fonts/make_box_glyphs.py  (rewrites the file; edit the rules here, not there).
"""

from __future__ import annotations

import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

ROWS = 10
MID_ROW = 5
OUT = Path(__file__).resolve().parent / "glyphs" / "modern-box.txt"

# code point: (up, down, left, right), 0 none, 1 single, 2 double
BOXES: dict[int, tuple[int, int, int, int]] = {
    0x2500: (0, 0, 1, 1), 0x2502: (1, 1, 0, 0),
    0x250C: (0, 1, 0, 1), 0x2510: (0, 1, 1, 0), 0x2514: (1, 0, 0, 1), 0x2518: (1, 0, 1, 0),
    0x251C: (1, 1, 0, 1), 0x2524: (1, 1, 1, 0), 0x252C: (0, 1, 1, 1), 0x2534: (1, 0, 1, 1),
    0x253C: (1, 1, 1, 1),
    0x2550: (0, 0, 2, 2), 0x2551: (2, 2, 0, 0),
    0x2552: (0, 1, 0, 2), 0x2553: (0, 2, 0, 1), 0x2554: (0, 2, 0, 2),
    0x2555: (0, 1, 2, 0), 0x2556: (0, 2, 1, 0), 0x2557: (0, 2, 2, 0),
    0x2558: (1, 0, 0, 2), 0x2559: (2, 0, 0, 1), 0x255A: (2, 0, 0, 2),
    0x255B: (1, 0, 2, 0), 0x255C: (2, 0, 1, 0), 0x255D: (2, 0, 2, 0),
    0x255E: (1, 1, 0, 2), 0x255F: (2, 2, 0, 1), 0x2560: (2, 2, 0, 2),
    0x2561: (1, 1, 2, 0), 0x2562: (2, 2, 1, 0), 0x2563: (2, 2, 2, 0),
    0x2564: (0, 1, 2, 2), 0x2565: (0, 2, 1, 1), 0x2566: (0, 2, 2, 2),
    0x2567: (1, 0, 2, 2), 0x2568: (2, 0, 1, 1), 0x2569: (2, 0, 2, 2),
    0x256A: (1, 1, 2, 2), 0x256B: (2, 2, 1, 1), 0x256C: (2, 2, 2, 2),
}

Pixels = set[tuple[int, int]]  # (column, row)


def box_width(up: int, down: int, left: int, right: int) -> int:
    if right:
        return 8
    return 7 if 2 in (up, down) else 5


@dataclass
class Strokes:
    single: Pixels = field(default_factory=set)
    band: Pixels = field(default_factory=set)  # three-pixel bands of the double arms
    spine: Pixels = field(default_factory=set)  # their middle lines, taken out again

    def add_arm(self, weight: int, span: range, centre: int, across: int, vertical: bool) -> None:
        """One arm along ``span`` (rows if vertical, else columns) on line ``across``."""

        def at(along: int, offset: int = 0) -> tuple[int, int]:
            return (across + offset, along) if vertical else (along, across + offset)

        if weight == 1:
            self.single |= {at(p) for p in span}
        elif weight == 2:
            self.band |= {at(p, d) for p in span for d in (-1, 0, 1)}
            # The middle line runs from the edge to the centre and no further, so that the
            # inner lines of a corner meet instead of crossing.
            toward_start = span.start == 0
            self.spine |= {at(p) for p in span if (p <= centre if toward_start else p >= centre)}

    def pixels(self) -> Pixels:
        return (self.band - self.spine) | self.single


def draw_box(arms: tuple[int, int, int, int]) -> tuple[int, Pixels]:
    up, down, left, right = arms
    width = box_width(*arms)
    vertical_double = 2 in (up, down)
    horizontal_double = 2 in (left, right)
    mid_col = 3 if vertical_double else 2
    # An arm reaches one pixel past the centre when it must meet the outer line of a double
    # stroke across it; otherwise it stops on the centre line.
    row_reach = 1 if horizontal_double else 0
    col_reach = 1 if vertical_double else 0
    strokes = Strokes()
    strokes.add_arm(up, range(0, MID_ROW + 1 + row_reach), MID_ROW, mid_col, vertical=True)
    strokes.add_arm(down, range(MID_ROW - row_reach, ROWS), MID_ROW, mid_col, vertical=True)
    strokes.add_arm(left, range(0, mid_col + 1 + col_reach), mid_col, MID_ROW, vertical=False)
    strokes.add_arm(right, range(mid_col - col_reach, width), mid_col, MID_ROW, vertical=False)
    return width, strokes.pixels()


def draw_blocks() -> dict[int, tuple[int, Pixels]]:
    full = {(c, r) for c in range(8) for r in range(ROWS)}
    return {
        0x2580: (8, {(c, r) for c, r in full if r < 5}),
        0x2584: (8, {(c, r) for c, r in full if r >= 5}),
        0x2588: (8, full),
        0x258C: (4, {(c, r) for c, r in full if c < 4}),
        0x2590: (8, {(c, r) for c, r in full if c >= 4}),
        # Shades: a quarter, a half and three quarters of the cell, in an even pattern.
        0x2591: (7, {(c, r) for c in range(7) for r in range(ROWS) if (c + 2 * (r % 2)) % 4 == 0}),
        0x2592: (8, {(c, r) for c, r in full if (c + r) % 2 == 0}),
        0x2593: (8, {(c, r) for c, r in full if (c + 2 * (r % 2)) % 4 != 0}),
    }


def glyph_text(code: int, width: int, pixels: Pixels) -> str:
    rows = ["".join("#" if (c, r) in pixels else "." for c in range(width)) for r in range(ROWS)]
    return "\n".join([f"glyph U+{code:04X} {unicodedata.name(chr(code))}", *rows])


def main() -> None:
    glyphs = {code: draw_box(arms) for code, arms in BOXES.items()}
    glyphs.update(draw_blocks())
    header = [
        "; Box drawing and block elements for the modern faces, written by",
        "; fonts/make_box_glyphs.py from rules over the cell: do not edit by hand.",
        "; Single strokes on column 2 and row 5, double strokes two pixels apart; every arm",
        "; reaches the cell edge, so that lines join from row to row.",
    ]
    body = [glyph_text(code, *glyphs[code]) for code in sorted(glyphs)]
    OUT.write_text("\n".join(header) + "\n\n" + "\n\n".join(body) + "\n")


if __name__ == "__main__":
    main()
