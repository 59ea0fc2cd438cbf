"""Sixteen threads sharing FontSystem, Quarnel and LayoutOptions objects.

For QUARNEL_STRESS_SECONDS seconds (default 10) every thread parses, converts, measures and renders
with the shared objects, and some make fresh FontSystem objects of their own; the interpreter is
told to switch threads as often as it can, and some arguments run Python code while they are
converted, so threads switch in the middle of a call's binding too. Every result must equal the
one computed before, on one thread.
"""

from __future__ import annotations

import hashlib
import os
import random
import sys
import threading
import time
from collections import Counter
from typing import Callable

import pytest

import quarnel
from quarnel import FontFamily, FontSystem, LayoutOptions, Quarnel

# Seconds of sixteen threads at work: run by `make test-stress`, not by the quick `make test`.
pytestmark = pytest.mark.stress

THREADS = 16
SECONDS = float(os.environ.get("QUARNEL_STRESS_SECONDS", "10"))


class YieldingSize:
    """A size whose conversion runs Python code and lets other threads in."""

    def __init__(self, value: float):
        self.value = float(value)

    def __float__(self) -> float:
        time.sleep(0)
        return self.value


class YieldingIndex:
    def __init__(self, value: int):
        self.value = value

    def __index__(self) -> int:
        time.sleep(0)
        return self.value


def digest(result: quarnel.RenderResult) -> tuple[int, int, str]:
    return result.width, result.height, hashlib.sha1(result.data()).hexdigest()


LEGACY_TEXTS = [
    "\u00a7aHello \u00a7lworld\u00a7r, plain \u00a7",
    "\u00a7c\u00a7oRed italic \u00a7x\u00e9t\u00e9 \U0001f600 and a long line that wraps somewhere",
    "line one\n\u00a79line two\n\u00a7k\u00a7mthree",
    "",
]
JSON_TEXTS = [
    '{"text":"a","color":"#FFAA00","bold":true,"extra":[{"text":"b","italic":true},"c"]}',
    '["x",{"text":"\u00a7ay","color":"blue"}]',
    '{"text":"bad",',
]


def make_work(fonts: dict[str, FontSystem], texts: list[Quarnel], options: list[LayoutOptions]) -> dict[str, Callable]:
    """The calls each thread makes, by name; each is a function of the shared objects only."""
    work: dict[str, Callable] = {}
    for i, t in enumerate(LEGACY_TEXTS):
        work[f"parse {i}"] = lambda t=t: (Quarnel.parse(t).to_json(), quarnel.strip_codes(t),
                                          quarnel.count_visible_chars(t))
    for i, j in enumerate(JSON_TEXTS):
        def parse_json(j=j):
            try:
                q = Quarnel.parse_json(j)
            except ValueError as error:
                return str(error)
            return q.to_legacy(), repr(q), [repr(s) for s in q.spans()]
        work[f"parse_json {i}"] = parse_json
    for i, q in enumerate(texts):
        work[f"convert {i}"] = lambda q=q: (q.to_json(), q.to_legacy(), q.plain_text(), len(q), q.is_empty(),
                                            q.concat(texts[0]).to_json(), q.span("x").bold().then("y").build().to_json())
    for version, fs in fonts.items():
        for i, q in enumerate(texts):
            work[f"measure {version} {i}"] = lambda fs=fs, q=q: (
                fs.measure(q.to_legacy(), 16), fs.measure(q.plain_text(), YieldingSize(9.5)), fs.ascent_ratio())
            for k, o in enumerate(options):
                work[f"render {version} {i} {k}"] = lambda fs=fs, q=q, o=o: digest(
                    quarnel.render(fs, q, YieldingIndex(96), 40, o))
        for family in (FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager):
            work[f"family {version} {family}"] = lambda fs=fs, family=family: (
                fs.measure_family(LEGACY_TEXTS[1], 12, family),
                digest(quarnel.render_family(fs, LEGACY_TEXTS[0], 80, 16, YieldingSize(12), family)))
    return work


