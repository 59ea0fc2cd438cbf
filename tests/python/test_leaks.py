"""No leaks: every public callable, on its success and its error paths, called in a loop.

After a warm-up, a further run of every call must leave neither Python's allocated blocks nor the
process's resident memory (current, not peak) grown beyond a small bound. A leak of one object per
call shows as thousands of blocks; a leak of a few bytes of C++ memory per call (a string, a
bitmap, a face) shows in the resident size.
"""

from __future__ import annotations

import gc
import os
import sys
from collections.abc import Mapping
from typing import Callable

import pytest

import quarnel
from hostile import Raising
from process_memory import SANITIZED, resident_bytes
from quarnel import FontFamily, FontSystem, LayoutOptions, Quarnel

# Thousands of rounds of every call: run by `make test-stress`, not by the quick `make test`.
pytestmark = pytest.mark.stress

# Measured rounds per workload, after as many again to warm up; fewer where the suite runs under
# valgrind, which finds leaks by itself.
ROUNDS = int(os.environ.get("QUARNEL_LEAK_ROUNDS", "20000"))
BLOCKS_BOUND = 100  # Python blocks a workload may leave behind (free lists, caches), whatever ROUNDS is
RSS_BOUND = 256 * 1024  # bytes: less than one leaked allocation per round



FONTS = FontSystem.modern()
TEXT = Quarnel.parse("\u00a7aHello \u00a7lworld\u00a7r, \u00a7x\u00e9t\u00e9 \U0001f600\nline two")
OPTIONS = LayoutOptions(16).with_shadow(True).with_max_width(60).with_align("center").with_line_spacing(2)
EFFECTS_TEXT = Quarnel.parse("\u00a7n\u00a7m\u00a7kMagic \u00a7lbold\u00a7r \u00a7k\u00e9\U0001f600 \u00a7nunder")
JSON = '{"text":"a","color":"#FFAA00","bold":true,"extra":[{"text":"b","italic":true},"c"]}'


COMPONENT = {"translate": "chat.type.text", "color": "gray", "with": [{"text": "\u00a7lS", "color": "gold"}, "hi"],
             "extra": [{"keybind": "key.jump"}, {"score": {"value": "7"}}, (1, None, True, 2.5)]}
LANGUAGE = {"chat.type.text": "<%s> %s", "key.jump": "Space"}
CYCLE: list = [{"text": "a"}]
CYCLE.append({"extra": CYCLE})
DEEP: object = "x"
for _ in range(130):
    DEEP = [DEEP]
BOMB = {"translate": "k", "with": [{"translate": "k", "with": ["x" * 1000]}]}


class CountingMapping(Mapping):
    def __getitem__(self, key):
        if key == "k":
            raise KeyError(key)
        return "x"

    def __len__(self):
        return 1

    def __iter__(self):
        return iter(["k"])


class RaisingMapping(CountingMapping):
    def __getitem__(self, key):
        raise RuntimeError(key)


HOSTILE = Raising(ValueError("hostile"))


def raises(error: type | str, call: Callable, *args, **kwargs) -> None:
    """Calls and checks that `error` (a type, or the internal-failure type's name) was raised."""
    try:
        call(*args, **kwargs)
    except BaseException as raised:  # noqa: B902 - the internal-failure type derives from BaseException
        if type(raised) is error or type(raised).__name__ == error:
            return
        raise
    raise AssertionError(f"{call} did not raise {error}")


def empty_builder():
    builder = TEXT.span("x")
    builder.build()
    return builder


