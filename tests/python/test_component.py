"""The component tree from Python: real texts of both dialects read and written back, the two
dialects read into one tree, flattening by the game's rules, and parse_json left as it was."""

from __future__ import annotations

import json
import math
import pathlib
import re
import uuid

import pytest

import quarnel
from quarnel import ClickEvent, HoverEvent, Quarnel

Component = quarnel.Component

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
S = "\u00a7"


# --- the older forms, in the names the writer uses -------------------------------------------------

NAMED_COLORS = {"black", "dark_blue", "dark_green", "dark_aqua", "dark_red", "dark_purple", "gold", "gray",
                "dark_gray", "blue", "green", "aqua", "red", "light_purple", "yellow", "white"}
FLAGS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")
RESOURCE_ID = re.compile(r"(?:([a-z0-9_.-]*):)?([a-z0-9_./-]*)")
JAVA_HEX_INT = re.compile(r"[+-]?[0-9A-Fa-f]+")
UNSAFE_IN_COMMAND = re.compile("[\x00-\x1f\x7f\u00a7]")


def normalised(value):
    """The object the writer gives for a decoded JSON component of any dialect.

    What it normalises:
    - forms: a bare string, and {"text": s} with nothing else, become the bare string; a number or
      boolean becomes its JSON text and null an empty text; the array shorthand [c0, c1, ...] becomes
      c0 with c1... appended to its extra; nulls in lists are skipped and an empty extra left out;
    - content: the kind named by a valid `type` that reads, else the first that reads in the order
      text, translatable, keybind, score, selector, nbt, object; the `type`, `source` and `object`
      discriminators, a score's old `value` and a non-string fallback are left out;
    - defaults left out: interpret and plain false, hat true, atlas "minecraft:blocks", an empty
      `with`, an item count of 1; plain is left out beside interpret, which the game refuses;
    - resource ids (fonts, sprites, atlases, storages, item and entity ids, dialogs, custom ids)
      get the namespace "minecraft:" when they have none;
    - colours: names kept, hex as "#RRGGBB" upper case by Java's parseInt ("#fff" is #000FFF);
      shadow colours [R, G, B, A] of floats as the signed ARGB int (floor(v * 255) & 0xFF each);
    - numbers in `with`: an integral one as an int;
    - events: clickEvent and hoverEvent become click_event and hover_event (the new name wins when
      both are there); a click's `value` moves to its action's field (url, path, command, page as an
      int, dialog); show_text takes `value`, `contents` or `text` as `value`; show_item and
      show_entity `contents` go inline (the entity's `type` as `id`, its `id` as `uuid`), UUID
      strings become four ints;
    - members the game rejects are dropped alone: a colour that is no name or hex in range, a flag
      that is not a boolean, an ill-formed resource id, an event with an unknown action or a value
      its action refuses (a URL that is not http(s), a command with "\u00a7" or control characters,
      a page below 1, an ill-formed UUID), an item count outside 1..99; and an item or entity hover
      given only as the SNBT `value` of before 1.16, which the reader does not take.
    """
    if value is None:
        return ""
    if isinstance(value, (bool, int, float)):
        return json.dumps(value)
    if isinstance(value, str):
        return value
    if isinstance(value, list):
        items = [normalised(item) for item in value if item is not None]
        if not items:
            return ""
        out = {"text": items[0]} if isinstance(items[0], str) else dict(items[0])
        if items[1:]:
            out["extra"] = out.get("extra", []) + items[1:]
    else:
        out = {**_content(value), **_style(value)}
        extra = value.get("extra")
        if isinstance(extra, list) and any(item is not None for item in extra):
            out["extra"] = [normalised(item) for item in extra if item is not None]
    return out["text"] if set(out) == {"text"} else out


def _resource(value):
    match = RESOURCE_ID.fullmatch(value) if isinstance(value, str) else None
    return f"{match[1] or 'minecraft'}:{match[2]}" if match else None


def _content(obj):
    kinds = {"text": _text, "translatable": _translatable, "keybind": _keybind, "score": _score,
             "selector": _selector, "nbt": _nbt, "object": _object}
    wanted = [obj["type"]] if obj.get("type") in kinds else []
    for kind in wanted + list(kinds):
        content = kinds[kind](obj)
        if content is not None:
            return content
    return {"text": ""}


def _text(obj):
    return {"text": obj["text"]} if isinstance(obj.get("text"), str) else None


def _argument(arg):
    if isinstance(arg, float) and arg.is_integer():
        return int(arg)
    if arg is None or isinstance(arg, (bool, int, float)):
        return arg
    return normalised(arg)


def _translatable(obj):
    if not isinstance(obj.get("translate"), str):
        return None
    out = {"translate": obj["translate"]}
    if isinstance(obj.get("fallback"), str):
        out["fallback"] = obj["fallback"]
    if isinstance(obj.get("with"), list) and obj["with"]:
        out["with"] = [_argument(arg) for arg in obj["with"]]
    return out


def _keybind(obj):
    return {"keybind": obj["keybind"]} if isinstance(obj.get("keybind"), str) else None


def _score(obj):
    score = obj.get("score")
    if isinstance(score, dict) and isinstance(score.get("name"), str) and isinstance(score.get("objective"), str):
        return {"score": {"name": score["name"], "objective": score["objective"]}}
    return None


def _with_separator(out, obj):
    if obj.get("separator") is not None:
        out["separator"] = normalised(obj["separator"])
    return out


