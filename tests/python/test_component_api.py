"""Component, ClickEvent and HoverEvent from Python, and the rest of the game's style on spans:
building, reading, comparing, copying and writing them."""

from __future__ import annotations

import copy
import functools
import gc
import html.parser
import json
import os
import pickle
import sys
from typing import Callable

import numpy as np
import pytest

import quarnel
from hostile import Abort, Floaty, Index, IntSub, FloatSub, Raising, StrSub
from process_memory import SANITIZED, resident_bytes, on_the_smallest_stack
from quarnel import ClickEvent, Component, HoverEvent, Quarnel, Span

S = "\u00a7"
UUID = "eb121687-8b1a-4944-bd4d-e0a818d9dfe2"
UUID_INTS = [-351136121, -1961211580, -1118969688, 416931810]
NOT_AN_ID = " is not a resource id (namespace:path, of a-z 0-9 _ . - and / in the path)"
BAD_URL = "argument 'value': an open_url event takes a valid http or https URI of at most 8192 bytes"
BAD_COMMAND = "argument 'value': a command may not hold '\u00a7', control characters or DEL"
PLAIN_STYLE = "Style(bold=false, italic=false, underlined=false, strikethrough=false, obfuscated=false)"
SCOPE = {"Component": Component, "ClickEvent": ClickEvent, "HoverEvent": HoverEvent}


def raised(call: Callable, *args, **kwargs) -> tuple[type, str]:
    with pytest.raises(Exception) as info:
        call(*args, **kwargs)
    return info.type, str(info.value)


TOO_DEEP = "a component may nest at most 127 levels deep as JSON"

# How one component can hold another: every holder counts towards the depth limit.
HOLDERS = {
    "children": lambda c: Component.text("a", bold=True, children=[c]),
    "args": lambda c: Component.translatable("k", args=[c]),
    "hover text": lambda c: Component.text("a", hover=HoverEvent.show_text(c)),
    "entity name": lambda c: Component.text("a", hover=HoverEvent.show_entity("pig", UUID, name=c)),
    "selector separator": lambda c: Component.selector("@a", separator=c),
    "nbt separator": lambda c: Component.nbt("p", entity="@s", separator=c),
    "sprite fallback": lambda c: Component.sprite("s", fallback=c),
    "head fallback": lambda c: Component.player_head("N", fallback=c),
}
# What each holder holds.
HELD = {
    "children": lambda c: c.children[0], "args": lambda c: c.args[0], "hover text": lambda c: c.hover.text,
    "entity name": lambda c: c.hover.name, "selector separator": lambda c: c.separator,
    "nbt separator": lambda c: c.separator, "sprite fallback": lambda c: c.fallback,
    "head fallback": lambda c: c.fallback,
}


def json_depth(value) -> int:
    """The levels of arrays and objects in `value`, as json.loads gives it."""
    if isinstance(value, (dict, list)):
        items = value.values() if isinstance(value, dict) else value
        return 1 + max(map(json_depth, items), default=0)
    return 0


@functools.cache
def deepest(holder: str) -> Component:
    """The deepest tree `holder` makes: held once more, it is refused."""
    c = Component.text("leaf", italic=True)
    for _ in range(1000):
        try:
            c = HOLDERS[holder](c)
        except ValueError:
            return c
    raise AssertionError(f"{holder}: no depth limit")


# --- the classes ----------------------------------------------------------------------------

@pytest.mark.parametrize("cls", [Component, ClickEvent, HoverEvent])
def test_classes_are_module_attributes_outside_all_and_closed(cls):
    assert getattr(quarnel, cls.__name__) is cls and cls.__name__ not in quarnel.__all__
    assert cls.__module__ == "builtins"
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("cls", [Component, HoverEvent])
@pytest.mark.parametrize("args", [(), ("x",)])
def test_only_click_events_have_a_constructor(cls, args):
    assert raised(cls, *args) == (TypeError, f"No constructor defined for {cls.__name__}")


@pytest.mark.parametrize("obj, attribute", [
    (Component.text("a"), "literal"), (Component.text("a"), "children"), (Component.text("a"), "bold"),
    (ClickEvent("change_page", 1), "value"), (HoverEvent.show_text("a"), "text"),
])
def test_attributes_are_read_only_and_no_others_can_be_added(obj, attribute):
    before = repr(obj)
    with pytest.raises(AttributeError, match="is not writable"):
        setattr(obj, attribute, None)
    with pytest.raises(AttributeError):
        obj.extra = 1
    assert not hasattr(obj, "__dict__") and repr(obj) == before


# --- builders -------------------------------------------------------------------------------

# Every attribute; each builder's result must have exactly the listed ones set and the rest None
# (children: an empty tuple).
ATTRIBUTES = ("kind literal key args fallback name objective pattern separator path interpret plain entity block "
              "storage sprite_id atlas player hat color shadow_color bold italic underlined strikethrough "
              "obfuscated font insertion click hover children").split()


@pytest.mark.parametrize("component, attributes, json_text", [
    (Component.text("t"), {"kind": "text", "literal": "t"}, '"t"'),
    (Component.translatable("k", args=["a", 1, 2.5, True, None, Component.keybind("j")], fallback="f %s"),
     {"kind": "translatable", "key": "k", "fallback": "f %s",
      "args": (Component.text("a"), 1, 2.5, True, None, Component.keybind("j"))},
     '{"translate":"k","fallback":"f %s","with":["a",1,2.5,true,null,{"keybind":"j"}]}'),
    (Component.score("*", "o"), {"kind": "score", "name": "*", "objective": "o"},
     '{"score":{"name":"*","objective":"o"}}'),
    (Component.selector("@a", separator=", "), {"kind": "selector", "pattern": "@a", "separator": Component.text(", ")},
     '{"selector":"@a","separator":", "}'),
    (Component.keybind("key.jump"), {"kind": "keybind", "key": "key.jump"}, '{"keybind":"key.jump"}'),
    (Component.nbt("p", entity="@s"), {"kind": "nbt", "path": "p", "entity": "@s", "interpret": False, "plain": False},
     '{"nbt":"p","entity":"@s"}'),
    (Component.nbt("p", block="1 2 3", interpret=True, separator=Component.text("-", color="gray")),
     {"kind": "nbt", "path": "p", "block": "1 2 3", "interpret": True, "plain": False,
      "separator": Component.text("-", color="gray")},
     '{"nbt":"p","interpret":true,"separator":{"text":"-","color":"gray"},"block":"1 2 3"}'),
    (Component.nbt("p", storage="s", plain=True),
     {"kind": "nbt", "path": "p", "storage": "minecraft:s", "interpret": False, "plain": True},
     '{"nbt":"p","plain":true,"storage":"minecraft:s"}'),
    (Component.sprite("block/stone"),
     {"kind": "object", "sprite_id": "minecraft:block/stone", "atlas": "minecraft:blocks"},
     '{"sprite":"minecraft:block/stone"}'),
    (Component.sprite("s", atlas="items", fallback="F"),
     {"kind": "object", "sprite_id": "minecraft:s", "atlas": "minecraft:items", "fallback": Component.text("F")},
     '{"atlas":"minecraft:items","sprite":"minecraft:s","fallback":"F"}'),
    (Component.player_head("Notch"), {"kind": "object", "player": "Notch", "hat": True}, '{"player":"Notch"}'),
    (Component.player_head({"name": "N", "id": [1, 2, 3, 4]}, hat=False, fallback=Component.text("F")),
     {"kind": "object", "player": {"id": [1, 2, 3, 4], "name": "N"}, "hat": False, "fallback": Component.text("F")},
     '{"player":{"id":[1,2,3,4],"name":"N"},"hat":false,"fallback":"F"}'),
], ids=lambda v: v.kind if isinstance(v, Component) else "")
def test_builders_set_their_content_and_leave_every_other_attribute_none(component, attributes, json_text):
    got = {a: getattr(component, a) for a in ATTRIBUTES}
    assert got == {a: attributes.get(a, () if a == "children" else None) for a in ATTRIBUTES}
    assert component.to_json() == json_text
    assert Component.from_json(json_text) == component


def test_style_keywords_set_the_style_in_the_writers_order():
    c = Component.keybind(
        "key.jump", color="GOLD", shadow_color=0xFF000000, bold=True, italic=False, underlined=None,
        strikethrough=True, obfuscated=False, font="alt", insertion="ins", click=ClickEvent("change_page", 2),
        hover=HoverEvent.show_text("tip"), children=("a", Component.text("b", color="#12ab56")))
    assert (c.color.name, c.shadow_color, c.bold, c.italic, c.underlined, c.strikethrough, c.obfuscated) == \
        ("gold", -16777216, True, False, None, True, False)
    assert (c.font, c.insertion, c.click, c.hover) == \
        ("minecraft:alt", "ins", ClickEvent("change_page", 2), HoverEvent.show_text(Component.text("tip")))
    assert c.children == (Component.text("a"), Component.text("b", color="#12AB56"))
    assert c.to_json() == (
        '{"keybind":"key.jump","color":"gold","shadow_color":-16777216,"bold":true,"italic":false,'
        '"strikethrough":true,"obfuscated":false,"click_event":{"action":"change_page","page":2},'
        '"hover_event":{"action":"show_text","value":"tip"},"insertion":"ins","font":"minecraft:alt",'
        '"extra":["a",{"text":"b","color":"#12AB56"}]}')


@pytest.mark.parametrize("color, name_or_rgb, written", [
    ("red", "red", '"red"'), ("Dark_Red", "dark_red", '"dark_red"'), ("#ffaa00", (255, 170, 0), '"#FFAA00"'),
    ("#000001", (0, 0, 1), '"#000001"'), (Quarnel.parse(S + "9x").spans()[0].color, "blue", '"blue"'),
    (Quarnel().span("x").color("#102030").build().spans()[0].color, (16, 32, 48), '"#102030"'),
])
def test_color_takes_names_hex_and_color_objects(color, name_or_rgb, written):
    c = Component.text("a", color=color)
    assert (c.color.name if c.color.is_named else c.color.rgb) == name_or_rgb
    assert c.to_json() == '{"text":"a","color":' + written + "}"


@pytest.mark.parametrize("value, stored", [(0, 0), (-1, -1), (2**31 - 1, 2**31 - 1), (2**31, -2**31),
                                           (2**32 - 1, -1), (-2**31, -2**31), (0x80FF0000, -2130771968)])
def test_shadow_color_is_kept_as_a_signed_argb_int(value, stored):
    assert Component.text("a", shadow_color=value).shadow_color == stored
    assert Quarnel().span("a").shadow_color(value).build().spans()[0].shadow_color == stored


def test_children_may_be_a_list_or_a_tuple_of_components_or_strs():
    forms = [["b", "c"], ("b", "c"), [Component.text("b"), "c"], (Component.text("b"), Component.text("c"))]
    built = [Component.text("a", children=f) for f in forms]
    assert all(b == built[0] for b in built)
    assert built[0].children == (Component.text("b"), Component.text("c"))
    assert Component.text("a", children=[]) == Component.text("a", children=None) == Component.text("a")


