"""A long chat message wrapped to the chat box: how many lines it takes and how tall it is.

The game's chat box is 320 pixels wide at the 1x interface scale, with lines 9 pixels apart, drawn
with a drop shadow over a half-transparent black background. At em size 12 quarnel draws its
glyphs one image pixel per design pixel, so size 12 is the 1x scale; this example works at
SCALE 2 (size 24, 640 pixels wide, lines 18 apart).

The line count and the height come from quarnel.layout, which lays the message out exactly as
render will draw it, every glyph with its own advance, bold and italic faces included, and
reports its lines without drawing anything. The height is the text block's,
LINES x SIZE + (LINES - 1) x SPACING, which holds the last line's descenders and shadow; the
picture is exactly that tall.

Usage: python examples/chat_box.py [OUT_DIR] [--message LEGACY_TEXT] [--width GAME_PIXELS]
(OUT_DIR defaults to build/examples)
"""

import argparse
import pathlib
import sys

from PIL import Image

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel, render

SCALE = 2
SIZE = 12 * SCALE  # em size in pixels: one design pixel is SCALE image pixels
SPACING = -3 * SCALE  # lines SIZE + SPACING = 9 x SCALE pixels apart, as in the game
CHAT_WIDTH = 320  # the chat box's width in game pixels at the 1x scale
BACKGROUND = (0, 0, 0, 128)  # the chat's half-transparent black

MESSAGE = (
    "\u00a77[\u00a7bGuide\u00a77] \u00a7fAlex\u00a77: \u00a7rWelcome to the server! Read the "
    "\u00a7e\u00a7lrules\u00a7r at spawn, claim land with a \u00a76golden shovel\u00a7r, and "
    "type \u00a7a/help\u00a7r for commands. Griefing is \u00a7c\u00a7lnot\u00a7r tolerated: "
    "\u00a7oplay nice and have fun!"
)


def chat_options(width: int) -> LayoutOptions:
    """The chat's settings for a box `width` pixels wide."""
    return LayoutOptions(SIZE).with_max_width(width).with_line_spacing(SPACING).with_shadow(True)


def render_chat_box(fonts: FontSystem, message: Quarnel, width: int) -> Image.Image:
    """The message wrapped at `width`, with shadow, over the chat background, as tall as its lines."""
    options = chat_options(width)
    height = int(quarnel.layout(fonts, message, options).height)
    text = render(fonts, message, width, height, options)
    box = Image.new("RGBA", (width, height), BACKGROUND)
    box.alpha_composite(Image.frombytes("RGBA", (text.width, text.height), text.data()))
    return box


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Wrap a chat message to the chat box and size it.")
    parser.add_argument("out_dir", nargs="?", default="build/examples", type=pathlib.Path)
    parser.add_argument("--message", default=MESSAGE, help="the message, with legacy \u00a7 codes")
    parser.add_argument("--width", default=CHAT_WIDTH, type=int, help="box width in game pixels at 1x")
    args = parser.parse_args(argv)

    fonts = FontSystem.modern()
    message = Quarnel.parse(args.message)
    width = args.width * SCALE
    laid_out = quarnel.layout(fonts, message, chat_options(width))
    args.out_dir.mkdir(parents=True, exist_ok=True)
    path = args.out_dir / "chat_box.png"
    box = render_chat_box(fonts, message, width)
    box.save(path)

    print(f"message: {message.plain_text()!r}")
    lines = laid_out.line_count
    noun = "line" if lines == 1 else "lines"
    print(f"{lines} {noun}, {int(laid_out.height)} px high at size {SIZE} in a box {width} px wide")
    print(f"wrote {path}: {box.width} x {box.height} px")
    return 0


if __name__ == "__main__":
    sys.exit(main())
