"""The generated faces, reopened with fontTools and FreeType, against the design brief and
against their sources: our pixel designs in fonts/glyphs/ and GNU Unifont's unifont.hex.

The sources are read here with a reader of their own, so a fault in the generator's reader
cannot hide itself."""

from __future__ import annotations

import functools
import io
import os
import pathlib

import pytest

fontTools = pytest.importorskip("fontTools")
from fontTools.pens.pointInsidePen import PointInsidePen  # noqa: E402
from fontTools.pens.recordingPen import RecordingPen  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parents[2]
GLYPHS = REPO / "fonts" / "glyphs"
UNIFONT_HEX = pathlib.Path(os.environ.get("QUARNEL_UNIFONT_HEX", "/usr/share/unifont/unifont.hex"))

MAIN = [f"{generation}-{variant}" for generation in ("legacy", "modern")
        for variant in ("regular", "bold", "italic", "bold-italic")]
FACES = MAIN + ["enchanting", "illager"]
STYLE = {"regular": "Regular", "bold": "Bold", "italic": "Italic", "bold-italic": "Bold Italic"}


def variant_of(face: str) -> str:
    return face.split("-", 1)[1] if face in MAIN else "regular"


def is_bold(face: str) -> bool:
    return "bold" in variant_of(face)


def is_italic(face: str) -> bool:
    return "italic" in variant_of(face)


@pytest.fixture(scope="session")
def open_face(font_dir):
    @functools.cache
    def load(face: str):
        font = TTFont(str(font_dir / f"{face}.ttf"), lazy=True)
        return font, font.getBestCmap(), font.getGlyphSet()
    return load


# ---- the sources, read independently -------------------------------------------------------

def read_own(name: str) -> dict[int, tuple[list[str], int]]:
    """code -> (rows from the top, advance in font units) of one glyph source file."""
    glyphs, code, rows, advance = {}, None, [], None

    def flush():
        if code is not None:
            glyphs[code] = (rows, (advance if advance is not None else len(rows[0]) + 1) * 100)

    for line in (GLYPHS / name).read_text(encoding="utf-8").splitlines():
        if line.startswith("glyph U+"):
            flush()
            code, rows, advance = int(line.split()[1][2:], 16), [], None
        elif line.startswith("advance "):
            advance = int(line.split()[1])
        elif line and line[0] in "#.":
            rows.append(line.strip())
    flush()
    return glyphs


@functools.cache
def own_glyphs(face: str) -> dict[int, tuple[list[str], int]]:
    files = {"enchanting": ["enchanting.txt"], "illager": ["illager.txt"],
             "legacy": ["legacy-ascii.txt", "legacy-latin.txt", "legacy-controls.txt"],
             "modern": ["legacy-ascii.txt", "legacy-latin.txt", "modern.txt"]}[face.split("-")[0]]
    glyphs = {}
    for name in files:
        glyphs.update(read_own(name))
    return glyphs


@functools.lru_cache(maxsize=1)
def unifont() -> dict[int, str]:
    if not UNIFONT_HEX.is_file():
        pytest.skip(f"{UNIFONT_HEX} missing (Debian package unifont)")
    lines = (line.strip().split(":") for line in UNIFONT_HEX.open(encoding="ascii"))
    return {int(code, 16): digits for code, digits in lines}


def unifont_rows(code: int) -> list[str]:
    digits = unifont()[code]
    width = len(digits) * 4 // 16
    bits = format(int(digits, 16), f"0{len(digits) * 4}b")
    return ["".join("#" if b == "1" else "." for b in bits[r * width:(r + 1) * width])
            for r in range(16)]


@functools.lru_cache(maxsize=1)
def unifont_advances() -> dict[int, int]:
    """Inked width in pixels of 50 units plus 100; 400 for a blank glyph."""
    advances = {}
    for code, digits in unifont().items():
        width = len(digits) * 4 // 16
        value, ink = int(digits, 16), 0
        for _ in range(16):
            ink |= value & ((1 << width) - 1)
            value >>= width
        columns = ink.bit_length() - ((ink & -ink).bit_length() - 1) if ink else 0
        advances[code] = columns * 50 + 100 if ink else 400
    return advances


