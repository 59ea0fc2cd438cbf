"""An item tooltip: the item's name and its lore lines on the dark tooltip box with its purple border.

The game draws tooltips at the 1x interface scale with lines 10 pixels apart, the name 2 pixels
further from the lore below it, every line shadowed, on a nearly opaque dark box whose border, one
pixel wide and one pixel inside the box's edge, fades from a brighter to a darker purple from top
to bottom. At em size 12 quarnel draws one image pixel per design pixel, so size 12 is the 1x
scale; this example works at SCALE 2.

The box is sized before anything is drawn: quarnel.layout gives the width and height of the name
and of the lore, bold, italic and wide characters measured with their own faces.

Usage: python examples/tooltip.py [OUT_DIR] [--name LEGACY_TEXT] [--lore LEGACY_TEXT ...]
(OUT_DIR defaults to build/examples)
"""

import argparse
import math
import pathlib
import sys

from PIL import Image, ImageDraw

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel, render

SCALE = 2
SIZE = 12 * SCALE  # em size in pixels: one design pixel is SCALE image pixels
SPACING = 10 * SCALE - SIZE  # lines 10 game pixels apart
NAME_GAP = 2 * SCALE  # the name stands this much further from the lore
PADDING = 4 * SCALE  # from the box's edge to the text
BACKGROUND = (16, 0, 16, 240)
BORDER_TOP = (80, 0, 255, 80)
BORDER_BOTTOM = (40, 0, 127, 80)

NAME = "\u00a7bDiamond Sword"
LORE = [
    "\u00a79Sharpness V",
    "\u00a77Unbreaking III",
    "",
    "\u00a77When in Main Hand:",
    "\u00a72 7 Attack Damage",
    "\u00a78\u00a7oForged where the lava runs deep",
]


def options() -> LayoutOptions:
    return LayoutOptions(SIZE).with_line_spacing(SPACING).with_shadow(True).with_decorations(True)


def border_colour(y: int, height: int) -> tuple[int, int, int, int]:
    """The border's colour at row `y` of `height`: a straight fade from top to bottom."""
    t = y / max(1, height - 1)
    top, bottom = BORDER_TOP, BORDER_BOTTOM
    return (round(top[0] + (bottom[0] - top[0]) * t), round(top[1] + (bottom[1] - top[1]) * t),
            round(top[2] + (bottom[2] - top[2]) * t), round(top[3] + (bottom[3] - top[3]) * t))


def draw_box(width: int, height: int) -> Image.Image:
    """The dark box with its fading border, `width` x `height` pixels."""
    box = Image.new("RGBA", (width, height), BACKGROUND)
    border = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(border)
    inset, line = SCALE, SCALE  # one game pixel in from the edge, one game pixel wide
    for y in range(inset, height - inset):
        colour = border_colour(y - inset, height - 2 * inset)
        top_or_bottom = y < inset + line or y >= height - inset - line
        if top_or_bottom:
            draw.line([(inset, y), (width - inset - 1, y)], fill=colour)
        else:
            draw.line([(inset, y), (inset + line - 1, y)], fill=colour)
            draw.line([(width - inset - line, y), (width - inset - 1, y)], fill=colour)
    box.alpha_composite(border)
    return box


def text_image(fonts: FontSystem, text: Quarnel, width: int, height: int) -> Image.Image:
    """`text` drawn from the top-left corner; shadows and slants may reach into the padding, so the
    image reaches PADDING beyond the text block on the right and below."""
    result = render(fonts, text, width + PADDING, height + PADDING, options())
    return Image.frombytes("RGBA", (result.width, result.height), result.data())


def render_tooltip(fonts: FontSystem, name: Quarnel, lore: Quarnel | None) -> Image.Image:
    """The tooltip of an item called `name` with the lines of `lore` (None: no lore)."""
    name_layout = quarnel.layout(fonts, name, options())
    lore_layout = quarnel.layout(fonts, lore, options()) if lore is not None else None
    text_width = math.ceil(max(name_layout.width, lore_layout.width if lore_layout else 0.0))
    name_height = math.ceil(name_layout.height)
    lore_top = name_height + SPACING + NAME_GAP  # the lore's first line one line pitch and a gap lower
    text_height = lore_top + math.ceil(lore_layout.height) if lore_layout else name_height
    box = draw_box(text_width + 2 * PADDING, text_height + 2 * PADDING)
    box.alpha_composite(text_image(fonts, name, text_width, name_height), (PADDING, PADDING))
    if lore is not None and lore_layout is not None:
        box.alpha_composite(text_image(fonts, lore, text_width, math.ceil(lore_layout.height)),
                            (PADDING, PADDING + lore_top))
    return box


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Draw an item tooltip sized from its layout.")
    parser.add_argument("out_dir", nargs="?", default="build/examples", type=pathlib.Path)
    parser.add_argument("--name", default=NAME, help="the item's name, with legacy \u00a7 codes")
    parser.add_argument("--lore", nargs="*", default=LORE, help="the lore lines, with legacy \u00a7 codes")
    args = parser.parse_args(argv)

    fonts = FontSystem.modern()
    name = Quarnel.parse(args.name)
    lore = Quarnel.parse("\n".join(args.lore)) if args.lore else None
    tooltip = render_tooltip(fonts, name, lore)
    args.out_dir.mkdir(parents=True, exist_ok=True)
    path = args.out_dir / "tooltip.png"
    tooltip.save(path)
    lines = 1 + (len(args.lore) if args.lore else 0)
    print(f"item: {name.plain_text()!r}, {lines} lines")
    print(f"wrote {path}: {tooltip.width} x {tooltip.height} px")
    return 0


if __name__ == "__main__":
    sys.exit(main())
