"""The Python binding under atheris, guided by the coverage of the module's own C++ code.

Each input is a short program of calls into the module, drawn deterministically from the bytes:
from_component, from_json and from_legacy with every option, layout, render, render_family, the
measures and _restore, and the component tree: Component.from_json and from_object, written back
with to_json and to_object, evaluated from its repr, pickled, hashed, copied with its with_
methods and flattened (with translations and resolvers) into texts whose writers run. The
arguments include objects whose conversion runs Python code that calls back into the module and
allocates before it answers: __index__ and __float__ methods, int subclasses, str subclasses whose
__eq__ runs during a dict lookup, mappings whose __getitem__ or __missing__ read text, and
resolvers. Such a call must give what the same call with the plain
values gives.

An exception the documented API raises for the arguments drawn (ValueError, TypeError,
OverflowError, UnicodeEncodeError, KeyError, or the hooks' own HookError) ends that call; any
other one (SystemError, quarnel.InternalError, an AssertionError from a check here) reaches
atheris as a finding. Sizes are kept small so that one input runs in milliseconds.

fuzz/run.sh (make fuzz) runs this with the module built instrumented into build/fuzz-python and
atheris's libFuzzer and AddressSanitizer runtime preloaded; its arguments are libFuzzer's. To
replay one input by hand, in the environment run.sh sets:

    PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0 PYTHONPATH=build/fuzz-python \
      LD_PRELOAD="$(.venv/bin/python -c 'import atheris; print(atheris.path())')/asan_with_fuzzer.so" \
      .venv/bin/python fuzz/fuzz_python.py build/fuzz/crashes/fuzz_python/crash-...
"""

import collections.abc
import html
import io
import json
import math
import pickle
import re
import struct
import sys
import tokenize
import warnings

import atheris

import quarnel
from quarnel import ClickEvent, Component, FontFamily, FontSystem, HoverEvent, LayoutOptions, Quarnel

FONTS = (FontSystem.legacy(), FontSystem.modern())
FAMILIES = (FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager)
MAX_SIDE = 48  # image sides stay this small: a render takes well under a millisecond
# True is among the integers drawn; that __index__ may not return it for much longer is no news.
warnings.filterwarnings("ignore", "__index__ returned non-int", DeprecationWarning)


class HookError(Exception):
    """Raised by a hook on purpose: the call it was converting must pass it on unchanged."""


def internal_error_class():
    """quarnel.InternalError, which is not a module attribute: an image too large to count."""
    try:
        quarnel.render(FONTS[0], Quarnel(), 2**32 - 1, 2**32 - 1, LayoutOptions(8))
    except BaseException as error:
        if type(error).__name__ != "InternalError" or isinstance(error, Exception) or str(error) != "capacity overflow":
            raise
        return type(error)
    raise AssertionError("render made an image of more than 2**63 - 1 bytes")


INTERNAL_ERROR = internal_error_class()
EXPECTED = (ValueError, TypeError, OverflowError, KeyError, HookError)

# Pieces that texts, keys and formats are made of, so that codes, references and the characters
# that need care in UTF-8, JSON, HTML and terminals come up often.
TOKENS = (
    "a", "Hi ", " ", "\n", "\t", "\x00", "\x1b[31m", "\x7f", "\x9b", "é", "ü", "\u00a0", "\u00e7",
    "\u212a", "\u0627\u0644", "\U0001f525", "\U0010ffff", "\"", "\\", "<b>", "&amp;", "'",
    "§", "§c", "§l", "§o", "§n", "§m", "§k", "§r", "§L", "§z", "§§", "§x", "§#",
    "§x§f§f§a§a§0§0", "§#ffaa00", "&", "&c", "&l", "&r", "&x&1&2&3&4&5&6", "&#AbCdEf", "&#ffaa0",
    "%s", "%1$s", "%2$s", "%3$s", "%99$s", "%0$s", "%100$s", "%%", "%", "%1$", "$s",
    "chat.type.text", "key.jump", "twice",
)
KEYS = ("chat.type.text", "twice", "thrice", "key.jump", "key.attack", "", "missing", "§ckey", "k%s", "é")
COLORS = ("red", "RED", "dark_grey", "grey", "gold", "#ff5555", "#FfAa00", "#12345", "#1234567", "reset", "", "é")
CODE_CHARS = ("§", "&", "$", "!", "#", "x", "l", "c", "K", "\u212a", "é", "\U0001f525", "%", " ", "\n", "\x00")
FLAGS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")
# Members of a component object besides those built specially below.
OTHER_MEMBERS = ("insertion", "clickEvent", "hoverEvent", "font", "selector", "nbt", "separator", "type", "value")


def state(obj):
    """What an object is, for comparing: its pickled state (equality is identity)."""
    function, (class_name, value) = obj.__reduce__()
    if function is not quarnel._restore:
        raise AssertionError(f"{class_name}.__reduce__ names {function!r}, not quarnel._restore")
    return class_name, value


class Draw:
    """The choices of one input, taken from the bytes in order."""

    def __init__(self, data):
        self.fdp = atheris.FuzzedDataProvider(data)

    def int(self, low, high):
        return self.fdp.ConsumeIntInRange(low, high)

    def chance(self, percent):
        # Once the bytes run out every draw is 0, which takes the likelier way: the input ends in
        # plain choices rather than in every rare branch at once.
        value = self.fdp.ConsumeIntInRange(0, 99)
        return value < percent if percent >= 50 else value >= 100 - percent

    def pick(self, values):
        return values[self.fdp.ConsumeIntInRange(0, len(values) - 1)]

    def more(self):
        return self.fdp.remaining_bytes() > 0

    def text(self, pieces=6, surrogates=False):
        """A short str: tokens and raw characters; a lone surrogate only when asked for."""
        out = []
        for _ in range(self.int(0, pieces)):
            if self.chance(70):
                out.append(self.pick(TOKENS))
            elif surrogates and self.chance(20):
                out.append(self.fdp.ConsumeUnicode(self.int(1, 4)))
            else:
                out.append(self.fdp.ConsumeUnicodeNoSurrogates(self.int(1, 8)))
        return "".join(out)

    def format(self):
        """A translation's format: references, repeated ones included, between bits of text."""
        return "".join(self.pick(TOKENS) if self.chance(60)
                       else self.pick(("%s", "%1$s", "%2$s", "%%")) * self.int(1, 4) for _ in range(self.int(0, 6)))

    def real(self):
        """A float: mostly small, sometimes one the narrowing to 32 bits has to treat with care."""
        if self.chance(85):
            return self.int(-64, 200) + self.int(0, 7) / 8
        return self.pick((math.nan, math.inf, -math.inf, 0.0, -0.0, 1e-45, 1e-300, 3.4028235677973366e38, 1e300,
                          -1e300))


# --- hooks that call back into the module -------------------------------------------------------

# What a hook does before it answers: each reads or writes text through the module, so that the
# thread's buffers, the table of UTF-8 forms of the call under way and the allocator all see use
# while the outer call is converting its arguments. Some check what they get, so that state the
# outer call left behind cannot change a nested result unnoticed.
def _nested_parse(s):
    got = Quarnel.parse("é§c" + s).plain_text()
    if not got.startswith("é"):
        raise AssertionError(f"a nested parse gave {got!r}")


