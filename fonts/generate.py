#!/usr/bin/env python3
"""Generates quarnel's ten TrueType faces from the own pixel designs and GNU Unifont.

    generate.py --output DIR [--glyphs DIR] [--game-table FILE] [--legacy-table FILE]
                [--unifont-hex FILE] [--unifont-upper FILE] [--jobs N] [--face NAME ...]
                [--force]

The two width tables (fonts/tables/) fix the advances: the modern faces' own designs advance
the game's widths, the legacy faces' Unifont glyphs the older game's.  A character of the
game's table that has no own design yet comes from Unifont, with a warning that counts them.

The output directory doubles as a cache: it keeps a stamp with a hash of every input (the
glyph sources, the width tables, both Unifont files, this generator's code and the fontTools
version).  When the stamp matches, nothing is regenerated; the faces are only touched so that
a build tool comparing times sees them as fresh.  Malformed sources or tables stop the
generation with the file and line at fault.
"""

from __future__ import annotations

import argparse
import hashlib
import multiprocessing
import os
import re
import sys
import time
from dataclasses import replace
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from advance_tables import (LEGACY_TABLE, GAME_TABLE, TableError, game_advances,  # noqa: E402
                            legacy_advances, usable_legacy_advances)
from bitmaps import PixelGlyph  # noqa: E402
from own_designs import SOURCE_FILES, OwnDesigns, read_sources, table_design_files  # noqa: E402
from glyph_sources import GlyphSourceError  # noqa: E402
from unifont import UnifontError, read_hex, read_otf  # noqa: E402

DEFAULT_UNIFONT_HEX = Path("/usr/share/unifont/unifont.hex")
DEFAULT_UNIFONT_UPPER = Path("/usr/share/fonts/opentype/unifont/unifont_upper.otf")
CODE_FILES = ("generate.py", "advance_tables.py", "glyph_sources.py", "composition.py",
              "own_designs.py", "bitmaps.py", "unifont.py", "face_writer.py")
STAMP = "faces.stamp"

# The ten faces come from the list the C++ core and the build also read, in its order, which puts
# the large faces first for the worker pool.
FACE_LIST = Path(__file__).resolve().parents[1] / "src" / "core" / "faces" / "face_list.def"
_FACE_ROW = re.compile(r"^QUARNEL_FACE\(\w+, *([a-z_]+)\)")


def read_face_list(path: Path = FACE_LIST) -> dict[str, tuple[str, bool, bool]]:
    """Face name -> (family name, bold, italic), from the rows of the shared face list."""
    faces = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        row = _FACE_ROW.match(line)
        if row:
            name = row.group(1).replace("_", "-")
            generation = name.split("-")[0]
            faces[name] = (f"Quarnel {generation.capitalize()}", "bold" in name, "italic" in name)
    if not faces:
        raise SystemExit(f"{path}: no QUARNEL_FACE rows")
    return faces


FACES = read_face_list()

UNIFONT_NOTE = ("Pixel designs of the quarnel project; all other glyphs from GNU Unifont "
                "(GPL-2.0-or-later with the GNU font embedding exception).")


def notdef_glyph() -> PixelGlyph:
    """Glyph 0: a frame one pixel thick, 5 by 8 pixels of 100 units, advancing 600."""
    edge, side = 0b11111, 0b10001
    return PixelGlyph((edge,) + (side,) * 6 + (edge,), 5, 100, 800, 600)


class Inputs:
    """Everything a face is made from, read once in the parent process."""

    def __init__(self, designs: OwnDesigns, bmp: dict[int, PixelGlyph],
                 plane1: dict[int, PixelGlyph], legacy_widths: dict[int, int]):
        self.designs = designs
        self.bmp = bmp
        self.plane1 = plane1  # Unifont's plane-1 glyphs of the table still without a design
        self.legacy_widths = legacy_widths  # the usable rows of the legacy table

    def characters(self, face: str) -> dict[int, PixelGlyph]:
        if face in ("enchanting", "illager"):
            return self.designs.alphabet(f"{face}.txt")
        if face.startswith("legacy"):
            characters = self.legacy_unifont()
            characters.update(self.designs.legacy())
        else:
            characters = dict(self.bmp)
            characters.update(self.plane1)
            characters.update(self.designs.modern())
        return characters

    def legacy_unifont(self) -> dict[int, PixelGlyph]:
        """Unifont at half scale, as the older game drew these characters, with its widths."""
        widths = self.legacy_widths
        return {code: replace(glyph, advance=widths[code] * 100) if code in widths else glyph
                for code, glyph in self.bmp.items()}


_INPUTS: Inputs | None = None  # set before the worker processes fork


