"""Rendering: quarnel.render against Pillow's ImageDraw.text with the same face file and size onto
an RGBA image of the same size. The ratio is Pillow's time divided by quarnel's (above 1 means
quarnel is faster). Each call makes a new image on both sides.

Pillow draws one plain white line; quarnel lays out and draws a formatted text, once without and
once with its drop shadow (which doubles the glyphs drawn). The paragraph is wrapped by quarnel;
Pillow is given the same lines already broken, so its side does no wrapping at all. The last
line times quarnel.layout of the paragraph against quarnel's own render of it.
"""

import os
import pathlib
import timeit

from PIL import Image, ImageDraw, ImageFont

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel, render

REPO = pathlib.Path(__file__).resolve().parents[1]
FONT_DIR = pathlib.Path(os.environ.get("QUARNEL_FONT_DIR", REPO / "build" / "fonts"))

MESSAGE = "Welcome back, Steve! Your base is safe:)"  # 40 characters
WORDS = ("the a to of and welcome server player joined left game survival creative spawn shop diamond "
         "emerald village castle dragon quest reward rank hello thanks teleport home warp party event").split()


def paragraph(length):
    out, i = [], 0
    while sum(map(len, out)) + len(out) < length:
        out.append(WORDS[(i * 7 + i // 3) % len(WORDS)])
        i += 1
    return " ".join(out)[:length]


def best_us(function):
    timer = timeit.Timer(function)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=7, number=number)) / number * 1e6


def line(what, ours, peer, peer_name):
    print(f"{what}: quarnel {ours:.1f} us, {peer_name} {peer:.1f} us, ratio {peer / ours:.2f}", flush=True)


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
    assert len(MESSAGE) == 40
    fonts = FontSystem.modern()
    face = ImageFont.truetype(str(FONT_DIR / "modern-regular.ttf"), 16)
    text = Quarnel.parse(MESSAGE)
    plain = LayoutOptions(16.0)
    shadowed = plain.with_shadow(True)
    render(fonts, text, 400, 24, plain)  # load the face before timing

    def pillow_line():
        image = Image.new("RGBA", (400, 24))
        ImageDraw.Draw(image).text((0, 0), MESSAGE, font=face, fill=(255, 255, 255, 255))
        return image

    pillow = best_us(pillow_line)
    line("render 40 chars at 16 px into 400x24", best_us(lambda: render(fonts, text, 400, 24, plain)), pillow,
         "Pillow ImageDraw.text")
    line("render 40 chars with shadow vs Pillow without", best_us(lambda: render(fonts, text, 400, 24, shadowed)),
         pillow, "Pillow ImageDraw.text")

    long_text = paragraph(2000)
    options = LayoutOptions(16.0).with_max_width(600.0)
    lines = wrapped_lines(fonts, long_text, 16.0, 600.0)
    height = 15 * len(lines) + 1
    body = Quarnel.parse(long_text)

    def pillow_paragraph():
        image = Image.new("RGBA", (600, height))
        ImageDraw.Draw(image).multiline_text((0, 0), "\n".join(lines), font=face, fill=(255, 255, 255, 255), spacing=-1)
        return image

    rendered = best_us(lambda: render(fonts, body, 600, height, options))
    line(f"render 2000-char paragraph wrapped at 600 px ({len(lines)} lines, 600x{height})", rendered,
         best_us(pillow_paragraph), "Pillow multiline_text (pre-wrapped)")
    # The layout alone, lines and all, against drawing it: what sizing an image before drawing costs.
    line("layout of the same paragraph, against its render", best_us(lambda: quarnel.layout(fonts, body, options)),
         rendered, "quarnel render")


if __name__ == "__main__":
    main()