def _nested_parse_json(s):
    s = s.replace("§", "")
    got = Quarnel.parse_json(json.dumps(["é", s], ensure_ascii=False)).plain_text()
    if got != "é" + s:
        raise AssertionError(f"a nested parse_json gave {got!r} for {s!r}")


def _nested_from_json(s):
    Quarnel.from_json(json.dumps({"translate": s, "with": ["ü" + s]}, ensure_ascii=False), translations={s: "%s%1$s"},
                      game_codes=True).to_html()


def _nested_from_legacy(s):
    got = Quarnel.from_legacy("é!c" + s, code_char="!", hex_colors=True).to_legacy_exact()
    if not got.startswith("é"):
        raise AssertionError(f"a nested from_legacy gave {got!r}")


def _nested_from_component(s):
    Quarnel.from_component({"text": "ü" + s, "extra": [s, {"keybind": s}]}, translations={}).to_ansi()


def _nested_builder(s):
    got = Quarnel().span("é" + s).color("gold").bold().then("ü").build().plain_text()
    if got != "é" + s + "ü":
        raise AssertionError(f"a nested SpanBuilder gave {got!r}")


def _nested_measure(s):
    FONTS[1].measure("é" + s, 9.5)
    FONTS[0].measure_family(s, 8, FontFamily.Illager)


def _nested_render_family(s):
    image = quarnel.render_family(FONTS[0], "é" + s, 4, 3, 8, FontFamily.Minecraft)
    if len(image.data()) != 48:
        raise AssertionError("a nested render_family gave the wrong number of bytes")


def _nested_render(s):
    quarnel.render(FONTS[1], Quarnel.parse(s), 5, 5, LayoutOptions(8).with_align("cëntre"))


def _nested_strings(s):
    quarnel.count_visible_chars(quarnel.strip_codes(("é§" + s) * 50) + "\U0001f525")


NESTED = (_nested_parse, _nested_parse_json, _nested_from_json, _nested_from_legacy, _nested_from_component,
          _nested_builder, _nested_measure, _nested_render_family, _nested_render, _nested_strings)


class Plan:
    """What one hook does when it runs: a few nested calls, then maybe an error of its own."""

    def __init__(self, draw):
        self.steps = [(draw.pick(NESTED), draw.text(3)) for _ in range(draw.int(0, 2))]
        self.fails = draw.chance(5)

    def run(self):
        for step, text in self.steps:
            step(text)
        if self.fails:
            raise HookError("a hook failed")


class Index:
    """An integer known only through __index__."""

    def __init__(self, value, plan):
        self.value, self.plan = value, plan

    def __index__(self):
        self.plan.run()
        return self.value


class Real:
    """A number known only through __float__."""

    def __init__(self, value, plan):
        self.value, self.plan = value, plan

    def __float__(self):
        self.plan.run()
        return self.value


class HookedInt(int):
    """An int whose __float__ runs a plan: what a number parameter calls for an int subclass."""

    def __new__(cls, value, plan):
        self = super().__new__(cls, value)
        self.plan = plan
        return self

    def __float__(self):
        self.plan.run()
        return float(int(self))


class HookedFloat(float):
    """A float subclass: read by its value, without calling anything."""


class HookedStr(str):
    """A str whose comparison runs a plan: a dict lookup of an equal str calls its __eq__."""

    def __new__(cls, value, plan):
        self = super().__new__(cls, value)
        self.plan = plan
        return self

    def __eq__(self, other):
        self.plan.run()
        return str.__eq__(self, other)

    __hash__ = str.__hash__


class PlainStr(str):
    """A str subclass without hooks, for component keys and texts: from_component never looks a
    key up, so a hooked one would only run while the harness builds its dicts."""


class HookedDict(dict):
    """A dict subclass: read by the items it stores, its methods never called by from_component."""

    def items(self):
        raise AssertionError("from_component called items() of a dict subclass")


def plain_number(value):
    """The plain value a number argument stands for, as the binding reads it."""
    if isinstance(value, (Index, Real)):
        return value.value
    if isinstance(value, HookedInt):
        return int(value)
    return value


def number(draw, integer):
    """An argument for an integer (``integer``) or a float parameter, hooked or not."""
    if integer:
        value = draw.int(0, MAX_SIDE) if draw.chance(85) else draw.pick((-1, 2**32, 2**63, -(2**70), True, 1.5, "3"))
    else:
        value = draw.real() if draw.chance(90) else draw.pick((True, 2**1100, "3", None, 7))
    kind = draw.int(0, 4)
    if kind == 1:
        return Index(value, Plan(draw))
    if kind == 2 and not integer:
        return Real(value, Plan(draw))
    if kind == 3 and isinstance(value, int) and not isinstance(value, bool):
        return HookedInt(value, Plan(draw))
    if kind == 4 and isinstance(value, float):
        return HookedFloat(value)
    return value


# --- translations --------------------------------------------------------------------------------

MISSING = object()


class HookedMapping(collections.abc.Mapping):
    """A Mapping that runs a plan in __getitem__, and must never be iterated or sized."""

    def __init__(self, entries, plan, missing_fails):
        self.entries, self.plan, self.missing_fails = entries, plan, missing_fails
        self.answers = {}

    def __getitem__(self, key):
        if type(key) is not str:
            raise AssertionError(f"a translation was looked up with a {type(key).__name__} key")
        self.plan.run()
        value = self.entries.get(key, MISSING)
        self.answers[key] = value
        if value is MISSING:
            if self.missing_fails:
                raise HookError(f"no {key!r}")
            raise KeyError(key)
        return value

    def __iter__(self):
        raise AssertionError("the translations were iterated")

    def __len__(self):
        raise AssertionError("the translations were sized")


class MissingDict(dict):
    """A dict subclass whose missing keys run __missing__ (looked up through its __getitem__)."""

    def __init__(self, entries, plan):
        super().__init__(entries)
        self.plan = plan
        self.answers = {}

    def __missing__(self, key):
        self.plan.run()
        self.answers[key] = MISSING
        raise KeyError(key)

    def __getitem__(self, key):
        value = super().__getitem__(key)
        self.answers[key] = value
        return value


class Disguised:
    """Not a Mapping, but its __class__ says it is one, and reading that runs a plan."""

    def __init__(self, mapping, plan):
        self.mapping, self.plan = mapping, plan

    @property
    def __class__(self):
        self.plan.run()
        return HookedMapping

    def __getitem__(self, key):
        return self.mapping[key]

    @property
    def answers(self):
        return self.mapping.answers


def translations(draw):
    """None, or a mapping of some of KEYS to formats, of one of the kinds the option accepts."""
    if draw.chance(15):
        return None
    entries = {}
    for _ in range(draw.int(0, 5)):
        key = draw.pick(KEYS) if draw.chance(85) else draw.text(2, surrogates=True)
        entries[key] = draw.format() if draw.chance(95) else draw.pick((3, None, b"x", HookedStr("%s", Plan(draw))))
    kind = draw.int(0, 5)
    if kind == 0:
        return entries
    if kind == 1:  # an exact dict, its keys str subclasses compared during the lookup
        return {HookedStr(k, Plan(draw)) if isinstance(k, str) else k: v for k, v in entries.items()}
    if kind == 2:
        return MissingDict(entries, Plan(draw))
    if kind == 3:
        return Disguised(HookedMapping(entries, Plan(draw), draw.chance(10)), Plan(draw))
    if kind == 4:
        return draw.pick(([("a", "b")], "chat", 3, HookedDict(entries)))
    return HookedMapping(entries, Plan(draw), draw.chance(10))


