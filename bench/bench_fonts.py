"""Measuring text, against minecraft-text-components' width function (its table of advances in
Python) and Pillow's ImageFont.getlength on the same generated face (the modern regular face,
read from the font cache into memory once). Ratios are the peer's time divided by quarnel's
(above 1 means quarnel is faster).

- measure: one 40-character string, ASCII and mixed (Latin, accented, CJK, punctuation);
- measure 1 MB: the mixed string repeated to 1 MB of UTF-8, with both throughputs;
- first measure: a new FontSystem and its first measure() (which opens the face over the embedded
  bytes) against ImageFont.truetype over the bytes in memory and its first getlength();
- import and first measurement in a new process, the best of a few fresh interpreters.
"""

import io
import os
import pathlib
import subprocess
import sys

from minecraft_text_components.advances.get_line_advance import get_text_line_advance
from PIL import ImageFont

from quarnel import FontSystem

from timing import compare

REPO = pathlib.Path(__file__).resolve().parents[1]
FONT_DIR = pathlib.Path(os.environ.get("QUARNEL_FONT_DIR", REPO / "build" / "fonts"))
SIZE = 16
ASCII = "Welcome back, Steve! Your base is safe:)"
MIXED = "Hello, world! Caf\u00e9 \u00fcber \u65e5\u672c\u8a9e \u2014 ok 123?!\u2605\u00e0"
assert len(ASCII) == len(MIXED) == 40

# Run in a fresh interpreter: the time of `import quarnel`, then of a new FontSystem's first
# measurement, in seconds.
FRESH_PROCESS = """
import time
start = time.perf_counter()
import quarnel
imported = time.perf_counter()
quarnel.FontSystem.modern().measure("Hello", 16)
print(imported - start, time.perf_counter() - imported)
"""


def fresh_process_times(runs=7):
    imports, firsts = [], []
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", FRESH_PROCESS], check=True, capture_output=True, text=True)
        imported, first = map(float, out.stdout.split())
        imports.append(imported)
        firsts.append(first)
    return min(imports), min(firsts)


def main():
    path = FONT_DIR / "modern-regular.ttf"
    if not path.exists():
        print(f"bench_fonts: skipped, {path} not found (set QUARNEL_FONT_DIR)")
        return
    face_bytes = path.read_bytes()
    fonts = FontSystem.modern()
    pillow = ImageFont.truetype(io.BytesIO(face_bytes), SIZE, layout_engine=ImageFont.Layout.BASIC)
    fonts.measure(MIXED, SIZE)
    get_text_line_advance(MIXED)  # its tables are read on first use

    for what, text in (("ASCII", ASCII), ("mixed", MIXED)):
        compare(f"measure 40 {what} characters at {SIZE}", lambda t=text: fonts.measure(t, SIZE),
                lambda t=text: get_text_line_advance(t), "minecraft-text-components")
        compare(f"measure 40 {what} characters at {SIZE}", lambda t=text: fonts.measure(t, SIZE),
                lambda t=text: pillow.getlength(t), "Pillow getlength (basic layout)")

    big = MIXED * -(-1_000_000 // len(MIXED.encode()))
    megabytes = len(big.encode()) / 1e6
    for peer, name in ((get_text_line_advance, "minecraft-text-components"),
                       (pillow.getlength, "Pillow getlength (basic layout)")):
        ours, theirs = compare(f"measure {megabytes:.1f} MB mixed", lambda: fonts.measure(big, SIZE),
                               lambda p=peer: p(big), name, rounds=2)
        print(f"  throughput: quarnel {megabytes / (ours / 1e6):.0f} MB/s, {name} "
              f"{megabytes / (theirs / 1e6):.1f} MB/s", flush=True)

    compare("FontSystem.modern() + first measure vs truetype() + first getlength",
            lambda: FontSystem.modern().measure("Ai", SIZE),
            lambda: ImageFont.truetype(io.BytesIO(face_bytes), SIZE).getlength("Ai"), "Pillow", rounds=3)

    imported, first = fresh_process_times()
    print(f"new process: import quarnel {imported * 1e3:.2f} ms, first measurement {first * 1e3:.2f} ms", flush=True)


if __name__ == "__main__":
    main()
