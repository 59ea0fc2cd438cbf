"""Bitmaps of the own designs, and marks placed on them by rule.

A bitmap is a tuple of rows from the top, each an int whose bit c is column c (column 0 the
leftmost), and a width in columns.  Marks are centred over the ink of the glyph they go on,
so one drawing of an acute serves every letter; the offsets written after ``@`` move a mark
from where the rule puts it.
"""

from __future__ import annotations

from dataclasses import dataclass

ROWS = 10
BASELINE_ROW = 8  # the lowest row above the baseline; row 9 is the descender row
POSITIONS = ("above", "below", "overlay")


@dataclass(frozen=True)
class Bitmap:
    rows: tuple[int, ...]
    columns: int

    @property
    def ink(self) -> int:
        combined = 0
        for row in self.rows:
            combined |= row
        return combined

    def ink_columns(self) -> tuple[int, int] | None:
        """First and last inked column, or None for a blank bitmap."""
        ink = self.ink
        if not ink:
            return None
        return (ink & -ink).bit_length() - 1, ink.bit_length() - 1

    def ink_rows(self) -> tuple[int, int] | None:
        inked = [r for r, row in enumerate(self.rows) if row]
        return (inked[0], inked[-1]) if inked else None


@dataclass(frozen=True)
class Mark:
    bitmap: Bitmap
    position: str  # one of POSITIONS


class PlacementError(Exception):
    """A mark that the rule puts outside the grid; the caller adds the glyph and line."""


def centred_column(source: tuple[int, int], mark: tuple[int, int]) -> int:
    """Where the mark's first ink column goes: its ink centred over the source's ink, one
    column to the right when the centring is half a pixel off."""
    spare = (source[1] - source[0]) - (mark[1] - mark[0])
    return source[0] + (spare + 1) // 2


def compose(source: Bitmap, marks: list[tuple[Mark, int, int]]) -> Bitmap:
    """source with each (mark, dx, dy) placed by its rule and shifted by dx columns right and
    dy rows down.  Marks above stack upwards in the order given, marks below downwards."""
    columns = source.ink_columns()
    rows = source.ink_rows()
    if columns is None or rows is None:
        raise PlacementError("the source has no ink to place marks on")
    body = [r for r in range(rows[0], min(rows[1], BASELINE_ROW) + 1) if source.rows[r]]
    next_above = rows[0] - 2  # the lowest row of the next mark above
    next_below = (body[-1] if body else rows[1]) + 1  # the top row of the next mark below
    canvas = list(source.rows)
    width = source.columns
    for mark, dx, dy in marks:
        mark_columns = mark.bitmap.ink_columns()
        mark_rows = mark.bitmap.ink_rows()
        assert mark_columns is not None and mark_rows is not None  # the reader refuses blanks
        left = centred_column(columns, mark_columns) + dx
        height = mark_rows[1] - mark_rows[0] + 1
        if mark.position == "above":
            top = next_above - height + 1 + dy
            next_above = top - 1
        elif mark.position == "below":
            top = next_below + dy
            next_below = top + height
        else:
            top = rows[0] + (rows[1] - rows[0] + 1 - height) // 2 + dy
        _stamp(canvas, mark.bitmap, mark_rows, mark_columns, top, left)
        width = max(width, left + mark_columns[1] - mark_columns[0] + 1)
    return Bitmap(tuple(canvas), width)


def _stamp(canvas: list[int], mark: Bitmap, mark_rows: tuple[int, int],
           mark_columns: tuple[int, int], top: int, left: int) -> None:
    bottom = top + mark_rows[1] - mark_rows[0]
    if top < 0:
        raise PlacementError(f"needs {-top} row(s) above row 0")
    if bottom >= ROWS:
        raise PlacementError(f"needs {bottom - ROWS + 1} row(s) below row {ROWS - 1}")
    if left < 0:
        raise PlacementError(f"needs {-left} column(s) left of column 0")
    for offset, row in enumerate(mark.rows[mark_rows[0]:mark_rows[1] + 1]):
        canvas[top + offset] |= (row >> mark_columns[0]) << left