def plain_translations(mapping):
    """A dict with the answers a hooked mapping gave, for calling again without hooks."""
    # type(), not isinstance(): a Disguised object's __class__ runs its plan.
    if type(mapping) in (HookedMapping, MissingDict, Disguised):
        return {k: v for k, v in mapping.answers.items() if v is not MISSING}
    return mapping


# --- components ---------------------------------------------------------------------------------

def dumps(value, ensure_ascii, limit=10_000):
    """json.dumps of a component, or None when it holds a loop or more than `limit` values, a
    shared object counted each time it occurs, as json.dumps writes it each time: a few shared
    lists stand for a tree far too large to write. HookedDicts are written as dicts, since
    json.dumps would call their items(), which from_component must not."""
    sizes = {}

    def size(v):
        if type(v) not in (dict, HookedDict, list, tuple):
            return 1
        if id(v) not in sizes:
            sizes[id(v)] = math.inf  # until its members are counted: a loop is endless
            sizes[id(v)] = 1 + sum(size(x) for x in (dict.values(v) if isinstance(v, dict) else v))
        return sizes[id(v)]

    def plain(v):
        if isinstance(v, dict):
            return {k: plain(x) for k, x in dict.items(v)}
        if type(v) in (list, tuple):
            return [plain(x) for x in v]
        return v

    return json.dumps(plain(value), ensure_ascii=ensure_ascii) if size(value) <= limit else None


def component(draw, depth):
    """A decoded JSON text component, sometimes with what JSON cannot hold."""
    kind = draw.int(0, 11) if depth < 6 else draw.int(0, 1)
    if kind == 0:
        return draw.text()
    if kind == 1:
        return draw.pick((None, True, False, 0, -1.5, 2**53, 10**400, math.nan, math.inf, -0.0, 1e308))
    if kind in (2, 3):
        return component_object(draw, depth)
    if kind == 4:
        items = [component(draw, depth + 1) for _ in range(draw.int(0, 4))]
        return tuple(items) if draw.chance(30) else items
    if kind == 5:
        return translate_chain(draw)
    if kind == 6:  # nesting around the reader's limit of 127 levels
        value, levels = component(draw, 6), draw.int(120, 129)
        while levels > 0:
            if levels > 1 and draw.chance(50):
                value, levels = {"extra": [value]}, levels - 2
            else:
                value, levels = [value], levels - 1
        return value
    if kind == 7:  # one object used in several places: each use counts (at most 4 ** 3 times)
        shared = component(draw, depth + 2)
        return [shared] * draw.int(2, 4)
    if kind == 8:
        return draw.pick((PlainStr(draw.text()), HookedInt(draw.int(-5, 5), Plan(draw)),
                          HookedFloat(draw.real()), HookedDict(text=draw.text())))
    if kind == 9:  # what JSON cannot hold
        loop = [draw.text(1)]
        loop.append(loop)
        return draw.pick(({1, 2}, b"text", object(), Index(1, Plan(draw)), "\ud800", {3: "x"}, {("a",): 1}, loop))
    if kind == 10:
        return {"translate": draw.pick(KEYS), "with": [component(draw, depth + 1) for _ in range(draw.int(0, 3))]}
    return {draw.pick(("keybind", "score")): draw.pick(KEYS) if draw.chance(50) else score(draw)}


def score(draw):
    value = {"name": draw.text(1), "objective": draw.pick(KEYS)}
    if draw.chance(80):
        value["value"] = draw.text(2) if draw.chance(85) else draw.pick((3, None, ["x"]))
    return value


def component_object(draw, depth):
    obj = HookedDict() if draw.chance(10) else {}
    for _ in range(draw.int(0, 6)):
        member = draw.int(0, 12)
        if member == 0:
            obj["text"] = draw.text() if draw.chance(90) else component(draw, depth + 1)
        elif member == 1:
            obj["translate"] = draw.pick(KEYS) if draw.chance(80) else draw.text(2)
        elif member == 2:
            obj["with"] = [component(draw, depth + 1) for _ in range(draw.int(0, 3))]
        elif member == 3:
            obj["fallback"] = draw.format() if draw.chance(85) else component(draw, depth + 1)
        elif member == 4:
            obj["keybind"] = draw.pick(KEYS) if draw.chance(85) else component(draw, depth + 1)
        elif member == 5:
            obj["score"] = score(draw)
        elif member == 6:
            obj["color"] = draw.pick(COLORS) if draw.chance(90) else draw.text(2)
        elif member == 7:
            obj[draw.pick(FLAGS)] = draw.chance(50) if draw.chance(85) else draw.pick((1, "true", None))
        elif member == 8:
            obj["extra"] = [component(draw, depth + 1) for _ in range(draw.int(0, 4))]
        elif member == 9:
            obj[draw.pick(OTHER_MEMBERS)] = component(draw, depth + 1)
        elif member == 10:
            obj[PlainStr(draw.pick(("text", "translate", "extra")))] = PlainStr(draw.text(2))
        elif member == 11:
            obj[draw.text(2, surrogates=True)] = draw.text(2, surrogates=True)
        else:
            obj[draw.pick((1, None, 2.5))] = "x"
    return obj


def translate_chain(draw):
    """Translates nested in each other's arguments, mostly alike at every level, their formats or
    fallbacks using the argument more than once: what they show doubles at each level."""
    def level():
        key = draw.pick(KEYS)
        fallback = draw.pick((None, "%1$s%1$s", "%s%s%s", "%1$s", "%2$s")) if draw.chance(90) else draw.format()
        return key, fallback, draw.int(1, 2)

    value = draw.pick(({"translate": ""}, {"text": ""}, {"translate": "missing"}, draw.text(1), []))
    key, fallback, copies = level()
    occurrences = 1  # of the innermost value, which from_component walks each time
    for _ in range(draw.int(1, 40)):
        if draw.chance(15):
            key, fallback, copies = level()
        # Shared arguments stay far below the limit of 4194304 values: walking up to it takes
        # seconds.
        shared = copies if occurrences * copies <= 4096 else 1
        occurrences *= shared
        value = {"translate": key, "with": [value] * shared}
        if fallback is not None:
            value["fallback"] = fallback
    return value


# --- the calls ----------------------------------------------------------------------------------

NAN = ("nan",)  # what stands for NaN in compared values, so that NaN equals NaN


def canonical(value):
    if isinstance(value, float) and math.isnan(value):
        return NAN
    if isinstance(value, (tuple, list)):
        return tuple(canonical(v) for v in value)
    return value


def same(first, second, what):
    if first != second and canonical(first) != canonical(second):
        raise AssertionError(f"{what}: {first!r} != {second!r}")


