#!/usr/bin/env python3
"""Draws the proof sheet of the generated faces (docs/fonts.png) with Pillow's FreeType binding.

    proof.py [--fonts DIR] [--output FILE]

Every own design in the four variants of both generations (the modern designs of the game's
width table grouped by Unicode block), the two alphabets under their Latin letters, and lines
of text in many scripts.  Sizes are whole multiples of the grids: our pixels (100 units) are
drawn 3 device pixels wide at 36 px per em (2 wide at 24 px for the block tables), Unifont's
(50 units) 2 wide at 48 px per em.

FreeType auto-hints TrueType faces that carry no hinting programs, and Pillow cannot switch
that off; the auto-hinter moves accents and the dots of i and j by a pixel, depending on the
character code.  Each face is therefore drawn through a copy whose character map sends the
characters on the sheet to Private Use Area code points, which belong to no script and are
drawn from their outlines unchanged; the glyphs themselves are the generated ones, byte for
byte.
"""

from __future__ import annotations

import argparse
import io
import sys
from pathlib import Path

from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFont

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
sys.path.insert(0, str(HERE))

from advance_tables import game_advances  # noqa: E402
from own_designs import OwnDesigns, read_sources  # noqa: E402

OWN_SIZE = 36  # 3 device pixels per design pixel
BLOCK_SIZE = 24  # 2 device pixels per design pixel
UNIFONT_SIZE = 48  # 2 device pixels per Unifont pixel
LABEL_SIZE = 24
OWN_PIXEL = OWN_SIZE // 12
MARGIN = 24
WIDTH = 1560

PAPER = (250, 248, 242)
INK = (20, 20, 24)
LABEL = (120, 110, 100)
GUIDE = (214, 226, 240)
RULE = (200, 190, 180)

VARIANTS = ("regular", "bold", "italic", "bold-italic")

# Groups of Unicode blocks for the modern designs: (first, last, label)
BLOCK_GROUPS = [
    (0x0080, 0x00FF, "Latin-1 Supplement"),
    (0x0100, 0x017F, "Latin Extended-A"),
    (0x0180, 0x024F, "Latin Extended-B"),
    (0x0250, 0x036F, "IPA Extensions, Spacing Modifier Letters, Combining Diacritical Marks"),
    (0x1D00, 0x1DBF, "Phonetic Extensions and Supplement"),
    (0x1E00, 0x1EFF, "Latin Extended Additional"),
    (0x2C60, 0x2C7F, "Latin Extended-C"),
    (0xA720, 0xABFF, "Latin Extended-D and -E"),
    (0x0370, 0x03FF, "Greek and Coptic"),
    (0x1F00, 0x1FFF, "Greek Extended"),
    (0x0400, 0x052F, "Cyrillic and Cyrillic Supplement"),
    (0xA640, 0xA69F, "Cyrillic Extended-B"),
    (0x0530, 0x058F, "Armenian"),
    (0x0590, 0x05FF, "Hebrew"),
    (0x10A0, 0x10FF, "Georgian"),
    (0x2D00, 0x2D2F, "Georgian Supplement"),
    (0x07C0, 0x07FF, "NKo"),
    (0x1400, 0x167F, "Unified Canadian Aboriginal Syllabics"),
    (0x16A0, 0x16FF, "Runic"),
    (0x2000, 0x206F, "General Punctuation"),
    (0x2E00, 0x2E7F, "Supplemental Punctuation"),
    (0x2070, 0x209F, "Superscripts and Subscripts"),
    (0x20A0, 0x20CF, "Currency Symbols"),
    (0x2100, 0x218F, "Letterlike Symbols, Number Forms"),
    (0x2190, 0x21FF, "Arrows"),
    (0x2200, 0x22FF, "Mathematical Operators"),
    (0x27C0, 0x29FF, "Miscellaneous Mathematical Symbols, Supplemental Arrows"),
    (0x2300, 0x23FF, "Miscellaneous Technical"),
    (0x2460, 0x24FF, "Enclosed Alphanumerics"),
    (0x2500, 0x257F, "Box Drawing"),
    (0x2580, 0x259F, "Block Elements"),
    (0x25A0, 0x25FF, "Geometric Shapes"),
    (0x2600, 0x27BF, "Miscellaneous Symbols, Dingbats"),
    (0x2B00, 0x2BFF, "Miscellaneous Symbols and Arrows"),
    (0x3000, 0x312F, "CJK Symbols and Punctuation, Bopomofo"),
    (0xFB00, 0xFFFF, "Alphabetic Presentation Forms, Halfwidth Forms, Specials"),
    (0x10330, 0x1034F, "Gothic"),
    (0x1F300, 0x1FAFF, "Pictographs"),
]