# The binder's own messages for the call's shape, then each argument's conversion, then its value.
BUILDER_ERRORS = [
    (lambda: Component.text(), TypeError, "Component.text() missing 1 required positional argument: 'text'"),
    (lambda: Component.text("a", "b"), TypeError, "Component.text() takes 1 positional arguments but 2 were given"),
    (lambda: Component.text("a", colour="red"), TypeError,
     "Component.text() got an unexpected keyword argument 'colour'"),
    (lambda: Component.text(5), TypeError, "argument 'text': 'int' object cannot be converted to 'str'"),
    (lambda: Component.score("n"), TypeError, "Component.score() missing 1 required positional argument: 'objective'"),
    (lambda: Component.score(1, "o"), TypeError, "argument 'name': 'int' object cannot be converted to 'str'"),
    (lambda: Component.keybind(b"k"), TypeError, "argument 'key': 'bytes' object cannot be converted to 'str'"),
    (lambda: Component.selector("@a", separator=5), TypeError,
     "argument 'separator': 'int' object cannot be converted to 'Component'"),
    # style keywords
    (lambda: Component.text("a", color=5), TypeError, "argument 'color': 'int' object cannot be converted to 'str'"),
    (lambda: Component.text("a", color="nope"), ValueError,
     "argument 'color': 'nope' is neither a colour name nor #RRGGBB"),
    (lambda: Component.text("a", color="#fff"), ValueError,
     "argument 'color': '#fff' is neither a colour name nor #RRGGBB"),
    (lambda: Component.text("a", color="ffaa00"), ValueError,
     "argument 'color': 'ffaa00' is neither a colour name nor #RRGGBB"),
    (lambda: Component.text("a", shadow_color=True), TypeError,
     "argument 'shadow_color': 'bool' object cannot be converted to 'int'"),
    (lambda: Component.text("a", shadow_color=1.0), TypeError,
     "argument 'shadow_color': 'float' object cannot be converted to 'int'"),
    (lambda: Component.text("a", shadow_color=2**32), ValueError,
     "argument 'shadow_color': an ARGB colour is an int from -2**31 to 2**32 - 1"),
    (lambda: Component.text("a", shadow_color=-2**31 - 1), ValueError,
     "argument 'shadow_color': an ARGB colour is an int from -2**31 to 2**32 - 1"),
    (lambda: Component.text("a", shadow_color=10**100), ValueError,
     "argument 'shadow_color': an ARGB colour is an int from -2**31 to 2**32 - 1"),
    (lambda: Component.text("a", bold=1), TypeError, "argument 'bold': 'int' object cannot be converted to 'bool'"),
    (lambda: Component.text("a", obfuscated="yes"), TypeError,
     "argument 'obfuscated': 'str' object cannot be converted to 'bool'"),
    (lambda: Component.text("a", font=5), TypeError, "argument 'font': 'int' object cannot be converted to 'str'"),
    (lambda: Component.text("a", font="Alt"), ValueError, "argument 'font': 'Alt'" + NOT_AN_ID),
    (lambda: Component.text("a", font="a:b:c"), ValueError, "argument 'font': 'a:b:c'" + NOT_AN_ID),
    (lambda: Component.text("a", font="ns/x:y"), ValueError, "argument 'font': 'ns/x:y'" + NOT_AN_ID),
    (lambda: Component.text("a", insertion=5), TypeError,
     "argument 'insertion': 'int' object cannot be converted to 'str'"),
    (lambda: Component.text("a", click="x"), TypeError,
     "argument 'click': 'str' object cannot be converted to 'ClickEvent'"),
    (lambda: Component.text("a", click=HoverEvent.show_text("x")), TypeError,
     "argument 'click': 'HoverEvent' object cannot be converted to 'ClickEvent'"),
    (lambda: Component.text("a", hover=ClickEvent("change_page", 1)), TypeError,
     "argument 'hover': 'ClickEvent' object cannot be converted to 'HoverEvent'"),
    (lambda: Component.text("a", children="ab"), TypeError,
     "argument 'children': 'str' object cannot be converted to 'list'"),
    (lambda: Component.text("a", children=iter([])), TypeError,
     "argument 'children': 'list_iterator' object cannot be converted to 'list'"),
    (lambda: Component.text("a", children=["b", 1]), TypeError,
     "argument 'children[1]': 'int' object cannot be converted to 'Component'"),
    # translatable
    (lambda: Component.translatable("k", args="ab"), TypeError,
     "argument 'args': 'str' object cannot be converted to 'list'"),
    (lambda: Component.translatable("k", args=[1, {1}]), TypeError,
     "argument 'args[1]': 'set' object cannot be converted to 'Component'"),
    (lambda: Component.translatable("k", args=[float("nan")]), ValueError, "argument 'args[0]': not a finite number"),
    (lambda: Component.translatable("k", args=["a", float("-inf")]), ValueError,
     "argument 'args[1]': not a finite number"),
    (lambda: Component.translatable("k", fallback=Component.text("x")), TypeError,
     "argument 'fallback': 'Component' object cannot be converted to 'str'"),
    # nbt
    (lambda: Component.nbt("p"), ValueError, "Component.nbt() takes exactly one of 'entity', 'block' and 'storage'"),
    (lambda: Component.nbt("p", entity="@s", block="1 2 3"), ValueError,
     "Component.nbt() takes exactly one of 'entity', 'block' and 'storage'"),
    (lambda: Component.nbt("p", entity="@s", block="~ ~ ~", storage="s"), ValueError,
     "Component.nbt() takes exactly one of 'entity', 'block' and 'storage'"),
    (lambda: Component.nbt("p", entity="@s", interpret=True, plain=True), ValueError,
     "Component.nbt(): 'interpret' and 'plain' cannot both be true"),
    (lambda: Component.nbt("p", entity=5), TypeError, "argument 'entity': 'int' object cannot be converted to 'str'"),
    (lambda: Component.nbt("p", storage="Bad Id"), ValueError, "argument 'storage': 'Bad Id'" + NOT_AN_ID),
    (lambda: Component.nbt("p", block="1 2 3", interpret=1), TypeError,
     "argument 'interpret': 'int' object cannot be converted to 'bool'"),
    # objects
    (lambda: Component.sprite("Block/stone"), ValueError, "argument 'sprite': 'Block/stone'" + NOT_AN_ID),
    (lambda: Component.sprite("s", atlas="B"), ValueError, "argument 'atlas': 'B'" + NOT_AN_ID),
    (lambda: Component.sprite("s", fallback=3), TypeError,
     "argument 'fallback': 'int' object cannot be converted to 'Component'"),
    (lambda: Component.player_head("x" * 17), ValueError, "argument 'player': a player name has at most 16 characters"),
    (lambda: Component.player_head("\U0001f600" * 17), ValueError,
     "argument 'player': a player name has at most 16 characters"),
    (lambda: Component.player_head(5), TypeError,
     "argument 'player': 'int' object cannot be converted to 'str or dict'"),
    (lambda: Component.player_head(["N"]), TypeError,
     "argument 'player': 'list' object cannot be converted to 'str or dict'"),
    (lambda: Component.player_head({1: "N"}), TypeError, "argument 'player': 'int' object is not a JSON key"),
    (lambda: Component.player_head({"id": [1, float("nan")]}), TypeError,
     "argument 'player'['id'][1]: nan is not a JSON value"),
    (lambda: Component.player_head("N", hat=0), TypeError,
     "argument 'hat': 'int' object cannot be converted to 'bool'"),
]


@pytest.mark.parametrize("call, error, message", BUILDER_ERRORS, ids=[m for _, _, m in BUILDER_ERRORS])
def test_builder_errors(call, error, message):
    assert raised(call) == (error, message)


def test_player_names_count_characters_not_bytes():
    for name in ("x" * 16, "\u00e9" * 16, "\U0001f600" * 16):
        assert Component.player_head(name).player == name


# --- the depth limit ------------------------------------------------------------------------

@pytest.mark.parametrize("holder", HOLDERS)
def test_a_trees_json_nests_at_most_127_levels(holder):
    tree = deepest(holder)
    assert json_depth(json.loads(tree.to_json())) == 127
    assert raised(HOLDERS[holder], tree) == (ValueError, TOO_DEEP)
    # Growing the tree by another way counts the same; a copy that adds no level is made.
    assert raised(Component.text, "x", children=[tree]) == (ValueError, TOO_DEEP)
    assert raised(tree.with_children, [tree]) == (ValueError, TOO_DEEP)
    assert tree.with_bold(False).bold is False and tree.with_children(["x"]).children[-1] == Component.text("x")


# --- ClickEvent -----------------------------------------------------------------------------

@pytest.mark.parametrize("action, value, payload, stored, written", [
    ("open_url", "https://example.org/a?b=1&c=2#f", None, "https://example.org/a?b=1&c=2#f",
     '{"action":"open_url","url":"https://example.org/a?b=1&c=2#f"}'),
    ("open_file", "screenshots/a.png", None, "screenshots/a.png", '{"action":"open_file","path":"screenshots/a.png"}'),
    ("run_command", "/say hi", None, "/say hi", '{"action":"run_command","command":"/say hi"}'),
    ("run_command", "say hi", None, "say hi", '{"action":"run_command","command":"say hi"}'),
    ("suggest_command", "/msg \u00e9\u0080", None, "/msg \u00e9\u0080",
     '{"action":"suggest_command","command":"/msg \u00e9\u0080"}'),
    ("change_page", 1, None, 1, '{"action":"change_page","page":1}'),
    ("change_page", 2**31 - 1, None, 2**31 - 1, '{"action":"change_page","page":2147483647}'),
    ("copy_to_clipboard", "a\n\u00a7b", None, "a\n\u00a7b", '{"action":"copy_to_clipboard","value":"a\\n\u00a7b"}'),
    ("show_dialog", "custom/d", None, "minecraft:custom/d", '{"action":"show_dialog","dialog":"minecraft:custom/d"}'),
    ("show_dialog", {"type": "minecraft:notice", "title": "t"}, None, {"title": "t", "type": "minecraft:notice"},
     '{"action":"show_dialog","dialog":{"title":"t","type":"minecraft:notice"}}'),
    ("custom", "a:b", None, "a:b", '{"action":"custom","id":"a:b"}'),
    ("custom", "b", {"x": [1, 2.5, None, True, "s"]}, "minecraft:b",
     '{"action":"custom","id":"minecraft:b","payload":{"x":[1,2.5,null,true,"s"]}}'),
    ("custom", "b", 0, "minecraft:b", '{"action":"custom","id":"minecraft:b","payload":0}'),
])
def test_click_events_of_every_action(action, value, payload, stored, written):
    event = ClickEvent(action, value, payload=payload)
    assert (event.action, event.value, event.payload) == (action, stored, payload)
    assert Component.text("x", click=event).to_json() == '{"text":"x","click_event":' + written + "}"
    assert Component.from_json('{"text":"x","click_event":' + written + "}").click == event


def test_a_click_events_value_is_new_each_time():
    event = ClickEvent("custom", "a", payload={"x": [1]})
    event.payload["x"].append(2)
    assert event.payload == {"x": [1]}


@pytest.mark.parametrize("url, allowed", [
    ("http://x", True),
    ("HtTpS://x.org", True),  # a scheme's case does not matter
    ("http://x/\u00e9", True),
    ("http:///path", True),
    ("http://[::1]:8080/", True),
    ("http:x", True),  # an opaque URI with an http scheme
    ("http://x/" + "a" * (8192 - 9), True),
    ("http://x/" + "a" * (8193 - 9), False),
    ("http://x/" + "\u00e9" * 4091, True),  # 8191 bytes
    ("http://x/" + "\u00e9" * 4092, False),  # 4101 characters, 8193 bytes
    ("javascript:alert(1)", False),
    ("JavaScript:alert(1)", False),
    ("ftp://x", False),
    ("mailto:a@b", False),
    ("file:///etc/passwd", False),
    ("data:text/html,<b>", False),
    ("//x.org", False),
    ("x.org", False),
    ("", False),
    ("http//x", False),
    (" http://x", False),
    ("http://a b", False),
    ("http://x/\u00a0", False),  # a no-break space is a space
    ("http://x/\t", False),
    ("http://x/\x7f", False),
    ("http://x/\x85", False),  # a C1 control character
    ("http://x/%zz", False),  # not a percent escape
    ("http://x/#a#b", False),  # a second fragment
    ("http://x/[", False),
    ("http://", False),  # no authority
] + [(f"http://x/{c}", False) for c in '"<>\\^`{|}'], ids=lambda v: repr(v)[:40] if isinstance(v, str) else "")
def test_open_url_takes_http_and_https_uris_of_at_most_8192_bytes(url, allowed):
    if allowed:
        assert ClickEvent("open_url", url).value == url
    else:
        assert raised(ClickEvent, "open_url", url) == (ValueError, BAD_URL)


@pytest.mark.parametrize("command", ["say \u00a7cred", "a\nb", "a\tb", "a\x00", "\x1f", "a\x7fb", "\u00a7"], ids=repr)
@pytest.mark.parametrize("action", ["run_command", "suggest_command"])
def test_commands_hold_no_section_sign_or_control_character(action, command):
    assert raised(ClickEvent, action, command) == (ValueError, BAD_COMMAND)