def _selector(obj):
    return _with_separator({"selector": obj["selector"]}, obj) if isinstance(obj.get("selector"), str) else None


def _nbt(obj):
    if not isinstance(obj.get("nbt"), str):
        return None
    sources = [obj["source"]] if obj.get("source") in ("entity", "block", "storage") else ["entity", "block", "storage"]
    for source in sources:
        where = _resource(obj.get(source)) if source == "storage" else obj.get(source)
        if isinstance(where, str):
            out = {"nbt": obj["nbt"], source: where}
            if obj.get("interpret") is True:
                out["interpret"] = True
            elif obj.get("plain") is True:
                out["plain"] = True
            return _with_separator(out, obj)
    return None


def _object(obj):
    kinds = [obj["object"]] if obj.get("object") in ("atlas", "player") else ["atlas", "player"]
    for kind in kinds:
        out = None
        if kind == "atlas" and _resource(obj.get("sprite")):
            out = {"sprite": _resource(obj["sprite"])}
            atlas = _resource(obj.get("atlas"))
            if atlas not in (None, "minecraft:blocks"):
                out["atlas"] = atlas
        player = obj.get("player")
        if kind == "player" and (isinstance(player, dict) or isinstance(player, str) and len(player) <= 16):
            out = {"player": player}
            if obj.get("hat") is False:
                out["hat"] = False
        if out is not None:
            if obj.get("fallback") is not None:
                out["fallback"] = normalised(obj["fallback"])
            return out
    return None


def _color(value):
    if not isinstance(value, str):
        return None
    if value in NAMED_COLORS:
        return value
    if value.startswith("#") and JAVA_HEX_INT.fullmatch(value[1:]) and 0 <= int(value[1:], 16) <= 0xFFFFFF:
        return f"#{int(value[1:], 16):06X}"
    return None


def _signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= 1 << 31 else value


def _shadow(value):
    if isinstance(value, int) and not isinstance(value, bool):
        return _signed32(value)
    if isinstance(value, list) and len(value) == 4 and all(isinstance(v, (int, float)) for v in value):
        r, g, b, a = (math.floor(v * 255) & 0xFF for v in value)
        return _signed32(a << 24 | r << 16 | g << 8 | b)
    return None


def _style(obj):
    out = {}
    for name, value in (("color", _color(obj.get("color"))), ("shadow_color", _shadow(obj.get("shadow_color")))):
        if value is not None:
            out[name] = value
    out.update({flag: obj[flag] for flag in FLAGS if isinstance(obj.get(flag), bool)})
    if _resource(obj.get("font")):
        out["font"] = _resource(obj["font"])
    if isinstance(obj.get("insertion"), str):
        out["insertion"] = obj["insertion"]
    for new, old, read in (("click_event", "clickEvent", _click), ("hover_event", "hoverEvent", _hover)):
        event = read(obj[new] if new in obj else obj.get(old))
        if event is not None:
            out[new] = event
    return out


CLICK_FIELDS = {"open_url": "url", "open_file": "path", "run_command": "command", "suggest_command": "command",
                "change_page": "page", "copy_to_clipboard": "value", "show_dialog": "dialog", "custom": "id"}


def _click(event):
    if not isinstance(event, dict) or event.get("action") not in CLICK_FIELDS:
        return None
    action = event["action"]
    field = CLICK_FIELDS[action]
    value = event.get(field, event.get("value"))
    if action == "open_url":
        ok = isinstance(value, str) and re.fullmatch(r"(?i)https?://[^\x00-\x20\x7f]+", value)
    elif action in ("run_command", "suggest_command"):
        ok = isinstance(value, str) and not UNSAFE_IN_COMMAND.search(value)
    elif action == "change_page":
        value = int(value) if isinstance(value, str) and re.fullmatch(r"[+-]?[0-9]+", value) else value
        ok = isinstance(value, int) and not isinstance(value, bool) and value >= 1
    elif action == "show_dialog":
        value = value if isinstance(value, dict) else _resource(value)
        ok = value is not None
    elif action == "custom":
        value = _resource(value)
        ok = value is not None
    else:
        ok = isinstance(value, str)
    if not ok:
        return None
    out = {"action": action, field: value}
    if action == "custom" and event.get("payload") is not None:
        out["payload"] = event["payload"]
    return out


def _uuid_ints(value):
    if isinstance(value, list) and len(value) == 4 and all(isinstance(v, int) for v in value):
        return value
    try:
        number = uuid.UUID(value).int if isinstance(value, str) else None
    except ValueError:
        return None
    return None if number is None else [_signed32(number >> shift) for shift in (96, 64, 32, 0)]


def _hover(event):
    if not isinstance(event, dict):
        return None
    action = event.get("action")
    if action == "show_text":
        for name in ("value", "contents", "text"):
            if name in event:
                return {"action": action, "value": normalised(event[name])}
    elif action == "show_item":
        item = event.get("contents", event)
        item = {"id": item} if isinstance(item, str) else item
        if isinstance(item, dict) and _resource(item.get("id")):
            out = {"action": action, "id": _resource(item["id"])}
            if isinstance(item.get("count"), int) and 2 <= item["count"] <= 99:
                out["count"] = item["count"]
            out.update({name: item[name] for name, kind in (("components", dict), ("tag", str))
                        if isinstance(item.get(name), kind)})
            return out
    elif action == "show_entity":
        inline = {**event, "type": event.get("id"), "id": event.get("uuid")}
        entity = event["contents"] if "contents" in event else inline
        if isinstance(entity, dict) and _resource(entity.get("type")) and _uuid_ints(entity.get("id")):
            out = {"action": action, "id": _resource(entity["type"]), "uuid": _uuid_ints(entity["id"])}
            if entity.get("name") is not None:
                out["name"] = normalised(entity["name"])
            return out
    return None


