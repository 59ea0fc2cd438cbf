"""Pixel glyphs and their outlines.

A bitmap is a tuple of rows from the top, each row an int whose bit c is column c (column 0
the leftmost).  Tracing turns it into one closed contour per boundary of each 4-connected
region of ink: outer boundaries clockwise (TrueType's filled side is on the right), holes
counter-clockwise, and every point a corner, so collinear points never appear.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass
from fractions import Fraction

Contour = list[tuple[int, int]]

# The italic shear, x per y, about the height (in font units) that stays in place; face_writer.py
# takes the italic angle from it.
SLANT = Fraction(1, 4)
SLANT_ORIGIN = 300


@dataclass(frozen=True)
class PixelGlyph:
    """A bitmap placed in font units: column c spans x = c*pixel .. (c+1)*pixel, and row r
    (from the top) spans y = top - (r+1)*pixel .. top - r*pixel."""

    rows: tuple[int, ...]
    columns: int
    pixel: int
    top: int
    advance: int

    def emboldened(self) -> PixelGlyph:
        """Dilation by one pixel to the right: every ink pixel also inks its right neighbour,
        and the glyph advances one pixel more (a zero advance stays zero)."""
        if not self.rows:
            return PixelGlyph((), 0, self.pixel, self.top,
                              self.advance + self.pixel if self.advance else 0)
        return PixelGlyph(tuple(row | (row << 1) for row in self.rows), self.columns + 1,
                          self.pixel, self.top, self.advance + self.pixel if self.advance else 0)

    def contours(self) -> list[Contour]:
        """The outline in font units."""
        height = len(self.rows)
        bottom = self.top - height * self.pixel
        p = self.pixel
        return [[(x * p, bottom + y * p) for x, y in contour]
                for contour in trace(self.rows[::-1])]


def _runs(bits: int):
    """Maximal runs of set bits as (first, end) column pairs, lowest first."""
    column = 0
    while bits:
        skip = (bits & -bits).bit_length() - 1
        bits >>= skip
        column += skip
        length = (~bits & (bits + 1)).bit_length() - 1
        yield column, column + length
        bits >>= length
        column += length


Segment = tuple[int, int, int, int]  # start x, start y, end x, end y


def trace(rows_bottom_up: tuple[int, ...] | list[int]) -> list[Contour]:
    """Boundary contours of a bitmap given bottom row first, in grid units (x right, y up).

    Boundary edges are collected as maximal straight segments, directed so that ink lies on
    their right: left sides of ink go up, top sides right, right sides down, bottom sides
    left.  Segments only meet at their ends; at a vertex where two regions touch diagonally
    (two segments in, two out) every incoming segment continues with a right turn, which keeps
    the two regions apart."""
    rows = list(rows_bottom_up)
    segments = _horizontal_segments(rows) + _vertical_segments(rows)
    return _walk(segments, _successors(segments))


def _horizontal_segments(rows: list[int]) -> list[Segment]:
    segments: list[Segment] = []
    previous = 0
    for y in range(len(rows) + 1):
        above = rows[y] if y < len(rows) else 0
        for a, e in _runs(previous & ~above):  # top sides of the row below: rightwards
            segments.append((a, y, e, y))
        for a, e in _runs(above & ~previous):  # bottom sides of the row above: leftwards
            segments.append((e, y, a, y))
        previous = above
    return segments


def _vertical_segments(rows: list[int]) -> list[Segment]:
    n = len(rows)
    segments: list[Segment] = []
    lefts = [row & ~(row << 1) for row in rows]  # bit x: ink at x, none at x-1
    rights = [(row << 1) & ~row for row in rows]  # bit x: ink at x-1, none at x
    for sides, upwards in ((lefts, True), (rights, False)):
        below = 0
        for y in range(n):
            starts = sides[y] & ~below
            below = sides[y]
            while starts:
                low = starts & -starts
                starts ^= low
                x = low.bit_length() - 1
                end = y + 1
                while end < n and sides[end] & low:
                    end += 1
                segments.append((x, y, x, end) if upwards else (x, end, x, y))
    return segments


def _successors(segments: list[Segment]) -> list[int]:
    """For each segment, the index of the one that continues the contour from its end."""
    outgoing: dict[tuple[int, int], list[int]] = {}
    for index, (sx, sy, _, _) in enumerate(segments):
        outgoing.setdefault((sx, sy), []).append(index)
    following = [0] * len(segments)
    for index, (sx, sy, ex, ey) in enumerate(segments):
        choices = outgoing[(ex, ey)]
        if len(choices) == 1:
            following[index] = choices[0]
            continue
        # right turn of direction (dx, dy) is (dy, -dx)
        dx, dy = (ex > sx) - (ex < sx), (ey > sy) - (ey < sy)
        for choice in choices:
            cx, cy, fx, fy = segments[choice]
            if ((fx > cx) - (fx < cx), (fy > cy) - (fy < cy)) == (dy, -dx):
                following[index] = choice
                break
        else:  # pragma: no cover - the segment rules make this impossible
            raise AssertionError("unpaired boundary segment")
    return following


def _walk(segments: list[Segment], following: list[int]) -> list[Contour]:
    contours: list[Contour] = []
    used = [False] * len(segments)
    for first in range(len(segments)):
        if used[first]:
            continue
        contour: Contour = []
        index = first
        while not used[index]:
            used[index] = True
            contour.append(segments[index][:2])
            index = following[index]
        contours.append(contour)
    return contours


def shear(contours: list[Contour]) -> list[Contour]:
    """The italic slant x' = x + (y - SLANT_ORIGIN) * SLANT, rounded half up to whole font units."""
    rise, run = SLANT.numerator, SLANT.denominator
    return [[((run * x + rise * (y - SLANT_ORIGIN) + run // 2) // run, y) for x, y in contour]
            for contour in contours]


# glyf point flags
_ON_CURVE = 0x01
_X_SHORT = 0x02
_Y_SHORT = 0x04
_REPEAT = 0x08
_X_SAME_OR_POSITIVE = 0x10
_Y_SAME_OR_POSITIVE = 0x20


def _delta(value: int, short: int, same: int, out: bytearray) -> int:
    if value == 0:
        return same
    if -255 <= value <= 255:
        out.append(abs(value))
        return short | (same if value > 0 else 0)
    out += struct.pack(">h", value)
    return 0


def encode_simple_glyph(contours: list[Contour]) -> tuple[bytes, tuple[int, int, int, int]]:
    """A TrueType simple glyph without instructions, and its bounding box."""
    points = [point for contour in contours for point in contour]
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    box = (min(xs), min(ys), max(xs), max(ys))
    ends = []
    total = 0
    for contour in contours:
        total += len(contour)
        ends.append(total - 1)
    flags: list[int] = []
    xdata = bytearray()
    ydata = bytearray()
    px = py = 0
    for x, y in points:
        flag = _ON_CURVE
        flag |= _delta(x - px, _X_SHORT, _X_SAME_OR_POSITIVE, xdata)
        flag |= _delta(y - py, _Y_SHORT, _Y_SAME_OR_POSITIVE, ydata)
        flags.append(flag)
        px, py = x, y
    packed = bytearray()
    i = 0
    while i < len(flags):
        flag = flags[i]
        j = i + 1
        while j < len(flags) and flags[j] == flag and j - i <= 255:
            j += 1
        repeats = j - i - 1
        if repeats >= 2:
            packed += bytes((flag | _REPEAT, repeats))
        else:
            packed += bytes([flag] * (repeats + 1))
        i = j
    header = struct.pack(">h4h", len(contours), *box)
    body = struct.pack(f">{len(ends)}HH", *ends, 0)
    return header + body + bytes(packed) + bytes(xdata) + bytes(ydata), box
