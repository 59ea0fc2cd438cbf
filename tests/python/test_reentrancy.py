"""Conversion hooks that call the module again. Converting an argument may run Python code
(__index__, __float__, a mapping's __getitem__, the __class__ an isinstance check reads) after
other arguments of the same call were converted; a hook that calls quarnel in between must leave
the outer call's arguments as they were, so each call gives what it gives with plain values."""

from __future__ import annotations

import json
from collections.abc import Mapping

import pytest

import hostile
from hostile import StrSub
from quarnel import FontFamily, FontSystem, LayoutOptions, Quarnel, layout, render, render_family

FONTS = FontSystem.modern()
kept: list = []


def busy() -> None:
    """Calls that convert strs and read JSON on this thread, then allocations of the sizes those
    calls free, which take the place of anything the outer call lost too early."""
    Quarnel.from_legacy("\u00a7a\u00e9" * 60, code_char="\u00a7")
    Quarnel.parse_json('{"text":"' + "\u00fc" * 300 + '"}')
    Quarnel.from_json('{"translate":"k","with":["\u00f6"]}', translations={"k": "\u00f6%s" * 50})
    Quarnel.from_component({"text": "\u00e7" * 200})
    render_family(FONTS, "\u00e8" * 20, 64, 16, 12, FontFamily.Minecraft)
    LayoutOptions(12).with_align("center")
    kept.append([("\u00e8" * n).encode() for n in range(150, 260)])


class Index(hostile.Index):
    def __index__(self):
        busy()
        return super().__index__()


class Floaty(hostile.Floaty):
    def __float__(self):
        busy()
        return super().__float__()


class Table(Mapping):
    """A mapping whose every look-up, and the isinstance check on it, calls back into quarnel."""

    def __init__(self, entries: dict[str, str]) -> None:
        self.entries = entries

    @property  # type: ignore[misc]
    def __class__(self):  # read by isinstance(table, Mapping)
        busy()
        return Table

    def __getitem__(self, key: str) -> str:
        busy()
        return self.entries[key]

    def __iter__(self):
        return iter(self.entries)

    def __len__(self) -> int:
        return len(self.entries)


TEXT = "\u00e9" * 200
MESSAGE = Quarnel.parse("\u00a7a\u00e9t\u00e9 \u00a7lchaud " * 10)
DOCUMENT = {"translate": "k", "with": ["\u00e0" * 40, {"translate": "missing", "fallback": "\u00df%s"}],
            "extra": [{"keybind": "key.\u00e9"}]}
TRANSLATIONS = {"k": "\u00ab%1$s\u00bb %2$s %1$s", "key.\u00e9": "\u00c9"}


def image(result) -> tuple:
    return result.width, result.height, result.data()


@pytest.mark.parametrize("hooked, plain", [
    (lambda: image(render_family(FONTS, TEXT, Index(1400), 16, 12, FontFamily.Minecraft)),
     lambda: image(render_family(FONTS, TEXT, 1400, 16, 12, FontFamily.Minecraft))),
    (lambda: image(render_family(FONTS, StrSub(TEXT), 1400, Index(16), Floaty(12.0), FontFamily.Minecraft)),
     lambda: image(render_family(FONTS, TEXT, 1400, 16, 12, FontFamily.Minecraft))),
    (lambda: image(render(FONTS, MESSAGE, Index(600), Index(40), LayoutOptions(Floaty(12.0)))),
     lambda: image(render(FONTS, MESSAGE, 600, 40, LayoutOptions(12)))),
    (lambda: FONTS.measure(TEXT, Floaty(12.0)), lambda: FONTS.measure(TEXT, 12)),
    (lambda: FONTS.measure_family(TEXT, Floaty(12.0), FontFamily.Illager),
     lambda: FONTS.measure_family(TEXT, 12, FontFamily.Illager)),
    (lambda: layout(FONTS, MESSAGE, LayoutOptions(12).with_max_width(Floaty(100.0))).width,
     lambda: layout(FONTS, MESSAGE, LayoutOptions(12).with_max_width(100)).width),
    (lambda: Quarnel.from_json(json.dumps(DOCUMENT), translations=Table(TRANSLATIONS)).to_json(),
     lambda: Quarnel.from_json(json.dumps(DOCUMENT), translations=TRANSLATIONS).to_json()),
    (lambda: Quarnel.from_component(DOCUMENT, translations=Table(TRANSLATIONS)).to_json(),
     lambda: Quarnel.from_component(DOCUMENT, translations=TRANSLATIONS).to_json()),
], ids=["render_family-width", "render_family-height-size", "render", "measure", "measure_family", "layout",
        "from_json-translations", "from_component-translations"])
def test_a_hook_that_calls_the_module_leaves_the_outer_call_alone(hooked, plain):
    expected = plain()
    kept.clear()
    assert hooked() == expected
    kept.clear()