def check_text(text):
    """What holds for every text: its state restores to itself, its spans and length agree with
    the state, and its writers run. Not for a long text (translations make up to a million
    characters): checked here, in Python, it would take seconds."""
    if len(text) > 10_000:
        return
    class_name, spans = state(text)
    same(state(quarnel._restore(class_name, spans)), (class_name, spans), "restoring a Quarnel")
    same(len(text), sum(len(t) for t, *_ in spans), "len() of a Quarnel")
    same(tuple(state(span)[1] for span in text.spans()), spans, "the spans of a Quarnel")
    same(text.is_empty(), all(t == "" for t, *_ in spans), "is_empty()")
    same(state(text.concat(text))[1], spans + spans, "concat()")
    text.to_json()
    text.to_html()
    text.to_ansi()
    text.to_legacy()
    repr(text)
    if not any("§" in t for t, *_ in spans):
        # Exact legacy codes read back give every character its colour and flags; without hex
        # colours, its flags and a named colour.
        back = state(Quarnel.from_legacy(text.to_legacy_exact(), hex_colors=True))[1]
        same(per_character(back), per_character(spans), "from_legacy(to_legacy_exact())")
        named = state(Quarnel.parse(text.to_legacy_exact(hex_colors=False)))[1]
        same([(c, style) for c, _, style in per_character(named)], [(c, style) for c, _, style in per_character(spans)],
             "parse(to_legacy_exact(hex_colors=False))")
        for _, color, _ in named:
            if color is not None and color.startswith("#"):
                raise AssertionError(f"to_legacy_exact(hex_colors=False) wrote the RGB colour {color}")


def compared(text):
    """What two texts are compared by: their states, or their lengths for long texts, whose states
    (translations make up to a million spans) take a second to make."""
    return state(text) if len(text) <= 10_000 else len(text)


def per_character(spans):
    """Each character with its colour and flags (a span's extras, which legacy codes cannot hold,
    left out)."""
    return [(c, color.lower() if color else None, style) for t, color, style, *_ in spans for c in t]


def call_from_component(draw):
    value = component(draw, 0)
    mapping = translations(draw)
    game_codes = draw.chance(50) if draw.chance(95) else 1
    try:
        text = Quarnel.from_component(value, translations=mapping, game_codes=game_codes)
    except EXPECTED:
        return
    check_text(text)
    # The documented equivalence with the JSON text reader, on what json.dumps writes.
    document = dumps(value, draw.chance(50))
    if document is not None:
        same(compared(Quarnel.from_json(document, translations=plain_translations(mapping), game_codes=game_codes)),
             compared(text), f"from_component({document}) and from_json of its dump")


def call_from_json(draw):
    if draw.chance(80):
        try:
            document = dumps(component(draw, 0), draw.chance(50)) or "["
        except (ValueError, TypeError):  # what JSON cannot hold
            document = "{"
        if draw.chance(20):  # a few bytes cut, doubled or inserted
            at = draw.int(0, len(document))
            document = document[:at] + draw.text(1, surrogates=True) + document[at + draw.int(0, 3):]
    else:
        document = draw.text(12, surrogates=True)
    mapping = translations(draw)
    game_codes = draw.chance(50)
    try:
        text = Quarnel.from_json(document, translations=mapping, game_codes=game_codes)
    except EXPECTED:
        return
    check_text(text)
    if mapping is None:
        if not game_codes:
            same(compared(Quarnel.parse_json(document)), compared(text), "from_json without options and parse_json")
    else:
        same(compared(Quarnel.from_json(document, translations=plain_translations(mapping), game_codes=game_codes)),
             compared(text), "from_json with hooked translations and with their answers")


def has_hex_code(text, code_char):
    """Whether `text` holds one of the two RGB codes: x and six code-character-digit pairs, or #
    and six digits."""
    c = re.escape(code_char)
    return re.search(f"{c}[xX](?:{c}[0-9a-fA-F]){{6}}|{c}#[0-9a-fA-F]{{6}}", text) is not None


def swap(text, a, b):
    return "".join(b if c == a else a if c == b else c for c in text)


# The characters that make a code after the code character, either case.
LEGACY_CODES = frozenset("0123456789abcdefklmnorABCDEFKLMNOR")


def call_from_legacy(draw):
    text = draw.text(10, surrogates=draw.chance(5))
    options = {}
    if draw.chance(70):
        options["code_char"] = draw.pick(CODE_CHARS) if draw.chance(90) else draw.text(2, surrogates=True)
    if draw.chance(60):
        options["hex_colors"] = draw.chance(50) if draw.chance(95) else 1
    try:
        read = Quarnel.from_legacy(text, **options)
    except EXPECTED:
        return
    check_text(read)
    code_char = options.get("code_char", "§")
    hex_colors = options.get("hex_colors", False)
    if code_char != "§" and not any(text[i + 1:i + 2] in LEGACY_CODES for i, c in enumerate(text) if c == code_char):
        # Another code character introduces a code only before one: before anything else, and
        # at the end, it is text, so that a player's "&" never takes text with it.
        if not (hex_colors and has_hex_code(text, code_char)):
            same(read.plain_text(), text, f"from_legacy({text!r}, code_char={code_char!r}) without codes")
    if not hex_colors:
        # Another code character reads as "§" does, "§" then being text, unless the code
        # character is itself a code or a letter that case folding could make one; "§" drops
        # an unknown code where another character keeps it, so only texts whose every code
        # character comes before a code compare.
        known = all(text[i + 1:i + 2] in LEGACY_CODES for i, c in enumerate(text[:-1]) if c == code_char)
        if known and not code_char.isalnum() and code_char not in "#\u212a":
            parsed = state(Quarnel.parse(swap(text, code_char, "§")))[1]
            swapped = [(swap(t, code_char, "§"), color, style) for t, color, style in parsed]
            same(state(read)[1], tuple(swapped), f"from_legacy({text!r}, code_char={code_char!r}) and parse")
    elif not has_hex_code(text, code_char):
        # An incomplete sequence reads as the ordinary codes it is made of.
        same(state(read), state(Quarnel.from_legacy(text, code_char=code_char)), "hex_colors on a text without RGB codes")


def text_argument(draw):
    if draw.chance(80):
        return Quarnel.parse(draw.text(10))
    try:
        return Quarnel.from_component(component(draw, 3), translations=translations(draw))
    except EXPECTED:
        return Quarnel()


def options_argument(draw):
    """LayoutOptions built step by step, the number arguments possibly hooked."""
    options = LayoutOptions(number(draw, False))
    for _ in range(draw.int(0, 4)):
        step = draw.int(0, 5)
        if step == 0:
            options = options.with_max_width(number(draw, False))
        elif step == 1:
            options = options.with_shadow(draw.chance(50) if draw.chance(95) else 0)
        elif step == 2:
            options = options.with_align(draw.pick(("center", "right", "left", "Center", "", "cëntre")))
        elif step == 3:
            options = options.with_line_spacing(number(draw, False))
        elif step == 4:
            options = options.with_decorations(draw.chance(50))
        else:
            options = options.with_obfuscation(draw.pick((0, -1, 2**64 - 1, 2**64, 2**200, 12345, True)))
    return options


def plain_options(options):
    return quarnel._restore(*state(options))


def check_image(image, width, height):
    same((image.width, image.height), (width, height), "the image's size")
    pixels = image.data()
    same(len(pixels), width * height * 4, "the image's bytes")
    same(memoryview(image).tobytes(), pixels, "the image's buffer")
    same(state(quarnel._restore(*state(image))), state(image), "restoring a RenderResult")