def source_pixels(face: str, code: int) -> tuple[set[tuple[int, int]], int, int]:
    """Ink pixels of the face's glyph for code as (column, row from the top) in the glyph's
    own grid, before bold or italic, with the pixel size and the y of the top row's top."""
    own = own_glyphs(face)
    if code in own:
        rows, pixel, top = own[code][0], 100, 900
    else:
        rows, pixel, top = unifont_rows(code), 50, 700
    ink = {(c, r) for r, row in enumerate(rows) for c, ch in enumerate(row) if ch == "#"}
    if code not in own and ink:
        left = min(c for c, _ in ink)
        ink = {(c - left, r) for c, r in ink}
    if is_bold(face):
        ink |= {(c + 1, r) for c, r in ink}
    return ink, pixel, top


# ---- tables and metrics --------------------------------------------------------------------

@pytest.mark.parametrize("face", FACES)
def test_tables_and_line_metrics(open_face, face):
    font, _, _ = open_face(face)
    assert font.sfntVersion == "\x00\x01\x00\x00"
    assert sorted(font.reader.keys()) == ["OS/2", "cmap", "glyf", "head", "hhea", "hmtx",
                                          "loca", "maxp", "name", "post"]
    assert font["head"].unitsPerEm == 1200
    hhea, os2 = font["hhea"], font["OS/2"]
    assert (hhea.ascent, hhea.descent, hhea.lineGap) == (900, -200, 0)
    assert (os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap) == (900, -200, 0)
    assert (os2.usWinAscent, os2.usWinDescent) == (900, 200)
    assert not os2.fsSelection & (1 << 7)  # USE_TYPO_METRICS


@pytest.mark.parametrize("face", FACES)
def test_name_table_style(open_face, face):
    font, _, _ = open_face(face)
    style = STYLE[variant_of(face)]
    assert font["name"].getDebugName(2) == style
    assert font["head"].macStyle == (1 if is_bold(face) else 0) | (2 if is_italic(face) else 0)


# Glyph 0: a frame 800 high, 500 wide (600 bold), slanted by x + (y - 300)/4 in the italics.
@pytest.mark.parametrize("face", FACES)
def test_fallback_glyph(open_face, face):
    font, _, _ = open_face(face)
    name = font.getGlyphOrder()[0]
    glyph = font["glyf"][name]
    width = 600 if is_bold(face) else 500
    slant = (-75, 125) if is_italic(face) else (0, 0)
    assert glyph.numberOfContours == 2
    assert (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax) == (
        slant[0], 0, width + slant[1], 800)
    assert font["hmtx"][name][0] == (700 if is_bold(face) else 600)
    recording = RecordingPen()
    font.getGlyphSet()[name].draw(recording)
    stroke = 150 if is_bold(face) else 50  # the left stroke's middle; bold strokes are 200
    for x, y, winding in [(stroke, 50, -1), (stroke, 400, -1), (width - 50, 400, -1),
                          (width / 2, 750, -1), (width / 2, 400, 0), (width + 50, 400, 0)]:
        pen = PointInsidePen(None, (x_at(face, x, y), y))
        recording.replay(pen)
        assert pen.getWinding() == winding, (x, y)


