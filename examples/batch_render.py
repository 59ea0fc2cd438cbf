"""Render thousands of server MOTDs across processes, and report the throughput per worker count.

Every quarnel object pickles, so texts, options and font systems go to worker processes as
arguments and the rendered images come back as results. A FontSystem travels as its version
alone: each worker parses its faces once, on first use, and keeps them for the batches after.

The same function runs unchanged under Ray (`ray.remote(render_batch).remote(...)`) or Dask
(`client.map(render_batch, batches, ...)`), which pickle their arguments the same way.

Usage: python examples/batch_render.py [OUT_DIR] [--count N] [--workers 1,2,4]
"""

import argparse
import concurrent.futures
import os
import pathlib
import sys
import time

from PIL import Image

from quarnel import FontSystem, LayoutOptions, Quarnel, RenderResult, render

SIZE = 24  # twice the game's 1x scale
WIDTH = 540  # the server list's MOTD box at that scale
HEIGHT = 40  # two lines and their shadow
BATCH = 50  # MOTDs per task: enough work to outweigh sending it

COLOURS = "0123456789abcdef"
WORDS = ["Survival", "Skyblock", "Creative", "PvP arena", "Minigames", "Events", "Ranked", "Factions"]


def motds(count: int) -> list[Quarnel]:
    """Two-line MOTDs of varied colours and lengths, as servers write them in legacy codes."""
    out = []
    for i in range(count):
        first = f"§{COLOURS[i % 16]}§lServer #{i}§r §7[1.{i % 22}]"
        second = " | ".join(f"§{COLOURS[(i + k) % 16]}{WORDS[(i + k) % len(WORDS)]}" for k in range(1 + i % 5))
        out.append(Quarnel.parse(first + "\n" + second))
    return out


def render_batch(texts: list[Quarnel], fonts: FontSystem, options: LayoutOptions) -> list[RenderResult]:
    """What each worker runs: every argument and result crosses the process boundary by pickle."""
    return [render(fonts, text, WIDTH, HEIGHT, options) for text in texts]


def run(texts: list[Quarnel], workers: int) -> tuple[list[RenderResult], float]:
    """Renders all `texts` with `workers` processes; returns the images and the seconds it took
    (the pool is started and its faces are loaded before the clock starts)."""
    fonts = FontSystem.modern()
    options = LayoutOptions(SIZE).with_max_width(WIDTH).with_line_spacing(-6).with_shadow(True)
    batches = [texts[i:i + BATCH] for i in range(0, len(texts), BATCH)]
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        list(pool.map(render_batch, [texts[:1]] * workers, [fonts] * workers, [options] * workers))  # warm up
        start = time.perf_counter()
        results = pool.map(render_batch, batches, [fonts] * len(batches), [options] * len(batches))
        images = [image for batch in results for image in batch]
        return images, time.perf_counter() - start


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Render many MOTDs across processes.")
    parser.add_argument("out_dir", nargs="?", default="build/examples", type=pathlib.Path)
    parser.add_argument("--count", type=int, default=4000, help="how many MOTDs to render")
    parser.add_argument("--workers", default=",".join(str(n) for n in sorted({1, 2, os.cpu_count() or 1})),
                        help="comma-separated worker counts to try")
    args = parser.parse_args(argv)
    texts = motds(args.count)
    args.out_dir.mkdir(parents=True, exist_ok=True)
    for workers in (int(n) for n in args.workers.split(",")):
        images, seconds = run(texts, workers)
        expected = render_batch(texts[:1], FontSystem.modern(),
                                LayoutOptions(SIZE).with_max_width(WIDTH).with_line_spacing(-6).with_shadow(True))
        assert images[0].data() == expected[0].data(), "a worker drew something else"
        lines = 2 * len(images)
        print(f"{workers} worker{'s' if workers != 1 else ''}: {len(images)} MOTDs in {seconds:.2f} s, "
              f"{lines / seconds:,.0f} lines per second")
    first = images[0]
    path = args.out_dir / "batch_first.png"
    Image.frombytes("RGBA", (first.width, first.height), first.data()).save(path)
    print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