def call_layout(draw):
    fonts, text = draw.pick(FONTS), text_argument(draw)
    try:
        options = options_argument(draw)
        laid_out = quarnel.layout(fonts, text, options)
    except EXPECTED:
        return
    if laid_out.line_count < 1 or laid_out.line_count != len(laid_out.lines):
        raise AssertionError(f"{laid_out!r} has lines {laid_out.lines!r}")
    lines = tuple((line.x, line.baseline, line.width, line.text) for line in laid_out.lines)
    same((laid_out.width, laid_out.height, lines), state(laid_out)[1], "a TextLayout's getters and its state")
    repr(laid_out)
    same(state(quarnel._restore(*state(laid_out))), state(laid_out), "restoring a TextLayout")
    same(state(quarnel.layout(fonts, text, plain_options(options))), state(laid_out), "layout with restored options")
    size = state(options)[1][0]
    if state(options)[1][1] is None:
        same(fonts.measure_text(text, size), laid_out.width, "measure_text and the layout's width")


def call_render(draw):
    fonts, text = draw.pick(FONTS), text_argument(draw)
    width, height = number(draw, True), number(draw, True)
    try:
        options = options_argument(draw)
        image = quarnel.render(fonts, text, width, height, options)
    except EXPECTED:
        return
    check_image(image, plain_number(width), plain_number(height))
    again = quarnel.render(fonts, text, plain_number(width), plain_number(height), plain_options(options))
    same(again.data(), image.data(), "render with hooked arguments and with their values")


def call_render_family(draw):
    fonts = draw.pick(FONTS)
    text = draw.text(8, surrogates=draw.chance(5))
    width, height, size = number(draw, True), number(draw, True), number(draw, False)
    family = draw.pick(FAMILIES) if draw.chance(95) else 1
    try:
        image = quarnel.render_family(fonts, text, width, height, size, family)
    except EXPECTED:
        return
    check_image(image, plain_number(width), plain_number(height))
    again = quarnel.render_family(fonts, text, plain_number(width), plain_number(height), plain_number(size), family)
    same(again.data(), image.data(), "render_family with hooked arguments and with their values")


def call_capacity(draw):
    """An image that cannot be counted in bytes is refused before anything is drawn."""
    side = 2**32 - 1
    try:
        quarnel.render(draw.pick(FONTS), text_argument(draw), Index(side, Plan(draw)), side, LayoutOptions(8))
    except INTERNAL_ERROR as error:
        same(str(error), "capacity overflow", "the message for an image too large")
        return
    except HookError:
        return
    raise AssertionError("render made an image of more than 2**63 - 1 bytes")


def call_measure(draw):
    fonts, size = draw.pick(FONTS), number(draw, False)
    which = draw.int(0, 2)
    try:
        if which == 0:
            text = draw.text(8, surrogates=draw.chance(5))
            got = fonts.measure(text, size)
            again = fonts.measure(text, plain_number(size))
        elif which == 1:
            text, family = draw.text(8), draw.pick(FAMILIES)
            got = fonts.measure_family(text, size, family)
            again = fonts.measure_family(text, plain_number(size), family)
        else:
            text = text_argument(draw)
            got = fonts.measure_text(text, size)
            again = fonts.measure_text(text, plain_number(size))
    except EXPECTED:
        return
    same(got, again, "a measure with a hooked size and with its value")


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def restore_state(draw, class_name):
    """A state for _restore: mostly of the right shape, with a value of the wrong kind or range at
    times."""
    def span():
        return (draw.text(3) if draw.chance(95) else draw.pick((None, 1, b"x")),
                draw.pick((None, "red", "GOLD", "#ffaa00", "#FFAA00", "#ffaa0", "grey", "reset", "", 1)),
                draw.int(-1, 32) if draw.chance(95) else draw.pick((True, 2**70, "1")))

    def real():
        return f32(draw.real()) if draw.chance(95) else draw.pick((1, None, HookedFloat(1.0), "1.0"))

    def line():
        return (real(), real(), real(), draw.text(3))

    if class_name == "Quarnel":
        value = tuple(span() for _ in range(draw.int(0, 4)))
        return value if draw.chance(90) else list(value)
    if class_name == "Span":
        return span()
    if class_name == "Color":
        return span()[1]
    if class_name == "Style":
        return span()[2]
    if class_name == "FontFamily":
        return draw.int(-1, 3) if draw.chance(90) else draw.pick((True, FontFamily.Illager, 2**64))
    if class_name == "FontSystem":
        return draw.pick(("legacy", "modern", "Legacy", "", None))
    if class_name == "LayoutOptions":
        value = [real(), None if draw.chance(50) else real(), real(), draw.chance(50),
                 draw.pick(("left", "center", "right", "é")), draw.chance(50),
                 draw.pick((None, 0, 2**64 - 1, 2**64, -1, True))]
    elif class_name == "RenderResult":
        width, height = draw.int(0, 8), draw.int(0, 8)
        value = [width, height, bytes(draw.int(0, 255) for _ in range(width * height * 4))]
        if draw.chance(10):
            value[draw.int(0, 1)] = draw.pick((-1, 2**32, 2**40, True))
        if draw.chance(10):
            value[2] = value[2][:-1] if draw.chance(50) else bytearray(value[2])
    elif class_name == "TextLayout":
        value = [real(), real(), tuple(line() for _ in range(draw.int(0, 3)))]
    elif class_name == "TextLine":
        value = list(line())
    else:
        return draw.text(2)
    if draw.chance(10) and value:
        del value[draw.int(0, len(value) - 1)]
    return tuple(value)


RESTORED_CLASSES = ("Quarnel", "Span", "Color", "Style", "FontFamily", "FontSystem", "LayoutOptions", "RenderResult",
                    "TextLayout", "TextLine", "SpanBuilder", "quarnel", "")


def call_restore(draw):
    class_name = draw.pick(RESTORED_CLASSES)
    value = restore_state(draw, class_name)
    # _restore reads the name's characters; a str subclass's own methods never run.
    name = HookedStr(class_name, Plan(draw)) if draw.chance(5) else class_name
    try:
        restored = quarnel._restore(name, value)
    except EXPECTED:
        return
    if class_name == "FontFamily":
        if restored is not FAMILIES[value]:
            raise AssertionError(f"restoring FontFamily {value} gave {restored!r}, not the member")
    once = state(restored)
    same(state(quarnel._restore(*once)), once, f"restoring {class_name} again")
    if class_name == "FontSystem":
        restored.measure("é§a", 9)


# --- the component tree ---------------------------------------------------------------------------

CONTENT_KINDS = ("text", "translatable", "score", "selector", "keybind", "nbt", "object", "bogus", "")
RESOURCE_IDS = ("minecraft:stone", "diamond", "a:b/c.d", "minecraft:uniform", "illageralt", "Bad Id", "", "minecraft:",
                ":x", "a:", "a/b:c", "é")
URLS = ("https://example.com/?a=1&b=<2>\"'", "http://x", "HTTP://X", "https:x", "ftp://x", "javascript:alert(1)",
        "https://a b", "https://é.example/\u00a7", "https://x/\x7f",
        "https://x/" + "a" * 8182, "https://x/" + "a" * 8183)  # 8192 bytes, and one more
