#!/usr/bin/env python3
"""Generates quarnel's ten TrueType faces from the own pixel designs and GNU Unifont.

    generate.py --output DIR [--glyphs DIR] [--unifont-hex FILE] [--unifont-upper FILE]
                [--jobs N] [--face NAME ...] [--force]

The output directory doubles as a cache: it keeps a stamp with a hash of every input (the
glyph sources, both Unifont files, this generator's code and the fontTools version).  When
the stamp matches, nothing is regenerated; the faces are only touched so that a build tool
comparing times sees them as fresh.  Malformed sources stop the generation with the file and
line at fault.
"""

from __future__ import annotations

import argparse
import hashlib
import multiprocessing
import os
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from bitmaps import PixelGlyph  # noqa: E402
from glyph_sources import SOURCE_FILES, GlyphSourceError, read_sources  # noqa: E402
from unifont import UnifontError, read_hex, read_otf  # noqa: E402

DEFAULT_UNIFONT_HEX = Path("/usr/share/unifont/unifont.hex")
DEFAULT_UNIFONT_UPPER = Path("/usr/share/fonts/opentype/unifont/unifont_upper.otf")
CODE_FILES = ("generate.py", "glyph_sources.py", "bitmaps.py", "unifont.py", "face_writer.py")
STAMP = "faces.stamp"

# The modern faces reach beyond the BMP for the Gothic letters and a few pictographs of the
# game's world; U+1F600 and the other faces stay unmapped and fall back to glyph 0.
GOTHIC = tuple(range(0x10330, 0x1034B))
PICTOGRAPHS = (
    0x1F30A,  # water wave
    0x1F356,  # meat on bone
    0x1F3A3,  # fishing pole and fish
    0x1F3F9,  # bow and arrow
    0x1F48E,  # gem stone
    0x1F514,  # bell
    0x1F525,  # fire
    0x1F531,  # trident emblem
    0x1F5E1,  # dagger knife
    0x1F6E1,  # shield
    0x1F9EA,  # test tube
    0x1FA93,  # axe
    0x1FAA3,  # bucket
)
PLANE1 = GOTHIC + PICTOGRAPHS

# name -> (family, bold, italic); the order puts the large faces first for the worker pool
FACES = {
    "legacy-regular": ("Quarnel Legacy", False, False),
    "legacy-bold": ("Quarnel Legacy", True, False),
    "legacy-italic": ("Quarnel Legacy", False, True),
    "legacy-bold-italic": ("Quarnel Legacy", True, True),
    "modern-regular": ("Quarnel Modern", False, False),
    "modern-bold": ("Quarnel Modern", True, False),
    "modern-italic": ("Quarnel Modern", False, True),
    "modern-bold-italic": ("Quarnel Modern", True, True),
    "enchanting": ("Quarnel Enchanting", False, False),
    "illager": ("Quarnel Illager", False, False),
}

UNIFONT_NOTE = ("Pixel designs of the quarnel project; all other glyphs from GNU Unifont "
                "(GPL-2.0-or-later with the GNU font embedding exception).")


def notdef_glyph() -> PixelGlyph:
    """Glyph 0: a frame one pixel thick, 5 by 8 pixels of 100 units, advancing 600."""
    edge, side = 0b11111, 0b10001
    return PixelGlyph((edge,) + (side,) * 6 + (edge,), 5, 100, 800, 600)


class Inputs:
    """Everything a face is made from, read once in the parent process."""

    def __init__(self, sources: dict, bmp: dict[int, PixelGlyph], plane1: dict[int, PixelGlyph]):
        self.sources = sources
        self.bmp = bmp
        self.plane1 = plane1

    def own(self, *files: str) -> dict[int, PixelGlyph]:
        glyphs: dict[int, PixelGlyph] = {}
        for name in files:
            glyphs.update({code: g.pixel_glyph() for code, g in self.sources[name].items()})
        return glyphs

    def characters(self, face: str) -> dict[int, PixelGlyph]:
        if face == "enchanting":
            return self.own("enchanting.txt")
        if face == "illager":
            return self.own("illager.txt")
        characters = dict(self.bmp)
        if face.startswith("legacy"):
            characters.update(self.own("legacy-ascii.txt", "legacy-latin.txt",
                                       "legacy-controls.txt"))
        else:
            characters.update(self.plane1)
            characters.update(self.own("legacy-ascii.txt", "legacy-latin.txt", "modern.txt"))
        return characters


