"""Real-world input: components as Python objects, translations, the game's code rules, other code
characters, hex colours and the legacy writer that loses nothing."""

from __future__ import annotations

import collections
import decimal
import inspect
import json
import math
import sys
import types

import numpy as np

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quarnel
from process_memory import SANITIZED, peak_growth
from quarnel import Quarnel

S = "\u00a7"
NONE5 = (False,) * 5
BOLD = (True, False, False, False, False)
ITALIC = (False, True, False, False, False)
BOLD_ITALIC = (True, True, False, False, False)


def described(q):
    out = []
    for span in q.spans():
        color = span.color
        if color is not None:
            color = color.name if color.is_named else color.rgb
        st_ = span.style
        out.append((span.text, color, (st_.bold, st_.italic, st_.underlined, st_.strikethrough, st_.obfuscated)))
    return out


def per_character(q):
    """Each character with its colour and flags: what a reader sees, whatever the span cuts."""
    return [(ch, color, flags) for text, color, flags in described(q) for ch in text]


def both_readers(component, **options):
    """The spans from the object and from its JSON text, which must agree."""
    from_object = described(Quarnel.from_component(component, **options))
    assert described(Quarnel.from_json(json.dumps(component), **options)) == from_object
    return from_object


LANGUAGE = {
    "chat.type.text": "<%s> %s",
    "multiplayer.player.joined": "%s joined the game",
    "death.attack.arrow": "%1$s was shot by %2$s",
    "swap": "%2$s, then %1$s",
    "twice": "%1$s and %1$s",
    "percent": "100%% sure (%d)",
    "mixed": "%2$s %s %s",
    "key.jump": "Space",
}


# --- translations ------------------------------------------------------------------------------

@pytest.mark.parametrize("component, spans", [
    ({"translate": "chat.type.text", "with": [{"text": "Steve", "color": "gold"}, "hello"]},
     [("<", None, NONE5), ("Steve", "gold", NONE5), ("> ", None, NONE5), ("hello", None, NONE5)]),
    ({"translate": "multiplayer.player.joined", "with": ["Alex"], "color": "yellow"},
     [("Alex", "yellow", NONE5), (" joined the game", "yellow", NONE5)]),
    ({"translate": "death.attack.arrow", "with": ["A", "B"]},
     [("A", None, NONE5), (" was shot by ", None, NONE5), ("B", None, NONE5)]),
    ({"translate": "swap", "with": ["a", "b"]}, [("b", None, NONE5), (", then ", None, NONE5), ("a", None, NONE5)]),
    ({"translate": "twice", "with": ["x"]}, [("x", None, NONE5), (" and ", None, NONE5), ("x", None, NONE5)]),
    # numbered references leave the positional counter where it was
    ({"translate": "mixed", "with": ["1", "2"]},
     [("2", None, NONE5), (" ", None, NONE5), ("1", None, NONE5), (" ", None, NONE5), ("2", None, NONE5)]),
    ({"translate": "percent"}, [("100% sure (%d)", None, NONE5)]),
    # missing arguments are empty
    ({"translate": "chat.type.text", "with": ["Steve"]}, [("<", None, NONE5), ("Steve", None, NONE5), ("> ", None, NONE5)]),
    ({"translate": "chat.type.text"}, [("<", None, NONE5), ("> ", None, NONE5)]),
    ({"translate": "death.attack.arrow", "with": [5, None]}, [(" was shot by ", None, NONE5)]),
    # translate inside arguments
    ({"translate": "chat.type.text", "with": [{"translate": "swap", "with": ["a", "b"]}, {"translate": "key.jump"}]},
     [("<", None, NONE5), ("b", None, NONE5), (", then ", None, NONE5), ("a", None, NONE5), ("> ", None, NONE5),
      ("Space", None, NONE5)]),
    # a missing key: the fallback when it is a string, formatted; else the key
    ({"translate": "nope", "fallback": "Hi %s", "with": ["you"]}, [("Hi ", None, NONE5), ("you", None, NONE5)]),
    ({"translate": "nope", "fallback": 3, "with": ["you"]}, [("nope", None, NONE5)]),
    ({"translate": "nope", "color": "red"}, [("nope", "red", NONE5)]),
    ({"translate": "key.jump", "fallback": "unused"}, [("Space", None, NONE5)]),
    # style flows into arguments, which may override it
    ({"translate": "chat.type.text", "color": "gray", "italic": True,
      "with": [{"text": "S", "color": "gold", "bold": True}, {"text": "m", "italic": False}]},
     [("<", "gray", ITALIC), ("S", "gold", BOLD_ITALIC), ("> ", "gray", ITALIC), ("m", "gray", NONE5)]),
    ({"text": "", "bold": True, "extra": [{"translate": "twice", "with": [{"text": "x", "color": "aqua"}]}]},
     [("x", "aqua", BOLD), (" and ", None, BOLD), ("x", "aqua", BOLD)]),
])
def test_translations(component, spans):
    assert both_readers(component, translations=LANGUAGE) == spans