COMMANDS = ("/say hi", "say §c", "a\x00", "x\x7f", "tell \"q\" <b>", "", "\u00a0", "/" * 3)
PAGES = (0, 1, 2, 99, 2**31, -1, 1.5, 2.0, "2", "0", True)
UUIDS = ("eb121687-8b1a-4944-bd4d-e0a818d9dfe2", "EB121687-8B1A-4944-BD4D-E0A818D9DFE2", "1-2-3-4-5", "-1-1-1-1-1",
         "zz", "", "1-2-3-4-123456789", [-351136121, -1961211580, -1118969688, 416931810], [1, 2, 3], [1, 2, 3, 2**31],
         [1.0, 2, 3, 4], [0, 0, 0, "0"])
JSON_VALUES = (0, -0.0, 1.5, 2**63, 1e300, 1e-7, "x", "", True, None, [], {}, [1, "a", None],
               {"b": {"a": 1}, "a": [0.1]}, {"type": "notice", "title": "t"})
CLICK_ACTIONS = ("open_url", "open_file", "run_command", "suggest_command", "change_page", "copy_to_clipboard",
                 "show_dialog", "custom", "Open_URL", "bogus")
HOVER_ACTIONS = ("show_text", "show_item", "show_entity", "show_achievement", "Show_Text")
STYLE_ATTRIBUTES = ("color", "shadow_color", "bold", "italic", "underlined", "strikethrough", "obfuscated", "font",
                    "insertion", "click", "hover")
COMPONENT_ATTRIBUTES = ("kind", "literal", "key", "args", "fallback", "name", "objective", "pattern", "separator",
                        "path", "interpret", "plain", "entity", "block", "storage", "sprite_id", "atlas", "player",
                        "hat", "children") + STYLE_ATTRIBUTES
HOVER_ATTRIBUTES = ("action", "text", "id", "count", "components", "tag", "uuid", "name")
# Trees written larger than this (shared values in what from_object reads make them large) are
# read back and flattened only: each comparison writes the tree's JSON anew.
LARGE_DOCUMENT = 20_000
# What a repr needs to evaluate back, and nothing else.
EVAL_SCOPE = {"__builtins__": {}, "Component": Component, "ClickEvent": ClickEvent, "HoverEvent": HoverEvent}
# Faults of the module that the harness steps around, so that a campaign can find others; each
# entry says where. Remove an entry once its fault is fixed, and the harness checks that case too.
# Faults found and not yet mended, whose inputs the fuzzer leaves out so that it can go on;
# empty when every known fault is mended.
KNOWN_FAULTS: frozenset[str] = frozenset()


def sometimes_wrong(draw, values):
    """One of `values`, or now and then a JSON value of some other kind."""
    return draw.pick(values) if draw.chance(90) else draw.pick(JSON_VALUES)


def click_event(draw):
    """A click event of either dialect: its action, and one to three of the fields any action
    reads, each fitting some action."""
    event = {"action": draw.pick(CLICK_ACTIONS)}
    for _ in range(draw.int(1, 3)):
        field = draw.int(0, 7)
        if field == 0:
            event["value"] = draw.pick((draw.pick(URLS), draw.pick(COMMANDS), draw.pick(PAGES), draw.pick(RESOURCE_IDS),
                                        draw.text(3)))
        elif field == 1:
            event["url"] = sometimes_wrong(draw, URLS)
        elif field == 2:
            event["path"] = draw.text(3) if draw.chance(90) else draw.pick(JSON_VALUES)
        elif field == 3:
            event["command"] = sometimes_wrong(draw, COMMANDS)
        elif field == 4:
            event["page"] = draw.pick(PAGES)
        elif field == 5:
            event["dialog"] = draw.pick(RESOURCE_IDS) if draw.chance(60) else draw.pick(JSON_VALUES)
        elif field == 6:
            event["id"] = sometimes_wrong(draw, RESOURCE_IDS)
        else:
            event["payload"] = draw.pick(JSON_VALUES)
    return event


def hover_event(draw, depth):
    """A hover event of any of the three forms: `value` (a component, or SNBT text), `contents`,
    or the fields inline."""
    action = draw.pick(HOVER_ACTIONS)
    event = {"action": action}
    form = draw.int(0, 2)
    if action in ("show_text", "Show_Text") or draw.chance(10):
        event[draw.pick(("value", "contents", "text"))] = tree_component(draw, depth + 1)
        return event
    if action == "show_item":
        item = {"id": sometimes_wrong(draw, RESOURCE_IDS)}
        if draw.chance(50):
            item["count"] = draw.pick((1, 2, 64, 99, 100, 0, -1, 2**31, 1.5, "2"))
        if draw.chance(40):
            item["components"] = draw.pick(JSON_VALUES)
        if draw.chance(30):
            item["tag"] = draw.pick(("{a:1b}", "{display:{Name:'\"x\"'}}", "", 3))
        if form == 0:
            event.update(item)
        elif form == 1:
            event["contents"] = item
        else:
            event["contents"] = item["id"]
        return event
    entity = {"id": sometimes_wrong(draw, RESOURCE_IDS), "uuid": draw.pick(UUIDS)}
    if draw.chance(50):
        entity["name"] = tree_component(draw, depth + 1)
    if form == 0:
        event.update(entity)
    else:
        contents = {"type": entity.pop("id"), "id": entity.pop("uuid")}
        contents.update(entity)
        event["contents"] = contents
    return event


def translation_argument(draw, depth):
    if draw.chance(60):
        return tree_component(draw, depth + 1)
    return draw.pick((0, -1, 2**31, 2**63, 2**64, 1.0, 1.5, 0.1, -0.0, 1e20, 1e-5, 3.4028235e38, 1e300, True, False,
                      None, "s"))