CLICK_ERRORS = [
    ((), {}, TypeError, "ClickEvent.__new__() missing 2 required positional arguments: 'action' and 'value'"),
    (("open_url",), {}, TypeError, "ClickEvent.__new__() missing 1 required positional argument: 'value'"),
    (("open_url", "http://x", None), {}, TypeError,
     "ClickEvent.__new__() takes 2 positional arguments but 3 were given"),
    (("open_url", "http://x"), {"url": "x"}, TypeError,
     "ClickEvent.__new__() got an unexpected keyword argument 'url'"),
    ((5, "x"), {}, TypeError, "argument 'action': 'int' object cannot be converted to 'str'"),
    (("nope", "x"), {}, ValueError,
     "argument 'action': unknown click action 'nope' (the actions are open_url, open_file, "
     "run_command, suggest_command, change_page, copy_to_clipboard, show_dialog, custom)"),
    (("Open_Url", "http://x"), {}, ValueError, "argument 'action': unknown click action 'Open_Url' (the actions are "
     "open_url, open_file, run_command, suggest_command, change_page, copy_to_clipboard, show_dialog, custom)"),
    (("open_url", 5), {}, TypeError, "argument 'value': 'int' object cannot be converted to 'str'"),
    (("open_file", None), {}, TypeError, "argument 'value': 'NoneType' object cannot be converted to 'str'"),
    (("copy_to_clipboard", 1), {}, TypeError, "argument 'value': 'int' object cannot be converted to 'str'"),
    (("change_page", "2"), {}, TypeError, "argument 'value': 'str' object cannot be converted to 'int'"),
    (("change_page", 2.0), {}, TypeError, "argument 'value': 'float' object cannot be converted to 'int'"),
    (("change_page", True), {}, TypeError, "argument 'value': 'bool' object cannot be converted to 'int'"),
    (("change_page", 0), {}, ValueError, "argument 'value': a page is an int from 1 to 2147483647"),
    (("change_page", -1), {}, ValueError, "argument 'value': a page is an int from 1 to 2147483647"),
    (("change_page", 2**31), {}, ValueError, "argument 'value': a page is an int from 1 to 2147483647"),
    (("change_page", 10**100), {}, ValueError, "argument 'value': a page is an int from 1 to 2147483647"),
    (("show_dialog", "D"), {}, ValueError, "argument 'value': 'D'" + NOT_AN_ID),
    (("show_dialog", ["d"]), {}, TypeError, "argument 'value': 'list' object cannot be converted to 'str'"),
    (("show_dialog", {"a": {1}}), {}, TypeError, "argument 'value'['a']: 'set' object is not a JSON value"),
    (("custom", "A"), {}, ValueError, "argument 'value': 'A'" + NOT_AN_ID),
    (("custom", "a"), {"payload": {1}}, TypeError, "argument 'payload': 'set' object is not a JSON value"),
    (("custom", "a"), {"payload": [float("inf")]}, TypeError, "argument 'payload'[0]: inf is not a JSON value"),
    (("custom", "a"), {"payload": {"x": 10**400}}, ValueError, "argument 'payload'['x']: number out of range"),
] + [((action, value), {"payload": 1}, ValueError, "argument 'payload': only a custom click event has a payload")
     for action, value in [("open_url", "http://x"), ("run_command", "/x"), ("change_page", 1), ("show_dialog", "d")]]


@pytest.mark.parametrize("args, kwargs, error, message", CLICK_ERRORS, ids=[m for *_, m in CLICK_ERRORS])
def test_click_event_errors(args, kwargs, error, message):
    assert raised(ClickEvent, *args, **kwargs) == (error, message)


# --- HoverEvent -----------------------------------------------------------------------------

HOVER_GETTERS = ("action", "text", "id", "count", "components", "tag", "uuid", "name")


@pytest.mark.parametrize("event, attributes, written", [
    (HoverEvent.show_text("tip"), {"action": "show_text", "text": Component.text("tip")},
     '{"action":"show_text","value":"tip"}'),
    (HoverEvent.show_text(Component.text("t", bold=True)),
     {"action": "show_text", "text": Component.text("t", bold=True)},
     '{"action":"show_text","value":{"text":"t","bold":true}}'),
    (HoverEvent.show_item("diamond"), {"action": "show_item", "id": "minecraft:diamond", "count": 1},
     '{"action":"show_item","id":"minecraft:diamond"}'),
    (HoverEvent.show_item("minecraft:diamond", count=99, components={"minecraft:damage": 3}, tag="{a:1b}"),
     {"action": "show_item", "id": "minecraft:diamond", "count": 99, "components": {"minecraft:damage": 3},
      "tag": "{a:1b}"},
     None),
    (HoverEvent.show_entity("player", UUID.upper()), {"action": "show_entity", "id": "minecraft:player", "uuid": UUID},
     '{"action":"show_entity","id":"minecraft:player","uuid":' + json.dumps(UUID_INTS).replace(" ", "") + "}"),
    (HoverEvent.show_entity("pig", "1-2-3-4-5", name="Bob"),
     {"action": "show_entity", "id": "minecraft:pig", "uuid": "00000001-0002-0003-0004-000000000005",
      "name": Component.text("Bob")},
     '{"action":"show_entity","id":"minecraft:pig","uuid":[1,131075,262144,5],"name":"Bob"}'),
], ids=lambda v: v.action if isinstance(v, HoverEvent) else "")
def test_hover_events_of_every_action(event, attributes, written):
    assert {a: getattr(event, a) for a in HOVER_GETTERS} == {a: attributes.get(a) for a in HOVER_GETTERS}
    if written is not None:
        assert Component.text("x", hover=event).to_json() == '{"text":"x","hover_event":' + written + "}"
    assert Component.from_json(Component.text("x", hover=event).to_json()).hover == event


HOVER_ERRORS = [
    (lambda: HoverEvent.show_text(), TypeError,
     "HoverEvent.show_text() missing 1 required positional argument: 'text'"),
    (lambda: HoverEvent.show_text(5), TypeError, "argument 'text': 'int' object cannot be converted to 'Component'"),
    (lambda: HoverEvent.show_item(5), TypeError, "argument 'id': 'int' object cannot be converted to 'str'"),
    (lambda: HoverEvent.show_item("Diamond"), ValueError, "argument 'id': 'Diamond'" + NOT_AN_ID),
    (lambda: HoverEvent.show_item("d", 2), TypeError,
     "HoverEvent.show_item() takes 1 positional arguments but 2 were given"),
    (lambda: HoverEvent.show_item("d", count=0), ValueError, "argument 'count': an item count is from 1 to 99"),
    (lambda: HoverEvent.show_item("d", count=100), ValueError, "argument 'count': an item count is from 1 to 99"),
    (lambda: HoverEvent.show_item("d", count=2**70), ValueError, "argument 'count': an item count is from 1 to 99"),
    (lambda: HoverEvent.show_item("d", count=-2**70), ValueError, "argument 'count': an item count is from 1 to 99"),
    (lambda: HoverEvent.show_item("d", count=True), TypeError,
     "argument 'count': 'bool' object cannot be converted to 'int'"),
    (lambda: HoverEvent.show_item("d", count=2.0), TypeError,
     "argument 'count': 'float' object cannot be converted to 'int'"),
    (lambda: HoverEvent.show_item("d", components=[1]), TypeError,
     "argument 'components': 'list' object cannot be converted to 'dict'"),
    (lambda: HoverEvent.show_item("d", components={1: 2}), TypeError,
     "argument 'components': 'int' object is not a JSON key"),
    (lambda: HoverEvent.show_item("d", components={"a": float("inf")}), TypeError,
     "argument 'components'['a']: inf is not a JSON value"),
    (lambda: HoverEvent.show_item("d", tag=5), TypeError, "argument 'tag': 'int' object cannot be converted to 'str'"),
    (lambda: HoverEvent.show_entity("pig"), TypeError,
     "HoverEvent.show_entity() missing 1 required positional argument: 'uuid'"),
    (lambda: HoverEvent.show_entity("Pig", UUID), ValueError, "argument 'type': 'Pig'" + NOT_AN_ID),
    (lambda: HoverEvent.show_entity("pig", 5), TypeError, "argument 'uuid': 'int' object cannot be converted to 'str'"),
    (lambda: HoverEvent.show_entity("pig", UUID_INTS), TypeError,
     "argument 'uuid': 'list' object cannot be converted to 'str'"),
    (lambda: HoverEvent.show_entity("pig", "xyz"), ValueError, "argument 'uuid': 'xyz' is not a UUID"),
    (lambda: HoverEvent.show_entity("pig", UUID.replace("-", "")), ValueError,
     f"argument 'uuid': '{UUID.replace('-', '')}' is not a UUID"),
    (lambda: HoverEvent.show_entity("pig", UUID, name=5), TypeError,
     "argument 'name': 'int' object cannot be converted to 'Component'"),
]


@pytest.mark.parametrize("call, error, message", HOVER_ERRORS, ids=[m for _, _, m in HOVER_ERRORS])
def test_hover_event_errors(call, error, message):
    assert raised(call) == (error, message)


# --- copies with one field changed ------------------------------------------------------------

BASE = Component.text("a", color="red", shadow_color=1, bold=True, italic=False, underlined=True, strikethrough=False,
                      obfuscated=True, font="alt", insertion="i", click=ClickEvent("change_page", 1),
                      hover=HoverEvent.show_text("h"), children=["b"])


@pytest.mark.parametrize("method, value, attribute, expected", [
    ("with_color", "blue", "color", "blue"), ("with_color", None, "color", None),
    ("with_shadow_color", 2**32 - 2, "shadow_color", -2), ("with_shadow_color", None, "shadow_color", None),
    ("with_bold", False, "bold", False), ("with_bold", None, "bold", None),
    ("with_italic", True, "italic", True), ("with_italic", None, "italic", None),
    ("with_underlined", False, "underlined", False), ("with_underlined", None, "underlined", None),
    ("with_strikethrough", True, "strikethrough", True), ("with_strikethrough", None, "strikethrough", None),
    ("with_obfuscated", False, "obfuscated", False), ("with_obfuscated", None, "obfuscated", None),
    ("with_font", "uniform", "font", "minecraft:uniform"), ("with_font", None, "font", None),
    ("with_insertion", "", "insertion", ""), ("with_insertion", None, "insertion", None),
    ("with_click", ClickEvent("copy_to_clipboard", "c"), "click", ClickEvent("copy_to_clipboard", "c")),
    ("with_click", None, "click", None),
    ("with_hover", HoverEvent.show_item("d"), "hover", HoverEvent.show_item("d")), ("with_hover", None, "hover", None),
    ("with_children", ("x", Component.keybind("k")), "children", (Component.text("x"), Component.keybind("k"))),
    ("with_children", None, "children", ()),
])
def test_with_copies_change_one_field_and_leave_the_receiver(method, value, attribute, expected):
    before = repr(BASE)
    changed = getattr(BASE, method)(value)
    got = getattr(changed, attribute)
    assert (got.name if attribute == "color" and got is not None else got) == expected
    assert repr(BASE) == before
    # Every other field is as it was: setting the field back gives the original.
    original = getattr(BASE, attribute)
    if attribute == "color":
        original = original.name
    assert getattr(changed, method)(original) == BASE


def test_with_copies_keep_the_content_of_every_kind():
    for c in (Component.translatable("k", args=[1]), Component.nbt("p", storage="s"), Component.player_head("N")):
        copied = c.with_bold(True).with_children(["x"])
        assert (copied.kind, copied.bold, copied.children) == (c.kind, True, (Component.text("x"),))
        assert copied.with_bold(None).with_children(None) == c


