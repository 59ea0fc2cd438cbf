#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_render (fuzz/corpus/fuzz_render/) in its input format, which
fuzz_render.cpp describes: a 19-byte header of image size, flags and float settings, then spans.

Run again after changing the format or the seeds below; the output is deterministic."""

import math
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "fuzz_render"

NAN = float("nan")
INF = float("inf")
FLT_MAX = struct.unpack("<f", struct.pack("<I", 0x7F7FFFFF))[0]

# The same table as kSpecialFloats in fuzz_render.cpp, as 32-bit bit patterns.
SPECIALS = [struct.unpack("<I", struct.pack("<f", v))[0] for v in [
    0.0, -0.0, NAN, -NAN, INF, -INF, FLT_MAX, -FLT_MAX, 1e30, -1e30, 1e-45, -1e-45, 1.1754943508222875e-38,
    0.5, 1.0, -1.0, -16.0, 1000.0, 3000.0, 65536.5, 100000.0, 262144.0, 16777216.0, 16777218.0,
    2147483648.0, -2147483648.0, 4294967296.0, 1e10, 0.001, 8.0, 1e-7]]


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def encode_float(value, step, offset):
    """The code byte and the raw four bytes for one float setting."""
    bits = float_bits(value)
    if math.isfinite(value) and bits != float_bits(-0.0):
        code = (value - offset) / step
        if code == int(code) and 0 <= code < 0xE0:
            return int(code), b"\0\0\0\0"
    if bits in SPECIALS:
        return 0xE0 + SPECIALS.index(bits), b"\0\0\0\0"
    return 0xFF, struct.pack("<I", bits)


ALIGN = {"left": 0, "center": 1, "right": 2}
FAMILY = {"minecraft": 0, "enchanting": 1, "illager": 2, "out-of-range": 3}
FLAGS = {"bold": 1, "italic": 2, "underlined": 4, "strikethrough": 8, "obfuscated": 16}


def legacy(text):
    """A span read with the legacy reader."""
    return bytes([0x60]) + text.encode()


def plain(text, *flags, named=None, rgb=None):
    attribute = sum(FLAGS[f] for f in flags)
    extra = b""
    if named is not None:
        attribute |= 0x20
        extra = bytes([named])
    elif rgb is not None:
        attribute |= 0x40
        extra = bytes(rgb)
    return bytes([attribute]) + extra + (text.encode() if isinstance(text, str) else text)


def seed(*spans, width=64, height=32, size=16.0, max_width=None, spacing=-1.0, shadow=False, align="left",
         modern=False, family="minecraft", cut=0):
    flags = int(shadow) | ALIGN[align] << 1 | (max_width is not None) << 3 | int(modern) << 4 | FAMILY[family] << 5
    size_code, size_raw = encode_float(size, 0.25, 0.0)
    width_code, width_raw = encode_float(0.0 if max_width is None else max_width, 1.0, 0.0)
    spacing_code, spacing_raw = encode_float(spacing, 0.25, -28.0)
    header = bytes([width, height, flags, cut, size_code, width_code, spacing_code]) + size_raw + width_raw + spacing_raw
    assert len(header) == 19
    return header + b"\xff".join(spans)


SEEDS = {
    "chat-rank": seed(legacy("§7[§cAdmin§7] §fSteve§7: hello everyone"), shadow=True),
    "chat-whisper": seed(legacy("§d§oAlex whispers to you: meet at spawn"), max_width=60.0, height=64),
    "chat-join": seed(legacy("§eSteve joined the game"), size=8.0),
    "chat-death": seed(legacy("§fSteve was slain by §cZombie"), max_width=40.0, height=64, size=8.0),
    "motd-two-lines": seed(legacy("§6§lSKY§e§lBLOCK §r§7- §aNetwork\n§bNew season! §c§nJoin now"),
                           align="center", height=40, size=12.0),
    "motd-centered-shadow": seed(legacy("§4§k||§r §cHardcore §4§k||\n§7Version 1.8-1.20"), align="center",
                                 shadow=True, modern=True),
    "motd-right": seed(legacy("§aOnline\n§7players: §f1234"), align="right", size=10.0),
    "scoreboard": seed(legacy("§e§lSCORE\n§fKills: §a12\n§fCoins: §62,500\n§7www.example.net"),
                       size=8.0, spacing=0.0, height=64),
    "sign": seed(legacy("§1[Shop]\n§0Diamond\n§0B 10 : S 5"), width=48, size=8.0, spacing=2.0, align="center"),
    "book-page": seed(legacy("Once upon a time, in a land of §ldiamonds§r and §ocreepers§r, there lived a "
                             "builder who never slept.\n\n§8- the end -"), max_width=64.0, height=64, size=6.0),
    "item-lore": seed(legacy("§5§oA blade forged in\n§5§othe depths of the Nether\n\n§9+7 Attack Damage"),
                      size=7.0, modern=True, height=48),
    "long-word": seed(plain("Supercalifragilisticexpialidocious"), max_width=30.0, height=64, size=8.0),
    "long-word-narrow": seed(plain("WWWWWWWWWWWWWWWW"), max_width=1.0, size=4.0, height=64),
    "wrap-zero": seed(plain("a b  c   d"), max_width=0.0, height=64, size=8.0),
    "wrap-negative": seed(plain("one two three"), max_width=-5.0, size=8.0, height=64),
    "wrap-nan": seed(plain("never breaks at all"), max_width=NAN, size=8.0),
    "line-feeds": seed(plain("\n\nline three\n\n"), size=8.0, height=64),
    "crlf-tabs": seed(plain("col1\tcol2\r\nrow2\u0085next\u00a0nbsp"), size=8.0, height=40),
    "control-chars": seed(plain(bytes(range(0, 32)) + b"\x7f\xc2\x80\xc2\x9f visible"), size=8.0),
    "invalid-utf8": seed(plain(b"ok \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82 end \x80"), size=8.0),
    "rgb-spans": seed(plain("Red", "bold", rgb=(255, 0, 0)), plain(" green", rgb=(0, 170, 0)),
                      plain(" blue", "italic", rgb=(0, 0, 255)), plain(" white"), shadow=True),
    "named-spans": seed(*(plain(f"{i:x}", named=i) for i in range(16)), size=8.0, width=64, height=16),
    "all-styles": seed(plain("bold", "bold"), plain(" italic", "italic"), plain(" both", "bold", "italic"),
                       plain(" under", "underlined"), plain(" strike", "strikethrough"),
                       plain(" magic", "obfuscated"), max_width=64.0, height=64, size=8.0, modern=True),
    "mid-word-change": seed(legacy("§aab§c§lcd efgh"), max_width=12.0, size=8.0),
    "empty-span-list": seed(),
    "empty-texts": seed(plain(""), plain(""), legacy("")),
    "unicode": seed(legacy("§bh\u00e9llo w\u00f6rld \u00df \u4e16\u754c \U0001F600 \u0416\u0436"), size=12.0),
    "pictographs": seed(plain("\u2764 \u2605 \u263a \u2600 \u2602 \U0001F525"), size=16.0, modern=True),
    "zero-image": seed(legacy("§cnothing to see"), width=0, height=0),
    "zero-width": seed(legacy("§cnothing"), width=0, height=16),
    "zero-height": seed(legacy("§cnothing"), width=16, height=0),
    "one-pixel": seed(plain("#"), width=1, height=1, size=32.0),
    "cut-buffer": seed(legacy("§fcut short buffer"), cut=7, size=12.0, height=16),
    "cut-inside-pixel": seed(plain("MMMM"), width=9, height=9, cut=5, size=12.0),
    "size-zero": seed(plain("zero"), size=0.0),
    "size-negative": seed(plain("negative"), size=-16.0, shadow=True),
    "size-nan": seed(plain("nan size"), size=NAN, max_width=10.0),
    "size-inf": seed(plain("inf"), size=INF, shadow=True),
    "size-huge": seed(plain("H"), size=1e30),
    "size-large-glyph": seed(plain("Wg"), size=3000.0, align="right"),
    "size-rasterizer-limit": seed(plain("i."), size=100000.0),
    "size-tiny": seed(plain("tiny text here"), size=0.001),
    "spacing-nan": seed(plain("a\nb\nc"), spacing=NAN, size=8.0, height=64),
    "spacing-negative-huge": seed(plain("a\nb\nc"), spacing=-1e30, size=8.0),
    "spacing-big": seed(plain("a\nb"), spacing=20.0, size=8.0, height=64),
    "far-right-align": seed(plain("x\n" + "w" * 200), align="right", size=8.0, height=20),
    "center-wide": seed(plain("short\n" + "long line " * 20), align="center", max_width=NAN, size=8.0),
    "family-enchanting": seed(plain("abcdefghijklmnopqrstuvwxyz 0123"), family="enchanting", size=8.0),
    "family-illager": seed(plain("the illagers are coming"), family="illager", size=8.0),
    "family-out-of-range": seed(plain("§cRed\nnot parsed"), family="out-of-range", size=12.0),
    "family-overlap": seed(plain("iiiiWWWW"), family="minecraft", size=24.0, spacing=0.0),
    "raw-denormal-size": seed(plain("denormal"), size=struct.unpack("<f", struct.pack("<I", 3))[0]),
    "shadow-overlap": seed(legacy("§fW§0W§fW"), shadow=True, size=24.0, modern=True),
    "many-spaces": seed(plain(" " * 100 + "x"), max_width=16.0, size=8.0, height=64),
}


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (OUT / f"{name}.bin").write_bytes(data)
    print(f"{len(SEEDS)} seeds in {OUT}")


if __name__ == "__main__":
    main()
