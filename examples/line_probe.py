"""Counting the lines of wrapped text from a rendered probe, shared by the examples.

The rendering API reports an image, not the layout's line count, so the examples find the count
from where the ink lies in a probe image.
"""

from quarnel import FontSystem, LayoutOptions, Quarnel, RenderResult, render


def inked_rows(image: RenderResult) -> list[int]:
    """The rows of `image` that hold at least one pixel with non-zero alpha, top to bottom."""
    data, stride = image.data(), image.width * 4
    return [y for y in range(image.height) if any(data[y * stride + 3:(y + 1) * stride:4])]


def count_lines(fonts: FontSystem, text: Quarnel, size: float, width: int) -> int:
    """How many lines `text` takes when wrapped at `width` pixels: at least 1, as in the layout.

    A probe lays the lines out 2 x size apart. Glyphs reach at most 0.75 x size above their
    baseline and size / 12 below it, so each line's ink then lies within its own band of 2 x size
    rows, and the last inked row tells the count. The probe doubles until the text fits in it.
    Lines that hold nothing visible (only spaces) at the end of the text are not counted.
    """
    pitch = 2 * size
    options = LayoutOptions(size).with_max_width(width).with_line_spacing(size)
    capacity = 4
    while True:
        rows = inked_rows(render(fonts, text, width, int(capacity * pitch), options))
        if not rows:
            return 1
        if rows[-1] < (capacity - 1) * pitch:
            return int(rows[-1] // pitch) + 1
        capacity *= 2