@pytest.mark.parametrize("call, error, message", [
    (lambda: BASE.with_color(5), TypeError, "argument 'color': 'int' object cannot be converted to 'str'"),
    (lambda: BASE.with_color("x"), ValueError, "argument 'color': 'x' is neither a colour name nor #RRGGBB"),
    (lambda: BASE.with_shadow_color(2**32), ValueError,
     "argument 'shadow_color': an ARGB colour is an int from -2**31 to 2**32 - 1"),
    (lambda: BASE.with_italic(0), TypeError, "argument 'italic': 'int' object cannot be converted to 'bool'"),
    (lambda: BASE.with_font("Bad"), ValueError, "argument 'font': 'Bad'" + NOT_AN_ID),
    (lambda: BASE.with_click("x"), TypeError, "argument 'click': 'str' object cannot be converted to 'ClickEvent'"),
    (lambda: BASE.with_children("x"), TypeError, "argument 'children': 'str' object cannot be converted to 'list'"),
    (lambda: BASE.with_bold(), TypeError, "Component.with_bold() missing 1 required positional argument: 'bold'"),
    (lambda: BASE.with_bold(True, False), TypeError,
     "Component.with_bold() takes 1 positional arguments but 2 were given"),
    (lambda: BASE.with_bold(on=True), TypeError, "Component.with_bold() got an unexpected keyword argument 'on'"),
])
def test_with_copy_errors(call, error, message):
    before = repr(BASE)
    assert raised(call) == (error, message)
    assert repr(BASE) == before


# --- value equality, hashing, repr ------------------------------------------------------------

# Each pair is one value made two ways (made when the test runs): it must compare and hash equal.
EQUAL_PAIRS = [
    lambda: (Component.text("a"), Component.from_json('"a"')),
    lambda: (Component.text("a"), Component.from_json('{"type":"text","text":"a"}')),
    lambda: (Component.text("a", children=["b"]), Component.from_json('["a","b"]')),
    lambda: (Component.text("a", children=[Component.text("b")]), Component.text("a", children=("b",))),
    lambda: (Component.text("a", color="red", children=["b"]), Component.from_json('[{"text":"a","color":"red"},"b"]')),
    lambda: (Component.text("a", color="RED"), Component.text("a", color="red")),
    lambda: (Component.text("a", color="#ffaa00"), Component.from_json('{"text":"a","color":"#FFAA00"}')),
    lambda: (Component.text("a", font="alt"), Component.text("a", font="minecraft:alt")),
    lambda: (Component.text("a", shadow_color=0xFF000000),
             Component.from_json('{"text":"a","shadow_color":[0.0,0.0,0.0,1.0]}')),
    lambda: (Component.sprite("block/stone"), Component.from_json('{"sprite":"block/stone"}')),
    lambda: (Component.sprite("a"),
             Component.from_json('{"type":"object","object":"atlas","atlas":"minecraft:blocks","sprite":"a"}')),
    lambda: (Component.player_head("N"), Component.from_json('{"player":"N","hat":true}')),
    lambda: (Component.player_head({"name": "a", "id": [1, 2, 3, 4]}),
             Component.player_head({"id": [1, 2, 3, 4], "name": "a"})),
    lambda: (Component.nbt("p", entity="@s"), Component.from_json('{"nbt":"p","entity":"@s","interpret":false}')),
    lambda: (Component.translatable("k"), Component.from_json('{"translate":"k","with":[]}')),
    lambda: (Component.translatable("k", args=[1, "x", 2.5]),
             Component.from_json('{"translate":"k","with":[1.0,{"text":"x"},2.5]}')),
    lambda: (Component.translatable("k", args=[-0.0, 3.0]), Component.translatable("k", args=[0, 3])),
    # JSON numbers become the narrowest exact type: an integral double that fits a long is a long,
    # and an int beyond a long a double.
    lambda: (Component.translatable("k", args=[9.21e18]), Component.from_json('{"translate":"k","with":[9.21e18]}')),
    lambda: (Component.translatable("k", args=[10**30]),
             Component.from_json('{"translate":"k","with":[1000000000000000000000000000000]}')),
    lambda: (Component.text("a", click=ClickEvent("run_command", "/say hi")),
        Component.from_json('{"text":"a","clickEvent":{"action":"run_command","value":"/say hi"}}')),
    lambda: (Component.text("a", click=ClickEvent("change_page", 2)),
        Component.from_json('{"text":"a","clickEvent":{"action":"change_page","value":"2"}}')),
    lambda: (Component.text("a", hover=HoverEvent.show_text("tip")),
        Component.from_json('{"text":"a","hoverEvent":{"action":"show_text","contents":"tip"}}')),
    lambda: (Component.text("a", hover=HoverEvent.show_item("d")),
        Component.from_json('{"text":"a","hoverEvent":{"action":"show_item","contents":"minecraft:d"}}')),
    lambda: (Component.text("a", hover=HoverEvent.show_entity("pig", UUID, name="n")),
        Component.from_json('{"text":"a","hoverEvent":{"action":"show_entity","contents":{"type":"minecraft:pig",'
                            '"id":' + json.dumps(UUID_INTS) + ',"name":"n"}}}')),
    lambda: (ClickEvent("custom", "a", payload={"a": 1, "b": 2}),
             ClickEvent("custom", "minecraft:a", payload={"b": 2, "a": 1})),
    lambda: (ClickEvent("show_dialog", "d"), ClickEvent("show_dialog", "minecraft:d")),
    lambda: (HoverEvent.show_text("a"), HoverEvent.show_text(Component.text("a"))),
    lambda: (HoverEvent.show_item("d"), HoverEvent.show_item("minecraft:d", count=1)),
    lambda: (HoverEvent.show_entity("pig", UUID.upper()), HoverEvent.show_entity("minecraft:pig", UUID)),
]


def _pair_id(pair) -> str:
    try:
        return repr(pair()[0])[:70]
    except ValueError as error:
        return str(error)


@pytest.mark.parametrize("pair", EQUAL_PAIRS, ids=[_pair_id(p) for p in EQUAL_PAIRS])
def test_one_value_made_two_ways_is_equal_and_hashes_equal(pair):
    a, b = pair()
    assert a == b and b == a and not a != b
    assert hash(a) == hash(b)
    assert repr(a) == repr(b)


# Values that differ in one field each: no two are equal.
DISTINCT = [
    Component.text("a"), Component.text("b"), Component.text(""), Component.keybind("a"), Component.translatable("a"),
    Component.translatable("a", fallback="a"), Component.translatable("a", args=[1]),
    Component.translatable("a", args=[1.0 + 2**-20]),
    Component.translatable("a", args=["1"]), Component.translatable("a", args=[True]),
    Component.translatable("a", args=[None]),
    Component.selector("a"), Component.selector("a", separator=", "), Component.score("a", "b"),
    Component.score("b", "a"),
    Component.nbt("a", entity="b"), Component.nbt("a", block="b"), Component.nbt("a", storage="b"),
    Component.nbt("a", entity="b", interpret=True), Component.nbt("a", entity="b", plain=True),
    Component.sprite("a"), Component.sprite("a", atlas="items"), Component.sprite("a", fallback=""),
    Component.player_head("a"),
    Component.player_head("a", hat=False), Component.player_head({"name": "a"}),
    Component.text("a", color="red"), Component.text("a", color="#FF5555"), Component.text("a", shadow_color=0),
    Component.text("a", bold=True), Component.text("a", bold=False), Component.text("a", italic=False),
    Component.text("a", font="alt"), Component.text("a", insertion=""), Component.text("a", children=[""]),
    Component.text("a", children=["", ""]), Component.text("a", click=ClickEvent("copy_to_clipboard", "a")),
    Component.text("a", click=ClickEvent("suggest_command", "a")), Component.text("a", hover=HoverEvent.show_text("a")),
    Component.text("a", hover=HoverEvent.show_text(Component.text("a", bold=True))),
    ClickEvent("custom", "a"), ClickEvent("custom", "a", payload=1), ClickEvent("custom", "a", payload=1.0),
    ClickEvent("custom", "a", payload="1"), ClickEvent("show_dialog", "a"), ClickEvent("show_dialog", {"a": 1}),
    ClickEvent("change_page", 1), ClickEvent("change_page", 2),
    HoverEvent.show_item("a"), HoverEvent.show_item("a", count=2), HoverEvent.show_item("a", tag="{}"),
    HoverEvent.show_item("a", components={}), HoverEvent.show_entity("a", UUID),
    HoverEvent.show_entity("a", UUID, name=""),
]


def test_values_that_differ_in_one_field_are_unequal():
    for i, a in enumerate(DISTINCT):
        for b in DISTINCT[i + 1:]:
            assert a != b and not a == b, (a, b)
    assert len(set(DISTINCT)) == len(DISTINCT)


@pytest.mark.parametrize("a, b", [(Component.text("a"), "a"), (Component.text("a"), Quarnel.parse("a")),
                                  (ClickEvent("change_page", 1), 1), (HoverEvent.show_text("a"), Component.text("a"))])
def test_comparison_with_other_types_is_left_to_them(a, b):
    assert a != b and a.__eq__(b) is NotImplemented
    with pytest.raises(TypeError):
        a < a  # noqa: B015


def test_equal_values_are_one_dict_key():
    table = {Component.text("a", bold=True): 1, ClickEvent("open_url", "http://x"): 2, HoverEvent.show_item("d"): 3}
    assert table[Component.from_json('{"text":"a","bold":true}')] == 1
    assert table[ClickEvent("open_url", "http://x")] == 2
    assert table[HoverEvent.show_item("minecraft:d", count=1)] == 3


REPR_CASES = [
    (Component.text("Hi", color="red", bold=True, children=[Component.text("!")]),
     "Component.text('Hi', color='red', bold=True, children=[Component.text('!')])"),
    (Component.text("it's \"q\" \\ \n\t\x00\x7f\u00a7\u00e9\U0001f600\u2028"), None),
    (Component.text("'"), None),
    (Component.translatable("k", fallback="%s"), "Component.translatable('k', fallback='%s')"),
    (Component.translatable("k", args=[1, 2.5, True, None, "x", 1e20]), None),
    (Component.score("*", "o", underlined=False, strikethrough=True), None),
    (Component.selector("@a", separator=", "), "Component.selector('@a', separator=Component.text(', '))"),
    (Component.nbt("p", block="1 2 3", interpret=True, separator=Component.text(",", color="gray")), None),
    (Component.nbt("p", storage="s", plain=True), "Component.nbt('p', storage='minecraft:s', plain=True)"),
    (Component.sprite("s", atlas="items", fallback=Component.text("F", bold=False)), None),
    (Component.player_head({"name": "N", "id": [1, -2, 3, 4], "properties": [{"name": "t", "value": "v"}]},
                           hat=False), None),
    (Component.keybind("k", color="#00ff00", shadow_color=-1, italic=True, font="alt", insertion="i",
                       click=ClickEvent("open_url", "https://example.org"),
                       hover=HoverEvent.show_entity("pig", UUID, name=Component.text("n", bold=True))), None),
    (ClickEvent("open_url", "https://example.org"), "ClickEvent('open_url', 'https://example.org')"),
    (ClickEvent("change_page", 3), "ClickEvent('change_page', 3)"),
    (ClickEvent("custom", "a", payload={"k": [1, 2.5, 1e300, -0.0, True, None, "x'\"", 10**20, 2**64]}), None),
    (ClickEvent("show_dialog", {"type": "minecraft:notice", "body": [{"type": "plain_message", "contents": "x"}]}),
     None),
    (HoverEvent.show_text("tip"), "HoverEvent.show_text(Component.text('tip'))"),
    (HoverEvent.show_item("d", count=5, components={"a": {"b": [1.5]}}, tag="{display:{Name:'\"x\"'}}"), None),
    (HoverEvent.show_entity("pig", UUID), f"HoverEvent.show_entity('minecraft:pig', '{UUID}')"),
]


@pytest.mark.parametrize("value, text", REPR_CASES, ids=[repr(v)[:60] for v, _ in REPR_CASES])
def test_repr_evaluates_back_to_an_equal_value(value, text):
    if text is not None:
        assert repr(value) == str(value) == text
    back = eval(repr(value), dict(SCOPE))  # noqa: S307 - the module's own output
    assert type(back) is type(value) and back == value and hash(back) == hash(value)


# --- pickling and copying -------------------------------------------------------------------

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)
EXTRAS = (Quarnel.parse(S + "cred ").span("x").font("alt").insertion("ins").shadow_color(-16777216)
          .click(ClickEvent("open_url", "https://example.org"))
          .hover(HoverEvent.show_text(Component.text("tip", bold=True)))
          .bold().then("y").click(ClickEvent("custom", "a", payload=[1, {"b": None}])).then("plain").build())
FLATTENED = BASE.flatten()