def tree_object(draw, depth):
    """A component object: contents of every kind, style members, events, and the members they
    go with, some of a kind the game rejects."""
    obj = {}
    for _ in range(draw.int(0, 7)):
        member = draw.int(0, 19)
        if member == 0:
            obj["text"] = draw.text()
        elif member == 1:
            obj["translate"] = draw.pick(KEYS)
            if draw.chance(60):
                obj["with"] = [translation_argument(draw, depth) for _ in range(draw.int(0, 3))]
        elif member == 2:
            obj["fallback"] = draw.format() if draw.chance(70) else tree_component(draw, depth + 1)
        elif member == 3:
            obj["keybind"] = draw.pick(KEYS)
        elif member == 4:
            obj["score"] = {"name": draw.pick(("*", "Steve", "@p", "")), "objective": draw.pick(KEYS)}
        elif member == 5:
            obj["selector"] = draw.pick(("@a", "@p[limit=1]", "Steve", ""))
            if draw.chance(50):
                obj["separator"] = tree_component(draw, depth + 1)
        elif member == 6:
            obj["nbt"] = draw.pick(("Items[0]", "a.b", ""))
            source = draw.pick(("entity", "block", "storage"))
            obj[source] = draw.pick(("@s", "~ ~ ~", "my:store", "Bad Id"))
            for flag in ("interpret", "plain"):
                if draw.chance(30):
                    obj[flag] = draw.chance(50) if draw.chance(90) else 1
            if draw.chance(20):
                obj["source"] = draw.pick(("entity", "block", "storage", "bogus"))
            if draw.chance(30):
                obj["separator"] = tree_component(draw, depth + 1)
        elif member == 7:
            obj["sprite"] = sometimes_wrong(draw, RESOURCE_IDS)
            if draw.chance(50):
                obj["atlas"] = sometimes_wrong(draw, RESOURCE_IDS)
            if draw.chance(30):
                obj["object"] = draw.pick(("atlas", "player", "bogus"))
        elif member == 8:
            obj["player"] = draw.pick(("Notch", "", "x" * 17, {}, {"name": "Alex"},
                                       {"name": "Alex", "id": [1, 2, 3, 4]},
                                       {"id": "1-2-3-4-5", "properties": [{"name": "textures", "value": "e30="}]},
                                       {"name": 3}, 7))
            if draw.chance(30):
                obj["hat"] = draw.chance(50) if draw.chance(90) else "yes"
        elif member == 9:
            obj["type"] = draw.pick(CONTENT_KINDS)
        elif member == 10:
            obj["color"] = draw.pick(COLORS + ("#fff", "#+FFFFFF", "#-1", "#1000000", "#0"))
        elif member == 11:
            obj["shadow_color"] = draw.pick((-16777216, 0, 2**31 - 1, -(2**31), 2**31, 1.5, [0.5, 0.25, 1.0, 1.0],
                                             [1, 0, 0, 1], [2.0, -1.0, 0.0, 1.0], [0.5, 0.5, 0.5], "red"))
        elif member == 12:
            obj[draw.pick(FLAGS)] = draw.chance(50) if draw.chance(85) else draw.pick((1, 0, "true", None))
        elif member == 13:
            obj["font"] = sometimes_wrong(draw, RESOURCE_IDS)
        elif member == 14:
            obj["insertion"] = draw.text(3) if draw.chance(90) else draw.pick(JSON_VALUES)
        elif member == 15:
            obj[draw.pick(("click_event", "clickEvent"))] = click_event(draw)
        elif member == 16:
            obj[draw.pick(("hover_event", "hoverEvent"))] = hover_event(draw, depth)
        elif member in (17, 18):
            obj["extra"] = [tree_component(draw, depth + 1) for _ in range(draw.int(0, 3))]
        else:
            obj[draw.pick(("text", "translate", "keybind", "extra", "with"))] = draw.pick(JSON_VALUES)
    return obj


def tree_component(draw, depth):
    """A decoded JSON component as the tree reader takes it, now and then one that JSON cannot
    hold (from the text reader's generator)."""
    kind = draw.int(0, 9) if depth < 5 else draw.int(0, 2)
    if kind == 0:
        return draw.text()
    if kind == 1:
        return draw.pick((None, True, False, 0, -1.5, 2**53, "", 1e20, []))
    if kind == 2:
        return {"text": draw.text(3)}
    if kind in (3, 4, 5, 6):
        return tree_object(draw, depth)
    if kind == 7:
        return [tree_component(draw, depth + 1) for _ in range(draw.int(0, 4))]
    if kind == 8:  # nesting around both depth limits, each level one component deeper
        value, levels = tree_component(draw, 5), draw.int(55, 130)
        wrap = draw.int(0, 2)
        while levels > 0:
            if wrap == 0:
                value, levels = [draw.text(1), value], levels - 1
            elif wrap == 1 and levels > 1:
                value, levels = {"text": "", "extra": [value]}, levels - 2
            elif levels > 1:
                value, levels = {"hover_event": {"action": "show_entity", "id": "pig", "uuid": [0, 0, 0, levels],
                                                 "name": value}}, levels - 2
            else:
                value, levels = [value], levels - 1
        return value
    return component(draw, depth)


def loads_exact(document):
    """json.loads of a document, and whether the values it gives are exactly the document's: each
    number written as Python writes it back, and no key repeated in an object."""
    exact = True

    def number(text, convert):
        nonlocal exact
        value = convert(text)
        exact = exact and json.dumps(value) == text
        return value

    def members(pairs):
        nonlocal exact
        exact = exact and len({key for key, _ in pairs}) == len(pairs)
        return dict(pairs)

    def constant(name):
        raise ValueError(f"{name} is not JSON")

    value = json.loads(document, parse_int=lambda t: number(t, int), parse_float=lambda t: number(t, float),
                       parse_constant=constant, object_pairs_hook=members)
    return value, exact


def typed(value):
    """A JSON value for comparing with its types: 1, 1.0 and True differ, and so do 0.0 and -0.0."""
    if isinstance(value, dict):
        return ("dict", tuple((k, typed(v)) for k, v in value.items()))
    if isinstance(value, list):
        return ("list", tuple(typed(v) for v in value))
    if isinstance(value, float):
        return ("float", repr(value))
    return (type(value).__name__, value)


def bracket_depth(source):
    """How deep a Python expression nests its brackets."""
    depth = deepest = 0
    for token in tokenize.generate_tokens(io.StringIO(source).readline):
        if token.type == tokenize.OP and token.string in "([{":
            depth += 1
            deepest = max(deepest, depth)
        elif token.type == tokenize.OP and token.string in ")]}":
            depth -= 1
    return deepest


def check_repr(value, exact):
    """repr evaluates back to an equal value, unless the value holds JSON numbers that a Python
    literal cannot write as they were written (2.50, -0, 1E5 read back as 2.5, 0, 100000.0), or
    nests deeper than Python's parser takes."""
    text = repr(value)
    if not exact:
        return
    try:
        evaluated = eval(text, EVAL_SCOPE)  # noqa: S307 (the repr of a value the module made)
    except (SyntaxError, RecursionError, MemoryError):
        if bracket_depth(text) < 100:
            raise
        return
    if evaluated != value or hash(evaluated) != hash(value):
        raise AssertionError(f"{text} evaluates to {evaluated!r}, which is not equal to it")


def check_pickle(value):
    again = pickle.loads(pickle.dumps(value))
    if again != value or hash(again) != hash(value) or repr(again) != repr(value):
        raise AssertionError(f"{value!r} pickled and loaded is {again!r}")


def check_event(event, exact):
    if isinstance(event, HoverEvent):
        for name in HOVER_ATTRIBUTES:
            getattr(event, name)
    else:
        event.action, event.value, event.payload
    check_repr(event, exact)
    check_pickle(event)


def check_html(text):
    """to_html is tags with quoted attributes free of brackets and quotes, <br> for a line feed,
    and the escaped texts; a link only to a URL of the http or https scheme ("https:x" is one),
    never followed."""
    out = text.to_html()
    tag = re.compile(r'<(a|span)((?: [a-z-]+="[^"<>]*")*)>|</(a|span)>|<br>')
    pieces = []
    at = 0
    for match in tag.finditer(out):
        pieces.append(out[at:match.start()])
        at = match.end()
        if match.group(0) == "<br>":
            pieces.append("\n")
        elif match.group(1) == "a":
            attributes = dict(re.findall(r' ([a-z-]+)="([^"]*)"', match.group(2)))
            if not re.match(r"https?:", html.unescape(attributes.get("href", "")), re.IGNORECASE) or \
                    attributes.get("rel") != "nofollow noopener":
                raise AssertionError(f"to_html wrote the link {match.group(0)}")
    pieces.append(out[at:])
    escaped = "".join(pieces)
    if re.search(r"[<>\"']|&(?!(?:amp|lt|gt|quot|#39);)", escaped):
        raise AssertionError(f"to_html left markup unescaped: {out!r}")
    same(html.unescape(escaped), text.plain_text(), "the texts in to_html")