def fresh_system_work(version: str) -> tuple:
    """A new FontSystem, used and dropped within the call: its faces load while others run."""
    fs = FontSystem.legacy() if version == "legacy" else FontSystem.modern()
    return (fs.measure(LEGACY_TEXTS[1], 16), fs.measure_family("abc", 8, FontFamily.Enchanting),
            digest(quarnel.render(fs, Quarnel.parse(LEGACY_TEXTS[0]), 64, 24, LayoutOptions(10).with_shadow(True))))


@pytest.fixture
def frequent_switches():
    before = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(before)


def test_shared_objects_give_single_threaded_results(frequent_switches):
    # Expected values from objects of their own, on this thread alone.
    def shared_objects():
        fonts = {"legacy": FontSystem.legacy(), "modern": FontSystem.modern()}
        texts = [Quarnel.parse(t) for t in LEGACY_TEXTS] + [Quarnel.parse_json(JSON_TEXTS[0])]
        options = [LayoutOptions(16), LayoutOptions(10).with_shadow(True).with_max_width(50).with_align("center"),
                   LayoutOptions(8).with_align("right").with_line_spacing(3)]
        return fonts, texts, options

    expected = {name: call() for name, call in make_work(*shared_objects()).items()}
    expected_fresh = {v: fresh_system_work(v) for v in ("legacy", "modern")}

    # The shared objects: fresh, so that their faces load first under the threads.
    fonts, texts, options = shared_objects()
    work = make_work(fonts, texts, options)
    names = sorted(work)
    counts: list[Counter] = [Counter() for _ in range(THREADS)]
    mismatches: list[str] = []
    errors: list[BaseException] = []
    start = threading.Barrier(THREADS)
    deadline = time.monotonic() + SECONDS

    def worker(index: int) -> None:
        rng = random.Random(index)
        try:
            start.wait()
            while time.monotonic() < deadline:
                if index % 4 == 0 and rng.random() < 0.2:
                    version = rng.choice(["legacy", "modern"])
                    got, want, name = fresh_system_work(version), expected_fresh[version], f"fresh {version}"
                    counts[index]["fresh FontSystem"] += 1
                else:
                    name = rng.choice(names)
                    got, want = work[name](), expected[name]
                    counts[index][name.split()[0]] += 1
                if got != want:
                    mismatches.append(f"thread {index}: {name}: {got!r} != {want!r}")
        except BaseException as error:  # noqa: B902 - reported below, with the thread's index
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    total = sum(counts, Counter())
    print(f"\n{THREADS} threads, {SECONDS:g} s: {sum(total.values())} calls in all, "
          + ", ".join(f"{kind} {n}" for kind, n in sorted(total.items())))
    assert not errors, errors
    assert not mismatches, mismatches[:5]
    assert all(sum(c.values()) > 0 for c in counts), "a thread never ran"
    assert total["fresh FontSystem"] > 0 and total["render"] > 0


def test_one_shared_builder_hands_its_state_to_exactly_one_caller(frequent_switches):
    # Builder methods take the receiver's state; among threads racing on one builder, exactly one
    # gets the spans, whatever the interleaving.
    winners = []
    for _ in range(50):
        builder = Quarnel.parse("\u00a7aA").span("b").bold()
        results: list[str] = [""] * THREADS
        start = threading.Barrier(THREADS)

        def take(i: int) -> None:
            start.wait()
            results[i] = builder.then("c").build().to_json() if i % 2 else builder.build().to_json()

        threads = [threading.Thread(target=take, args=(i,)) for i in range(THREADS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        full = [r for r in results if r != '{"text":""}']
        assert len(full) == 1, results
        winners.append(full[0])
    assert set(winners) <= {
        '[{"text":""},{"text":"A","color":"green"},{"text":"b","bold":true}]',
        '[{"text":""},{"text":"A","color":"green"},{"text":"b","bold":true},{"text":"c"}]',
    }