@pytest.mark.parametrize("component, with_mapping", [
    ({"score": {"name": "@p", "objective": "kills", "value": "12"}, "color": "red"}, [("12", "red", NONE5)]),
    ({"score": {"name": "@p", "objective": "kills"}}, []),
    ({"keybind": "key.jump"}, [("Space", None, NONE5)]),
    ({"keybind": "key.sneak"}, [("key.sneak", None, NONE5)]),
    ({"selector": "@a"}, []),
    ({"nbt": "Items", "entity": "@s"}, []),
])
def test_run_time_contents_are_filled_in_only_with_a_mapping(component, with_mapping):
    assert both_readers(component, translations=LANGUAGE) == with_mapping
    assert both_readers(component) == described(Quarnel.parse_json(json.dumps(component))) == []


def test_an_empty_mapping_shows_keys_and_fills_in_scores():
    component = [{"translate": "chat.type.text", "with": ["a"]}, {"score": {"value": "3"}}, {"keybind": "key.jump"}]
    assert both_readers(component, translations={}) == [
        ("chat.type.text", None, NONE5), ("3", None, NONE5), ("key.jump", None, NONE5)]


def test_without_a_mapping_translate_shows_its_key():
    component = {"translate": "chat.type.text", "with": ["a", "b"], "fallback": "x"}
    assert both_readers(component) == described(Quarnel.parse_json(json.dumps(component))) == [
        ("chat.type.text", None, NONE5)]


class CountingMapping(collections.abc.Mapping):
    """A read-only mapping that records each key it is asked for."""

    def __init__(self, entries):
        self.entries = entries
        self.asked = []

    def __getitem__(self, key):
        self.asked.append(key)
        return self.entries[key]

    def __len__(self):
        return len(self.entries)

    def __iter__(self):
        raise AssertionError("a lookup table is never iterated")


def test_each_key_is_looked_up_once_and_the_mapping_is_never_iterated():
    mapping = CountingMapping(LANGUAGE)
    component = {"translate": "twice", "with": [{"translate": "twice", "with": ["x"]}],
                 "extra": [{"translate": "twice"}, {"keybind": "key.jump"}, {"translate": "gone"}]}
    Quarnel.from_component(component, translations=mapping)
    assert sorted(mapping.asked) == ["gone", "key.jump", "twice"]


@pytest.mark.parametrize("mapping", [
    types.MappingProxyType(LANGUAGE), collections.OrderedDict(LANGUAGE), collections.ChainMap({}, LANGUAGE),
    collections.defaultdict(str, LANGUAGE),
])
def test_any_mapping_serves(mapping):
    assert both_readers({"translate": "swap", "with": ["a", "b"]}, translations=mapping)[0] == ("b", None, NONE5)


def test_a_defaultdict_answers_every_key_as_mapping_lookup_does():
    mapping = collections.defaultdict(lambda: "?")
    assert described(Quarnel.from_json('{"translate":"unknown"}', translations=mapping)) == [("?", None, NONE5)]


class Explodes(collections.abc.Mapping):
    def __getitem__(self, key):
        raise RuntimeError(f"no table for {key}")

    def __len__(self):
        return 10**18  # a huge table: it is never walked

    def __iter__(self):
        return iter(())


def test_an_exception_from_the_mapping_propagates_unchanged():
    error = RuntimeError("mine")

    class Raises(Explodes):
        def __getitem__(self, key):
            raise error

    with pytest.raises(RuntimeError) as info:
        Quarnel.from_json('{"translate":"k"}', translations=Raises())
    assert info.value is error
    with pytest.raises(RuntimeError, match="^no table for k$"):
        Quarnel.from_component({"translate": "k"}, translations=Explodes())
    # a document without keys never asks
    assert described(Quarnel.from_json('"plain"', translations=Explodes())) == [("plain", None, NONE5)]