_NARROW = {"i": 200, "l": 300, "I": 400, "t": 400, "f": 500, "k": 500}
ASCII_ADVANCES = {ch: _NARROW.get(ch, 600) for ch in
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"}
# regular advances (legacy, modern); the own designs' bold adds 100, Unifont's bold 50
OTHER_ADVANCES = {" ": (400, 400), "\u00a7": (600, 600), "\u00e9": (800, 600),
                  "\n": (600, 900)}
BOLD_EXTRA = {" ": (100, 100), "\u00a7": (100, 100), "\u00e9": (100, 100), "\n": (100, 50)}
MODERN_NARROWER = "'\"()*{}"


def advance(open_face, face: str, char: str) -> int:
    font, cmap, _ = open_face(face)
    return font["hmtx"][cmap[ord(char)]][0]


@pytest.mark.parametrize("face", MAIN)
def test_listed_advances(open_face, face):
    bold = 100 if is_bold(face) else 0
    generation = 0 if face.startswith("legacy") else 1
    got = {ch: advance(open_face, face, ch) for ch in ASCII_ADVANCES}
    assert got == {ch: value + bold for ch, value in ASCII_ADVANCES.items()}
    got = {ch: advance(open_face, face, ch) for ch in OTHER_ADVANCES}
    assert got == {ch: value[generation] + (BOLD_EXTRA[ch][generation] if bold else 0)
                   for ch, value in OTHER_ADVANCES.items()}


@pytest.mark.parametrize("variant", STYLE)
def test_modern_marks_are_one_pixel_narrower(open_face, variant):
    legacy = {ch: advance(open_face, f"legacy-{variant}", ch) for ch in MODERN_NARROWER}
    modern = {ch: advance(open_face, f"modern-{variant}", ch) for ch in MODERN_NARROWER}
    assert modern == {ch: value - 100 for ch, value in legacy.items()}
    assert legacy == {ch: own_glyphs("legacy")[ord(ch)][1] + (100 if "bold" in variant else 0)
                      for ch in MODERN_NARROWER}


@pytest.mark.parametrize("face", MAIN)
def test_every_advance_follows_its_source(open_face, face):
    """Every mapped character: own designs their grid advance, Unifont glyphs their inked width
    plus 100 (400 when blank); bold one pixel of the glyph's grid more."""
    font, cmap, _ = open_face(face)
    own = own_glyphs(face)
    hmtx = font["hmtx"]
    bmp = {code: name for code, name in cmap.items() if code <= 0xFFFF}
    wrong = {}
    for code, name in bmp.items():
        if code in own:
            expected = own[code][1] + (100 if is_bold(face) else 0)
        else:
            expected = unifont_advances()[code] + (50 if is_bold(face) else 0)
        if hmtx[name][0] != expected:
            wrong[f"U+{code:04X}"] = (hmtx[name][0], expected)
    assert wrong == {}


@pytest.mark.parametrize("face", [f for f in MAIN if is_italic(f)])
def test_italic_keeps_the_upright_advances_and_slants_left_of_the_pen(open_face, face):
    upright = face.replace("bold-italic", "bold").replace("-italic", "-regular")
    font, cmap, _ = open_face(face)
    assert font["hmtx"].metrics.keys() == open_face(upright)[0]["hmtx"].metrics.keys()
    assert ({name: m[0] for name, m in font["hmtx"].metrics.items()}
            == {name: m[0] for name, m in open_face(upright)[0]["hmtx"].metrics.items()})
    assert font["glyf"][cmap[ord("A")]].xMin == -75


# ---- character maps and coverage ----------------------------------------------------------

@pytest.mark.parametrize("face", FACES)
def test_cmap_subtables(open_face, face):
    font, _, _ = open_face(face)
    subtables = [(t.platformID, t.platEncID, t.format) for t in font["cmap"].tables]
    expected = [(0, 3, 4), (3, 1, 4)] + ([(3, 10, 12)] if face.startswith("modern") else [])
    assert subtables == expected


GOTHIC = set(range(0x10330, 0x1034B))
LETTERS = {ord(c) for c in "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"}
DIGITS = set(range(0x30, 0x3A))


@pytest.mark.parametrize("face", MAIN)
def test_main_coverage(open_face, face):
    _, cmap, _ = open_face(face)
    bmp = {code for code in cmap if code <= 0xFFFF}
    assert bmp == set(unifont()) | {code for code in own_glyphs(face) if code <= 0xFFFF}
    assert max(bmp) == 0xFFFD
    plane1 = {code for code in cmap if code > 0xFFFF}
    if face.startswith("legacy"):
        assert plane1 == set()
    else:
        pictographs = plane1 - GOTHIC
        assert GOTHIC <= plane1
        assert len(plane1) == 40 and len(pictographs) == 13
        assert 0x1F525 in pictographs
        assert min(pictographs) >= 0x1F30A and max(pictographs) <= 0x1FAA3
    assert 0x1F600 not in cmap


@pytest.mark.parametrize("face, characters", [
    ("enchanting", LETTERS | {0x20, 0x200C}),
    ("illager", LETTERS | DIGITS | {0x20, 0x200C} | {ord(c) for c in "!,-.?"}),
])
def test_alphabet_coverage(open_face, face, characters):
    font, cmap, _ = open_face(face)
    assert set(cmap) == characters
    assert set(own_glyphs(face)) == characters
    assert advance(open_face, face, "\u200c") == 0
    assert font["glyf"][cmap[0x200C]].numberOfContours == 0
    assert font["glyf"][cmap[0x20]].numberOfContours == 0
    assert advance(open_face, face, " ") == 400
    if face == "enchanting":
        assert [advance(open_face, face, ch) for ch in "abs"] == [600, 600, 300]
        assert not DIGITS & set(cmap)


# ---- outlines against bitmaps -------------------------------------------------------------

# Unifont samples with holes, diagonals, touching corners, wide and narrow cells.
UNIFONT_SAMPLES = [0x0000, 0x000A, 0x007F, 0x00A0, 0x00C4, 0x00DF, 0x0114, 0x01C4, 0x03A8,
                   0x03C9, 0x0416, 0x05D0, 0x0628, 0x0E01, 0x2022, 0x2591, 0x2592, 0x25A6,
                   0x2603, 0x2665, 0x3000, 0x3042, 0x4E00, 0x5B57, 0x9F8D, 0xAC00, 0xD55C,
                   0xFB01, 0xFF21, 0xFFFD]
PLANE1_SAMPLES = [0x10330, 0x1034A, 0x1F48E]  # U+1F525 is our own design


def sample_codes(face: str) -> list[int]:
    codes = sorted(own_glyphs(face))
    if face in MAIN:
        codes += [c for c in UNIFONT_SAMPLES if c not in own_glyphs(face)]
    return codes


def winding_cases():
    return [(face, code) for face in FACES for code in sample_codes(face)]


def x_at(face: str, x: float, y: float) -> float:
    return x + (y - 300) / 4 if is_italic(face) else x


@pytest.mark.parametrize("face", FACES)
def test_outline_winding_reproduces_the_bitmap(open_face, face):
    """At every pixel centre of the cell (and one column beyond), the outline winds exactly
    once, clockwise, where the source has ink and not at all where it has none."""
    _, cmap, glyph_set = open_face(face)
    wrong = []
    for code in sample_codes(face):
        ink, pixel, top = source_pixels(face, code)
        recording = RecordingPen()
        glyph_set[cmap[code]].draw(recording)
        rows = 10 if pixel == 100 else 16
        columns = max((c for c, _ in ink), default=0) + 2
        for r in range(rows):
            for c in range(-1, columns):
                y = top - r * pixel - pixel / 2
                pen = PointInsidePen(glyph_set, (x_at(face, c * pixel + pixel / 2, y), y))
                recording.replay(pen)
                if pen.getWinding() != (-1 if (c, r) in ink else 0):
                    wrong.append((f"U+{code:04X}", c, r, pen.getWinding()))
    assert wrong == []


UNIFONT_UPPER = pathlib.Path(os.environ.get(
    "QUARNEL_UNIFONT_UPPER", "/usr/share/fonts/opentype/unifont/unifont_upper.otf"))


@pytest.mark.parametrize("face", [f for f in MAIN if f.startswith("modern")])
def test_plane1_outlines_reproduce_unifont_upper(open_face, face):
    """The plane-1 glyphs are Unifont's OpenType outlines read back into pixels: sample both
    at every pixel centre (Unifont's 16-pixel grid there is 4 units a pixel)."""
    if not UNIFONT_UPPER.is_file():
        pytest.skip(f"{UNIFONT_UPPER} missing (Debian package fonts-unifont)")
    upper = TTFont(str(UNIFONT_UPPER), lazy=True)
    upper_cmap, upper_glyphs = upper.getBestCmap(), upper.getGlyphSet()
    _, cmap, glyph_set = open_face(face)
    for code in PLANE1_SAMPLES:
        source = RecordingPen()
        upper_glyphs[upper_cmap[code]].draw(source)
        ink = set()
        for r in range(16):
            for c in range(16):
                pen = PointInsidePen(upper_glyphs, (c * 4 + 2, 56 - r * 4 - 2))
                source.replay(pen)
                if pen.getWinding():
                    ink.add((c, r))
        left = min(c for c, _ in ink)
        ink = {(c - left, r) for c, r in ink}
        if is_bold(face):
            ink |= {(c + 1, r) for c, r in ink}
        ours = RecordingPen()
        glyph_set[cmap[code]].draw(ours)
        got = set()
        for r in range(16):
            for c in range(-1, 18):
                y = 700 - r * 50 - 25
                pen = PointInsidePen(glyph_set, (x_at(face, c * 50 + 25, y), y))
                ours.replay(pen)
                assert pen.getWinding() in (0, -1)
                if pen.getWinding():
                    got.add((c, r))
        assert got == ink, f"U+{code:04X}"


# ---- rasterization with FreeType ------------------------------------------------------------

RASTER_FACES = [f for f in FACES if not is_italic(f)]


def unhinted_copy(path: pathlib.Path, codes: list[int]) -> tuple[io.BytesIO, dict[int, str]]:
    """The face with its character map replaced by Private Use Area code points for the given
    characters; glyphs and metrics are copied byte for byte.

    Pillow cannot switch hinting off, and FreeType auto-hints TrueType faces that carry no
    hinting programs of their own, as ours: it moves accents and the dots of i and j by a
    pixel, by character code.  A glyph reached only through the Private Use Area belongs to
    no script and is drawn from its outline unchanged."""
    font = TTFont(str(path))
    cmap = font.getBestCmap()
    private = {code: chr(0xE000 + index) for index, code in enumerate(codes)}
    for table in font["cmap"].tables:
        table.cmap = {ord(private[code]): cmap[code] for code in codes}
    data = io.BytesIO()
    font.save(data)
    data.seek(0)
    return data, private


@pytest.mark.parametrize("face", RASTER_FACES)
def test_freetype_draws_the_source_bitmap(font_dir, face):
    """At 24 px (50 units a device pixel) FreeType draws Unifont pixels 1:1 and our design
    pixels as 2x2 blocks, with no grey pixel anywhere."""
    image_module = pytest.importorskip("PIL.Image")
    from PIL import ImageDraw, ImageFont
    codes = sample_codes(face)
    data, private = unhinted_copy(font_dir / f"{face}.ttf", codes)
    font = ImageFont.truetype(data, 24, layout_engine=ImageFont.Layout.BASIC)
    pen_x, baseline = 8, 32
    wrong = []
    for code in codes:
        ink, pixel, top = source_pixels(face, code)
        scale = pixel // 50
        expected = {(pen_x + c * scale + dx, baseline - top // 50 + r * scale + dy)
                    for c, r in ink for dx in range(scale) for dy in range(scale)}
        image = image_module.new("L", (48, 48))
        ImageDraw.Draw(image).text((pen_x, baseline), private[code], font=font, fill=255,
                                   anchor="ls")
        values = image.load()
        drawn = {(x, y) for x in range(48) for y in range(48) if values[x, y]}
        grey = {(x, y) for x, y in drawn if values[x, y] != 255}
        if drawn != expected or grey:
            wrong.append(f"U+{code:04X}")
    assert wrong == []


# ---- the generator's diagnostics ------------------------------------------------------------

def generator_module(name: str):
    import importlib
    import sys
    sys.path.insert(0, str(REPO / "fonts"))
    try:
        return importlib.import_module(name)
    finally:
        sys.path.remove(str(REPO / "fonts"))


def rows(*lines: str) -> str:
    return "\n".join(lines) + "\n"


BLANK = "....."
A_ROWS = [BLANK, BLANK, ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", BLANK]
LEGACY_MARKS = {ord(c): 4 for c in "'\"()*{}"}


@pytest.mark.parametrize("name, text, message", [
    ("legacy-ascii.txt", rows("glyph U+0041 A", *A_ROWS[:4], "####", *A_ROWS[5:]),
     "legacy-ascii.txt:6: row is 4 columns wide, the glyph's first row 5"),
    ("legacy-ascii.txt", rows("glyph U+0041 A", *A_ROWS[:5], "#.x.#", *A_ROWS[6:]),
     "legacy-ascii.txt:7: unknown character 'x' in a glyph row (rows are made of '#' and '.')"),
    ("legacy-ascii.txt", rows("glyph U+0041 A", *A_ROWS[:9], "", "glyph U+0042 B"),
     "legacy-ascii.txt:10: U+0041 has 9 rows, a glyph needs exactly 10"),
    ("legacy-ascii.txt", rows("glyph U+0041 A", *A_ROWS, BLANK),
     "legacy-ascii.txt:12: U+0041 has more than 10 rows"),
    ("legacy-ascii.txt", rows("glyph U+0041 A", *[r[:4] for r in A_ROWS]),
     "legacy-ascii.txt:1: U+0041 advances 5 (4 columns + 1), must advance 6 (5 columns)"),
    ("legacy-ascii.txt", rows("; comment", "glyph U+0041 A", "advance 7", *A_ROWS),
     "legacy-ascii.txt:2: U+0041 advances 7 (stated), must advance 6"),
    ("legacy-ascii.txt", rows("glyph U+0020 space"),
     "legacy-ascii.txt:1: U+0020 has no rows: an empty glyph needs an explicit 'advance N'"),
    ("legacy-ascii.txt", rows("glyph U+00E9 e acute", *A_ROWS),
     "legacy-ascii.txt:1: U+00E9 does not belong in legacy-ascii.txt"),
    ("legacy-ascii.txt", rows("glyph U+41", *A_ROWS),
     ("legacy-ascii.txt:1: malformed glyph header (expected 'glyph U+XXXX', 4 to 6 upper-case "
      "hex digits)")),
    ("legacy-ascii.txt", rows("glyph U+0041 A", *A_ROWS, "", "glyph U+0041 A", *A_ROWS),
     "legacy-ascii.txt:13: U+0041 is defined twice (first at line 1)"),
    ("legacy-latin.txt", rows("glyph U+00E9 e acute", *A_ROWS),
     "legacy-latin.txt:1: U+00E9 must state its advance ('advance 8')"),
    ("modern.txt", rows("glyph U+0028 (", *[r[:4] for r in A_ROWS]),
     "modern.txt:1: U+0028 advances 5 (4 columns + 1), must advance 3 (2 columns)"),
    ("legacy-controls.txt", rows("glyph U+0001 face", *[r[:3] for r in A_ROWS]),
     "legacy-controls.txt:1: U+0001 is 3 columns wide, must be 5"),
    ("enchanting.txt", rows("glyph U+200C zwnj", "advance 1"),
     "enchanting.txt:1: U+200C advances 1 (stated), must advance 0"),
    ("illager.txt", rows("glyph U+0020 space", "advance 4", *A_ROWS),
     "illager.txt:1: U+0020 must have no rows"),
    ("illager.txt", rows("glyph U+0041 A", *A_ROWS),
     ("illager.txt: missing glyphs: U+0020 U+0021 U+002C U+002D U+002E U+0030 U+0031 U+0032 "
      "U+0033 U+0034 U+0035 U+0036 and 56 more")),
])
def test_malformed_glyph_source_names_file_and_line(tmp_path, name, text, message):
    sources = generator_module("glyph_sources")
    path = tmp_path / name
    path.write_text(text, encoding="utf-8")
    with pytest.raises(sources.GlyphSourceError) as error:
        glyphs = sources.parse_source(path)
        sources.check_rules(path, glyphs, sources.file_rules(name, LEGACY_MARKS))
    assert str(error.value) == f"{tmp_path}/{message}"


def test_missing_unifont_names_the_package(tmp_path, capsys):
    generate = generator_module("generate")
    missing = tmp_path / "unifont.hex"
    assert generate.main(["--output", str(tmp_path / "out"), "--unifont-hex", str(missing),
                          "--quiet"]) == 1
    assert capsys.readouterr().err == (
        f"error: {missing}: GNU Unifont's unifont.hex is missing; install the Debian package "
        "`unifont` (or point QUARNEL_UNIFONT_HEX at the file)\n")