# --- real texts -------------------------------------------------------------------------------------

def unescaped(column):
    # The corpus writes a line feed, a tab and a backslash as \n, \t and \\.
    return re.sub(r"\\(.)", lambda match: {"n": "\n", "t": "\t", "\\": "\\"}[match[1]], column)


def corpus(name):
    """One case per line of tests/data/<name>, its id the source; a single failing case when the
    file is missing, so that a run without it does not pass."""
    path = DATA / name
    if not path.exists():
        return [pytest.param(None, id=f"{name} is missing")]
    cases, seen = [], {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        source, text = line.split("\t", 1)
        seen[source] = seen.get(source, 0) + 1
        ident = source if seen[source] == 1 else f"{source}#{seen[source]}"
        cases.append(pytest.param(unescaped(text), id=ident))
    return cases


def exactly(value):
    """JSON text with sorted keys, which tells True from 1 and 1.0 from 1 where == does not."""
    return json.dumps(value, sort_keys=True, ensure_ascii=False)


def check_round_trip(text, name):
    if text is None:
        pytest.fail(f"tests/data/{name} not found: it holds the real texts this test reads", pytrace=False)
    component = Component.from_json(text)
    assert Component.from_json(component.to_json()) == component
    assert Component.from_object(json.loads(text)) == component
    expected = normalised(json.loads(text))
    assert component.to_object() == expected
    assert exactly(component.to_object()) == exactly(expected)


@pytest.mark.parametrize("text", corpus("components-new.jsonl"))
def test_new_dialect_texts_round_trip(text):
    check_round_trip(text, "components-new.jsonl")


@pytest.mark.parametrize("text", corpus("components-old.jsonl"))
def test_old_dialect_texts_round_trip(text):
    check_round_trip(text, "components-old.jsonl")


# --- both dialects ----------------------------------------------------------------------------------

UUID_TEXT = "eb121687-8b1a-4944-bd4d-e0a818d9dfe2"
UUID_INTS = [-351136121, -1961211580, -1118969688, 416931810]


def click(old_event, new_event):
    return {"text": "x", "clickEvent": old_event}, {"text": "x", "click_event": new_event}


def hover(old_event, new_event):
    return {"text": "x", "hoverEvent": old_event}, {"text": "x", "hover_event": new_event}


@pytest.mark.parametrize("old, new", [
    click({"action": "open_url", "value": "https://example.com/a?b=c#d"},
          {"action": "open_url", "url": "https://example.com/a?b=c#d"}),
    click({"action": "open_file", "value": "screenshots/a.png"}, {"action": "open_file", "path": "screenshots/a.png"}),
    click({"action": "run_command", "value": "/say hi"}, {"action": "run_command", "command": "/say hi"}),
    click({"action": "suggest_command", "value": "msg "}, {"action": "suggest_command", "command": "msg "}),
    click({"action": "change_page", "value": "2"}, {"action": "change_page", "page": 2}),
    click({"action": "copy_to_clipboard", "value": "a\u00a7b"}, {"action": "copy_to_clipboard", "value": "a\u00a7b"}),
    # the actions that came with the new names, under the old key
    click({"action": "show_dialog", "dialog": "ns:help/start"}, {"action": "show_dialog", "dialog": "ns:help/start"}),
    click({"action": "show_dialog", "dialog": "start"}, {"action": "show_dialog", "dialog": "minecraft:start"}),
    click({"action": "show_dialog", "dialog": {"type": "minecraft:notice", "title": "t"}},
          {"action": "show_dialog", "dialog": {"type": "minecraft:notice", "title": "t"}}),
    click({"action": "custom", "id": "ns:event", "payload": {"a": [1, "b"]}},
          {"action": "custom", "id": "ns:event", "payload": {"a": [1, "b"]}}),
    # the new key holding the old value
    ({"text": "x", "click_event": {"action": "open_url", "value": "http://a.b"}},
     {"text": "x", "click_event": {"action": "open_url", "url": "http://a.b"}}),
    # before 1.16, 1.16 to 1.21.4, and 25w02a
    hover({"action": "show_text", "value": "tip"}, {"action": "show_text", "value": "tip"}),
    hover({"action": "show_text", "contents": {"text": "tip", "color": "red"}},
          {"action": "show_text", "value": {"text": "tip", "color": "red"}}),
    ({"text": "x", "hover_event": {"action": "show_text", "text": ["a", {"text": "b", "bold": True}]}},
     {"text": "x", "hover_event": {"action": "show_text", "value": {"text": "a", "extra": [{"text": "b", "bold": True}]}}}),
    hover({"action": "show_item", "contents": "diamond"}, {"action": "show_item", "id": "minecraft:diamond"}),
    hover({"action": "show_item", "contents": {"id": "minecraft:diamond", "count": 2, "tag": "{Damage:3}"}},
          {"action": "show_item", "id": "minecraft:diamond", "count": 2, "tag": "{Damage:3}"}),
    hover({"action": "show_item", "contents": {"id": "ns:gem", "count": 1, "components": {"minecraft:damage": 3}}},
          {"action": "show_item", "id": "ns:gem", "components": {"minecraft:damage": 3}}),
    hover({"action": "show_entity", "contents": {"type": "minecraft:player", "id": UUID_TEXT, "name": {"text": "kashike"}}},
          {"action": "show_entity", "id": "minecraft:player", "uuid": UUID_INTS, "name": "kashike"}),
    hover({"action": "show_entity", "contents": {"type": "pig", "id": UUID_INTS}},
          {"action": "show_entity", "id": "minecraft:pig", "uuid": UUID_INTS}),
    ({"text": "x", "hover_event": {"action": "show_entity", "id": "pig", "uuid": UUID_TEXT.upper()}},
     {"text": "x", "hover_event": {"action": "show_entity", "id": "minecraft:pig", "uuid": UUID_INTS}}),
    # events inside hover texts, entity names and translation arguments are read alike
    hover({"action": "show_text", "contents": {"text": "b", "clickEvent": {"action": "run_command", "value": "/x"},
                                               "hoverEvent": {"action": "show_text", "value": ["c", {"text": "d"}]}}},
          {"action": "show_text", "value": {"text": "b", "click_event": {"action": "run_command", "command": "/x"},
                                            "hover_event": {"action": "show_text", "value": {"text": "c", "extra": ["d"]}}}}),
    hover({"action": "show_entity", "contents": {
        "type": "pig", "id": UUID_TEXT,
        "name": {"text": "n", "hoverEvent": {"action": "show_item", "contents": {"id": "stick", "count": 3}}}}},
          {"action": "show_entity", "id": "minecraft:pig", "uuid": UUID_INTS,
           "name": {"text": "n", "hover_event": {"action": "show_item", "id": "minecraft:stick", "count": 3}}}),
    ({"translate": "k", "with": [{"text": "a", "clickEvent": {"action": "change_page", "value": "7"}}]},
     {"translate": "k", "with": [{"text": "a", "click_event": {"action": "change_page", "page": 7}}]}),
    # in 1.21.5 the old keys are ignored, so the new one wins wherever it stands
    ({"text": "x", "click_event": {"action": "run_command", "command": "/new"},
      "clickEvent": {"action": "run_command", "value": "/old"},
      "hoverEvent": {"action": "show_text", "contents": "old"}, "hover_event": {"action": "show_text", "value": "new"}},
     {"text": "x", "click_event": {"action": "run_command", "command": "/new"},
      "hover_event": {"action": "show_text", "value": "new"}}),
    # shadow colours: [R, G, B, A] floats, each floor(v * 255) & 0xFF, written as the signed ARGB int
    ({"text": "s", "shadow_color": [0.0, 0.0, 0.0, 1.0]}, {"text": "s", "shadow_color": -16777216}),
    ({"text": "s", "shadow_color": [1, 0.5, 0.25, 0.5]}, {"text": "s", "shadow_color": 0x7FFF7F3F}),
    ({"text": "s", "shadow_color": [0.19, 0.19, 0.19, 1]}, {"text": "s", "shadow_color": -13619152}),
    ({"text": "s", "shadow_color": [2.0, -0.5, 0, 1]}, {"text": "s", "shadow_color": -98304}),
    ({"text": "s", "shadow_color": 4294967295}, {"text": "s", "shadow_color": -1}),
    # colours: hex in either case, by Java's parseInt
    ({"text": "c", "color": "#ff5555"}, {"text": "c", "color": "#FF5555"}),
    ({"text": "c", "color": "#fff"}, {"text": "c", "color": "#000FFF"}),
    ({"text": "c", "color": "#+aBc"}, {"text": "c", "color": "#000ABC"}),
    # the forms older writers used
    ({"text": "Hello"}, "Hello"),
    ([{"text": "a", "color": "red"}, "b", None, ["c", "d"]],
     {"text": "a", "color": "red", "extra": ["b", {"text": "c", "extra": ["d"]}]}),
    ({"text": "", "extra": [5, True, 1.5, None]}, {"text": "", "extra": ["5", "true", "1.5"]}),
    ({"translate": "k", "with": [1.0, 2.5, True, "s"]}, {"translate": "k", "with": [1, 2.5, True, "s"]}),
    ({"score": {"name": "@p", "objective": "kills", "value": "12"}}, {"score": {"name": "@p", "objective": "kills"}}),
    # the shorthand appends after the first element's own children
    ([{"text": "a", "extra": ["b"]}, "c"], {"text": "a", "extra": ["b", "c"]}),
    # without a type the first content that reads wins; defaults and discriminators are not written
    ({"translate": "k", "text": "t", "keybind": "key.jump"}, "t"),
    ({"text": 5, "translate": "k"}, {"translate": "k"}),
    ({"type": "object", "object": "atlas", "atlas": "minecraft:blocks", "sprite": "block/stone"},
     {"sprite": "minecraft:block/stone"}),
    ({"player": "Notch", "hat": True}, {"player": "Notch"}),
    # what the game refuses is dropped alone
    ({"text": "x", "color": "Red", "bold": "true", "italic": 1, "font": "Alt", "insertion": 5}, "x"),
])
def test_both_dialects_read_into_one_tree(old, new):
    tree = Component.from_object(new)
    assert Component.from_json(json.dumps(old)) == Component.from_object(old) == tree
    assert exactly(tree.to_object()) == exactly(new)
    assert exactly(normalised(old)) == exactly(new)  # the corpus tests lean on it


def test_a_named_colour_and_its_hex_are_different_trees_with_one_colour():
    named, rgb = Component.from_json('{"text":"a","color":"red"}'), Component.from_json('{"text":"a","color":"#FF5555"}')
    assert named != rgb
    assert (named.to_json(), rgb.to_json()) == ('{"text":"a","color":"red"}', '{"text":"a","color":"#FF5555"}')
    assert [span.color.to_hex() for span in (*named.flatten().spans(), *rgb.flatten().spans())] == ["#FF5555"] * 2


def test_the_writer_uses_the_new_names_in_the_games_order():
    component = Component.from_json(json.dumps({
        "extra": ["e"], "font": "alt", "insertion": "i", "hoverEvent": {"action": "show_text", "contents": "h"},
        "clickEvent": {"action": "open_url", "value": "https://a.b"}, "obfuscated": False, "strikethrough": True,
        "underlined": False, "italic": True, "bold": False, "shadow_color": [1, 1, 1, 1], "color": "gold",
        "with": ["w"], "fallback": "f %s", "translate": "k", "type": "translatable"}))
    assert component.to_json() == (
        '{"translate":"k","fallback":"f %s","with":["w"],"color":"gold","shadow_color":-1,"bold":false,'
        '"italic":true,"underlined":false,"strikethrough":true,"obfuscated":false,'
        '"click_event":{"action":"open_url","url":"https://a.b"},"hover_event":{"action":"show_text","value":"h"},'
        '"insertion":"i","font":"minecraft:alt","extra":["e"]}')


# The game keeps an open_url whose text java.net.URI reads, with the scheme http or https in any
# case; any other is dropped with its event.
@pytest.mark.parametrize("url, kept", [
    ("https://example.com/a?b=c#d", True),
    ("HTTP://A.B/x%20y", True),
    ("https://[::1]:8080/", True),
    ("https://a.b/\u00e9", True),
    ("https:foo", True),  # an opaque URI, but http(s) all the same
    ("https:///x", True),  # an empty authority before a path
    ("ftp://a.b", False),
    ("//a.b/x", False),
    ("https://a.b/x y", False),
    ("https://a.b/x|y", False),
    ("https://", False),  # "Expected authority"
    ("https://a.b/%zz", False),  # "Malformed escape pair"
    ("https://a.b/%4", False),
    ("https://a.b/#x#y", False),  # "Illegal character in fragment"
    ("https://a.b/[x]", False),  # "Illegal character in path"
])
def test_an_open_url_is_kept_when_it_is_an_http_uri(url, kept):
    for key, field in (("click_event", "url"), ("clickEvent", "value")):
        component = Component.from_object({"text": "x", key: {"action": "open_url", field: url}})
        assert (component.click.value if component.click else None) == (url if kept else None)


# --- flattening -------------------------------------------------------------------------------------

def color_of(color):
    return None if color is None else color.name if color.is_named else color.to_hex()


def described(text):
    """Each span as (text, colour name or hex, flags, font, insertion, click, hover, shadow colour),
    with the flags as the letters of "biuso" that are set. Empty spans are left out and neighbours
    that look alike are joined: where the spans are cut is not what the game defines."""
    out = []
    for span in text.spans():
        if not span.text:
            continue
        style = span.style
        flags = "".join(letter for letter, on in zip("biuso", (style.bold, style.italic, style.underlined,
                                                                style.strikethrough, style.obfuscated)) if on)
        looks = (color_of(span.color), flags, span.font, span.insertion, span.click, span.hover, span.shadow_color)
        if out and out[-1][1:] == looks:
            out[-1] = (out[-1][0] + span.text, *looks)
        else:
            out.append((span.text, *looks))
    return out


def span(text, color=None, flags="", *, font=None, insertion=None, click=None, hover=None, shadow=None):
    return (text, color, flags, font, insertion, click, hover, shadow)


LANGUAGE = {
    "k": "<%s>",
    "two": "%s-%s",
    "again": "%1$s %s",
    "swap": "%2$s %1$s",
    "mixed": "%2$s %s %s",
    "percent": "%s%%",
    "key.jump": "Space",
    "coded": S + "a<%s>",
}
TIP = {"action": "show_text", "value": "tip"}
RUN = {"action": "run_command", "command": "/a"}


FLATTEN_CASES = [
    # the array shorthand: later elements are children of the first
    ([{"text": "a", "color": "red"}, "b"], {}, [span("ab", "red")]),
    ([{"text": "", "extra": [{"text": "a", "color": "red"}]}, {"text": "b"}], {}, [span("a", "red"), span("b")]),
    ([{"text": "a", "bold": True}, {"text": "b", "bold": False}, "c"], {},
     [span("a", flags="b"), span("b"), span("c", flags="b")]),
    ([[{"text": "a", "color": "blue"}, "b"], "c"], {}, [span("abc", "blue")]),
    # primitives where a component is expected show their JSON text; null is nothing
    ([{"text": "n=", "italic": True}, 5, True, 1.5, None, False], {}, [span("n=5true1.5false", flags="i")]),
    # a hover text is not shown
    ({"text": "a", "hover_event": TIP}, {}, [span("a", hover=HoverEvent.show_text("tip"))]),
    # translations: arguments inherit the translatable's style and may override it
    ({"translate": "two", "color": "gray", "bold": True,
      "with": [{"text": "a", "color": "gold"}, {"text": "b", "bold": False}]},
     {"translations": LANGUAGE}, [span("a", "gold", "b"), span("-", "gray", "b"), span("b", "gray")]),
    ({"translate": "again", "with": ["a", "b"]}, {"translations": LANGUAGE}, [span("a a")]),
    ({"translate": "swap", "with": ["a", "b"]}, {"translations": LANGUAGE}, [span("b a")]),
    ({"translate": "mixed", "with": ["1", "2"]}, {"translations": LANGUAGE}, [span("2 1 2")]),
    ({"translate": "percent", "with": ["a"]}, {"translations": LANGUAGE}, [span("a%")]),
    ({"translate": "k", "with": ["a", "unused"], "extra": ["!"]}, {"translations": LANGUAGE}, [span("<a>!")]),
    ({"translate": "k", "with": [{"text": "a", "extra": [{"translate": "k", "with": ["b"]}]}]}, {"translations": LANGUAGE},
     [span("<a<b>>")]),
    # primitive arguments print as Java does: the narrowest integer, else float if exact, else double
    ({"translate": "k", "with": [1.0]}, {"translations": LANGUAGE}, [span("<1>")]),
    ({"translate": "k", "with": [-0.0]}, {"translations": LANGUAGE}, [span("<0>")]),
    ({"translate": "k", "with": [2147483648]}, {"translations": LANGUAGE}, [span("<2147483648>")]),
    ({"translate": "k", "with": [1.5]}, {"translations": LANGUAGE}, [span("<1.5>")]),
    ({"translate": "k", "with": [0.100000001490116119384765625]}, {"translations": LANGUAGE}, [span("<0.1>")]),
    ({"translate": "k", "with": [2**70]}, {"translations": LANGUAGE}, [span("<1.1805916E21>")]),
    ({"translate": "k", "with": [1e20]}, {"translations": LANGUAGE}, [span("<1.0E20>")]),
    ({"translate": "k", "with": [12345678.5]}, {"translations": LANGUAGE}, [span("<1.23456785E7>")]),
    ({"translate": "k", "with": [1e-5]}, {"translations": LANGUAGE}, [span("<1.0E-5>")]),
    ({"translate": "two", "with": [True, None]}, {"translations": LANGUAGE}, [span("true-null")]),
    # any other conversion, a stray "%" or an index out of range shows the whole format raw
    *[({"translate": "raw", "color": "red", "with": ["a", "b"]}, {"translations": {"raw": raw}}, [span(raw, "red")])
      for raw in ("%d", "%s %s %s", "100%", "%1$%", "%3$s", "%0$s", "x %S", "50% off %s")],
    # texts that hid their arguments with an index beyond them, which printed nothing before 1.19.4
    ({"translate": "%1$s%3427655$s", "with": ["Bat Leather", {"translate": "item.gm4.bat_leather"}], "italic": False},
     {"translations": LANGUAGE}, [span("%1$s%3427655$s")]),
    # a key without translation: the fallback, formatted by the same rules, else the key
    ({"translate": "missing", "fallback": "%s!", "with": ["a"]}, {"translations": LANGUAGE}, [span("a!")]),
    ({"translate": "missing", "fallback": "%s!", "with": ["a"]}, {}, [span("a!")]),
    ({"translate": "missing", "fallback": "%d", "with": ["a"]}, {"translations": LANGUAGE}, [span("%d")]),
    ({"translate": "k", "fallback": "unused", "with": ["a"]}, {"translations": LANGUAGE}, [span("<a>")]),
    ({"translate": "missing", "fallback": 5, "color": "aqua"}, {"translations": LANGUAGE}, [span("missing", "aqua")]),
    # what only the server knows: a keybind shows its translation or key, a selector its pattern,
    # a score and an nbt path nothing, their children all the same
    ({"keybind": "key.jump", "bold": True}, {"translations": LANGUAGE}, [span("Space", flags="b")]),
    ({"keybind": "key.sneak"}, {"translations": LANGUAGE}, [span("key.sneak")]),
    ({"keybind": "key.jump"}, {}, [span("key.jump")]),
    # the name shown is a translatable of the key, so its translation is a format like any other
    ({"keybind": "key.percent"}, {"translations": {"key.percent": "100%%"}}, [span("100%")]),
    ({"selector": "@a[tag=x]", "color": "red", "separator": "|"}, {}, [span("@a[tag=x]", "red")]),
    ({"score": {"name": "@s", "objective": "o"}, "color": "red", "extra": ["x"]}, {}, [span("x", "red")]),
    ({"nbt": "Items", "storage": "ns:s", "interpret": True, "extra": ["x"]}, {}, [span("x")]),
    # objects: the fallback in the object's style, else a name for the sprite or head
    ({"sprite": "block/stone"}, {}, [span("[block/stone]")]),
    ({"atlas": "minecraft:items", "sprite": "minecraft:item/x"}, {}, [span("[item/x@items]")]),
    ({"atlas": "ns:gui", "sprite": "ns:icon"}, {}, [span("[ns:icon@ns:gui]")]),
    ({"player": "Notch"}, {}, [span("[Notch head]")]),
    ({"player": {"name": "Bob", "id": [1, 2, 3, 4]}, "hat": False}, {}, [span("[Bob head]")]),
    ({"player": {"id": [1, 2, 3, 4]}}, {}, [span("[unknown player head]")]),
    ({"sprite": "s", "color": "red", "fallback": {"text": "F", "underlined": True}}, {}, [span("F", "red", "u")]),
    # legacy codes as the game draws them: per string, from that string's style
    ({"text": S + "cA" + S + "rB", "color": "blue", "italic": True}, {}, [span("A", "red"), span("B", "blue", "i")]),
    ({"text": "", "color": "gold", "extra": [{"text": S + "c" + S + "oA" + S + "rB", "bold": True}]}, {},
     [span("A", "red", "i"), span("B", "gold", "b")]),
    ({"text": "A" + S + "cB", "bold": True}, {}, [span("A", flags="b"), span("B", "red")]),
    ({"text": S + "lHi"}, {}, [span("Hi", flags="b")]),
    ({"text": "A" + S + "zB" + S, "color": "red"}, {}, [span("AB", "red")]),
    # a colour code clears the flags only: font, insertion and events stay
    ({"text": "A" + S + "cB" + S + "rC", "bold": True, "font": "alt", "insertion": "i", "click_event": RUN}, {},
     [span("A", flags="b", font="minecraft:alt", insertion="i", click=ClickEvent("run_command", "/a")),
      span("B", "red", font="minecraft:alt", insertion="i", click=ClickEvent("run_command", "/a")),
      span("C", flags="b", font="minecraft:alt", insertion="i", click=ClickEvent("run_command", "/a"))]),
    ({"translate": "coded", "with": ["x"]}, {"translations": LANGUAGE}, [span("<", "green"), span("x>")]),
    ({"translate": "k", "with": [S + "lx"]}, {"translations": LANGUAGE}, [span("<"), span("x", flags="b"), span(">")]),
    # and by the older rule: codes add to the inherited style and never clear it
    ({"text": S + "cA" + S + "rB", "color": "blue", "italic": True}, {"game_codes": False},
     [span("A", "red", "i"), span("B", "blue", "i")]),
    ({"text": "A" + S + "cB", "bold": True}, {"game_codes": False}, [span("A", flags="b"), span("B", "red", "b")]),
    ({"text": S + "lHi"}, {"game_codes": False}, [span(S + "lHi")]),
]


def case_id(component, options):
    return json.dumps(component, ensure_ascii=False, separators=(",", ":")) + "".join(
        f" {name}" if name == "translations" else f" {name}={value}" for name, value in options.items())


@pytest.mark.parametrize("component, options, spans", FLATTEN_CASES,
                         ids=[case_id(component, options) for component, options, _ in FLATTEN_CASES])
def test_flatten(component, options, spans):
    assert described(Component.from_object(component).flatten(**options)) == spans


COPY = {"action": "copy_to_clipboard", "value": "b"}
ITEM = {"action": "show_item", "id": "minecraft:stick"}


@pytest.mark.parametrize("member, value, override, given, overridden", [
    ("color", "red", "#123456", {"color": "red"}, {"color": "#123456"}),
    ("shadow_color", -16777216, 0, {"shadow": -16777216}, {"shadow": 0}),
    *[(flag, True, False, {"flags": flag[0]}, {}) for flag in FLAGS],
    ("font", "alt", "minecraft:uniform", {"font": "minecraft:alt"}, {"font": "minecraft:uniform"}),
    ("insertion", "in", "", {"insertion": "in"}, {"insertion": ""}),
    ("click_event", RUN, COPY, {"click": ClickEvent("run_command", "/a")}, {"click": ClickEvent("copy_to_clipboard", "b")}),
    ("hover_event", TIP, ITEM, {"hover": HoverEvent.show_text("tip")}, {"hover": HoverEvent.show_item("stick")}),
])
def test_every_style_field_is_inherited_and_can_be_overridden(member, value, override, given, overridden):
    component = {"text": "p", member: value, "extra": [
        "c", {"text": "o", member: override, "extra": ["g"]}, {"translate": "k", "with": ["a"]}]}
    assert described(Component.from_object(component).flatten(translations=LANGUAGE)) == [
        span("pc", **given), span("og", **overridden), span("<a>", **given)]


def test_translated_text_is_capped():
    component = "xxxxxxxxxx"
    for _ in range(12):
        component = {"translate": "four", "with": [component]}
    with pytest.raises(ValueError) as info:
        Component.from_object(component).flatten(translations={"four": "%1$s%1$s%1$s%1$s"})
    assert str(info.value) == "translated text exceeds the limit of 1000000 characters"


# --- the resolver -----------------------------------------------------------------------------------

class Recording:
    """A resolver answering from a table by kind, and recording each component it is asked for."""

    def __init__(self, answers):
        self.answers = answers
        self.asked = []

    def __call__(self, component):
        self.asked.append(component)
        return self.answers.get(component.kind)


def test_the_resolver_is_asked_once_per_node_however_often_it_is_shown():
    shared = Component.score("@s", "kills")
    other = Component.score("@s", "kills")  # equal, but another node
    text = Component.translatable("again", args=[shared, "x"], children=[shared, other, Component.text("t")])
    resolver = Recording({"score": "7"})
    assert described(text.flatten(translations=LANGUAGE, resolver=resolver)) == [span("7 777t")]
    assert resolver.asked == [shared, other]


NAMES = Component.text("", children=[Component.text("Alex", color="gold"), ", ", Component.text("Sam", color="aqua")])


@pytest.mark.parametrize("component, answers, spans", [
    # a str answer takes the node's style, a Component adds its own; the node's children follow
    ({"score": {"name": "@s", "objective": "o"}, "bold": True, "extra": ["!"]}, {"score": "12"}, [span("12!", flags="b")]),
    ({"score": {"name": "@s", "objective": "o"}, "bold": True}, {"score": Component.text("12", color="red")},
     [span("12", "red", "b")]),
    ({"selector": "@a", "italic": True}, {"selector": NAMES}, [span("Alex", "gold", "i"), span(", ", flags="i"),
                                                               span("Sam", "aqua", "i")]),
    ({"keybind": "key.jump"}, {"keybind": "Jump"}, [span("Jump")]),
    ({"keybind": "key.jump", "bold": True}, {"keybind": S + "cJ" + S + "rump"}, [span("J", "red"), span("ump", flags="b")]),
    ({"nbt": "CustomName", "entity": "@s", "interpret": True}, {"nbt": Component.text("N", underlined=True)},
     [span("N", flags="u")]),
    ({"sprite": "item/x", "fallback": "F"}, {"object": "[img]"}, [span("[img]")]),
    ({"player": "Notch", "color": "red"}, {"object": ""}, []),
    # None keeps the display the node has without a resolver
    ({"text": "", "extra": [{"keybind": "key.jump"}, {"selector": "@a"}, {"score": {"name": "a", "objective": "b"}},
                            {"sprite": "s", "fallback": "F"}, {"nbt": "p", "block": "~ ~ ~"}]},
     {}, [span("Space@aF")]),
])
def test_the_resolvers_answers_replace_the_display(component, answers, spans):
    resolver = Recording(answers)
    assert described(Component.from_object(component).flatten(translations=LANGUAGE, resolver=resolver)) == spans
    assert resolver.asked and all(asked.kind not in ("text", "translatable") for asked in resolver.asked)


def test_the_resolver_is_not_asked_about_hover_texts():
    resolver = Recording({"score": "1"})
    component = Component.text("a", hover=HoverEvent.show_text(Component.score("@s", "o")))
    assert described(component.flatten(resolver=resolver)) == [
        span("a", hover=HoverEvent.show_text(Component.score("@s", "o")))]
    assert resolver.asked == []


@pytest.mark.parametrize("answer", [
    lambda c: c,
    lambda c: Component.text("<", children=[c, ">"]),
    lambda c: Component.translatable("%s%s", args=[c, c]),
], ids=["itself", "inside a text", "twice as an argument"])
def test_an_answer_holding_the_component_it_answers_is_not_resolved_again(answer):
    """The game resolves a component once: what an answer holds shows as it stands."""
    keybind = Component.keybind("key.jump")
    shown = Component.text("a", children=[keybind]).flatten(resolver=answer).plain_text()
    assert shown == "a" + answer(keybind).flatten().plain_text()


def test_an_exception_from_the_resolver_propagates_unchanged():
    error = LookupError("no such player")

    def resolver(component):
        raise error

    with pytest.raises(LookupError) as info:
        Component.text("", children=["a", Component.selector("@p")]).flatten(resolver=resolver)
    assert info.value is error


@pytest.mark.parametrize("answer, name", [(5, "int"), (b"x", "bytes"), (["x"], "list"), (Component, "type"),
                                          (ClickEvent("change_page", 1), "ClickEvent")])
def test_an_answer_of_another_type_raises(answer, name):
    with pytest.raises(TypeError) as info:
        Component.keybind("key.jump").flatten(resolver=lambda component: answer)
    assert str(info.value) == f"resolver must return a Component, a str or None, not '{name}'"


# --- parse_json keeps the older rules ----------------------------------------------------------------

@pytest.mark.parametrize("text, spans", [
    # an array is a plain sequence there: no element styles the next
    ('[{"text":"a","color":"red"},"b"]', [span("a", "red"), span("b")]),
    ('{"text":"Server ","color":"gold","extra":[{"text":"online","color":"green","bold":true}]}',
     [span("Server ", "gold"), span("online", "green", "b")]),
    ('{"translate":"chat.type.text","with":["x"]}', [span("chat.type.text")]),
    ('{"text":"\u00a7cA\u00a7rB","color":"blue","italic":true}', [span("A", "red", "i"), span("B", "blue", "i")]),
    ('{"text":"\u00a7lHi"}', [span("\u00a7lHi")]),
    ('{"text":"a","color":"GOLD","extra":[{"text":"b","color":"dark_grey"}]}', [span("a", "gold"), span("b", "dark_gray")]),
    ('{"text":"x","click_event":{"action":"run_command","command":"/a"},"font":"alt","insertion":"i"}', [span("x")]),
    ('[5,{"score":{"name":"a","objective":"b"}},{"keybind":"key.jump"},{"text":"k"}]', [span("k")]),
])
def test_parse_json_is_unchanged(text, spans):
    assert described(Quarnel.parse_json(text)) == spans


def test_parse_json_faults_are_unchanged():
    with pytest.raises(ValueError) as info:
        Quarnel.parse_json('{"text":"oops"')
    assert str(info.value) == "invalid JSON: EOF while parsing an object at line 1 column 14"