def test_translations_that_read_json_themselves_leave_the_document_whole():
    # The lookups run while the document is being read; the inner reads use the same thread.
    class Reading(Explodes):
        def __getitem__(self, key):
            for text in ("\u65e5" * 3000, "\U0001f525" * 50, "\u00e9"):
                Quarnel.parse_json(json.dumps({"text": text}, ensure_ascii=False))
                Quarnel.from_json(json.dumps([text], ensure_ascii=False))
            return "<%s>"

    document = json.dumps({"translate": "k", "with": ["\u00e9\u00e8" * 40], "color": "red"}, ensure_ascii=False)
    assert described(Quarnel.from_json(document, translations=Reading())) == [
        ("<", "red", NONE5), ("\u00e9\u00e8" * 40, "red", NONE5), (">", "red", NONE5)]


@pytest.mark.parametrize("translations, error, message", [
    ([("k", "v")], TypeError, "argument 'translations': 'list' object cannot be converted to 'Mapping'"),
    ("k", TypeError, "argument 'translations': 'str' object cannot be converted to 'Mapping'"),
    ({"k": 5}, TypeError, "translations['k']: 'int' object is not a str"),
    ({"k": None}, TypeError, "translations['k']: 'NoneType' object is not a str"),
    ({"k": b"v"}, TypeError, "translations['k']: 'bytes' object is not a str"),
    ({"k": "a\ud800"}, UnicodeEncodeError, None),
])
def test_bad_translations(translations, error, message):
    for call in (lambda: Quarnel.from_json('{"translate":"k"}', translations=translations),
                 lambda: Quarnel.from_component({"translate": "k"}, translations=translations)):
        with pytest.raises(error) as info:
            call()
        if message is not None:
            assert str(info.value) == message


def test_values_for_keys_not_in_the_document_are_never_checked():
    assert described(Quarnel.from_json('{"translate":"k"}', translations={"k": "v", "other": 5})) == [
        ("v", None, NONE5)]


def nested_bomb(depth, leaf="xxxxxxxxxx"):
    component = leaf
    for _ in range(depth):
        component = {"translate": "four", "with": [component]}
    return component