_INPUTS: Inputs | None = None  # set before the worker processes fork


def _build(task: tuple[str, str]) -> tuple[str, int, int, float]:
    from face_writer import FaceSpec, build_face, save_face

    face, output = task
    started = time.perf_counter()
    family, bold, italic = FACES[face]
    main = face.startswith(("legacy", "modern"))
    spec = FaceSpec(family, bold, italic, full_unicode_cmap=face.startswith("modern"),
                    note=UNIFONT_NOTE if main else None)
    characters = _INPUTS.characters(face)
    font = build_face(spec, characters, notdef_glyph())
    target = Path(output) / f"{face}.ttf"
    partial = target.with_name(f".{target.name}.{os.getpid()}.tmp")
    save_face(font, partial)
    os.replace(partial, target)
    return face, len(characters), target.stat().st_size, time.perf_counter() - started


def input_hash(glyphs: Path, unifont_hex: Path, unifont_upper: Path) -> str:
    import fontTools

    digest = hashlib.sha256()

    def add(label: str, data: bytes) -> None:
        digest.update(f"{label}\0{len(data)}\0".encode())
        digest.update(data)

    for name in SOURCE_FILES:
        path = glyphs / name
        add(name, path.read_bytes() if path.is_file() else b"")
    for label, path in (("unifont.hex", unifont_hex), ("unifont_upper.otf", unifont_upper)):
        add(label, path.read_bytes() if path.is_file() else b"")
    for name in CODE_FILES:
        add(name, (HERE / name).read_bytes())
    add("fontTools", fontTools.version.encode())
    return digest.hexdigest()


def _usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=Path, required=True, help="directory of the faces")
    parser.add_argument("--glyphs", type=Path, default=HERE / "glyphs")
    parser.add_argument("--unifont-hex", type=Path, default=DEFAULT_UNIFONT_HEX)
    parser.add_argument("--unifont-upper", type=Path, default=DEFAULT_UNIFONT_UPPER)
    parser.add_argument("--jobs", type=int, default=_usable_cores(),
                        help="worker processes (default: the cores this process may use)")
    parser.add_argument("--face", action="append", choices=list(FACES),
                        help="generate only this face (repeatable); skips the cache")
    parser.add_argument("--force", action="store_true", help="ignore the cache stamp")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args(argv)
    say = (lambda *_: None) if args.quiet else (lambda text: print(text, flush=True))

    try:
        import fontTools  # noqa: F401
    except ImportError:
        print("error: the font generator needs fontTools (pip install fonttools)",
              file=sys.stderr)
        return 1

    started = time.perf_counter()
    faces = args.face or list(FACES)
    output: Path = args.output
    output.mkdir(parents=True, exist_ok=True)
    stamp = output / STAMP
    digest = input_hash(args.glyphs, args.unifont_hex, args.unifont_upper)
    targets = [output / f"{face}.ttf" for face in FACES]
    if (not args.face and not args.force and stamp.is_file()
            and stamp.read_text().strip() == digest and all(t.is_file() for t in targets)):
        for target in targets:
            os.utime(target)
        say(f"fonts: {len(targets)} faces in {output} are up to date")
        return 0

    try:
        sources = read_sources(args.glyphs)
        needs_unifont = any(face.startswith(("legacy", "modern")) for face in faces)
        needs_plane1 = any(face.startswith("modern") for face in faces)
        bmp = read_hex(args.unifont_hex) if needs_unifont else {}
        plane1 = read_otf(args.unifont_upper, list(PLANE1)) if needs_plane1 else {}
    except (GlyphSourceError, UnifontError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 1

    global _INPUTS
    _INPUTS = Inputs(sources, bmp, plane1)
    if not args.face:
        stamp.unlink(missing_ok=True)
    tasks = [(face, str(output)) for face in faces]
    jobs = max(1, min(args.jobs, len(tasks)))
    if jobs == 1:
        results = map(_build, tasks)
    else:
        pool = multiprocessing.get_context("fork").Pool(jobs)
        results = pool.imap_unordered(_build, tasks)
    for face, count, size, seconds in results:
        say(f"fonts: {face}.ttf  {count} characters  {size} bytes  {seconds:.1f} s")
    if jobs > 1:
        pool.close()
        pool.join()
    if not args.face:
        stamp.write_text(digest + "\n")
    say(f"fonts: generated {len(tasks)} faces with {jobs} processes in "
        f"{time.perf_counter() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