UNIFONT_LINES = [
    ("Latin", "ÀÁÂÄÅ ÇÈÊË ÌÍÎÏ ÑÒÓÔÖ ØÙÚÛÜ Ý àáâäå çèêë ìíîï ñòóôö øùúûü ýÿ "
              "ĂąĆčĎđĘěĞŁłŇőŘşŠťŮűŽž ßÆæŒœ"),
    ("Latin among our ASCII", "Ærøskøbing, Łódź, Straße, façade, naïve, Ångström, Dvořák"),
    ("Greek", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία ΑΒΓΔ αβγδ"),
    ("Cyrillic", "Съешь же ещё этих мягких французских булок"),
    ("CJK", "我能吞下玻璃而不伤身体 日本語のテキスト 漢字"),
    ("Hangul", "다람쥐 헌 쳇바퀴에 타고파 한국어"),
    ("Arabic", "نص حكيم له سر قاطع وذو شأن عظيم"),
    ("Symbols", "← ↑ → ↓ ☀ ☁ ☂ ★ ☆ ♠ ♣ ♥ ♦ ♪ ♫ ✓ ✗ ∞ ≠ ≤ ≥ ⌂ ☺ ⚔"),
]
PLANE1_LINE = ("Plane 1 (modern only)",
               "".join(chr(c) for c in range(0x10330, 0x1034B)) + " " + "".join(
                   chr(c) for c in (0x1F30A, 0x1F327, 0x1F356, 0x1F3A3, 0x1F3F9, 0x1F514,
                                    0x1F525, 0x1F531, 0x1F5E1, 0x1F6E1, 0x1F9EA, 0x1FA93,
                                    0x1FAA3)))
SAMPLE = "The quick brown fox jumps over the lazy dog. Il1| O0 rn m §a éte"


class Face:
    """A generated face drawn through a Private Use Area copy of its character map."""

    def __init__(self, path: Path, texts: list[str]):
        font = TTFont(str(path))
        cmap = font.getBestCmap()
        wanted = sorted({ord(ch) for text in texts for ch in text if ord(ch) in cmap})
        self.private = {code: chr(0xE000 + index) for index, code in enumerate(wanted)}
        for table in font["cmap"].tables:
            table.cmap = {ord(self.private[code]): cmap[code] for code in wanted}
        data = io.BytesIO()
        font.save(data)
        self.data = data.getvalue()
        self.sizes: dict[int, ImageFont.FreeTypeFont] = {}

    def font(self, size: int) -> ImageFont.FreeTypeFont:
        if size not in self.sizes:
            self.sizes[size] = ImageFont.truetype(io.BytesIO(self.data), size,
                                                  layout_engine=ImageFont.Layout.BASIC)
        return self.sizes[size]

    def text(self, text: str) -> str:
        # a character the face does not map stays as it is and shows glyph 0
        return "".join(self.private.get(ord(ch), "\uFFFF") for ch in text)


class Sheet:
    GROWTH = 4000  # pixels added whenever the sheet runs short

    def __init__(self):
        self.image = Image.new("RGB", (WIDTH, self.GROWTH), PAPER)
        self.draw = ImageDraw.Draw(self.image)
        self.y = MARGIN

    def room(self, height: int) -> None:
        """Make sure height more pixels fit below the current line."""
        if self.y + height + MARGIN <= self.image.height:
            return
        taller = Image.new("RGB", (WIDTH, self.image.height + self.GROWTH), PAPER)
        taller.paste(self.image, (0, 0))
        self.image = taller
        self.draw = ImageDraw.Draw(self.image)

    def label(self, face: Face, text: str, colour=LABEL) -> None:
        self.room(40)
        self.y += 12
        self.draw.text((MARGIN, self.y + 18), face.text(text), font=face.font(LABEL_SIZE),
                       fill=colour, anchor="ls")
        self.y += 28

    def line(self, face: Face, text: str, size: int, x: int = MARGIN) -> None:
        """One line of text on a baseline, with faint guides at the baseline and at 700."""
        unit = size / 1200
        self.room(size + 8)
        baseline = self.y + round(900 * unit)
        for height in (0, 700):
            y = baseline - round(height * unit)
            self.draw.line([(x, y), (WIDTH - MARGIN, y)], fill=GUIDE)
        self.draw.text((x, baseline), face.text(text), font=face.font(size), fill=INK,
                       anchor="ls")
        self.y = baseline + round(200 * unit) + 8

    def cells(self, face: Face, text: str, size: int, cell: int, x: int = MARGIN) -> None:
        """Characters in fixed cells, so that two such lines align glyph under glyph."""
        unit = size / 1200
        baseline = self.y + round(900 * unit)
        self.draw.line([(x, baseline), (WIDTH - MARGIN, baseline)], fill=GUIDE)
        font = face.font(size)
        for index, ch in enumerate(text):
            self.draw.text((x + index * cell, baseline), face.text(ch), font=font, fill=INK,
                           anchor="ls")
        self.y = baseline + round(200 * unit) + 4

    def wrapped(self, face: Face, text: str, size: int) -> None:
        """Lines of text broken wherever the next character would pass the margin."""
        font, line = face.font(size), ""
        for ch in text:
            if line and font.getlength(face.text(line + ch)) > WIDTH - 2 * MARGIN:
                self.line(face, line, size)
                line = ""
            line += ch
        if line:
            self.line(face, line, size)

    def rule(self) -> None:
        self.room(20)
        self.y += 10
        self.draw.line([(MARGIN, self.y), (WIDTH - MARGIN, self.y)], fill=RULE, width=2)
        self.y += 10

    def finish(self, path: Path) -> None:
        path.parent.mkdir(parents=True, exist_ok=True)
        self.image.crop((0, 0, WIDTH, self.y + MARGIN)).save(path, optimize=True)


def own_lines(designs: OwnDesigns, generation: str) -> list[str]:
    """The fixed own designs of a generation as lines of text: printable ASCII and the Latin
    additions, then the legacy control symbols or the modern generation's narrowed marks."""
    fixed = designs.fixed
    printable = "".join(chr(c) for c in sorted(fixed["legacy-ascii.txt"]) if c != 0x20)
    latin = "".join(chr(c) for c in sorted(fixed["legacy-latin.txt"]) if c != 0x200C)
    extra = "legacy-controls.txt" if generation == "legacy" else "modern.txt"
    return [printable[:47], printable[47:] + " " + latin,
            "".join(chr(c) for c in sorted(fixed[extra]))]


def block_groups(designs: OwnDesigns) -> list[tuple[str, str]]:
    """(label, characters) of the modern table designs, by group of blocks."""
    codes = sorted(designs.table_designs)
    groups = []
    for first, last, label in BLOCK_GROUPS:
        text = "".join(chr(c) for c in codes if first <= c <= last)
        if text:
            groups.append((label, text))
    placed = {ord(ch) for _, text in groups for ch in text}
    rest = "".join(chr(c) for c in codes if c not in placed)
    return groups + ([("Other", rest)] if rest else [])


ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!,-.?"


def load_faces(fonts: Path, texts: list[str]) -> dict[str, Face]:
    faces = {f"{generation}-{variant}": Face(fonts / f"{generation}-{variant}.ttf", texts)
             for generation in ("legacy", "modern") for variant in VARIANTS}
    for family in ("enchanting", "illager"):
        faces[family] = Face(fonts / f"{family}.ttf", [ALPHABET])
    return faces


def draw_generations(sheet: Sheet, faces: dict[str, Face], designs: OwnDesigns) -> None:
    labels = faces["legacy-regular"]
    for generation in ("legacy", "modern"):
        sheet.rule()
        for variant in VARIANTS:
            name = f"{generation}-{variant}"
            sheet.label(labels, f"{generation} {variant.replace('-', ' ')}")
            for text in own_lines(designs, generation) + [SAMPLE]:
                sheet.line(faces[name], text, OWN_SIZE)


def draw_table_designs(sheet: Sheet, faces: dict[str, Face],
                       groups: list[tuple[str, str]]) -> None:
    labels = faces["legacy-regular"]
    sheet.rule()
    sheet.label(labels, "modern designs of the game's width table, by Unicode block, in regular, "
                "bold, italic and bold italic", INK)
    for label, text in groups:
        sheet.label(labels, f"{label} ({len(text)})")
        for variant in VARIANTS:
            sheet.wrapped(faces[f"modern-{variant}"], text, BLOCK_SIZE)


def draw_alphabets(sheet: Sheet, faces: dict[str, Face]) -> None:
    labels = faces["legacy-regular"]
    sheet.rule()
    cell = 8 * OWN_PIXEL
    for family, letters in (("enchanting", ALPHABET[:52]), ("illager", ALPHABET)):
        sheet.label(labels, f"{family.capitalize()} under legacy regular")
        for part in (letters[:36], letters[36:]):
            sheet.cells(labels, part, OWN_SIZE, cell)
            sheet.cells(faces[family], part, OWN_SIZE, cell)
            sheet.y += 6


def draw_scripts(sheet: Sheet, faces: dict[str, Face]) -> None:
    labels = faces["legacy-regular"]
    sheet.rule()
    sheet.label(labels, "Text in modern regular: own designs for the characters of the game's "
                "table, Unifont for the rest")
    for script, text in UNIFONT_LINES + [PLANE1_LINE]:
        sheet.label(labels, script)
        sheet.wrapped(faces["modern-regular"], text, UNIFONT_SIZE)
    sheet.label(labels, "Latin among our ASCII in legacy regular: Unifont at half scale, as the "
                "older game drew it")
    sheet.line(faces["legacy-regular"], UNIFONT_LINES[1][1], UNIFONT_SIZE)
    sheet.label(labels, "Greek, Latin and Cyrillic in the other modern variants")
    for variant in VARIANTS[1:]:
        sheet.line(faces[f"modern-{variant}"], UNIFONT_LINES[2][1][:24] + " "
                   + UNIFONT_LINES[1][1][:10] + " " + UNIFONT_LINES[3][1][:6], UNIFONT_SIZE)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", type=Path, default=REPO / "build" / "fonts")
    parser.add_argument("--glyphs", type=Path, default=HERE / "glyphs")
    parser.add_argument("--output", type=Path, default=REPO / "docs" / "fonts.png")
    args = parser.parse_args(argv)

    designs = read_sources(args.glyphs, game_advances())
    groups = block_groups(designs)
    texts = [chr(c) for c in range(1, 0x7F)] + ["\u00a7\u00e9", SAMPLE, PLANE1_LINE[1]]
    texts += [text for _, text in UNIFONT_LINES] + [text for _, text in groups]
    faces = load_faces(args.fonts, texts)
    sheet = Sheet()
    sheet.label(faces["legacy-regular"], "quarnel faces: our designs at 3 px a pixel (2 px in "
                "the block tables), Unifont at 2 px a pixel", INK)
    draw_generations(sheet, faces, designs)
    draw_table_designs(sheet, faces, groups)
    draw_alphabets(sheet, faces)
    draw_scripts(sheet, faces)
    sheet.finish(args.output)
    print(f"proof: wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