def test_translated_text_is_capped():
    four = {"four": "%1$s%1$s%1$s%1$s"}
    assert len(Quarnel.from_component(nested_bomb(6), translations=four)) == 10 * 4**6
    for call in (lambda: Quarnel.from_component(nested_bomb(12), translations=four),
                 lambda: Quarnel.from_json(json.dumps(nested_bomb(12)), translations=four)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == "translated text exceeds the limit of 1000000 characters"


# Leaves that translate to an empty span, each repeated 16 times a level by a fallback or twice a
# level by the table's format: without counting spans, 7 levels of 16 made 268 M empty spans
# (4 GB) from 851 bytes, and 24 levels of 2 made 16.7 M.
BOMB_SETUP = """
import json
from quarnel import Quarnel
def bomb(levels, leaf, **fields):
    component = leaf
    for _ in range(levels):
        component = {"translate": "q", "with": [component], **fields}
    return component
"""


@pytest.mark.parametrize("statement", [
    'Quarnel.from_json(json.dumps(bomb(7, {"translate": ""}, fallback="%1$s" * 16)), translations={})',
    'Quarnel.from_component(bomb(7, {"translate": ""}, fallback="%1$s" * 16), translations={})',
    'Quarnel.from_json(json.dumps(bomb(7, {"keybind": ""}, fallback="%1$s" * 16)), translations={})',
    'Quarnel.from_component(bomb(24, {"translate": ""}), translations={"q": "%1$s%1$s"})',
    'Quarnel.from_json(json.dumps(bomb(24, {"keybind": ""})), translations={"q": "%1$s%1$s"})',
], ids=["fallback-from_json", "fallback-from_component", "fallback-empty-keybind", "table-from_component",
        "table-empty-keybind"])
def test_empty_spans_repeated_inside_arguments_count_against_the_cap(statement):
    if SANITIZED:
        pytest.skip("resident memory says nothing under a sanitizer")
    outcome, grown = peak_growth(BOMB_SETUP, statement)
    assert outcome == "ValueError: translated text exceeds the limit of 1000000 characters"
    # A million spans of 16 bytes at most, and their copies.
    assert grown < 64 * 1_000_000, f"peak resident memory grew by {grown / 1e6:.0f} MB"


def test_spans_and_characters_both_count():
    # 4**9 copies of one empty span stay under the cap, 4**10 do not; characters add to spans.
    four = {"four": "%1$s%1$s%1$s%1$s"}
    assert len(Quarnel.from_component(nested_bomb(9, {"translate": ""}), translations=four).spans()) == 4**9
    for leaf in ({"translate": ""}, "x"):
        with pytest.raises(ValueError, match="^translated text exceeds the limit of 1000000 characters$"):
            Quarnel.from_component(nested_bomb(10, leaf), translations=four)


def test_an_argument_used_once_is_not_counted_again_however_deep():
    component = "z" * 900_000
    for _ in range(60):
        component = {"translate": "one", "with": [component]}
    assert len(Quarnel.from_component(component, translations={"one": "%s"})) == 900_000


# --- game_codes --------------------------------------------------------------------------------

@pytest.mark.parametrize("component, spans", [
    # formatting codes alone are applied, not left in the text
    ({"text": S + "oarmor stand" + S + "r"}, [("armor stand", None, ITALIC)]),
    ("§lbold§r plain", [("bold", None, BOLD), (" plain", None, NONE5)]),
    # a colour code clears every flag, inherited ones included
    ({"text": "A§cB", "color": "gold", "bold": True}, [("A", "gold", BOLD), ("B", "red", NONE5)]),
    ({"text": "§lA§9B", "italic": True}, [("A", None, BOLD_ITALIC), ("B", "blue", NONE5)]),
    # a reset returns to the component's own style, inherited parts included
    ({"text": "", "color": "gold", "extra": [{"text": "§c§oA§rB", "bold": True}]},
     [("A", "red", ITALIC), ("B", "gold", BOLD)]),
    # unknown codes and a final lone sign are dropped
    ({"text": "A§zB§"}, [("A", None, NONE5), ("B", None, NONE5)]),
    ({"text": "§", "color": "red"}, []),
    ({"text": "no codes", "color": "red"}, [("no codes", "red", NONE5)]),
])
def test_game_codes(component, spans):
    assert both_readers(component, game_codes=True) == spans


def test_game_codes_apply_to_translated_text_too():
    assert both_readers({"translate": "chat.type.text", "with": ["§lSteve", "hi"]}, translations=LANGUAGE,
                        game_codes=True) == [
        ("<", None, NONE5), ("Steve", None, BOLD), ("> ", None, NONE5), ("hi", None, NONE5)]


def test_without_game_codes_formatting_only_texts_keep_their_codes():
    assert both_readers({"text": S + "oarmor stand" + S + "r"}) == [(S + "oarmor stand" + S + "r", None, NONE5)]


# --- from_legacy -------------------------------------------------------------------------------

GOLD_RGB = (255, 170, 0)


@pytest.mark.parametrize("text, options, spans", [
    ("&aHi &lyou", {"code_char": "&"}, [("Hi ", "green", NONE5), ("you", "green", BOLD)]),
    ("&AHi", {"code_char": "&"}, [("Hi", "green", NONE5)]),
    ("§aHi &cx", {"code_char": "&"}, [("§aHi ", None, NONE5), ("x", "red", NONE5)]),
    ("a&", {"code_char": "&"}, [("a&", None, NONE5)]),
    ("x\U0001f600ly", {"code_char": "\U0001f600"}, [("x", None, NONE5), ("y", None, BOLD)]),
    # BungeeCord's form and the #rrggbb form, either case, clearing the flags
    ("§x§f§f§a§a§0§0Gold", {"hex_colors": True}, [("Gold", GOLD_RGB, NONE5)]),
    ("&l&X&F&f&A&a&0&0G", {"code_char": "&", "hex_colors": True}, [("G", GOLD_RGB, NONE5)]),
    ("&lB&#FFaa00G&oI", {"code_char": "&", "hex_colors": True},
     [("B", None, BOLD), ("G", GOLD_RGB, NONE5), ("I", GOLD_RGB, ITALIC)]),
    # broken sequences read as today's codes would
    ("§x§f§f§0§0§0G", {"hex_colors": True}, [("G", "black", NONE5)]),
    ("§x§f§f§0§0§0§gG", {"hex_colors": True}, [("G", "black", NONE5)]),
    ("§xff0000G", {"hex_colors": True}, [("ff0000G", None, NONE5)]),
    ("§#ff00G", {"hex_colors": True}, [("ff00G", None, NONE5)]),
    ("§#ff00zzG", {"hex_colors": True}, [("ff00zzG", None, NONE5)]),
    ("§x§f§f§0§0§0§", {"hex_colors": True}, [("§", "black", NONE5)]),
    # without hex_colors both forms are ordinary codes
    ("§x§f§f§0§0§0§0z", {}, [("z", "black", NONE5)]),
    ("§#ff0000G", {}, [("ff0000G", None, NONE5)]),
    # another code character is text where no code follows it, as players type "&" in words
    ("R&D team", {"code_char": "&"}, [("R", None, NONE5), (" team", "light_purple", NONE5)]),  # "&D" is a code
    ("AT&T", {"code_char": "&"}, [("AT&T", None, NONE5)]),
    ("fish & chips", {"code_char": "&", "hex_colors": True}, [("fish & chips", None, NONE5)]),
    ("&&aHi", {"code_char": "&"}, [("&", None, NONE5), ("Hi", "green", NONE5)]),
    ("&#ff88", {"code_char": "&", "hex_colors": True}, [("&#ff88", None, NONE5)]),
    ("&x&f&fW", {"code_char": "&", "hex_colors": True}, [("&x", None, NONE5), ("W", "white", NONE5)]),
])
def test_from_legacy(text, options, spans):
    assert described(Quarnel.from_legacy(text, **options)) == spans


@pytest.mark.parametrize("text", ["", S, "abc" + S, S + S + "a", "&aHi", S + "a" + S + "lHi" + S + "Rx" + S + "zy",
                                  "x" + S + "\u00e9y", "§x§f§f§0§0§0§0z"])
def test_from_legacy_defaults_read_as_parse(text):
    assert described(Quarnel.from_legacy(text)) == described(Quarnel.parse(text))


@pytest.mark.parametrize("code_char, message", [
    ("", "argument 'code_char': expected one character, got 0"),
    ("&&", "argument 'code_char': expected one character, got 2"),
])
def test_code_char_is_one_character(code_char, message):
    with pytest.raises(ValueError) as info:
        Quarnel.from_legacy("x", code_char=code_char)
    assert str(info.value) == message


# --- to_legacy_exact ---------------------------------------------------------------------------

def built(*parts):
    """A text from (text, colour or None, flags) parts, through the builder."""
    builder = None
    for text, color, flags in parts:
        builder = Quarnel().span(text) if builder is None else builder.then(text)
        if color is not None:
            builder = builder.color(color)
        for name, on in zip(("bold", "italic", "underlined", "strikethrough", "obfuscated"), flags):
            if on:
                builder = getattr(builder, name)()
    return builder.build()


@pytest.mark.parametrize("parts, exact, nearest", [
    ([("a", None, BOLD), ("b", None, NONE5)], "§la§rb", "§la§rb"),
    ([("a", "red", NONE5), ("b", None, NONE5)], "§ca§rb", "§ca§rb"),
    ([("a", "red", BOLD), ("b", "red", NONE5)], "§c§la§r§cb", "§c§la§r§cb"),
    ([("a", "red", NONE5), ("b", "red", BOLD)], "§ca§lb", "§ca§lb"),
    ([("a", "#ffaa00", ITALIC)], "§x§f§f§a§a§0§0§oa", "§6§oa"),
    ([("a", "#ff5555", NONE5), ("b", "red", NONE5)], "§x§f§f§5§5§5§5a§cb", "§cab"),
    ([("a", "gold", NONE5), ("", "red", BOLD), ("b", "gold", NONE5)], "§6ab", "§6ab"),
])
def test_to_legacy_exact(parts, exact, nearest):
    text = built(*parts)
    assert text.to_legacy_exact() == exact
    assert text.to_legacy_exact(hex_colors=True) == exact
    assert text.to_legacy_exact(hex_colors=False) == nearest
    assert per_character(Quarnel.from_legacy(exact, hex_colors=True)) == per_character(text)

# Without hex colours an RGB colour exactly as far from two named colours, and farther from every
# other, is written as the one with the lower code.
@pytest.mark.parametrize("color, code", [
    ("#000055", "0"),  # black, dark blue
    ("#55AAAA", "3"),  # dark aqua, gray
    ("#5555AA", "8"),  # dark gray, blue
    ("#AAFFFF", "b"),  # aqua, white
    ("#FFFFAA", "e"),  # yellow, white
])
def test_to_legacy_exact_breaks_a_tie_for_the_lower_code(color, code):
    assert built(("a", color, NONE5)).to_legacy_exact(hex_colors=False) == "§" + code + "a"


def test_to_legacy_writes_what_it_always_wrote():
    text = built(("a", "red", BOLD), ("b", None, NONE5), ("c", "#ffaa00", NONE5))
    assert text.to_legacy() == "§c§labc"


# --- from_component: what JSON cannot hold ------------------------------------------------------

class Key(str):
    pass


def cyclic_list():
    items = [{"text": "a"}]
    items.append({"extra": items})
    return {"extra": items}


class Opaque:
    __hash__ = object.__hash__


def cyclic_dict():
    component = {"text": "a"}
    component["extra"] = [component]
    return component


def nested(depth):
    component = "x"
    for _ in range(depth):
        component = [component]
    return component


@pytest.mark.parametrize("component, error, message", [
    ({"extra": ["a", {"text": "b"}, {1, 2}]}, TypeError, "component['extra'][2]: 'set' object is not a JSON value"),
    ({"text": b"hi"}, TypeError, "component['text']: 'bytes' object is not a JSON value"),
    ([{"extra": [{"color": object()}]}], TypeError, "component[0]['extra'][0]['color']: 'object' object is not a JSON value"),
    ({1: "a"}, TypeError, "component: 'int' object is not a JSON key"),
    ({"extra": [{None: "a"}]}, TypeError, "component['extra'][0]: 'NoneType' object is not a JSON key"),
    ({"text": "a", "bold": math.nan}, TypeError, "component['bold']: nan is not a JSON value"),
    ({"x": [math.inf]}, TypeError, "component['x'][0]: inf is not a JSON value"),
    ({"x": -math.inf}, TypeError, "component['x']: -inf is not a JSON value"),
    ({"it's": {1j}}, TypeError, "component[\"it's\"]: 'set' object is not a JSON value"),
    # a type from elsewhere is named with its module, so that NumPy's boolean is not taken for bool
    ({"bold": np.bool_(True)}, TypeError, "component['bold']: 'numpy.bool' object is not a JSON value"),
    ({"x": [np.float64(1.5), np.int64(2)]}, TypeError, "component['x'][1]: 'numpy.int64' object is not a JSON value"),
    ({"x": decimal.Decimal(1)}, TypeError, "component['x']: 'decimal.Decimal' object is not a JSON value"),
    ({"x": [Opaque()]}, TypeError, f"component['x'][0]: '{__name__}.Opaque' object is not a JSON value"),
    ({Opaque(): 1}, TypeError, f"component: '{__name__}.Opaque' object is not a JSON key"),
    ({"x": 10**400}, ValueError, "component['x']: number out of range"),
    (cyclic_list(), ValueError, "component['extra'][1]['extra']: circular reference"),
    (cyclic_dict(), ValueError, "component['extra'][0]: circular reference"),
    (nested(128), ValueError,
     "component" + "[0]" * 127 + ": recursion limit exceeded (arrays and objects nested more than 127 deep)"),
    (["a" * 1_000_000] * 100, ValueError,
     "component is too large: more than 4194304 values or 64 MiB of text (a shared object counts each time it occurs)"),
])
def test_from_component_refuses_what_json_cannot_hold(component, error, message):
    with pytest.raises(error) as info:
        Quarnel.from_component(component)
    assert str(info.value) == message


def test_a_shared_object_nested_many_times_over_stops_early():
    component = "q"
    for _ in range(60):
        component = {"translate": "k", "with": [component, component]}  # 2**60 leaves as JSON
    with pytest.raises(ValueError, match="^component is too large: more than 4194304 values"):
        Quarnel.from_component(component)


def test_lone_surrogates_raise_the_interpreters_encode_error():
    for component in ({"text": "a\ud800"}, {"te\udfffxt": "a"}):
        with pytest.raises(UnicodeEncodeError):
            Quarnel.from_component(component)


@pytest.mark.parametrize("wide", ["\u00e9", "\u65e5", "\U0001f525"], ids=["1-byte", "2-byte", "4-byte"])
def test_the_callers_strs_are_left_as_they_were(wide):
    # The interpreter's own UTF-8 form of a str stays attached to it for the rest of its life.
    texts = [wide * 10_000 + str(i) for i in range(10)]
    keys = [f"k{i}{wide}" for i in range(10)]
    table = {key: "<%s>" + wide * 10_000 for key in keys}
    component = {"extra": texts + [{"translate": key, "with": [text]} for key, text in zip(keys, texts)]}
    strs = [*texts, *keys, *table.values()]
    sizes = [sys.getsizeof(s) for s in strs]
    assert Quarnel.from_component(component, translations=table).plain_text().startswith(texts[0])
    assert Quarnel.from_json(json.dumps(component), translations=table).plain_text().startswith(texts[0])
    assert [sys.getsizeof(s) for s in strs] == sizes


def test_shared_objects_and_subclasses_read_as_json_dumps_writes_them():
    shared = {"text": "s", "color": "red"}
    component = (Key("x"), {Key("text"): Key("A"), "extra": [shared, shared], "bold": True, "n": 2**70})
    assert both_readers(component) == [("x", None, NONE5), ("A", None, BOLD), ("s", "red", BOLD), ("s", "red", BOLD)]


@pytest.mark.parametrize("game_codes", [False, True])
@pytest.mark.parametrize("component", [
    {"extra": ["b", {"text": "\u00a7lc", "color": "blue"}], "color": "red", "bold": True, "text": "\u00a7oa"},
    {"extra": [{"extra": ["\u00a7cb"], "italic": True}], "bold": True, "clickEvent": {"action": "x", "value": "\u00a7a"}},
    [["a", ["\u00a7kb"]], {"hoverEvent": {"contents": {"text": "x"}}, "text": "c", "underlined": True}],
    {"translate": "k", "with": [{"text": "w"}], "extra": [{"keybind": "key.jump", "text": "\u00e9\n"}], "color": "#AbCdEf"},
])
def test_members_in_any_order_read_alike_from_json_and_from_objects(component, game_codes):
    # from_json without translations reads the text straight into spans, from_component walks a tree.
    assert both_readers(component, game_codes=game_codes)


def test_127_levels_read_as_parse_json_reads_them():
    assert both_readers(nested(127)) == [("x", None, NONE5)]
    with pytest.raises(ValueError, match="^invalid JSON: recursion limit exceeded at line 1 column 128$"):
        Quarnel.from_json(json.dumps(nested(128)))


# --- the callables of before, unchanged ---------------------------------------------------------

@pytest.mark.parametrize("text", ["", "x", '{"text":"a",', "[" * 200, '"\\ud800"x', "tru", "{} x", '{"a":1,}'])
def test_from_json_faults_are_parse_jsons(text):
    outcomes = []
    for read in (Quarnel.parse_json, Quarnel.from_json, lambda t: Quarnel.from_json(t, translations={}, game_codes=True)):
        try:
            outcomes.append(("ok", described(read(text))))
        except ValueError as error:
            outcomes.append((type(error), str(error)))
    assert outcomes[0] == outcomes[1] == outcomes[2]


@pytest.mark.parametrize("member, signature", [
    (Quarnel.parse, "(text)"),
    (Quarnel.parse_json, "(json)"),
    (Quarnel.to_legacy, "($self)"),
    (Quarnel.from_component, "(component, *, translations=None, game_codes=False)"),
    (Quarnel.from_json, "(json, *, translations=None, game_codes=False)"),
    (Quarnel.from_legacy, "(text, *, code_char='\\xa7', hex_colors=False)"),
    (Quarnel.to_legacy_exact, "($self, *, hex_colors=True)"),
])
def test_text_signatures(member, signature):
    assert member.__text_signature__ == signature
    assert member.__doc__ is None


def test_signatures_read_as_python_ones():
    assert str(inspect.signature(Quarnel.from_legacy)) == "(text, *, code_char='\u00a7', hex_colors=False)"
    assert str(inspect.signature(Quarnel.to_legacy_exact)) == "(self, /, *, hex_colors=True)"


def test_new_names_stay_outside_all():
    assert len(quarnel.__all__) == 14
    assert not {"from_component", "from_json", "from_legacy", "to_legacy_exact"} & set(quarnel.__all__)


@pytest.mark.parametrize("call, message", [
    (lambda: Quarnel.from_component(), "Quarnel.from_component() missing 1 required positional argument: 'component'"),
    (lambda: Quarnel.from_component({}, {}), "Quarnel.from_component() takes 1 positional arguments but 2 were given"),
    (lambda: Quarnel.from_component({}, game_codes=1),
     "argument 'game_codes': 'int' object cannot be converted to 'bool'"),
    (lambda: Quarnel.from_json(5), "argument 'json': 'int' object cannot be converted to 'str'"),
    (lambda: Quarnel.from_json("{}", translation={}), "Quarnel.from_json() got an unexpected keyword argument 'translation'"),
    (lambda: Quarnel.from_legacy("x", "&"), "Quarnel.from_legacy() takes 1 positional arguments but 2 were given"),
    (lambda: Quarnel.from_legacy("x", code_char=38), "argument 'code_char': 'int' object cannot be converted to 'str'"),
    (lambda: Quarnel().to_legacy_exact(False), "Quarnel.to_legacy_exact() takes 0 positional arguments but 1 was given"),
    (lambda: Quarnel().to_legacy_exact(hex_colors=None),
     "argument 'hex_colors': 'NoneType' object cannot be converted to 'bool'"),
])
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


# --- the two equivalences, as properties -------------------------------------------------------

KEYS = st.sampled_from(["text", "color", "bold", "italic", "underlined", "strikethrough", "obfuscated", "extra",
                        "translate", "with", "fallback", "score", "keybind", "value", "clickEvent", "x"])
TEXTS = st.one_of(
    st.text(st.sampled_from("ab §lcr0x#&%s$12\u00e9\U0001f600\"\\\n"), max_size=12),
    st.sampled_from(["red", "GOLD", "#ff00aa", "#F00", "chat.type.text", "swap", "%s %1$s %%", "k"]),
)
SCALARS = st.one_of(st.none(), st.booleans(), st.integers(-(2**70), 2**70),
                    st.floats(allow_nan=False, allow_infinity=False), TEXTS)
JSON_VALUES = st.recursive(
    SCALARS,
    lambda children: st.one_of(st.lists(children, max_size=5), st.dictionaries(KEYS, children, max_size=6)),
    max_leaves=40,
)
PROPERTY_TRANSLATIONS = st.one_of(st.none(), st.dictionaries(TEXTS, TEXTS, max_size=4),
                                  st.just({"chat.type.text": "<%s> %s", "swap": "%2$s %1$s", "k": "%s%s"}))


@settings(max_examples=400, deadline=None)
@given(JSON_VALUES, PROPERTY_TRANSLATIONS, st.booleans())
def test_from_component_reads_as_parse_json_of_json_dumps(component, translations, game_codes):
    text = json.dumps(component)
    assert described(Quarnel.from_component(component, translations=translations, game_codes=game_codes)) == \
        described(Quarnel.from_json(text, translations=translations, game_codes=game_codes))
    if translations is None and not game_codes:
        assert described(Quarnel.from_component(component)) == described(Quarnel.parse_json(text))


SPAN_TEXTS = st.text(st.characters(codec="utf-8", exclude_characters="\u00a7"), max_size=6)
COLORS = st.one_of(st.none(), st.sampled_from(["red", "gold", "dark_gray", "white"]),
                   st.integers(0, 0xFFFFFF).map(lambda v: f"#{v:06x}"))
FLAGS = st.tuples(*[st.booleans()] * 5)


@settings(max_examples=400, deadline=None)
@given(st.lists(st.tuples(SPAN_TEXTS, COLORS, FLAGS), min_size=1, max_size=8))
def test_legacy_round_trip_keeps_every_characters_colour_and_flags(parts):
    text = built(*parts)
    assert per_character(Quarnel.from_legacy(text.to_legacy_exact(), hex_colors=True)) == per_character(text)