def observed(obj):
    """What a user can see of an object, for comparing an original with its copy."""
    if isinstance(obj, Quarnel):
        return [observed(s) for s in obj.spans()], obj.to_json(), obj.to_html()
    if isinstance(obj, Span):
        return repr(obj), obj.font, obj.insertion, obj.shadow_color, obj.click, obj.hover
    return obj, repr(obj)


PICKLED = {
    **{f"component: {kind}": c for kind, c in [
        ("text", BASE), ("translatable", Component.translatable("k", args=[1, 2.5, True, None, "x"], fallback="f")),
        ("score", Component.score("*", "o")), ("selector", Component.selector("@a", separator=",")),
        ("keybind", Component.keybind("key.jump", bold=False)),
        ("nbt", Component.nbt("p", block="1 2 3", interpret=True)),
        ("sprite", Component.sprite("s", atlas="items", fallback="F")),
        ("head", Component.player_head({"name": "N", "id": [1, 2, 3, 4]}, hat=False))]},
    **{f"click: {v.action}": v for v in [
        ClickEvent("open_url", "https://example.org/?a=1"), ClickEvent("open_file", "f"),
        ClickEvent("run_command", "/x"),
        ClickEvent("suggest_command", "/y"), ClickEvent("change_page", 7), ClickEvent("copy_to_clipboard", "c"),
        ClickEvent("show_dialog", {"type": "minecraft:notice"}), ClickEvent("custom", "a", payload={"x": [1.5]})]},
    **{f"hover: {v.action}": v for v in [
        HoverEvent.show_text(Component.text("t", italic=True)),
        HoverEvent.show_item("d", count=3, components={"a": 1}, tag="{}"),
        HoverEvent.show_entity("pig", UUID, name="n")]},
    "text with extras": EXTRAS,
    "flattened text": FLATTENED,
    "span with extras": EXTRAS.spans()[1],
    "span with a click only": EXTRAS.spans()[2],
    "span without extras": EXTRAS.spans()[0],
}


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("name", PICKLED)
def test_pickle_round_trip_keeps_everything_observable(name, protocol):
    original = PICKLED[name]
    restored = pickle.loads(pickle.dumps(original, protocol))
    assert type(restored) is type(original)
    assert observed(restored) == observed(original)


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy])
@pytest.mark.parametrize("name", PICKLED)
def test_copies_keep_everything_observable(name, how):
    assert observed(how(PICKLED[name])) == observed(PICKLED[name])


def test_states_are_json_texts():
    assert Component.text("a", bold=True).__reduce__() == (quarnel._restore, ("Component", '{"text":"a","bold":true}'))
    assert ClickEvent("change_page", 2).__reduce__()[1] == \
        ("ClickEvent", '{"text":"","click_event":{"action":"change_page","page":2}}')
    assert HoverEvent.show_text("x").__reduce__()[1] == \
        ("HoverEvent", '{"text":"","hover_event":{"action":"show_text","value":"x"}}')
    # A span with extras carries them as a fourth member; one without keeps its three.
    assert EXTRAS.__reduce__()[1][1][1:] == (
        ("x", None, 1, '{"text":"","shadow_color":-16777216,"click_event":{"action":"open_url",'
                       '"url":"https://example.org"},"hover_event":{"action":"show_text","value":{"text":"tip",'
                       '"bold":true}},"insertion":"ins","font":"minecraft:alt"}'),
        ("y", None, 0, '{"text":"","click_event":{"action":"custom","id":"minecraft:a","payload":[1,{"b":null}]}}'),
        ("plain", None, 0))


RESTORE_ERRORS = [
    (("Component", 5), TypeError, "cannot restore Component: the state must be str, not int"),
    (("Component", '{"text":'), ValueError, "cannot restore Component: the state is not a component's JSON"),
    (("ClickEvent", b"{}"), TypeError, "cannot restore ClickEvent: the state must be str, not bytes"),
    (("ClickEvent", '{"text":"","hover_event":{"action":"show_text","value":"x"}}'), ValueError,
     "cannot restore ClickEvent: the state holds no click event"),
    # A child's event is not the state's own.
    (("ClickEvent", '{"text":"","extra":[{"text":"","click_event":{"action":"change_page","page":2}}]}'), ValueError,
     "cannot restore ClickEvent: the state holds no click event"),
    # A URL the game refuses is dropped on the way in, as any reader drops it.
    (("ClickEvent", '{"text":"","click_event":{"action":"open_url","url":"javascript:alert(1)"}}'), ValueError,
     "cannot restore ClickEvent: the state holds no click event"),
    (("HoverEvent", '"a"'), ValueError, "cannot restore HoverEvent: the state holds no hover event"),
    (("Span", ("a", None, 0, '{"text":""}')), ValueError, "cannot restore Span: a span's extras must not be empty"),
    (("Span", ("a", None, 0, '{"text":"","bold":true}')), ValueError,
     "cannot restore Span: a span's extras must not be empty"),
    (("Quarnel", (("a", None, 0, 5),)), TypeError, "cannot restore Quarnel: the state must be str, not int"),
    (("Quarnel", (("a", None, 0, "{"),)), ValueError, "cannot restore Quarnel: the state is not a component's JSON"),
    (("Quarnel", (("a", None, 0, '{"text":"","clickEvent":{"action":"open_url","value":"javascript:x"}}'),)),
     ValueError, "cannot restore Quarnel: a span's extras must not be empty"),
]


@pytest.mark.parametrize("args, error, message", RESTORE_ERRORS, ids=[m for _, _, m in RESTORE_ERRORS])
def test_a_state_pickle_never_wrote_raises_a_clear_error(args, error, message):
    assert raised(quarnel._restore, *args) == (error, message)


def test_truncated_pickle_data_raises_instead_of_crashing():
    data = pickle.dumps([BASE, EXTRAS, ClickEvent("custom", "a", payload=[1]), HoverEvent.show_item("d")])
    for end in range(len(data)):
        with pytest.raises((pickle.UnpicklingError, EOFError, ValueError, TypeError, IndexError, AttributeError)):
            pickle.loads(data[:end])


# --- Span and SpanBuilder: the rest of the style ----------------------------------------------

NEW_SPAN_MEMBERS = ("font", "insertion", "shadow_color", "click", "hover")

# Every reader that does not flatten a component, fed documents that hold every extra: spans as
# before, with none of them.
EXTRA_MEMBERS = ('"font":"alt","insertion":"i","shadow_color":5,"click_event":{"action":"open_url","url":"https://x"},'
                 '"clickEvent":{"action":"copy_to_clipboard","value":"c"},'
                 '"hover_event":{"action":"show_text","value":"h"}')
OLD_READERS = [
    (lambda: Quarnel.parse(S + "c" + S + "lHi"), '{"text":"Hi","color":"red","bold":true}',
     '<span style="color:#ff5555;font-weight:bold">Hi</span>'),
    (lambda: Quarnel.from_legacy("&c&lHi", code_char="&"), '{"text":"Hi","color":"red","bold":true}',
     '<span style="color:#ff5555;font-weight:bold">Hi</span>'),
    (lambda: Quarnel.parse_json('{"text":"Hi","color":"red","bold":true,' + EXTRA_MEMBERS + "}"),
     '{"text":"Hi","color":"red","bold":true}', '<span style="color:#ff5555;font-weight:bold">Hi</span>'),
    (lambda: Quarnel.from_json('{"text":"Hi","color":"red",' + EXTRA_MEMBERS + ',"extra":["!"]}'),
     '[{"text":""},{"text":"Hi","color":"red"},{"text":"!","color":"red"}]',
     '<span style="color:#ff5555">Hi</span><span style="color:#ff5555">!</span>'),
    (lambda: Quarnel.from_json('{"translate":"k","with":[{"text":"x",' + EXTRA_MEMBERS + '}]}',
                               translations={"k": "<%s>"}),
     '[{"text":""},{"text":"<"},{"text":"x"},{"text":">"}]', "&lt;x&gt;"),
    (lambda: Quarnel.from_component(json.loads('{"text":"a\'",' + EXTRA_MEMBERS + "}")), '{"text":"a\'"}', "a&#39;"),
    (lambda: Quarnel().span("a").font("alt").insertion("i").shadow_color(1).click(ClickEvent("change_page", 1))
     .hover(HoverEvent.show_text("h")).font(None).insertion(None).shadow_color(None).click(None).hover(None)
     .italic().build(),
     '{"text":"a","italic":true}', '<span style="font-style:italic">a</span>'),
]


@pytest.mark.parametrize("read, json_text, html_text", OLD_READERS)
def test_spans_of_other_readers_have_no_extras_and_write_as_before(read, json_text, html_text):
    q = read()
    for span in q.spans():
        assert [getattr(span, m) for m in NEW_SPAN_MEMBERS] == [None] * 5
        assert repr(span) == f"Span(text='{span.text}', color={span.color!r}, style={span.style!r})"
    assert q.to_json() == json_text
    assert q.to_html() == html_text


def test_span_repr_adds_extras_after_the_style_each_only_when_set():
    spans = EXTRAS.spans()
    assert [repr(s) for s in spans[1:]] == [
        "Span(text='x', color=None, style=Style(bold=true, italic=false, underlined=false, strikethrough=false, "
        "obfuscated=false), font='minecraft:alt', insertion='ins', shadow_color=-16777216, "
        "click=ClickEvent('open_url', 'https://example.org'), "
        "hover=HoverEvent.show_text(Component.text('tip', bold=True)))",
        f"Span(text='y', color=None, style={PLAIN_STYLE}, "
        "click=ClickEvent('custom', 'minecraft:a', payload=[1, {'b': None}]))",
        f"Span(text='plain', color=None, style={PLAIN_STYLE})",
    ]
    x = spans[1]
    assert (x.font, x.insertion, x.shadow_color) == ("minecraft:alt", "ins", -16777216)
    assert (x.click, x.hover) == (ClickEvent("open_url", "https://example.org"),
                                  HoverEvent.show_text(Component.text("tip", bold=True)))


@pytest.mark.parametrize("member", NEW_SPAN_MEMBERS)
def test_new_span_members_are_read_only(member):
    span = EXTRAS.spans()[1]
    with pytest.raises(AttributeError):
        setattr(span, member, None)


def test_quarnel_to_json_writes_extras_after_the_flags():
    q = (Quarnel().span("x").hover(HoverEvent.show_item("d", count=2)).font("alt").insertion("i")
         .shadow_color(-16777216).click(ClickEvent("suggest_command", "/x")).italic().color("gold").build())
    assert q.to_json() == (
        '{"text":"x","color":"gold","italic":true,"shadow_color":-16777216,"click_event":{"action":"suggest_command",'
        '"command":"/x"},"hover_event":{"action":"show_item","id":"minecraft:d","count":2},"insertion":"i",'
        '"font":"minecraft:alt"}')
    # The game's reader takes every one of them back.
    assert Component.from_json(q.to_json()).flatten().to_json() == q.to_json()


def test_then_carries_no_extra_over():
    q = Quarnel().span("x").font("alt").insertion("i").click(ClickEvent("change_page", 1)).then("y").build()
    assert [getattr(q.spans()[1], m) for m in NEW_SPAN_MEMBERS] == [None] * 5
    assert q.to_json() == ('[{"text":""},{"text":"x","click_event":{"action":"change_page","page":1},"insertion":"i",'
                           '"font":"minecraft:alt"},{"text":"y"}]')


NEW_BUILDER_CALLS = [
    ("font", lambda b: b.font("alt")),
    ("insertion", lambda b: b.insertion("i")),
    ("shadow_color", lambda b: b.shadow_color(1)),
    ("click", lambda b: b.click(ClickEvent("change_page", 1))),
    ("hover", lambda b: b.hover(HoverEvent.show_text("h"))),
    ("unset", lambda b: b.font(None)),
]


@pytest.mark.parametrize("name, call", NEW_BUILDER_CALLS, ids=[n for n, _ in NEW_BUILDER_CALLS])
def test_every_new_builder_call_empties_the_receiver(name, call):
    b = Quarnel.parse("q").span("x")
    result = call(b)
    assert type(result) is quarnel.SpanBuilder
    assert b.build().spans() == []
    assert [s.text for s in result.build().spans()] == ["q", "x"]
    empty = Quarnel().span("x")
    empty.build()
    assert call(empty).build().spans() == []