def check_flattened(text):
    """What holds for a flattened text beyond every text's checks: its spans' extras read back,
    its writers run, and (without codes, which read back as codes) its JSON reads back as a tree
    that flattens to the same spans."""
    check_text(text)
    if len(text) > 10_000:
        return
    for span in text.spans():
        span.font, span.insertion, span.shadow_color
        for event in (span.click, span.hover):
            if event is not None:
                check_event(event, False)
    check_html(text)
    document = text.to_json()
    spans = state(text)[1]
    if any(t == "" or "§" in t for t, *_ in spans):
        return
    try:
        back = Component.from_json(document)
    except ValueError as error:  # a hover text nested inside the spans' array
        if "recursion limit exceeded" not in str(error):
            raise
        return
    same(state(back.flatten(game_codes=False)), state(text), f"Quarnel.to_json() {document} read back as a tree")


class Resolver:
    """A resolver: answers for each component by a fixed rule, and counts its calls."""

    def __init__(self, draw, answer_from):
        self.rule = draw.int(0, 6 if "resolver answer holds its component" in KNOWN_FAULTS else 8)
        self.plan = Plan(draw) if draw.chance(30) else None
        self.fixed = tree_component(draw, 3)
        self.answer_from = answer_from

    def __call__(self, c):
        if not isinstance(c, Component) or c.kind in ("text", "translatable"):
            raise AssertionError(f"the resolver was asked for {c!r}")
        if self.plan is not None:
            self.plan.run()
        if self.rule == 0:
            return None
        if self.rule == 1:
            return "§c" + c.kind + (c.key or c.pattern or c.name or "")
        if self.rule == 2:
            return Component.text("[" + c.kind + "]", bold=True, insertion=c.kind, children=[c.kind])
        if self.rule == 3:
            return self.answer_from(self.fixed)
        if self.rule == 4:
            return 3  # not an answer a resolver may give
        if self.rule == 5:
            raise HookError("a resolver failed")
        if self.rule == 6:
            return c.with_insertion(None) if c.kind == "object" else None
        if self.rule == 7:
            return c
        return Component.text("", children=[c])


def resolved_answer(value):
    """The fixed answer of a resolver: the component a value reads as, else a str."""
    try:
        return Component.from_object(value)
    except EXPECTED:
        return "x"


def call_flatten(c, draw, exact):
    mapping = translations(draw) if draw.chance(60) else None
    game_codes = draw.chance(50)
    resolver = Resolver(draw, resolved_answer) if draw.chance(50) else None
    if resolver is not None and draw.chance(3):
        resolver = "not callable"
    try:
        text = c.flatten(translations=mapping, game_codes=game_codes, resolver=resolver)
    except EXPECTED:
        return
    check_flattened(text)
    if mapping is not None:
        again = c.flatten(translations=plain_translations(mapping), game_codes=game_codes, resolver=resolver)
        same(compared(again), compared(text), "flatten with hooked translations and with their answers")
    if mapping is None and resolver is None:
        # Translations that hold none of the tree's keys change nothing.
        same(compared(c.flatten(translations={"\x00none": "%s"}, game_codes=game_codes)), compared(text),
             "flatten without translations and with a table of no key it has")


def check_component(c, draw, exact):
    """Everything a tree offers: its attributes, equality and hashing, its JSON and Python forms
    read back, its repr evaluated, pickling, its with_ copies, and flatten."""
    for name in COMPONENT_ATTRIBUTES:
        getattr(c, name)
    if c != c or hash(c) != hash(c):
        raise AssertionError(f"{c!r} is not equal to itself")
    document = c.to_json()
    # Every tree is written as JSON the reader takes (a deeper one is never made).
    back = Component.from_json(document)
    if back != c or hash(back) != hash(c) or back.to_json() != document:
        raise AssertionError(f"{document} read back is {back!r}")
    if len(document) > LARGE_DOCUMENT:
        call_flatten(c, draw, exact)
        return
    obj = c.to_object()
    same(typed(obj), typed(json.loads(document)), "to_object() and json.loads(to_json())")
    # to_object gives Python's numbers, which from_object writes as Python does.
    if Component.from_object(obj) != c and exact:
        raise AssertionError(f"from_object(to_object()) of {document} is not equal to it")
    check_repr(c, exact)
    check_pickle(c)
    for event in (c.click, c.hover):
        if event is not None:
            check_event(event, exact)
    # Each with_ method given what the tree has is the tree again; given something else, not.
    for name in STYLE_ATTRIBUTES:
        if getattr(c, "with_" + name)(getattr(c, name)) != c:
            raise AssertionError(f"{c!r}.with_{name}({getattr(c, name)!r}) is not equal to it")
    if c.with_children(list(c.children)) != c:
        raise AssertionError(f"{c!r}.with_children(its children) is not equal to it")
    if c.insertion != "\x00" and c.with_insertion("\x00") == c:
        raise AssertionError(f"{c!r} with another insertion is equal to it")
    for _ in range(draw.int(1, 2)):
        call_flatten(c, draw, exact)


def tree_document(draw):
    """A JSON document for the tree reader: a drawn component dumped, maybe cut or with bytes
    put in, or a short text."""
    if draw.chance(85):
        try:
            document = dumps(tree_component(draw, 0), draw.chance(50)) or "["
        except (ValueError, TypeError):  # what JSON cannot hold
            document = "{"
        if draw.chance(15):
            at = draw.int(0, len(document))
            document = document[:at] + draw.text(1, surrogates=True) + document[at + draw.int(0, 3):]
        return document
    return draw.text(12, surrogates=True)


def call_component_from_json(draw):
    document = tree_document(draw)
    try:
        c = Component.from_json(document)
    except EXPECTED:
        c = None
    try:
        value, exact = loads_exact(document)
    except (ValueError, RecursionError):
        value, exact = None, False
    if c is None:
        if value is not None:  # what Python's reader takes beyond the strict one
            try:
                Component.from_object(value)
            except EXPECTED:
                pass
        return
    if value is not None:
        # The same values read from the text and given as objects make the same tree.
        try:
            from_object = Component.from_object(value)
        except EXPECTED as error:
            if exact:
                raise AssertionError(f"from_object(json.loads({document!r})) raised {error!r}") from error
        else:
            if exact and from_object != c:
                raise AssertionError(f"from_json and from_object(json.loads()) of {document!r} differ")
    check_component(c, draw, exact)


def call_component_from_object(draw):
    """from_object on what json.loads gives and on what it cannot give: other types, loops, hooked
    numbers, str subclasses, keys that are not str."""
    value = tree_component(draw, 0)
    try:
        c = Component.from_object(value)
    except EXPECTED:
        return
    exact = True
    document = dumps(value, False)
    if document is not None:
        try:
            _, exact = loads_exact(document)
        except ValueError:
            exact = False
    check_component(c, draw, exact)


CALLS = (call_from_component, call_from_json, call_from_legacy, call_layout, call_render, call_render_family,
         call_capacity, call_measure, call_restore, call_component_from_json, call_component_from_object)


def TestOneInput(data):
    draw = Draw(data)
    for _ in range(draw.int(1, 3)):
        draw.pick(CALLS)(draw)
        if not draw.more():
            break


def main():
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
