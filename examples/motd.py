"""A server's message of the day, as a JSON text component, rendered as the server list shows it.

The multiplayer screen gives each server's MOTD two lines in a box 270 pixels wide at the game's
1x interface scale, lines 9 pixels apart, with a drop shadow. quarnel's own glyph designs use
100 font units per design pixel at 1200 units per em, so an em size of 12 pixels draws them one
image pixel per design pixel: size 12 is the 1x scale. This example renders at SCALE 2 (size 24,
540 pixels wide, lines 18 apart), which keeps every pixel sharp and is easier to look at.

It also tells whether the MOTD fits: the server list cuts everything after the second line, and
so does the picture; quarnel.layout gives the line count without drawing. Struck-through dashes
("§m-----", the usual separators) and underlined words are drawn as the game draws them, through
LayoutOptions.with_decorations.

Usage: python examples/motd.py [OUT_DIR] [--json DOCUMENT]   (OUT_DIR defaults to build/examples)
"""

import argparse
import pathlib
import sys

from PIL import Image

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel, render

SCALE = 2
SIZE = 12 * SCALE  # em size in pixels: one design pixel is SCALE image pixels
WIDTH = 270 * SCALE  # the server list's MOTD box
LINES = 2  # the server list shows two lines of MOTD
SPACING = -3 * SCALE  # lines SIZE + SPACING = 9 x SCALE pixels apart, as in the game
# Two lines of 9 game pixels (the first baseline lies 0.75 x SIZE = 9 game pixels down), then the
# second line's descender and its shadow, one game pixel each. A third line is cut off above its
# capitals, as the server list cuts it.
HEIGHT = (LINES * 9 + 2) * SCALE
BACKGROUND = (32, 32, 32, 255)  # the server list's dark entry behind the text

MOTD = (
    '{"text":"","extra":['
    '{"text":"-----","color":"dark_gray","strikethrough":true}," ",'
    '{"text":"Quarnel Craft ","color":"gold","bold":true},{"text":"[1.21]","color":"gray"}," ",'
    '{"text":"-----","color":"dark_gray","strikethrough":true},"\\n",'
    '{"text":"Survival, skyblock and ","color":"aqua"},'
    '{"text":"a brand ","color":"green","italic":true},'
    '{"text":"new","color":"green","italic":true,"underlined":true},'
    '{"text":" minigame arena!","color":"green","italic":true}]}'
)


def motd_options() -> LayoutOptions:
    """The server list's settings: wrapped at WIDTH, lines 9 game pixels apart, shadowed, with the
    lines of underlined and struck-through text."""
    return LayoutOptions(SIZE).with_max_width(WIDTH).with_line_spacing(SPACING).with_shadow(True).with_decorations(True)


def render_motd(fonts: FontSystem, motd: Quarnel) -> Image.Image:
    """The MOTD as the server list shows it: wrapped at WIDTH, two lines, shadowed, on BACKGROUND."""
    text = render(fonts, motd, WIDTH, HEIGHT, motd_options())
    picture = Image.new("RGBA", (WIDTH, HEIGHT), BACKGROUND)
    picture.alpha_composite(Image.frombytes("RGBA", (text.width, text.height), text.data()))
    return picture


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Render a server-list MOTD to PNG.")
    parser.add_argument("out_dir", nargs="?", default="build/examples", type=pathlib.Path)
    parser.add_argument("--json", default=MOTD, help="the MOTD as a JSON text component")
    args = parser.parse_args(argv)

    fonts = FontSystem.modern()
    motd = Quarnel.parse_json(args.json)
    lines = quarnel.layout(fonts, motd, motd_options()).line_count
    args.out_dir.mkdir(parents=True, exist_ok=True)
    path = args.out_dir / "motd.png"
    picture = render_motd(fonts, motd)
    picture.save(path)

    print(f"MOTD: {motd.plain_text()!r}")
    print(f"wrote {path}: {picture.width} x {picture.height} px (size {SIZE}, {WIDTH} px wide)")
    noun = "line" if lines == 1 else "lines"
    if lines <= LINES:
        print(f"{lines} {noun}: fits the server list")
    else:
        print(f"{lines} lines: the server list shows only the first {LINES}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