@pytest.mark.parametrize("call, error, message", [
    (lambda b: b.font("Bad"), ValueError, "argument 'font': 'Bad'" + NOT_AN_ID),
    (lambda b: b.font(5), TypeError, "argument 'font': 'int' object cannot be converted to 'str'"),
    (lambda b: b.insertion(b"i"), TypeError, "argument 'insertion': 'bytes' object cannot be converted to 'str'"),
    (lambda b: b.shadow_color(2**32), ValueError,
     "argument 'shadow_color': an ARGB colour is an int from -2**31 to 2**32 - 1"),
    (lambda b: b.shadow_color(True), TypeError, "argument 'shadow_color': 'bool' object cannot be converted to 'int'"),
    (lambda b: b.click("x"), TypeError, "argument 'click': 'str' object cannot be converted to 'ClickEvent'"),
    (lambda b: b.hover(ClickEvent("change_page", 1)), TypeError,
     "argument 'hover': 'ClickEvent' object cannot be converted to 'HoverEvent'"),
    (lambda b: b.font(), TypeError, "SpanBuilder.font() missing 1 required positional argument: 'font'"),
    (lambda b: b.insertion("a", "b"), TypeError,
     "SpanBuilder.insertion() takes 1 positional arguments but 2 were given"),
])
def test_a_failed_builder_call_keeps_the_state(call, error, message):
    b = Quarnel().span("x").bold().font("uniform")
    assert raised(call, b) == (error, message)
    assert b.build().to_json() == '{"text":"x","bold":true,"font":"minecraft:uniform"}'


def test_flatten_passes_every_extra_to_children_and_arguments():
    tree = Component.text("a", font="alt", insertion="i", shadow_color=7, click=ClickEvent("copy_to_clipboard", "c"),
                          hover=HoverEvent.show_text("h"), children=[
                              Component.text("b", font="uniform", insertion="j"),
                              Component.translatable("k", args=[
                                  Component.text("x", click=ClickEvent("change_page", 2))])])
    got = [(s.text, s.font, s.insertion, s.shadow_color, s.click, s.hover)
           for s in tree.flatten(translations={"k": "<%s>"}).spans()]
    copy_c, page, hover = ClickEvent("copy_to_clipboard", "c"), ClickEvent("change_page", 2), HoverEvent.show_text("h")
    assert got == [
        ("a", "minecraft:alt", "i", 7, copy_c, hover),
        ("b", "minecraft:uniform", "j", 7, copy_c, hover),
        ("<", "minecraft:alt", "i", 7, copy_c, hover),
        ("x", "minecraft:alt", "i", 7, page, hover),
        (">", "minecraft:alt", "i", 7, copy_c, hover),
    ]


# --- to_html: links, titles and insertions ------------------------------------------------------

class _Tags(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags: list[tuple[str, dict]] = []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))


def start_tags(markup: str) -> list[tuple[str, dict]]:
    """The start tags of `markup` with their attributes, as a browser reads them."""
    parser = _Tags()
    parser.feed(markup)
    parser.close()
    return parser.tags


@pytest.mark.parametrize("q, markup", [
    (Quarnel().span("x").click(ClickEvent("open_url", "https://a.b/?q=1&r=2")).insertion('i"<&')
     .hover(HoverEvent.show_text("it's <b>")).build(),
     '<a href="https://a.b/?q=1&amp;r=2" rel="nofollow noopener" title="it&#39;s &lt;b&gt;" '
     'data-insertion="i&quot;&lt;&amp;">x</a>'),
    (Quarnel().span("<&>").click(ClickEvent("open_url", "http://a.b/x")).color("red").bold().build(),
     '<a href="http://a.b/x" rel="nofollow noopener" style="color:#ff5555;font-weight:bold">&lt;&amp;&gt;</a>'),
    (Quarnel().span("x").click(ClickEvent("open_url", "HTTPS://a.b")).obfuscated().build(),
     '<a href="HTTPS://a.b" rel="nofollow noopener" class="obfuscated">x</a>'),
    (Quarnel().span("x").color("red").hover(HoverEvent.show_text(Component.translatable("k", fallback="F"))).build(),
     '<span title="F" style="color:#ff5555">x</span>'),
    (Quarnel().span("x").insertion("").build(), '<span data-insertion="">x</span>'),
    # Only open_url links, only a show_text hover titles; a font or a shadow colour alone changes nothing.
    (Quarnel().span("x").click(ClickEvent("run_command", "/x")).hover(HoverEvent.show_item("d")).font("alt")
     .shadow_color(-1).build(), "x"),
    (Quarnel().span("").click(ClickEvent("open_url", "https://a.b")).then("y").build(), "y"),
])
def test_to_html_writes_links_titles_and_insertions(q, markup):
    assert q.to_html() == markup


@pytest.mark.parametrize("text", ["line one\nline two", "tab\tand \u00a7lcodes\u00a7r", "q'\"<>&"], ids=repr)
def test_titles_and_insertions_read_back_as_their_text(text):
    q = Quarnel().span("x").hover(HoverEvent.show_text(text)).insertion(text).build()
    plain = Component.text(text).flatten().plain_text()
    assert start_tags(q.to_html()) == [("span", {"title": plain, "data-insertion": text})]


# Every way a URL the game refuses could reach a span: none may become a link.
SCRIPT_URLS = ["javascript:alert(1)", "JavaScript:alert(1)", " javascript:alert(1)", "java\tscript:alert(1)",
               "javascript://x.org/%0Aalert(1)", "data:text/html,<script>alert(1)</script>"]


def _script_routes(url):
    old = {"text": "x", "clickEvent": {"action": "open_url", "value": url}, "insertion": "i"}
    new = {"text": "x", "click_event": {"action": "open_url", "url": url}, "insertion": "i"}
    state = json.dumps({"text": "", "clickEvent": {"action": "open_url", "value": url}, "insertion": "i"})
    return [
        Component.from_json(json.dumps(old)).flatten(), Component.from_json(json.dumps(new)).flatten(),
        Component.from_object(old).flatten(), Component.from_object([new]).flatten(game_codes=False),
        Component.text("", children=[Component.from_object(old)]).flatten(),
        Quarnel.from_json(json.dumps(old)), Quarnel.parse_json(json.dumps(new)), Quarnel.from_component(old),
        quarnel._restore("Quarnel", (("x", None, 0, state),)),
        Quarnel.parse("y").concat(quarnel._restore("Quarnel", (("x", None, 0, state),))),
    ]


@pytest.mark.parametrize("url", SCRIPT_URLS, ids=repr)
def test_a_url_the_game_refuses_never_becomes_a_link(url):
    for q in _script_routes(url):
        markup = q.to_html()
        assert all(tag != "a" and "href" not in attrs for tag, attrs in start_tags(markup)), markup
        assert all(s.click is None for s in q.spans())
    assert quarnel._restore("Span", ("x", None, 0, json.dumps({"text": "", "font": "alt", "click_event": {
        "action": "open_url", "url": url}}))).click is None


def test_an_http_url_from_either_dialect_becomes_a_link():
    for document in ('{"text":"x","clickEvent":{"action":"open_url","value":"https://x.org/a"}}',
                     '{"text":"x","click_event":{"action":"open_url","url":"https://x.org/a"}}'):
        assert Component.from_json(document).flatten().to_html() == \
            '<a href="https://x.org/a" rel="nofollow noopener">x</a>'


# --- reading decoded objects: bad input names its path ----------------------------------------

CYCLE: list = [{"text": "a"}]
CYCLE.append({"extra": CYCLE})
SELF: dict = {"text": "a"}
SELF["extra"] = [SELF]
LEAF = {"text": "b", "bold": True}


def nested(levels: int, wrap: Callable, leaf):
    for _ in range(levels):
        leaf = wrap(leaf)
    return leaf


def in_children(c):
    return {"text": "a", "extra": [c]}


class Unlisted:
    pass


@pytest.mark.parametrize("obj, error, message", [
    (CYCLE, ValueError, "obj[1]['extra']: circular reference"),
    (SELF, ValueError, "obj['extra'][0]: circular reference"),
    (nested(128, lambda c: [c], "x"), ValueError,
     "obj" + "[0]" * 127 + ": recursion limit exceeded (arrays and objects nested more than 127 deep)"),
    (nested(64, in_children, LEAF), ValueError,
     "obj" + "['extra'][0]" * 63 + "['extra']: recursion limit exceeded "
     "(arrays and objects nested more than 127 deep)"),
    ({"extra": ["a", {"x": {1}}]}, TypeError, "obj['extra'][1]['x']: 'set' object is not a JSON value"),
    ({"text": "a", "extra": [Unlisted()]}, TypeError,
     f"obj['extra'][0]: '{__name__}.Unlisted' object is not a JSON value"),
    (Component.text("a"), TypeError, "obj: 'Component' object is not a JSON value"),
    (b"x", TypeError, "obj: 'bytes' object is not a JSON value"),
    ({1: "a"}, TypeError, "obj: 'int' object is not a JSON key"),
    ({"extra": [{(1, 2): "a"}]}, TypeError, "obj['extra'][0]: 'tuple' object is not a JSON key"),
    ([1.5, float("nan")], TypeError, "obj[1]: nan is not a JSON value"),
    ({"text": "a", "bold": float("-inf")}, TypeError, "obj['bold']: -inf is not a JSON value"),
    ({"x": 10**400}, ValueError, "obj['x']: number out of range"),
], ids=lambda v: "" if not isinstance(v, str) else v[:50])
def test_from_object_refuses_what_json_cannot_hold_naming_the_path(obj, error, message):
    assert raised(Component.from_object, obj) == (error, message)
    # The same messages as the older reader, below its own root.
    if not isinstance(obj, Component):
        assert raised(Quarnel.from_component, obj) == (error, message.replace("obj", "component", 1))


def test_from_object_reads_what_json_loads_gives_as_from_json_does():
    document = ('{"translate":"k","with":[1,2.5,true,null,"s"],"color":"#FFAA00","clickEvent":{"action":"change_page",'
                '"value":"3"},"hover_event":{"action":"show_item","id":"d","count":2},"extra":[{"keybind":"j"},'
                '[{"sprite":"s"},"t"],7,null]}')
    assert Component.from_object(json.loads(document)) == Component.from_json(document)
    assert Component.from_object(tuple(json.loads('["a","b"]'))) == Component.from_json('["a","b"]')


@pytest.mark.parametrize("call, error, message", [
    (lambda: Component.from_json(5), TypeError, "argument 'json': 'int' object cannot be converted to 'str'"),
    (lambda: Component.from_json('{"text":'), ValueError, "invalid JSON: EOF while parsing a value at line 1 column 8"),
    (lambda: Component.from_json("[" * 100_000), ValueError,
     "invalid JSON: recursion limit exceeded at line 1 column 128"),
    (lambda: Component.from_object(), TypeError,
     "Component.from_object() missing 1 required positional argument: 'obj'"),
    (lambda: Component.from_object({"text": "\ud800"}), UnicodeEncodeError,
     "'utf-8' codec can't encode character '\\ud800' in position 0: surrogates not allowed"),
])
def test_from_json_and_from_object_errors(call, error, message):
    assert raised(call) == (error, message)


@pytest.mark.parametrize("component", [
    BASE, Component.translatable("k", args=[1, 2.5, True, None, 1e20]),
    Component.player_head({"name": "N", "id": [1, 2, 3, 4]}),
    Component.text("a", click=ClickEvent("custom", "a", payload={"p": [1.5, None]}),
                   hover=HoverEvent.show_item("d", count=2, components={"c": {}})),
], ids=lambda c: c.kind)
def test_to_object_is_the_json_as_python_values(component):
    assert component.to_object() == json.loads(component.to_json())
    assert Component.from_object(component.to_object()) == component


# --- unusual and hostile arguments ------------------------------------------------------------

class Evil:
    """Every protocol raises: none may be used by a binder that reads values by their type."""

    def __eq__(self, other):
        raise Abort("__eq__")

    def __hash__(self):
        raise Abort("__hash__")

    def __str__(self):
        raise Abort("__str__")

    def __index__(self):
        raise Abort("__index__")

    def __float__(self):
        raise Abort("__float__")

    def __bool__(self):
        raise Abort("__bool__")

    def __iter__(self):
        raise Abort("__iter__")