# Each workload is one or a few calls; its error paths assert that the error was taken.
WORKLOADS: dict[str, Callable[[], object]] = {
    "strip_codes": lambda: quarnel.strip_codes("\u00a7aab\u00e9\U0001f600\u00a7"),
    "count_visible_chars": lambda: quarnel.count_visible_chars("\u00a7l\U0001f600x"),
    "module functions, errors": lambda: (
        raises(TypeError, quarnel.strip_codes, 5),
        raises(UnicodeEncodeError, quarnel.count_visible_chars, "a\ud800"),
        raises(UnicodeEncodeError, quarnel.strip_codes, "\ud800"),
        raises(TypeError, quarnel.strip_codes, "a", txt="b"),
        raises(TypeError, quarnel.strip_codes),
        raises(TypeError, quarnel.named_colors, 1),
    ),
    "named_colors": quarnel.named_colors,
    "Quarnel.parse and conversions": lambda: (
        Quarnel.parse("\u00a7c\u00a7lRed \u00a7rplain \u00a7").to_legacy(), TEXT.to_json(), TEXT.plain_text(),
        str(TEXT), repr(TEXT), len(TEXT), TEXT.is_empty(), Quarnel(),
    ),
    "Quarnel.parse_json": lambda: Quarnel.parse_json(JSON).to_json(),
    "Quarnel.parse_json, bad JSON": lambda: (
        raises(ValueError, Quarnel.parse_json, '{"text":"a",'),
        raises(ValueError, Quarnel.parse_json, "[" * 200),
        raises(ValueError, Quarnel.parse_json, '"\\ud800"x'),
        raises(UnicodeEncodeError, Quarnel.parse_json, '"\ud800"'),
        raises(TypeError, Quarnel.parse_json, b"{}"),
    ),
    "from_component, from_json with options": lambda: (
        Quarnel.from_component(COMPONENT, translations=LANGUAGE, game_codes=True).to_json(),
        Quarnel.from_json(JSON, translations=LANGUAGE), Quarnel.from_component(COMPONENT),
        Quarnel.from_json(JSON, translations=CountingMapping()),
    ),
    "from_component, from_json, errors": lambda: (
        raises(TypeError, Quarnel.from_component, {"extra": ["a", {"x": {1}}]}),
        raises(TypeError, Quarnel.from_component, {1: "a"}),
        raises(TypeError, Quarnel.from_component, [1.5, float("nan")]),
        raises(ValueError, Quarnel.from_component, {"x": 10**400}),
        raises(ValueError, Quarnel.from_component, CYCLE),
        raises(ValueError, Quarnel.from_component, DEEP),
        raises(UnicodeEncodeError, Quarnel.from_component, {"text": "\ud800"}),
        raises(TypeError, Quarnel.from_json, "{}", translations=[]),
        raises(TypeError, Quarnel.from_component, {"translate": "k"}, translations={"k": 1}),
        raises(RuntimeError, Quarnel.from_json, '{"translate":"k"}', translations=RaisingMapping()),
        raises(ValueError, Quarnel.from_json, '{"text":', translations=LANGUAGE),
    ),
    "from_legacy and to_legacy_exact": lambda: (
        Quarnel.from_legacy("&a&lHi &x&f&f&0&0&0&0x&#00ff00y&", code_char="&", hex_colors=True).to_legacy_exact(),
        TEXT.to_legacy_exact(hex_colors=False), raises(ValueError, Quarnel.from_legacy, "x", code_char="ab"),
        raises(TypeError, TEXT.to_legacy_exact, 1),
    ),
    "spans and getters": lambda: [
        (s.text, s.color, s.style, repr(s), s.style.bold, s.color and (s.color.rgb, s.color.name, s.color.code,
                                                                        s.color.to_hex(), repr(s.color)))
        for s in Quarnel.parse_json(JSON).spans()
    ],
    "Quarnel.concat and span": lambda: (
        TEXT.concat(TEXT), raises(TypeError, TEXT.concat, "x"), raises(TypeError, Quarnel, 1),
        raises(UnicodeEncodeError, TEXT.span, "\ud800"),
        TEXT.span("x").color("gold").color("nope").bold().italic().underlined().strikethrough().obfuscated()
        .then("y").build(),
    ),
    "SpanBuilder, empty and errors": lambda: (
        empty_builder().color("red").then("z").bold().build(),
        raises(TypeError, TEXT.span("k").color, 5),
        raises(UnicodeEncodeError, TEXT.span("k").then, "\udfff"),
        raises(TypeError, quarnel.SpanBuilder),
    ),
    "FontSystem measurement": lambda: (
        FONTS.measure("\u00a7lHello \u00e9\U0001f600", 16), FONTS.measure_family("abc", 8, FontFamily.Enchanting),
        FONTS.measure_family("abc", 8, FontFamily.Illager), FONTS.ascent_ratio(), FONTS.measure("x", float("nan")),
    ),
    "FontSystem fresh, faces loaded and freed": lambda: (
        FontSystem.legacy().measure("Ai", 16), FontSystem.legacy().measure_family("Ai", 16, FontFamily.Minecraft),
        quarnel.render(FontSystem.modern(), TEXT, 8, 8, OPTIONS),
    ),
    "FontSystem errors": lambda: (
        raises(TypeError, FONTS.measure, "a", "16"), raises(ValueError, FONTS.measure, "a", HOSTILE),
        raises(TypeError, FONTS.measure_family, "a", 16, 0), raises(OverflowError, FONTS.measure, "a", 2**2000),
        raises(UnicodeEncodeError, FONTS.measure, "\ud800", 1), raises(TypeError, FontSystem),
        raises(TypeError, hash, FontFamily.Minecraft), FontFamily.Minecraft == HOSTILE, FontFamily.Illager == 2,
        raises(TypeError, lambda: FontFamily.Minecraft < 1),
    ),
    "LayoutOptions": lambda: (
        LayoutOptions(12).with_align("right").with_shadow(True).with_max_width(1e30).with_line_spacing(-1),
        raises(TypeError, LayoutOptions, "12"), raises(TypeError, OPTIONS.with_shadow, 1),
        raises(ValueError, OPTIONS.with_max_width, HOSTILE), raises(TypeError, LayoutOptions),
        OPTIONS.with_decorations(True).with_obfuscation(-(2**70)), raises(TypeError, OPTIONS.with_decorations, 1),
        raises(TypeError, OPTIONS.with_obfuscation, HOSTILE), raises(TypeError, OPTIONS.with_obfuscation, 1.0),
    ),
    "render": lambda: quarnel.render(FONTS, TEXT, 120, 40, OPTIONS).data(),
    "render with decorations and obfuscation": lambda: quarnel.render(
        FONTS, EFFECTS_TEXT, 120, 40, OPTIONS.with_decorations(True).with_obfuscation(2**100 + 7)).data(),
    "layout and measure_text": lambda: (
        [(line.x, line.baseline, line.width, line.text, repr(line)) for line in quarnel.layout(FONTS, TEXT, OPTIONS).lines],
        repr(quarnel.layout(FONTS, EFFECTS_TEXT, LayoutOptions(8))), FONTS.measure_text(TEXT, 16),
        FONTS.measure_text(EFFECTS_TEXT, float("nan")),
    ),
    "layout and measure_text, errors": lambda: (
        raises(TypeError, quarnel.layout, FONTS, "text", OPTIONS), raises(TypeError, quarnel.layout, FONTS, TEXT),
        raises(ValueError, FONTS.measure_text, TEXT, HOSTILE), raises(TypeError, FONTS.measure_text, "a", 1),
        raises(TypeError, quarnel.TextLayout), raises(TypeError, quarnel.TextLine),
    ),
    "render, errors": lambda: (
        raises("InternalError", quarnel.render, FONTS, TEXT, 2**32 - 1, 2**32 - 1, OPTIONS),
        raises(OverflowError, quarnel.render, FONTS, TEXT, -1, 1, OPTIONS),
        raises(OverflowError, quarnel.render, FONTS, TEXT, 1, 2**64, OPTIONS),
        raises(ValueError, quarnel.render, FONTS, TEXT, HOSTILE, 1, OPTIONS),
        raises(TypeError, quarnel.render, FONTS, "text", 1, 1, OPTIONS),
        raises(TypeError, quarnel.RenderResult),
    ),
    "render_family": lambda: (
        quarnel.render_family(FONTS, "Hello \u00a7a\u00e9", 90, 20, 16, FontFamily.Minecraft).to_bytes(),
        quarnel.render_family(FONTS, "abc xyz", 90, 20, 16, FontFamily.Enchanting).width,
        quarnel.render_family(FONTS, "abc", 30, 20, 16, FontFamily.Illager).height,
    ),
    "render_family, errors": lambda: (
        raises("InternalError", quarnel.render_family, FONTS, "a", 2**32 - 1, 2**32 - 1, 8, FontFamily.Minecraft),
        raises(TypeError, quarnel.render_family, FONTS, "a", 1, 1, 8, 0),
        raises(UnicodeEncodeError, quarnel.render_family, FONTS, "\ud800", 1, 1, 8, FontFamily.Minecraft),
    ),
    "render, clipped huge glyphs": lambda: (
        quarnel.render(FONTS, TEXT, 16, 16, LayoutOptions(3000)),
        quarnel.render_family(FONTS, "Ag", 16, 16, 5000, FontFamily.Minecraft),
    ),
}


