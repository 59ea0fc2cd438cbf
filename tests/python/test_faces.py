"""The generated faces, reopened with fontTools and FreeType, against the rules they are
built to and against their sources: our pixel designs in fonts/glyphs/, the two width tables
in fonts/tables/ and GNU Unifont's unifont.hex.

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
# the faces under test must have been generated from these sources
GLYPHS = pathlib.Path(os.environ.get("QUARNEL_GLYPH_DIR", REPO / "fonts" / "glyphs"))
TABLES = REPO / "fonts" / "tables"
UNIFONT_HEX = pathlib.Path(os.environ.get("QUARNEL_UNIFONT_HEX", "/usr/share/unifont/unifont.hex"))

MAIN = [f"{generation}-{variant}" for generation in ("legacy", "modern")
        for variant in ("regular", "bold", "italic", "bold-italic")]
FACES = MAIN + ["enchanting", "illager"]
STYLE = {"regular": "Regular", "bold": "Bold", "italic": "Italic", "bold-italic": "Bold Italic"}
# The sweeps over every glyph of every face take seconds: marked stress, they run in `make
# test-stress` rather than in the quick `make test`.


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

@functools.cache
def width_table(name: str) -> dict[int, int]:
    """code point -> advance in pixels of one of the two tables."""
    rows = (line.split("\t") for line in (TABLES / name).read_text(encoding="utf-8").splitlines()
            if line.startswith("U+"))
    return {int(fields[0][2:], 16): int(fields[1]) for fields in rows}


def game_table() -> dict[int, int]:
    return width_table("game-advances.tsv")


def is_control(code: int) -> bool:
    return code < 0x20 or 0x7F <= code <= 0x9F


def usable_legacy_rows() -> dict[int, int]:
    return {code: value for code, value in width_table("legacy-unicode-advances.tsv").items()
            if value != 1 and not is_control(code)}


def read_own(name: str) -> dict[int, tuple[list[str] | None, int]]:
    """code -> (rows from the top, advance in font units) of one glyph source file.  A glyph
    made by a directive has None for rows; bases and marks are skipped.  The designs of
    modern-*.txt advance their game-advances.tsv value."""
    glyphs, code, rows, advance = {}, None, [], None
    from_table = name.startswith("modern-")

    def flush():
        if code is None:
            return
        if from_table:
            width = game_table()[code]
        else:
            width = advance if advance is not None else len(rows[0]) + 1
        glyphs[code] = (rows, width * 100)

    for line in (GLYPHS / name).read_text(encoding="utf-8").splitlines():
        if line.startswith(("glyph U+", "base ", "mark ")):
            flush()
            code = int(line.split()[1][2:], 16) if line.startswith("glyph") else None
            rows, advance = [], None
        elif line.startswith("advance "):
            advance = int(line.split()[1])
        elif line.startswith(("compose ", "copy ")):
            rows = None
        elif line and line[0] in "#." and rows is not None:
            rows.append(line.strip())
    flush()
    return glyphs


def table_design_files() -> list[str]:
    return sorted(path.name for path in GLYPHS.glob("modern-*.txt"))


@functools.cache
def own_glyphs(face: str) -> dict[int, tuple[list[str] | None, int]]:
    files = {"enchanting": ["enchanting.txt"], "illager": ["illager.txt"],
             "legacy": ["legacy-ascii.txt", "legacy-latin.txt", "legacy-controls.txt"],
             "modern": ["legacy-ascii.txt", "legacy-latin.txt", "modern.txt",
                        *table_design_files()]}[face.split("-")[0]]
    glyphs = {}
    for name in files:
        glyphs.update(read_own(name))
    return glyphs


def drawn_glyphs(face: str) -> dict[int, list[str]]:
    """The own glyphs drawn as rows (not made by directives)."""
    return {code: rows for code, (rows, _) in own_glyphs(face).items() if rows is not None}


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
    own = drawn_glyphs(face)
    if code in own:
        rows, pixel, top = own[code], 100, 900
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

@pytest.mark.stress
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


@pytest.mark.parametrize("face", MAIN)
def test_ascii_takes_the_game_advances(open_face, face):
    """Both generations: printable ASCII advances as game-advances.tsv says (so "," and ";"
    200, "@" and "~" 700, the modern parentheses 400), except that the legacy faces draw the
    seven marks of MODERN_NARROWER one pixel wider."""
    wider = 100 if face.startswith("legacy") else 0
    bold = 100 if is_bold(face) else 0
    got = {chr(code): advance(open_face, face, chr(code)) for code in range(0x20, 0x7F)}
    assert got == {chr(code): game_table()[code] * 100 + bold
                   + (wider if chr(code) in MODERN_NARROWER else 0) for code in range(0x20, 0x7F)}


# Rows of game-advances.tsv that the modern faces give otherwise, and why.
MODERN_DEPARTURES = {
    # U+200C joins nothing and takes no room in any face: bold cannot widen it.
    0x200C: {"bold": 0},
}


def undrawn_table_characters() -> list[int]:
    return sorted(set(game_table()) - set(own_glyphs("modern")))


@pytest.mark.parametrize("face", [f for f in MAIN if f.startswith("modern")])
def test_modern_faces_match_the_game_table(open_face, face):
    """Every row: the table's value x 100 in the regular and italic faces, 100 more in bold.
    While characters still lack an own design, they come from Unifont and the test fails as
    expected, naming them."""
    font, cmap, _ = open_face(face)
    undrawn = set(undrawn_table_characters())
    wrong = {}
    for code, value in game_table().items():
        expected = value * 100 + (100 if is_bold(face) else 0)
        expected = MODERN_DEPARTURES.get(code, {}).get(variant_of(face).split("-")[0], expected)
        got = font["hmtx"][cmap[code]][0] if code in cmap else None
        if got != expected and code not in undrawn:
            wrong[f"U+{code:04X}"] = (got, expected)
    assert wrong == {}
    if undrawn:
        pytest.xfail(f"{len(undrawn)} characters of game-advances.tsv have no own design yet: "
                     + " ".join(f"U+{code:04X}" for code in sorted(undrawn)))


# Usable rows of legacy-unicode-advances.tsv that the legacy faces leave unmapped, and why:
# the two noncharacters have no Unifont glyph, and the legacy faces end at U+FFFD.
LEGACY_UNMAPPED = {0xFFFE, 0xFFFF}


@pytest.mark.stress
@pytest.mark.parametrize("face", [f for f in MAIN if f.startswith("legacy")])
def test_legacy_faces_match_the_legacy_table(open_face, face):
    """Every row whose value is not 1 and that is no control character: the value x 100 in
    the regular and italic faces, 50 more in bold (Unifont's half-scale pixel)."""
    font, cmap, _ = open_face(face)
    rows = usable_legacy_rows()
    assert LEGACY_UNMAPPED <= rows.keys()
    got = {code: font["hmtx"][cmap[code]][0] for code in rows if code in cmap}
    expected = {code: value * 100 + (50 if is_bold(face) else 0)
                for code, value in rows.items() if code not in LEGACY_UNMAPPED}
    assert got == expected


@pytest.mark.parametrize("face", MAIN)
def test_zero_width_non_joiner_is_empty(open_face, face):
    font, cmap, _ = open_face(face)
    assert advance(open_face, face, "\u200c") == 0
    assert font["glyf"][cmap[0x200C]].numberOfContours == 0


@pytest.mark.parametrize("variant", STYLE)
def test_modern_marks_are_one_pixel_narrower(open_face, variant):
    legacy = {ch: advance(open_face, f"legacy-{variant}", ch) for ch in MODERN_NARROWER}
    modern = {ch: advance(open_face, f"modern-{variant}", ch) for ch in MODERN_NARROWER}
    assert modern == {ch: value - 100 for ch, value in legacy.items()}
    assert legacy == {ch: own_glyphs("legacy")[ord(ch)][1] + (100 if "bold" in variant else 0)
                      for ch in MODERN_NARROWER}


@pytest.mark.stress
@pytest.mark.parametrize("face", MAIN)
def test_every_advance_follows_its_source(open_face, face):
    """Every mapped character: own designs their grid advance (in the modern-*.txt files the
    table's), Unifont glyphs their row of the legacy table in the legacy faces and otherwise
    their inked width plus 100 (400 when blank); bold one pixel of the glyph's grid more,
    except where the advance is zero."""
    font, cmap, _ = open_face(face)
    own = own_glyphs(face)
    legacy_rows = usable_legacy_rows() if face.startswith("legacy") else {}
    hmtx = font["hmtx"]
    bmp = {code: name for code, name in cmap.items() if code <= 0xFFFF}
    wrong = {}
    for code, name in bmp.items():
        if code in own:
            expected = own[code][1] + (100 if is_bold(face) and own[code][1] else 0)
        elif code in legacy_rows:
            expected = legacy_rows[code] * 100 + (50 if is_bold(face) else 0)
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
        assert len(cmap) == 57086
    else:
        assert plane1 == {code for code in game_table() if code > 0xFFFF}
        pictographs = plane1 - GOTHIC
        assert GOTHIC <= plane1 and len(pictographs) == 13
        assert 0x1F327 in pictographs and 0x1F48E not in pictographs
        assert len(cmap) == 57126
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
TABLE_DESIGN_SAMPLE_STEP = 12  # tracing is the same for all; every 12th keeps the test quick


def sample_codes(face: str) -> list[int]:
    drawn = drawn_glyphs(face)
    table_designs = ({code for name in table_design_files() for code in read_own(name)}
                     if face.startswith("modern") else set())
    codes = sorted(code for code in drawn if code not in table_designs)
    codes += sorted(code for code in drawn if code in table_designs)[::TABLE_DESIGN_SAMPLE_STEP]
    if face in MAIN:
        codes += [c for c in UNIFONT_SAMPLES if c not in own_glyphs(face)]
    return codes


def winding_cases():
    return [(face, code) for face in FACES for code in sample_codes(face)]


def x_at(face: str, x: float, y: float) -> float:
    return x + (y - 300) / 4 if is_italic(face) else x


@pytest.mark.stress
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
    codes = [code for code in game_table() if code > 0xFFFF and code in undrawn_table_characters()]
    if not codes:
        pytest.skip("every plane-1 character of the modern faces is an own design")
    for code in codes:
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


@pytest.mark.stress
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
FIXED_FILES = ("legacy-ascii.txt", "legacy-latin.txt", "modern.txt", "legacy-controls.txt",
               "enchanting.txt", "illager.txt")


@pytest.fixture
def glyph_dir(tmp_path):
    """A glyph directory with our six fixed files and no table designs; a test writes the
    files it is about over them."""
    directory = tmp_path / "glyphs"
    directory.mkdir()
    for name in FIXED_FILES:
        (directory / name).write_bytes((GLYPHS / name).read_bytes())
    return directory


def read_sources_raising(directory: pathlib.Path, files: dict[str, str]) -> str:
    """Write the files, read the directory as the generator does and give the error text."""
    for name, text in files.items():
        (directory / name).write_text(text, encoding="utf-8")
    designs = generator_module("own_designs")
    tables = generator_module("advance_tables")
    with pytest.raises(generator_module("glyph_sources").GlyphSourceError) as error:
        designs.read_sources(directory, tables.game_advances())
    return str(error.value)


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
    ("legacy-ascii.txt", rows("glyph U+002C comma", *[".#"] * 10),
     "legacy-ascii.txt:1: U+002C advances 3 (2 columns + 1), must advance 2 (1 columns)"),
    ("legacy-latin.txt", rows("glyph U+00E9 e acute", *A_ROWS),
     "legacy-latin.txt:1: U+00E9 must state its advance ('advance 8')"),
    ("modern.txt", rows("glyph U+0028 (", *[r[:4] for r in A_ROWS]),
     "modern.txt:1: U+0028 advances 5 (4 columns + 1), must advance 4 (3 columns)"),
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
def test_malformed_fixed_source_names_file_and_line(glyph_dir, name, text, message):
    assert read_sources_raising(glyph_dir, {name: text}) == f"{glyph_dir}/{message}"


ACUTE = rows("mark acute above", ".#", "#.")
A_GRAVE = rows("glyph U+00C0 A grave", *A_ROWS)


@pytest.mark.parametrize("files, message", [
    ({"modern-x.txt": rows("glyph U+00C0 A grave", *[r + "#" for r in A_ROWS])},
     "modern-x.txt:1: U+00C0 has ink in columns 0-5, but its advance 6 in game-advances.tsv "
     "leaves room for columns 0-4 (5 wide)"),
    ({"modern-x.txt": rows("glyph U+00C0 A grave", *["." + r for r in A_ROWS])},
     "modern-x.txt:1: U+00C0 has ink in columns 1-5, but its advance 6 in game-advances.tsv "
     "leaves room for columns 0-4 (5 wide)"),
    ({"modern-x.txt": rows("glyph U+4E00 one", *A_ROWS)},
     "modern-x.txt:1: U+4E00 is not in game-advances.tsv (modern-x.txt holds designs of the "
     "table's characters only)"),
    ({"modern-x.txt": rows("glyph U+00C0 A grave", "advance 6", *A_ROWS)},
     "modern-x.txt:1: U+00C0 takes its advance 6 from game-advances.tsv: remove the 'advance' "
     "line"),
    ({"modern-a.txt": A_GRAVE, "modern-b.txt": A_GRAVE},
     "modern-b.txt:1: U+00C0 is defined twice: at modern-a.txt:1 and here"),
    ({"modern-x.txt": rows("glyph U+0041 A", *A_ROWS)},
     "modern-x.txt:1: U+0041 is defined twice: at legacy-ascii.txt:{a_line} and here"),
    ({"modern-a.txt": ACUTE, "modern-b.txt": "\n\n" + ACUTE},
     "modern-b.txt:3: mark acute is defined twice: at modern-a.txt:1 and here"),
    ({"modern-x.txt": rows("glyph U+00C1 A acute", "compose U+0041 acut")},
     "modern-x.txt:1: U+00C1: unknown mark 'acut' (no 'mark' of that name in any glyph file)"),
    ({"modern-x.txt": rows("glyph U+00C1 A acute", "compose A.shrt acute"), "modern-m.txt": ACUTE},
     "modern-x.txt:1: U+00C1: unknown source A.shrt (no base of that name in any glyph file)"),
    ({"modern-x.txt": rows("glyph U+0410 A", "copy U+0391")},
     "modern-x.txt:1: U+0410: unknown source U+0391 (no own design of the modern faces of that "
     "name in any glyph file)"),
    ({"modern-x.txt": rows("glyph U+00C0 A", "copy U+00C1", "", "glyph U+00C1 A", "copy U+00C0")},
     "modern-x.txt:1: U+00C0: directives form a cycle: U+00C0 -> U+00C1 -> U+00C0"),
    ({"modern-x.txt": rows("glyph U+00C9 E acute", "compose U+0045 acute"), "modern-m.txt": ACUTE},
     "modern-x.txt:1: U+00C9: compose U+0045 acute: needs 1 row(s) above row 0"),
    ({"modern-x.txt": rows("glyph U+0107 c acute", "compose U+0063 acute@-3,0"),
      "modern-m.txt": ACUTE},
     "modern-x.txt:1: U+0107: compose U+0063 acute: needs 1 column(s) left of column 0"),
    ({"modern-x.txt": rows("glyph U+00C1 A acute", "compose U+0041 acute@1")},
     "modern-x.txt:2: U+00C1: malformed mark 'acute@1' (expected NAME or NAME@DX,DY, e.g. "
     "acute@1,-1)"),
    ({"modern-x.txt": rows("glyph U+00C1 A acute", "compose U+0041")},
     "modern-x.txt:2: U+00C1: malformed compose (expected 'compose SOURCE MARK[@DX,DY] ...', "
     "SOURCE a U+XXXX or a base name)"),
    ({"modern-x.txt": rows("glyph U+0410 A", "copy U+0041", *A_ROWS)},
     "modern-x.txt:3: U+0410: rows after a directive (a directive must be the glyph's only "
     "body line)"),
    ({"modern-x.txt": rows("glyph U+0410 A", *A_ROWS[:3], "copy U+0041")},
     "modern-x.txt:5: U+0410: a directive must be the glyph's only body line"),
    ({"modern-x.txt": rows("mark acute top", ".#")},
     "modern-x.txt:1: malformed mark header (expected 'mark NAME above|below|overlay', a name "
     "of lower-case words joined by '-')"),
    ({"modern-x.txt": rows("mark acute above", ".#", "#.", ".#", "#.")},
     "modern-x.txt:5: mark acute has more than 3 rows"),
    ({"modern-x.txt": rows("mark acute above", "..", "..")},
     "modern-x.txt:1: mark acute has no ink (a mark needs 1 to 3 rows with at least one '#')"),
    ({"modern-x.txt": rows("mark acute above", "compose U+0041 grave")},
     "modern-x.txt:2: mark acute: a mark is drawn, not composed"),
    ({"modern-x.txt": rows("base A short", *A_ROWS)},
     "modern-x.txt:1: malformed base header (expected 'base NAME', a name of letters, digits, "
     "'.', '-' and '_')"),
    ({"modern-x.txt": rows("base A.short", *A_ROWS[:4])},
     "modern-x.txt:5: base A.short has 4 rows, a base needs exactly 10"),
])
def test_malformed_table_design_names_glyph_file_and_line(glyph_dir, files, message):
    ascii_lines = (GLYPHS / "legacy-ascii.txt").read_text(encoding="utf-8").splitlines()
    a_line = ascii_lines.index("glyph U+0041 A") + 1
    expected = message.format(a_line=a_line)
    assert read_sources_raising(glyph_dir, files) == f"{glyph_dir}/{expected}"


def grid(*lines: str) -> tuple[int, ...]:
    return tuple(sum(1 << c for c, ch in enumerate(line) if ch == "#") for line in lines)


O_LOWER = [BLANK] * 4 + [".###.", "#...#", "#...#", "#...#", ".###.", BLANK]
I_LOWER = ["."] * 4 + ["#"] * 5 + ["."]


@pytest.mark.parametrize("source, marks, expected", [
    # above: centred over the ink, lowest row two rows over the top ink row
    (O_LOWER, [("above", ["#"], 0, 0)],
     [BLANK, BLANK, "..#..", BLANK, *O_LOWER[4:]]),
    # half a pixel off: one column right
    (O_LOWER, [("above", ["##"], 0, 0)],
     [BLANK, BLANK, "..##.", BLANK, *O_LOWER[4:]]),
    # a second mark above stacks right on the first, with no gap row
    (O_LOWER, [("above", ["#.#"], 0, 0), ("above", [".#", "#."], 0, 0)],
     ["...#.", "..#..", ".#.#.", BLANK, *O_LOWER[4:]]),
    # below: the row under the lowest ink at or above the baseline; marks below stack down
    (O_LOWER, [("below", ["#"], 0, 0)], [*O_LOWER[:9], "..#.."]),
    # overlay: centred on the ink rows, rounded towards the top
    (O_LOWER, [("overlay", ["###"], 0, 0)],
     [*O_LOWER[:6], "#####", *O_LOWER[7:]]),
    (O_LOWER, [("overlay", ["#", "#"], 0, 0)],
     [*O_LOWER[:5], "#.#.#", "#.#.#", *O_LOWER[7:]]),
    # offsets move a mark right and down; a mark past the last column widens the bitmap
    (O_LOWER, [("above", ["#"], 3, -1)],
     [BLANK + ".", "....." + "#", *[r + "." for r in [BLANK, BLANK, *O_LOWER[4:]]]]),
    # a mark wider than its source is centred over it; an offset keeps it inside the grid
    (I_LOWER, [("above", ["#.#"], 1, 0)], [".", ".", "#.#", *I_LOWER[3:]]),
])
def test_marks_are_placed_by_rule(source, marks, expected):
    composition = generator_module("composition")
    width = max(len(line) for line in expected)
    placed = [(composition.Mark(composition.Bitmap(grid(*mark), len(mark[0])), position), dx, dy)
              for position, mark, dx, dy in marks]
    result = composition.compose(composition.Bitmap(grid(*source), len(source[0])), placed)
    assert (result.columns, result.rows) == (width, grid(*expected))


def test_missing_unifont_names_the_package(glyph_dir, tmp_path, capsys):
    generate = generator_module("generate")
    missing = tmp_path / "unifont.hex"
    assert generate.main(["--output", str(tmp_path / "out"), "--glyphs", str(glyph_dir),
                          "--unifont-hex", str(missing), "--quiet"]) == 1
    assert capsys.readouterr().err == (
        f"error: {missing}: GNU Unifont's unifont.hex is missing; install the Debian package "
        "`unifont` (or point QUARNEL_UNIFONT_HEX at the file)\n")


def table_with_row(tmp_path: pathlib.Path, name: str, row: str) -> tuple[pathlib.Path, int]:
    """A copy of a width table with row inserted after its first row, and that row's line."""
    lines = (TABLES / name).read_text(encoding="utf-8").splitlines()
    first = next(i for i, line in enumerate(lines) if line.startswith("U+"))
    lines.insert(first + 1, row)
    path = tmp_path / name
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path, first + 2


@pytest.mark.parametrize("option, name, row, message", [
    ("--game-table", "game-advances.tsv", "U+0041\tx\tLATIN CAPITAL LETTER A",
     "malformed advance 'x' (expected a whole number of pixels, 0 to 64)"),
    ("--game-table", "game-advances.tsv", "U+41\t6\tLATIN CAPITAL LETTER A",
     "malformed code point 'U+41' (expected U+ and 4 to 6 upper-case hex digits)"),
    ("--game-table", "game-advances.tsv", "U+0041\t6",
     "malformed row (expected 3 tab-separated fields, found 2)"),
    ("--game-table", "game-advances.tsv", "U+D800\t6\tSURROGATE",
     "U+D800 is not a Unicode scalar value"),
    ("--game-table", "game-advances.tsv", "U+0020\t4\tSPACE",
     "U+0020 is listed twice (first at line {first})"),
    ("--game-table", "game-advances.tsv", "U+0041\t\u00b2\tLATIN CAPITAL LETTER A",
     "malformed advance '\u00b2' (expected a whole number of pixels, 0 to 64)"),
    ("--game-table", "game-advances.tsv", "U+0041\t65\tLATIN CAPITAL LETTER A",
     "malformed advance '65' (expected a whole number of pixels, 0 to 64)"),
    ("--legacy-table", "legacy-unicode-advances.tsv", "U+00A0\t-1",
     "malformed advance '-1' (expected a whole number of pixels, 0 to 64)"),
])
def test_malformed_table_row_stops_the_generator(glyph_dir, tmp_path, capsys, option, name,
                                                 row, message):
    generate = generator_module("generate")
    table, line = table_with_row(tmp_path, name, row)
    assert generate.main(["--output", str(tmp_path / "out"), "--glyphs", str(glyph_dir),
                          option, str(table), "--quiet"]) == 1
    expected = message.format(first=line - 1)
    assert capsys.readouterr().err == f"error: {table}:{line}: {expected}\n"


def test_undrawn_table_characters_fall_back_to_unifont_with_a_warning(glyph_dir, tmp_path):
    if not UNIFONT_UPPER.is_file():
        pytest.skip(f"{UNIFONT_UPPER} missing (Debian package fonts-unifont)")
    generate = generator_module("generate")
    hex_file = tmp_path / "unifont.hex"
    hex_file.write_text("0041:" + "00" * 16 + "\n", encoding="ascii")
    args = generate.parse_arguments(["--output", str(tmp_path / "out"), "--glyphs",
                                     str(glyph_dir), "--unifont-hex", str(hex_file)])
    said = []
    inputs = generate.read_inputs(args, ["modern-regular"], said.append)
    fixed = set(range(0x20, 0x7F)) | {0xA7, 0xE9, 0x200C, 0x1F525}
    undrawn = set(game_table()) - fixed
    assert said == [f"fonts: warning: {len(undrawn)} characters of game-advances.tsv have no "
                    "own design yet; the modern faces draw them from GNU Unifont "
                    "(fonts/preview.py --missing lists them)"]
    assert set(inputs.plane1) == {code for code in undrawn if code > 0xFFFF}


def test_preview_lists_every_error_of_the_files_with_file_and_line(glyph_dir, tmp_path, capsys):
    pytest.importorskip("PIL")
    preview = generator_module("preview")
    source = glyph_dir / "modern-x.txt"
    source.write_text(rows("mark acute above", ".#", "#.", "", "glyph U+00C1 A acute",
                           "compose U+0041 acute", "", "glyph U+00E1 a acute",
                           "compose U+0061 acutee", "", "glyph U+00C0 A grave",
                           *[r + "#" for r in A_ROWS]), encoding="utf-8")
    image = tmp_path / "preview.png"
    assert preview.main([str(source), "-o", str(image)]) == 1
    out, err = capsys.readouterr()
    assert err.splitlines() == [
        f"{source}:5: U+00C1: compose U+0041 acute: needs 1 row(s) above row 0",
        f"{source}:8: U+00E1: unknown mark 'acutee' (no 'mark' of that name in any glyph file)",
        f"{source}:11: U+00C0 has ink in columns 0-5, but its advance 6 in game-advances.tsv "
        "leaves room for columns 0-4 (5 wide)"]
    assert out == f"{image}: 4 definitions drawn, 3 error(s)\n"
    assert image.is_file()


def test_preview_lists_the_table_characters_without_a_design(glyph_dir, capsys):
    preview = generator_module("preview")
    (glyph_dir / "modern-x.txt").write_text(rows("glyph U+00C1 A acute", *A_ROWS),
                                            encoding="utf-8")
    assert preview.main(["--missing", "--range", "00BF-00C2", "--glyphs", str(glyph_dir)]) == 0
    assert capsys.readouterr().out == (
        "U+00BF\t6\t\u00bf\tINVERTED QUESTION MARK\n"
        "U+00C0\t6\t\u00c0\tLATIN CAPITAL LETTER A WITH GRAVE\n"
        "U+00C2\t6\t\u00c2\tLATIN CAPITAL LETTER A WITH CIRCUMFLEX\n"
        "3 of 4 table characters have no design\n")