class ListSub(list):
    """A list whose protocols lie about what it stores."""

    def __iter__(self):
        raise Abort("__iter__")

    def __len__(self):
        raise Abort("__len__")

    def __getitem__(self, index):
        raise Abort("__getitem__")


class TupleSub(tuple):
    def __iter__(self):
        raise Abort("__iter__")

    def __len__(self):
        raise Abort("__len__")

    def __getitem__(self, index):
        raise Abort("__getitem__")


class DictSub(dict):
    def __iter__(self):
        raise Abort("__iter__")

    def __len__(self):
        raise Abort("__len__")

    def __getitem__(self, key):
        raise Abort("__getitem__")

    def items(self):
        raise Abort("items")

    def keys(self):
        raise Abort("keys")


class Key(str):
    """A key that may be stored once but never compared or hashed again."""

    def __eq__(self, other):
        raise Abort("__eq__")

    def __hash__(self):
        return 1


def test_str_subclasses_are_read_by_their_characters():
    s = StrSub
    c = Component.text(s("a"), color=s("red"), font=s("alt"), insertion=s("i"), children=[s("c")],
                       click=ClickEvent(s("open_url"), s("http://x")), hover=HoverEvent.show_text(s("h")))
    assert c == Component.text("a", color="red", font="alt", insertion="i", children=["c"],
                               click=ClickEvent("open_url", "http://x"), hover=HoverEvent.show_text("h"))
    assert Component.translatable(s("k"), args=[s("a")], fallback=s("f")) == \
        Component.translatable("k", args=["a"], fallback="f")
    assert Component.score(s("n"), s("o")) == Component.score("n", "o")
    assert Component.selector(s("@a"), separator=s(",")) == Component.selector("@a", separator=",")
    assert Component.nbt(s("p"), storage=s("s")) == Component.nbt("p", storage="s")
    assert Component.nbt(s("p"), entity=s("@s")) == Component.nbt("p", entity="@s")
    assert Component.sprite(s("s"), atlas=s("items"), fallback=s("f")) == \
        Component.sprite("s", atlas="items", fallback="f")
    assert Component.player_head(s("N")).player == "N"
    assert Component.player_head({s("name"): s("N")}) == Component.player_head({"name": "N"})
    assert HoverEvent.show_item(s("d"), tag=s("{}")) == HoverEvent.show_item("d", tag="{}")
    assert HoverEvent.show_entity(s("pig"), s(UUID), name=s("n")) == HoverEvent.show_entity("pig", UUID, name="n")
    assert ClickEvent("custom", s("a"), payload=s("p")).payload == "p"
    assert Component.from_json(s('"a"')) == Component.from_object(s("a")) == Component.text("a")
    assert Quarnel().span("x").font(s("alt")).insertion(s("i")).build().to_json() == \
        '{"text":"x","insertion":"i","font":"minecraft:alt"}'


def test_int_and_float_subclasses_are_read_by_their_values():
    c = Component.text("a", shadow_color=IntSub(5))
    assert c.shadow_color == 5 and type(c.shadow_color) is int
    assert type(ClickEvent("change_page", IntSub(3)).value) is int
    assert HoverEvent.show_item("d", count=IntSub(3)).count == 3
    assert Component.translatable("k", args=[IntSub(2), FloatSub(2.5)]).args == (2, 2.5)
    assert Quarnel().span("x").shadow_color(IntSub(-1)).build().spans()[0].shadow_color == -1


@pytest.mark.parametrize("call, message", [
    (lambda v: Component.text("a", shadow_color=v),
     "argument 'shadow_color': '{}' object cannot be converted to 'int'"),
    (lambda v: Component.text("a", bold=v), "argument 'bold': '{}' object cannot be converted to 'bool'"),
    (lambda v: Component.text("a").with_strikethrough(v),
     "argument 'strikethrough': '{}' object cannot be converted to 'bool'"),
    (lambda v: Component.text(v), "argument 'text': '{}' object cannot be converted to 'str'"),
    (lambda v: Component.text("a", color=v), "argument 'color': '{}' object cannot be converted to 'str'"),
    (lambda v: Component.text("a", children=[v]),
     "argument 'children[0]': '{}' object cannot be converted to 'Component'"),
    (lambda v: Component.translatable("k", args=[v]),
     "argument 'args[0]': '{}' object cannot be converted to 'Component'"),
    (lambda v: Component.player_head("N", hat=v), "argument 'hat': '{}' object cannot be converted to 'bool'"),
    (lambda v: ClickEvent("change_page", v), "argument 'value': '{}' object cannot be converted to 'int'"),
    (lambda v: ClickEvent("open_url", v), "argument 'value': '{}' object cannot be converted to 'str'"),
    (lambda v: HoverEvent.show_item("d", count=v), "argument 'count': '{}' object cannot be converted to 'int'"),
    (lambda v: HoverEvent.show_text(v), "argument 'text': '{}' object cannot be converted to 'Component'"),
    (lambda v: Quarnel().span("x").shadow_color(v),
     "argument 'shadow_color': '{}' object cannot be converted to 'int'"),
])
@pytest.mark.parametrize("value", [Evil(), Index(3), Raising(Abort()), Floaty(1.0)], ids=lambda v: type(v).__name__)
def test_conversions_are_never_asked_of_other_objects(call, message, value):
    assert raised(call, value) == (TypeError, message.format(type(value).__name__))


@pytest.mark.parametrize("call", [
    lambda v: Component.text("a", bold=v).bold,
    lambda v: Component.text("a").with_obfuscated(v).obfuscated,
    lambda v: Component.nbt("p", entity="@s", interpret=v).interpret,
    lambda v: Component.player_head("N", hat=v).hat,
])
def test_numpy_booleans_are_booleans(call):
    assert call(np.True_) is True and call(np.False_) is False


@pytest.mark.parametrize("make", [ListSub, TupleSub], ids=["list", "tuple"])
def test_sequence_subclasses_are_read_by_the_items_they_store(make):
    assert Component.text("a", children=make(["b", "c"])) == Component.text("a", children=["b", "c"])
    assert Component.text("a").with_children(make(["b"])) == Component.text("a", children=["b"])
    assert Component.translatable("k", args=make([1, "x"])) == Component.translatable("k", args=[1, "x"])
    assert Component.from_object(make(["a", "b"])) == Component.text("a", children=["b"])


def test_dict_subclasses_and_odd_keys_are_read_by_what_they_store():
    assert Component.from_object(DictSub(text="a", bold=True)) == Component.text("a", bold=True)
    assert Component.from_object({Key("text"): "a"}) == Component.text("a")
    assert Component.player_head(DictSub(name="N")).player == {"name": "N"}
    assert ClickEvent("custom", "a", payload=DictSub(x=DictSub(y=1))).payload == {"x": {"y": 1}}
    assert ClickEvent("show_dialog", DictSub({Key("type"): "notice"})).value == {"type": "notice"}
    assert HoverEvent.show_item("d", components=DictSub(x=1)).components == {"x": 1}


def test_odd_values_inside_objects_are_named_never_used():
    assert raised(Component.from_object, {"text": "a", "extra": [Evil()]}) == \
        (TypeError, f"obj['extra'][0]: '{__name__}.Evil' object is not a JSON value")
    assert raised(ClickEvent, "custom", "a", payload=[Evil()]) == \
        (TypeError, f"argument 'payload'[0]: '{__name__}.Evil' object is not a JSON value")
    assert raised(Component.player_head, {"name": Evil()}) == \
        (TypeError, f"argument 'player'['name']: '{__name__}.Evil' object is not a JSON value")
    for value in (Component.text("a"), ClickEvent("change_page", 1), HoverEvent.show_text("a")):
        assert value.__eq__(Evil()) is NotImplemented and value.__ne__(Evil()) is NotImplemented


def test_a_resolvers_answers_are_read_by_their_type():
    tree = Component.text("", children=[Component.keybind("key.jump"), Component.score("n", "o")])
    assert tree.flatten(resolver=lambda c: StrSub(c.kind)).plain_text() == "keybindscore"
    assert raised(tree.flatten, resolver=lambda c: Evil()) == \
        (TypeError, "resolver must return a Component, a str or None, not 'Evil'")

    def abort(c):
        raise Abort(c.kind)

    with pytest.raises(Abort, match="keybind"):
        tree.flatten(resolver=abort)
    assert raised(tree.flatten, resolver=5) == \
        (TypeError, "argument 'resolver': 'int' object cannot be converted to 'callable'")


HUGE = "x" * 10_000_000


@pytest.mark.parametrize("call, error, message", [
    (lambda: Component.player_head(HUGE), ValueError, "argument 'player': a player name has at most 16 characters"),
    (lambda: ClickEvent("open_url", "https://x.org/" + HUGE), ValueError, BAD_URL),
    (lambda: ClickEvent("run_command", HUGE + S), ValueError, BAD_COMMAND),
    (lambda: ClickEvent("change_page", 10**100_000), ValueError,
     "argument 'value': a page is an int from 1 to 2147483647"),
    (lambda: Component.text("a", shadow_color=-10**100_000), ValueError,
     "argument 'shadow_color': an ARGB colour is an int from -2**31 to 2**32 - 1"),
])
def test_huge_arguments_are_refused_by_their_rule(call, error, message):
    assert raised(call) == (error, message)


def test_huge_strings_are_kept_whole():
    wide = "\u00e9\U0001f600" * 2_000_000
    c = Component.text(wide, insertion=HUGE, hover=HoverEvent.show_text(HUGE))
    assert c.literal == wide and c.insertion == HUGE and c.hover.text.literal == HUGE
    read = Component.from_object({"text": wide, "insertion": HUGE,
                                  "hover_event": {"action": "show_text", "value": HUGE}})
    assert Component.from_json(c.to_json()) == c == read
    assert hash(c) == hash(Component.from_object(c.to_object()))
    span = c.flatten().spans()[0]
    assert span.text == wide and span.insertion == HUGE
    assert Component.sprite(HUGE).sprite_id == "minecraft:" + HUGE


# --- the deepest trees on the smallest stack ----------------------------------------------------

# 127 levels of arrays and objects each, the most the readers take.
DEEPEST_DOCUMENTS = {
    "lists": nested(125, lambda c: [c], [LEAF]),
    "children": nested(63, in_children, LEAF),
    "arguments": nested(63, lambda c: {"translate": "k", "with": [c]}, LEAF),
    "hover texts": nested(63, lambda c: {"text": "a", "hoverEvent": {"action": "show_text", "contents": c}}, LEAF),
}


@pytest.mark.parametrize("name", DEEPEST_DOCUMENTS)
def test_the_deepest_documents_are_read_and_flattened_on_the_smallest_stack(name):
    document = DEEPEST_DOCUMENTS[name]
    text = json.dumps(document)

    def work():
        a, b = Component.from_object(document), Component.from_json(text)
        return (a == b, hash(a) == hash(b), a.to_json(), repr(a), a.flatten(translations={"k": "%s"}).to_json(),
                a.to_object())

    equal, same_hash, written, _, flattened, as_object = on_the_smallest_stack(work)
    assert equal and same_hash
    assert Component.from_json(written) == Component.from_json(text)
    assert as_object == json.loads(written)
    assert flattened == Component.from_json(text).flatten(translations={"k": "%s"}).to_json()


# What the deepest tree of each holder shows with "k" translated as "%s" (a child in "extra"
# takes two levels, so 63 hold the leaf).
DEEPEST_SHOWN = {"children": "a" * 63 + "leaf", "args": "leaf", "hover text": "a", "entity name": "a",
                 "selector separator": "@a", "nbt separator": "", "sprite fallback": "leaf", "head fallback": "leaf"}


def rebuilt(tree: Component) -> Component:
    """An equal tree that shares no node with `tree`."""
    return Component.from_json(tree.to_json())