def _build(task: tuple[str, str]) -> tuple[str, int, int, float]:
    from face_writer import FaceSettings, build_face, save_face

    face, output = task
    started = time.perf_counter()
    family, bold, italic = FACES[face]
    main = face.startswith(("legacy", "modern"))
    settings = FaceSettings(family, bold, italic, full_unicode_cmap=face.startswith("modern"),
                            note=UNIFONT_NOTE if main else None)
    characters = _INPUTS.characters(face)
    font = build_face(settings, characters, notdef_glyph())
    target = Path(output) / f"{face}.ttf"
    partial = target.with_name(f".{target.name}.{os.getpid()}.tmp")
    save_face(font, partial)
    os.replace(partial, target)
    return face, len(characters), target.stat().st_size, time.perf_counter() - started


def input_hash(glyphs: Path, tables: tuple[Path, Path], unifont_hex: Path,
               unifont_upper: Path) -> str:
    import fontTools

    digest = hashlib.sha256()

    def add(label: str, data: bytes) -> None:
        digest.update(f"{label}\0{len(data)}\0".encode())
        digest.update(data)

    for path in [glyphs / name for name in SOURCE_FILES] + table_design_files(glyphs):
        add(path.name, path.read_bytes() if path.is_file() else b"")
    for label, path in (("game table", tables[0]), ("legacy table", tables[1]),
                        ("unifont.hex", unifont_hex), ("unifont_upper.otf", unifont_upper)):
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


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=Path, required=True, help="directory of the faces")
    parser.add_argument("--glyphs", type=Path, default=HERE / "glyphs")
    parser.add_argument("--game-table", type=Path, default=GAME_TABLE)
    parser.add_argument("--legacy-table", type=Path, default=LEGACY_TABLE)
    parser.add_argument("--unifont-hex", type=Path, default=DEFAULT_UNIFONT_HEX)
    parser.add_argument("--unifont-upper", type=Path, default=DEFAULT_UNIFONT_UPPER)
    parser.add_argument("--jobs", type=int, default=_usable_cores(),
                        help="worker processes (default: the cores this process may use)")
    parser.add_argument("--face", action="append", choices=list(FACES),
                        help="generate only this face (repeatable); skips the cache")
    parser.add_argument("--force", action="store_true", help="ignore the cache stamp")
    parser.add_argument("--quiet", action="store_true")
    return parser.parse_args(argv)


def read_inputs(args: argparse.Namespace, faces: list[str], say) -> Inputs:
    """Everything the faces need; raises the readers' errors, which name file and line."""
    table = game_advances(args.game_table)
    legacy_widths = usable_legacy_advances(legacy_advances(args.legacy_table))
    designs = read_sources(args.glyphs, table)
    needs_unifont = any(face.startswith(("legacy", "modern")) for face in faces)
    bmp = read_hex(args.unifont_hex) if needs_unifont else {}
    own = designs.modern()
    undrawn = sorted(code for code in table if code not in own)
    if undrawn and any(face.startswith("modern") for face in faces):
        say(f"fonts: warning: {len(undrawn)} characters of game-advances.tsv have no own "
            "design yet; the modern faces draw them from GNU Unifont "
            "(fonts/preview.py --missing lists them)")
    needs_plane1 = [code for code in undrawn if code > 0xFFFF]
    plane1 = read_otf(args.unifont_upper, needs_plane1) if needs_plane1 else {}
    return Inputs(designs, bmp, plane1, legacy_widths)


def generate(tasks: list[tuple[str, str]], jobs: int, say) -> None:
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


def main(argv: list[str] | None = None) -> int:
    args = parse_arguments(argv)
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
    digest = input_hash(args.glyphs, (args.game_table, args.legacy_table), args.unifont_hex,
                        args.unifont_upper)
    targets = [output / f"{face}.ttf" for face in FACES]
    if (not args.face and not args.force and stamp.is_file()
            and stamp.read_text().strip() == digest and all(t.is_file() for t in targets)):
        for target in targets:
            os.utime(target)
        say(f"fonts: {len(targets)} faces in {output} are up to date")
        return 0

    global _INPUTS
    try:
        _INPUTS = read_inputs(args, faces, say)
    except (GlyphSourceError, TableError, UnifontError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    if not args.face:
        stamp.unlink(missing_ok=True)
    tasks = [(face, str(output)) for face in faces]
    jobs = max(1, min(args.jobs, len(tasks)))
    generate(tasks, jobs, say)
    if not args.face:
        stamp.write_text(digest + "\n")
    say(f"fonts: generated {len(tasks)} faces with {jobs} processes in "
        f"{time.perf_counter() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
