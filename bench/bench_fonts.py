"""Measuring text: FontSystem against Pillow's ImageFont on the same generated face (the modern
regular face, read from the font cache into memory once). The ratio is Pillow's time divided by
quarnel's (above 1 means quarnel is faster).

- first measure: a new FontSystem and its first measure() (which opens the face over the
  embedded bytes) against ImageFont.truetype over the bytes in memory and its first getlength();
- measure: one 40-character string of Latin, accented, CJK and punctuation characters, against
  getlength() with Pillow's basic layout (no shaping), at the same size;
- measure 1 MB: that string repeated to 1 MB of UTF-8, with both throughputs.
"""

import io
import os
import pathlib
import timeit

from PIL import ImageFont

from quarnel import FontSystem

REPO = pathlib.Path(__file__).resolve().parents[1]
FONT_DIR = pathlib.Path(os.environ.get("QUARNEL_FONT_DIR", REPO / "build" / "fonts"))
SIZE = 16
MIXED = "Hello, world! Caf\u00e9 \u00fcber \u65e5\u672c\u8a9e \u2014 ok 123?!\u2605\u00e0"
assert len(MIXED) == 40


def best_us(function, repeat=5):
    """Best time, in microseconds, of one call of `function`."""
    timer = timeit.Timer(function)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=repeat, number=number)) / number * 1e6


def line(what, ours, peer, peer_name):
    print(f"{what}: quarnel {ours:.2f} us, {peer_name} {peer:.2f} us, ratio {peer / ours:.1f}", flush=True)


def main():
    path = FONT_DIR / "modern-regular.ttf"
    if not path.exists():
        print(f"bench_fonts: skipped, {path} not found (set QUARNEL_FONT_DIR)")
        return
    face_bytes = path.read_bytes()

    def quarnel_first():
        return FontSystem.modern().measure("Ai", SIZE)

    def pillow_first():
        return ImageFont.truetype(io.BytesIO(face_bytes), SIZE).getlength("Ai")

    line("FontSystem.modern() + first measure vs truetype() + first getlength", best_us(quarnel_first),
         best_us(pillow_first), "Pillow")

    fonts = FontSystem.modern()
    pillow = ImageFont.truetype(io.BytesIO(face_bytes), SIZE, layout_engine=ImageFont.Layout.BASIC)
    fonts.measure(MIXED, SIZE)
    line(f"measure 40 mixed characters at {SIZE}", best_us(lambda: fonts.measure(MIXED, SIZE)),
         best_us(lambda: pillow.getlength(MIXED)), "Pillow getlength (basic layout)")

    repeats = -(-1_000_000 // len(MIXED.encode()))
    big = MIXED * repeats
    megabytes = len(big.encode()) / 1e6
    ours = best_us(lambda: fonts.measure(big, SIZE))
    theirs = best_us(lambda: pillow.getlength(big), repeat=2)
    line(f"measure 1 MB ({megabytes / (ours / 1e6):.0f} MB/s, Pillow {megabytes / (theirs / 1e6):.1f} MB/s)",
         ours, theirs, "Pillow getlength (basic layout)")


if __name__ == "__main__":
    main()