@pytest.mark.parametrize("holder", HOLDERS)
def test_the_deepest_built_trees_are_walked_on_the_smallest_stack(holder):
    tree = deepest(holder)

    def work():
        twin, held = rebuilt(tree), HELD[holder](tree)
        return (tree == twin, hash(tree) == hash(twin), tree != held and HOLDERS[holder](held) == twin,
                Component.from_json(tree.to_json()) == tree, tree.to_object() == json.loads(tree.to_json()),
                tree.with_underlined(True).underlined, repr(tree),
                tree.flatten(translations={"k": "%s"}, resolver=lambda c: None).plain_text())

    *checks, text, shown = on_the_smallest_stack(work)
    assert checks == [True] * 6 and shown == DEEPEST_SHOWN[holder]
    # The interpreter's own parser needs more than the smallest stack for an expression this deep.
    assert eval(text, dict(SCOPE)) == tree  # noqa: S307 - the module's own output


@pytest.mark.parametrize("holder", HOLDERS)
def test_the_deepest_built_trees_pickle_and_copy_on_the_smallest_stack(holder):
    tree = deepest(holder)

    def work():
        return (pickle.loads(pickle.dumps(tree)) == tree, copy.copy(tree) == tree, copy.deepcopy(tree) == tree)

    assert on_the_smallest_stack(work) == (True,) * 3


@pytest.mark.parametrize("make", [HoverEvent.show_text, lambda c: HoverEvent.show_entity("pig", UUID, name=c)],
                         ids=["show_text", "show_entity"])
def test_a_hover_event_made_from_the_deepest_tree_is_refused_or_hashes_and_pickles(make):
    # Either way is sound; an event that exists but cannot be hashed or restored is not.
    for tree in (deepest("children"), deepest("hover text"), deepest("selector separator")):
        try:
            event = make(tree)
        except ValueError as error:
            assert str(error) == TOO_DEEP
            continue
        assert hash(event) == hash(make(rebuilt(tree)))
        assert pickle.loads(pickle.dumps(event)) == event
        assert copy.copy(event) == event
        text = Quarnel().span("x").hover(event).build()
        assert pickle.loads(pickle.dumps(text)).spans()[0].hover == event


# --- no leaks -----------------------------------------------------------------------------------

ROUNDS = int(os.environ.get("QUARNEL_LEAK_ROUNDS", "20000"))
BLOCKS_BOUND = 100
RSS_BOUND = 256 * 1024


def raises(error: type, call: Callable, *args, **kwargs) -> None:
    try:
        call(*args, **kwargs)
    except error:
        return
    raise AssertionError(f"{call} did not raise {error}")


DOCUMENT = ('{"translate":"k","with":[1,2.5,true,null,{"text":"x","color":"#FFAA00"}],"color":"gray","shadow_color":5,'
            '"font":"alt","insertion":"i","clickEvent":{"action":"change_page","value":"3"},"hover_event":{"action":'
            '"show_entity","id":"pig","uuid":"' + UUID + '","name":"n"},"extra":[{"keybind":"j"},[{"sprite":"s"},"t"],'
            '{"player":{"name":"N","id":[1,2,3,4]}},{"nbt":"p","storage":"s","separator":"-"}]}')
DEEP_DOCUMENT = nested(200, lambda c: [c], "x")
TREE = Component.from_json(DOCUMENT)
DEEPEST = deepest("children")


def abort(component):
    raise Abort(component.kind)


WORKLOADS: dict[str, Callable[[], object]] = {
    "builders": lambda: (
        Component.text("a", color="red", shadow_color=2**32 - 1, bold=True, italic=False, font="alt", insertion="i",
                       click=ClickEvent("change_page", 1), hover=HoverEvent.show_text("h"), children=["b", TREE]),
        Component.translatable("k", args=[1, 2.5, 1e20, True, None, "s", TREE], fallback="f"),
        Component.score("n", "o"), Component.selector("@a", separator=","), Component.keybind("j"),
        Component.nbt("p", block="1 2 3", interpret=True, separator="-"),
        Component.sprite("s", atlas="a", fallback="f"),
        Component.player_head({"name": "N", "id": [1, 2, 3, 4]}, hat=False, fallback=TREE),
    ),
    "builders, errors": lambda: (
        raises(ValueError, Component.text, "a", color="nope"), raises(TypeError, Component.text, "a", bold=1),
        raises(ValueError, Component.text, "a", font="Bad"),
        raises(ValueError, Component.text, "a", shadow_color=2**40),
        raises(TypeError, Component.text, "a", children=["b", 1]),
        raises(TypeError, Component.translatable, "k", args=[{1}]),
        raises(ValueError, Component.translatable, "k", args=[float("nan")]), raises(ValueError, Component.nbt, "p"),
        raises(ValueError, Component.nbt, "p", entity="@s", interpret=True, plain=True),
        raises(ValueError, Component.player_head, "x" * 17), raises(TypeError, Component.player_head, {"a": {1}}),
        raises(TypeError, Component.text, "a", "b"), raises(TypeError, Component),
        raises(TypeError, Component.text, Evil()),
        raises(ValueError, HOLDERS["children"], DEEPEST), raises(UnicodeEncodeError, Component.text, "\ud800"),
    ),
    "ClickEvent": lambda: [
        (e.action, e.value, e.payload, repr(e), hash(e), e == e) for e in (
            ClickEvent("open_url", "https://x.org"), ClickEvent("open_file", "f"), ClickEvent("run_command", "/x"),
            ClickEvent("suggest_command", "/y"), ClickEvent("change_page", 2), ClickEvent("copy_to_clipboard", "c"),
            ClickEvent("show_dialog", {"a": [1]}), ClickEvent("show_dialog", "d"),
            ClickEvent("custom", "a", payload={"b": 1}))],
    "ClickEvent, errors": lambda: (
        raises(ValueError, ClickEvent, "nope", "x"), raises(ValueError, ClickEvent, "open_url", "javascript:x"),
        raises(ValueError, ClickEvent, "run_command", S), raises(TypeError, ClickEvent, "change_page", "2"),
        raises(ValueError, ClickEvent, "change_page", 0), raises(ValueError, ClickEvent, "show_dialog", "D"),
        raises(TypeError, ClickEvent, "custom", "a", payload=[{1}]),
        raises(ValueError, ClickEvent, "open_url", "http://x", payload=1),
        raises(TypeError, ClickEvent), raises(ValueError, ClickEvent, "open_url", "http://x/" + "a" * 9000),
    ),
    "HoverEvent": lambda: [
        tuple(getattr(e, a) for a in HOVER_GETTERS) + (repr(e), hash(e), e == e) for e in (
            HoverEvent.show_text(TREE), HoverEvent.show_item("d", count=2, components={"c": [1]}, tag="{}"),
            HoverEvent.show_entity("pig", UUID, name=TREE))],
    "HoverEvent, errors": lambda: (
        raises(TypeError, HoverEvent.show_text, 5), raises(ValueError, HoverEvent.show_item, "D"),
        raises(ValueError, HoverEvent.show_item, "d", count=100),
        raises(TypeError, HoverEvent.show_item, "d", components={1: 1}),
        raises(ValueError, HoverEvent.show_entity, "pig", "x"),
        raises(TypeError, HoverEvent.show_entity, "pig", UUID, name=1),
        raises(TypeError, HoverEvent),
    ),
    "attributes and with copies": lambda: (
        [getattr(c, a) for c in (TREE, TREE.children[2], TREE.children[3], BASE) for a in ATTRIBUTES],
        BASE.with_color("blue").with_shadow_color(None).with_bold(None).with_italic(True).with_underlined(False)
        .with_strikethrough(True).with_obfuscated(None).with_font("uniform").with_insertion(None)
        .with_click(ClickEvent("change_page", 2)).with_hover(None).with_children(("x", TREE)),
        raises(ValueError, BASE.with_font, "Bad"), raises(TypeError, BASE.with_children, "x"),
    ),
    "reading and writing": lambda: (
        Component.from_json(DOCUMENT).to_json(), Component.from_object(json.loads(DOCUMENT)).to_object(), repr(TREE),
        hash(Component.from_json(DOCUMENT)), TREE == Component.from_object(json.loads(DOCUMENT)),
    ),
    "reading, errors": lambda: (
        raises(ValueError, Component.from_object, CYCLE), raises(ValueError, Component.from_object, DEEP_DOCUMENT),
        raises(TypeError, Component.from_object, {"extra": [Evil()]}), raises(TypeError, Component.from_object, {1: 2}),
        raises(TypeError, Component.from_object, [float("nan")]),
        raises(ValueError, Component.from_object, {"x": 10**400}),
        raises(ValueError, Component.from_json, '{"text":'), raises(ValueError, Component.from_json, "[" * 200),
        raises(UnicodeEncodeError, Component.from_object, {"text": "\ud800"}),
    ),
    "flatten": lambda: (
        TREE.flatten().to_json(),
        TREE.flatten(translations={"k": "%s %s %s %s %s", "j": "J"}, game_codes=False).to_html(),
        TREE.flatten(resolver=lambda c: c.kind if c.kind == "keybind" else None).spans(),
        raises(TypeError, TREE.flatten, resolver=lambda c: 1), raises(Abort, TREE.flatten, resolver=abort),
        raises(TypeError, TREE.flatten, translations={"k": 1}),
    ),
    "pickling": lambda: (
        pickle.loads(pickle.dumps(TREE)), pickle.loads(pickle.dumps(EXTRAS)), copy.deepcopy(EXTRAS.spans()[1]),
        copy.copy(ClickEvent("custom", "a", payload=[1])), copy.copy(HoverEvent.show_text(TREE)),
        raises(ValueError, quarnel._restore, "ClickEvent", '{"text":""}'),
        raises(ValueError, quarnel._restore, "Span", ("a", None, 0, '{"text":""}')),
        raises(TypeError, quarnel._restore, "Component", 5), raises(ValueError, quarnel._restore, "Component", "{"),
    ),
    "spans with extras": lambda: (
        [(s.font, s.insertion, s.shadow_color, s.click, s.hover, repr(s)) for s in EXTRAS.spans()],
        EXTRAS.to_json(), EXTRAS.to_html(),
        Quarnel().span("x").font("alt").insertion("i").shadow_color(-1).click(ClickEvent("open_url", "https://x"))
        .hover(HoverEvent.show_text(TREE)).then("y").font(None).build().to_html(),
        raises(ValueError, Quarnel().span("x").font, "Bad"), raises(TypeError, Quarnel().span("x").click, 5),
        raises(ValueError, Quarnel().span("x").shadow_color, 2**32),
    ),
}


@pytest.mark.stress
@pytest.mark.parametrize("name", WORKLOADS)
def test_workload_does_not_grow_memory(name):
    workload = WORKLOADS[name]
    for _ in range(ROUNDS):
        workload()
    gc.collect()
    blocks, rss = sys.getallocatedblocks(), resident_bytes()
    for _ in range(ROUNDS):
        workload()
    gc.collect()
    grown_blocks, grown_rss = sys.getallocatedblocks() - blocks, resident_bytes() - rss
    if ROUNDS < 20_000:
        pytest.skip(f"{ROUNDS} rounds only exercise the calls (for valgrind); the bounds need 20000")
    assert grown_blocks < BLOCKS_BOUND, f"{name}: {grown_blocks} Python blocks after {ROUNDS} rounds"
    if not SANITIZED:
        assert grown_rss < RSS_BOUND, f"{name}: resident memory grew by {grown_rss} bytes after {ROUNDS} rounds"


@pytest.mark.parametrize("payload, kept", [
    ([2.50, 1E5, 1e20, -0.0], [2.5, 100000.0, 1e20, -0.0]),
    ({"b": 1, "a": [True, None, "x"]}, {"a": [True, None, "x"], "b": 1}),
])
def test_event_data_is_kept_in_one_form_whichever_way_it_was_written(payload, kept):
    """Data a component keeps whole (a payload, item components) compares by value: numbers and
    key order as written do not make two trees differ, and every way back gives the same tree."""
    texts = [json.dumps({"text": "x", "click_event": {"action": "custom", "id": "a:b", "payload": p}})
             for p in (payload, kept)]
    texts.append(texts[0].replace("2.5,", "2.50,").replace("100000.0", "1E5"))
    trees = [Component.from_json(t) for t in texts]
    assert trees[0] == trees[1] == trees[2]
    assert trees[0].click.payload == kept
    assert eval(repr(trees[0])) == trees[0] == Component.from_object(trees[0].to_object())
