"""Rendering: quarnel.render against Pillow's ImageDraw.text with the same face file and size onto
an RGBA image of the same size, the two timed in alternation. The ratio is Pillow's time divided by
quarnel's (above 1 means quarnel is faster). Each call makes a new image on both sides.

Pillow draws one plain white line; quarnel lays out and draws a formatted text, once without and
once with its drop shadow (which doubles the glyphs drawn). The paragraph is wrapped by quarnel;
Pillow is given the same lines already broken, so its side does no wrapping at all. The last
line times quarnel.layout of the paragraph against quarnel's own render of it.
"""

import os
import pathlib

from PIL import Image, ImageDraw, ImageFont

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel, render

from timing import compare

REPO = pathlib.Path(__file__).resolve().parents[1]
FONT_DIR = pathlib.Path(os.environ.get("QUARNEL_FONT_DIR", REPO / "build" / "fonts"))

MESSAGE = "Welcome back, Steve! Your base is safe, gg:)"  # 44 characters
WORDS = ("the a to of and welcome server player joined left game survival creative spawn shop diamond "
         "emerald village castle dragon quest reward rank hello thanks teleport home warp party event").split()


def paragraph(length):
    out, i = [], 0
    while sum(map(len, out)) + len(out) < length:
        out.append(WORDS[(i * 7 + i // 3) % len(WORDS)])
        i += 1
    return " ".join(out)[:length]


def wrapped_lines(fonts, text, size, width):
    """The lines quarnel's layout makes, rebuilt with the same rules, for Pillow to draw."""
    lines, current = [], ""
    for word in text.split(" "):
        candidate = f"{current} {word}" if current else word
        if current and fonts.measure(candidate, size) > width:
            lines.append(current + " ")
            current = word
        else:
            current = candidate
    lines.append(current)
    return lines


def main():
    assert len(MESSAGE) == 44
    fonts = FontSystem.modern()
    face = ImageFont.truetype(str(FONT_DIR / "modern-regular.ttf"), 16)
    text = Quarnel.parse(MESSAGE)
    plain = LayoutOptions(16.0)
    shadowed = plain.with_shadow(True)
    render(fonts, text, 400, 24, plain)  # load the face before timing

    def pillow_line(width=400, height=24):
        image = Image.new("RGBA", (width, height))
        ImageDraw.Draw(image).text((0, 0), MESSAGE, font=face, fill=(255, 255, 255, 255))
        return image

    compare("render 44 chars at 16 px into 400x24", lambda: render(fonts, text, 400, 24, plain), pillow_line,
            "Pillow ImageDraw.text")
    compare("render 44 chars with shadow vs Pillow without", lambda: render(fonts, text, 400, 24, shadowed),
            pillow_line, "Pillow ImageDraw.text")

    long_text = paragraph(2000)
    options = LayoutOptions(16.0).with_max_width(600.0)
    lines = wrapped_lines(fonts, long_text, 16.0, 600.0)
    height = 15 * len(lines) + 1
    body = Quarnel.parse(long_text)

    def pillow_paragraph():
        image = Image.new("RGBA", (600, height))
        ImageDraw.Draw(image).multiline_text((0, 0), "\n".join(lines), font=face, fill=(255, 255, 255, 255), spacing=-1)
        return image

    compare(f"render 2000-char paragraph wrapped at 600 px ({len(lines)} lines, 600x{height})",
            lambda: render(fonts, body, 600, height, options), pillow_paragraph, "Pillow multiline_text (pre-wrapped)")
    # The layout alone, lines and all, against drawing it: what sizing an image before drawing costs.
    compare("layout of the same paragraph, against its render", lambda: quarnel.layout(fonts, body, options),
            lambda: render(fonts, body, 600, height, options), "quarnel render")

    compare("render 44 chars into a 3700x3700 image (54 MB)", lambda: render(fonts, text, 3700, 3700, plain),
            lambda: pillow_line(3700, 3700), "Pillow ImageDraw.text", rounds=3)


if __name__ == "__main__":
    main()