# Workloads that handle about a megabyte a call run a hundredth of the rounds: a leak of what they
# handle would still pass the bounds many times over.
LARGE_WORKLOADS: dict[str, Callable[[], object]] = {
    "from_component, translated text past its limit": lambda: (
        raises(ValueError, Quarnel.from_component, BOMB, translations={"k": "%1$s" * 1001}),
        raises(ValueError, Quarnel.from_json, '{"translate":"k"}', translations={"k": "y" * 1_000_001}),
    ),
}


def run(workload: Callable[[], object], rounds: int) -> None:
    for _ in range(rounds):
        workload()


@pytest.mark.parametrize("name, rounds", [(name, ROUNDS) for name in WORKLOADS] +
                         [(name, max(1, ROUNDS // 100)) for name in LARGE_WORKLOADS])
def test_workload_does_not_grow_memory(name, rounds):
    workload = WORKLOADS.get(name) or LARGE_WORKLOADS[name]
    run(workload, rounds)
    gc.collect()
    blocks, rss = sys.getallocatedblocks(), resident_bytes()
    run(workload, rounds)
    gc.collect()
    grown_blocks, grown_rss = sys.getallocatedblocks() - blocks, resident_bytes() - rss
    if ROUNDS < 20_000:
        pytest.skip(f"{ROUNDS} rounds only exercise the calls (for valgrind); the bounds need 20000")
    assert grown_blocks < BLOCKS_BOUND, f"{name}: {grown_blocks} Python blocks after {rounds} rounds"
    if not SANITIZED:
        assert grown_rss < RSS_BOUND, f"{name}: resident memory grew by {grown_rss} bytes after {rounds} rounds"
