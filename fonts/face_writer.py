"""Assembles one TrueType face from pixel glyphs with fontTools.

Outlines are traced and encoded here (bitmaps.py), so fontTools only lays out the tables; its
own bounding-box recalculation is switched off and every derived value (boxes, side bearings,
maxp, hhea extremes) is computed from the traced points.  The output is a pure function of
the glyphs: no timestamps, no tables beyond the ten the faces are made of.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import O_S_2f_2
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._g_l_y_f import Glyph

from bitmaps import SLANT, PixelGlyph, encode_simple_glyph, shear

UNITS_PER_EM = 1200
ASCENDER = 900
DESCENDER = -200
# 2024-01-01 00:00:00 in seconds since 1904-01-01; fixed so that equal inputs give equal bytes
TIMESTAMP = 3786825600


@dataclass(frozen=True)
class FaceSettings:
    family: str  # e.g. "Quarnel Legacy"
    bold: bool
    italic: bool
    full_unicode_cmap: bool  # add the format-12 (3, 10) subtable
    note: str | None = None  # licence note for the name table

    @property
    def style(self) -> str:
        if self.bold and self.italic:
            return "Bold Italic"
        return "Bold" if self.bold else "Italic" if self.italic else "Regular"


def glyph_name(code: int) -> str:
    return f"uni{code:04X}" if code <= 0xFFFF else f"u{code:05X}"


def build_face(settings: FaceSettings, characters: dict[int, PixelGlyph],
               notdef: PixelGlyph) -> TTFont:
    """The face for the given regular glyphs; settings.bold and .italic derive the variant."""
    order = [".notdef"] + [glyph_name(code) for code in sorted(characters)]
    sources = [notdef] + [characters[code] for code in sorted(characters)]
    glyphs: dict[str, Glyph] = {}
    metrics: dict[str, tuple[int, int]] = {}
    boxes = []
    max_points = max_contours = 0
    for name, source in zip(order, sources):
        if settings.bold:
            source = source.emboldened()
        contours = source.contours() if source.rows else []
        if settings.italic:
            contours = shear(contours)
        if contours:
            data, box = encode_simple_glyph(contours)
            glyphs[name] = Glyph(data)
            boxes.append((source.advance, box))
            metrics[name] = (source.advance, box[0])
            max_points = max(max_points, sum(len(c) for c in contours))
            max_contours = max(max_contours, len(contours))
        else:
            glyphs[name] = Glyph()
            metrics[name] = (source.advance, 0)

    font = TTFont(recalcBBoxes=False, recalcTimestamp=False)
    font.setGlyphOrder(order)
    _head(font, settings, boxes)
    _hhea(font, settings, boxes, metrics)
    _maxp(font, len(order), max_points, max_contours)
    _cmap(font, settings, {code: glyph_name(code) for code in characters})
    _os2(font, settings, characters, metrics)
    hmtx = font["hmtx"] = newTable("hmtx")
    hmtx.metrics = metrics
    loca = font["loca"] = newTable("loca")
    loca.offsets = []
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    _name(font, settings)
    _post(font, settings)
    return font


def save_face(font: TTFont, path: Path) -> None:
    font.save(str(path), reorderTables=True)


def _head(font: TTFont, settings: FaceSettings, boxes) -> None:
    head = font["head"] = newTable("head")
    head.tableVersion = 1.0
    head.fontRevision = 1.0
    head.checkSumAdjustment = 0
    head.magicNumber = 0x5F0F3CF5
    head.flags = 0b11  # baseline at y=0, left side bearing point at x=0
    head.unitsPerEm = UNITS_PER_EM
    head.created = head.modified = TIMESTAMP
    head.xMin = min(box[0] for _, box in boxes)
    head.yMin = min(box[1] for _, box in boxes)
    head.xMax = max(box[2] for _, box in boxes)
    head.yMax = max(box[3] for _, box in boxes)
    head.macStyle = (1 if settings.bold else 0) | (2 if settings.italic else 0)
    head.lowestRecPPEM = 12
    head.fontDirectionHint = 2
    head.indexToLocFormat = 1
    head.glyphDataFormat = 0


def _hhea(font: TTFont, settings: FaceSettings, boxes, metrics) -> None:
    hhea = font["hhea"] = newTable("hhea")
    hhea.tableVersion = 0x00010000
    hhea.ascent = ASCENDER
    hhea.descent = DESCENDER
    hhea.lineGap = 0
    hhea.advanceWidthMax = max(advance for advance, _ in metrics.values())
    hhea.minLeftSideBearing = min(box[0] for _, box in boxes)
    hhea.minRightSideBearing = min(advance - box[2] for advance, box in boxes)
    hhea.xMaxExtent = max(box[2] for _, box in boxes)
    # caret slope rise/run: upright, or the italic's 4:1
    hhea.caretSlopeRise, hhea.caretSlopeRun = (4, 1) if settings.italic else (1, 0)
    hhea.caretOffset = 0
    hhea.reserved0 = hhea.reserved1 = hhea.reserved2 = hhea.reserved3 = 0
    hhea.metricDataFormat = 0
    hhea.numberOfHMetrics = 0  # set when hmtx is compiled


def _maxp(font: TTFont, count: int, points: int, contours: int) -> None:
    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.numGlyphs = count
    maxp.maxPoints = points
    maxp.maxContours = contours
    maxp.maxCompositePoints = maxp.maxCompositeContours = 0
    maxp.maxZones = 1
    maxp.maxTwilightPoints = maxp.maxStorage = maxp.maxFunctionDefs = 0
    maxp.maxInstructionDefs = maxp.maxStackElements = maxp.maxSizeOfInstructions = 0
    maxp.maxComponentElements = maxp.maxComponentDepth = 0


def _os2(font: TTFont, settings: FaceSettings, characters, metrics) -> None:
    os2 = font["OS/2"] = newTable("OS/2")
    os2.version = 4
    widths = [advance for advance, _ in metrics.values() if advance > 0]
    os2.xAvgCharWidth = round(sum(widths) / len(widths))
    os2.usWeightClass = 700 if settings.bold else 400
    os2.usWidthClass = 5
    os2.fsType = 0  # installable embedding
    os2.ySubscriptXSize = os2.ySuperscriptXSize = 600
    os2.ySubscriptYSize = os2.ySuperscriptYSize = 600
    os2.ySubscriptXOffset = os2.ySuperscriptXOffset = 0
    os2.ySubscriptYOffset = 100
    os2.ySuperscriptYOffset = 400
    os2.yStrikeoutSize = 100
    os2.yStrikeoutPosition = 400
    os2.sFamilyClass = 0
    os2.panose = O_S_2f_2.Panose()
    os2.ulUnicodeRange1 = os2.ulUnicodeRange2 = os2.ulUnicodeRange3 = os2.ulUnicodeRange4 = 0
    os2.achVendID = "QRNL"
    # italic bit 0, bold bit 5, regular bit 6; bit 7 (use typographic metrics) stays clear
    os2.fsSelection = (1 if settings.italic else 0) | (1 << 5 if settings.bold else 0)
    if not (settings.bold or settings.italic):
        os2.fsSelection |= 1 << 6
    os2.usFirstCharIndex = min(min(characters), 0xFFFF)
    os2.usLastCharIndex = min(max(characters), 0xFFFF)
    os2.sTypoAscender = ASCENDER
    os2.sTypoDescender = DESCENDER
    os2.sTypoLineGap = 0
    os2.usWinAscent = ASCENDER
    os2.usWinDescent = -DESCENDER
    os2.ulCodePageRange1 = os2.ulCodePageRange2 = 0
    os2.sxHeight = 500
    os2.sCapHeight = 700
    os2.usDefaultChar = 0
    os2.usBreakChar = 0x20
    os2.usMaxContext = 0
    os2.recalcUnicodeRanges(font)
    os2.recalcCodePageRanges(font)


def _cmap(font: TTFont, settings: FaceSettings, mapping: dict[int, str]) -> None:
    cmap = font["cmap"] = newTable("cmap")
    cmap.tableVersion = 0
    bmp = {code: name for code, name in mapping.items() if code <= 0xFFFF}
    tables = []
    for platform, encoding in ((0, 3), (3, 1)):
        table = CmapSubtable.newSubtable(4)
        table.platformID, table.platEncID, table.language = platform, encoding, 0
        table.cmap = dict(bmp)
        tables.append(table)
    if settings.full_unicode_cmap:
        table = CmapSubtable.newSubtable(12)
        table.platformID, table.platEncID, table.language = 3, 10, 0
        table.cmap = dict(mapping)
        tables.append(table)
    cmap.tables = tables


def _name(font: TTFont, settings: FaceSettings) -> None:
    name = font["name"] = newTable("name")
    name.names = []
    full = settings.family if settings.style == "Regular" else f"{settings.family} {settings.style}"
    postscript = f"{settings.family.replace(' ', '')}-{settings.style.replace(' ', '')}"
    records = {1: settings.family, 2: settings.style, 3: f"quarnel: {full}: 1.000", 4: full,
               5: "Version 1.000", 6: postscript}
    if settings.note:
        records[13] = settings.note
    for name_id, text in records.items():
        name.setName(text, name_id, 3, 1, 0x409)


def _post(font: TTFont, settings: FaceSettings) -> None:
    post = font["post"] = newTable("post")
    post.formatType = 3.0
    post.italicAngle = -math.degrees(math.atan(SLANT)) if settings.italic else 0.0
    post.underlinePosition = -100
    post.underlineThickness = 100
    post.isFixedPitch = 0
    post.minMemType42 = post.maxMemType42 = post.minMemType1 = post.maxMemType1 = 0
