"""The Python boundary under attack.

Every public callable is called with random argument counts, keyword names and values of every
type. Each call must return or raise a Python exception, and the outcome must be exactly the one a
model of the binder predicts:

* binding errors (too many, missing, unexpected or doubled arguments) and conversion errors carry
  the binder's exact texts;
* where a value goes through the interpreter's own conversion (``__float__``, ``__index__``, UTF-8
  encoding), the interpreter's error is the oracle: it is obtained by calling the same C API
  function through ctypes, and the binder must pass it on unchanged, or, for a TypeError, with the
  "argument '<name>': " prefix;
* when every argument converts, the call must give the same outcome (result, exception and, for a
  builder, the state left in the receiver) as the same call made with plain ``str``, ``float``,
  ``int`` and ``bool`` arguments holding the converted values.
"""

from __future__ import annotations

import copy
import ctypes
import hashlib
import math
import os
import pickle
import re
import types
import warnings
from collections.abc import Mapping
import weakref
from dataclasses import dataclass
from typing import Any, Callable

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quarnel
from hostile import Abort, FloatSub, IntSub, StrSub
from quarnel import (
    Color, FontFamily, FontSystem, LayoutOptions, Quarnel, RenderResult, Span, SpanBuilder, Style,
)

# Every call with every kind of hostile argument: run by `make test-stress`, not by the quick
# `make test`.
pytestmark = pytest.mark.stress

# Examples per callable; fewer where the suite runs under valgrind.
BOUNDARY = settings(
    max_examples=int(os.environ.get("QUARNEL_BOUNDARY_EXAMPLES", "250")),
    deadline=None,
    derandomize=True,
    database=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)

# ---------------------------------------------------------------------------------------------
# The interpreter's conversions, called directly: the oracle for what the binder passes on.

_api = ctypes.pythonapi
_api.PyFloat_AsDouble.argtypes = [ctypes.py_object]
_api.PyFloat_AsDouble.restype = ctypes.c_double
_api.PyLong_AsLong.argtypes = [ctypes.py_object]
_api.PyLong_AsLong.restype = ctypes.c_long
_api.PyUnicode_AsUTF8AndSize.argtypes = [ctypes.py_object, ctypes.c_void_p]
_api.PyUnicode_AsUTF8AndSize.restype = ctypes.c_void_p

U32_MAX = 2**32 - 1
MAX_PIXELS_DRAWN = 1 << 18  # larger images that convert fine are not rendered here
MAX_PIXELS_REPRESENTABLE = (2**63 - 1) // 4

# The message families of the binder; every binding or conversion error must be one of them.
FAMILIES = [
    r"\S+\(\) takes \d+ positional arguments but \d+ (was|were) given",
    r"\S+\(\) got an unexpected keyword argument '.*'",
    r"\S+\(\) got multiple values for argument '\w+'",
    r"\S+\(\) missing \d+ required positional arguments?: '\w+'((, '\w+')*,? and '\w+')?",
    r"argument '\w+': '\w+' object cannot be converted to '\w+'",
    r"argument '\w+': .+",  # the interpreter's TypeError, prefixed
    r"out of range integral type conversion attempted",
    r"Python int too large to convert to C long",  # the interpreter's, beyond the C long range
    r"int too large to convert to float",  # the interpreter's, for __index__ giving a huge int
    r"No constructor defined for \w+",
]


def in_a_family(message: str) -> bool:
    return any(re.fullmatch(f, message, re.S) for f in FAMILIES)


# ---------------------------------------------------------------------------------------------
# Hostile values.

def _conversion(name: str, **methods: Callable) -> type:
    cls = type(name, (), methods)
    cls.__repr__ = lambda self: f"<{name}>"
    return cls


def _raise(exc: BaseException) -> Callable:
    def method(self):
        raise exc
    return method


FloatRaisesValueError = _conversion("FloatRaisesValueError", __float__=_raise(ValueError("no float here")))
FloatRaisesTypeError = _conversion("FloatRaisesTypeError", __float__=_raise(TypeError("float refused")))
FloatAborts = _conversion("FloatAborts", __float__=_raise(Abort("stop")))
FloatReturnsStr = _conversion("FloatReturnsStr", __float__=lambda self: "1.5")
FloatReturnsInt = _conversion("FloatReturnsInt", __float__=lambda self: 3)
FloatReturnsSub = _conversion("FloatReturnsSub", __float__=lambda self: FloatSub(2.5))
FloatReturnsHuge = _conversion("FloatReturnsHuge", __float__=lambda self: 1e308)
FloatReturnsNaN = _conversion("FloatReturnsNaN", __float__=lambda self: math.nan)
IndexRaisesValueError = _conversion("IndexRaisesValueError", __index__=_raise(ValueError("no index here")))
IndexRaisesTypeError = _conversion("IndexRaisesTypeError", __index__=_raise(TypeError("index refused")))
IndexAborts = _conversion("IndexAborts", __index__=_raise(Abort("stop")))
IndexReturnsFloat = _conversion("IndexReturnsFloat", __index__=lambda self: 1.5)
IndexReturnsSub = _conversion("IndexReturnsSub", __index__=lambda self: IntSub(4))
IndexReturnsHuge = _conversion("IndexReturnsHuge", __index__=lambda self: 2**100)
IndexReturnsNegative = _conversion("IndexReturnsNegative", __index__=lambda self: -5)
IndexReturnsSeven = _conversion("IndexReturnsSeven", __index__=lambda self: 7)
BothConversions = _conversion("BothConversions", __float__=lambda self: 0.25, __index__=lambda self: 9)
EqualsRaises = _conversion("EqualsRaises", __eq__=_raise(ValueError("no eq")), __hash__=lambda self: 1)
# A Python class that takes the name of NumPy's boolean scalar type is not one.
NotNumpyBool = type("numpy.bool", (), {"__bool__": lambda self: True, "__repr__": lambda self: "<numpy.bool impostor>"})


def _fs() -> FontSystem:
    return FONTS


FONTS = FontSystem.modern()
LEGACY_FONTS = FontSystem.legacy()
SAMPLE = Quarnel.parse("\u00a7aHi \u00a7lthere\nyo")
EFFECTS_SAMPLE = Quarnel.parse("\u00a7n\u00a7m\u00a7kab")  # shows what decorations and obfuscation change

# Factories, so that every example gets fresh objects (a builder passed along is consumed).
VALUE_FACTORIES: list[Callable[[], Any]] = [
    lambda: None, lambda: True, lambda: False, lambda: 0, lambda: 1, lambda: -1, lambda: 7,
    lambda: 2**31, lambda: U32_MAX, lambda: 2**32, lambda: 2**63 - 1, lambda: 2**63, lambda: 2**64,
    lambda: -(2**63) - 1, lambda: 2**100, lambda: -(2**100), lambda: IntSub(3), lambda: IntSub(-3),
    lambda: 0.0, lambda: -0.0, lambda: 1.5, lambda: 16.0, lambda: 1e308, lambda: -1e308, lambda: 5e-324,
    lambda: math.inf, lambda: -math.inf, lambda: math.nan, lambda: 3.4028235677973366e38,
    lambda: 3.4028235677973362e38, lambda: 1e39, lambda: 1e30, lambda: 1e5, lambda: FloatSub(12.5),
    lambda: FloatSub(math.nan), lambda: 1j, lambda: b"text", lambda: bytearray(b"x"), lambda: memoryview(b"x"),
    lambda: "", lambda: "\x00", lambda: "\u00a7", lambda: "\u00a7l\u00a7kA\u00a7r", lambda: "\U0001f600",
    lambda: "\ud800", lambda: "a\udfffb", lambda: "center", lambda: "right", lambda: "#FFAA00", lambda: "red",
    lambda: '{"text":"hi","color":"red","bold":true}', lambda: "[", lambda: '"x"', lambda: "null",
    lambda: StrSub("\u00a7cRed"), lambda: StrSub("\ud800"), lambda: StrSub("center"),
    lambda: np.float32(1.5), lambda: np.float64(math.nan), lambda: np.float64(2.0), lambda: np.int64(5),
    lambda: np.int64(-5), lambda: np.uint32(U32_MAX), lambda: np.int8(-1), lambda: np.uint64(2**64 - 1),
    lambda: np.bool_(True), lambda: np.bool_(False), lambda: np.array(3.0), lambda: np.array([1, 2]),
    lambda: np.str_("np"), lambda: [], lambda: (), lambda: {}, lambda: object(), lambda: str, lambda: Quarnel,
    lambda: quarnel.strip_codes,
    lambda: FloatRaisesValueError(), lambda: FloatRaisesTypeError(), lambda: FloatAborts(),
    lambda: FloatReturnsStr(), lambda: FloatReturnsInt(), lambda: FloatReturnsSub(), lambda: FloatReturnsHuge(),
    lambda: FloatReturnsNaN(), lambda: IndexRaisesValueError(), lambda: IndexRaisesTypeError(),
    lambda: IndexAborts(), lambda: IndexReturnsFloat(), lambda: IndexReturnsSub(), lambda: IndexReturnsHuge(),
    lambda: IndexReturnsNegative(), lambda: IndexReturnsSeven(), lambda: BothConversions(), lambda: EqualsRaises(),
    lambda: Quarnel(), lambda: Quarnel.parse("\u00a7cA\u00a7lB"), lambda: SAMPLE, lambda: FONTS,
    lambda: LEGACY_FONTS, lambda: LayoutOptions(8), lambda: LayoutOptions(16).with_shadow(True),
    lambda: FontFamily.Minecraft, lambda: FontFamily.Enchanting, lambda: FontFamily.Illager,
    lambda: SAMPLE.spans()[0], lambda: SAMPLE.spans()[0].color, lambda: SAMPLE.spans()[0].style,
    lambda: Quarnel().span("b"), lambda: quarnel.render_family(FONTS, "A", 2, 2, 8, FontFamily.Minecraft),
]

any_text = st.text(st.characters(codec=None, exclude_categories=()), max_size=12)
values = st.one_of(
    st.sampled_from(VALUE_FACTORIES).map(lambda make: make()),
    any_text,
    st.integers(),
    st.floats(),
)

# Values of a parameter's own kind, hostile but mostly convertible, so the success path is hit often.
KIND_VALUES = {
    "str": st.one_of(
        st.text(st.characters(codec=None, exclude_categories=()), max_size=16),
        st.text("\u00a7abcdefklmnor0123456789 xyz\n", max_size=16),
        st.sampled_from(["center", "right", "#55FF55", "gold", "nope", '{"text":"a","extra":["b"]}', "[1,"]),
        st.text(max_size=8).map(StrSub),
    ),
    "float": st.one_of(
        st.floats(), st.integers(-(2**70), 2**70), st.sampled_from([0, -1, 1e5, 1e30, math.nan, math.inf]),
        st.floats(width=32).map(np.float32), st.floats().map(FloatSub), st.booleans(),
        st.sampled_from([FloatReturnsHuge(), BothConversions(), IndexReturnsSeven(), np.int64(9), np.float64(-0.0)]),
    ),
    "u32": st.one_of(
        st.integers(-3, 40), st.integers(0, 40), st.integers(0, 40), st.sampled_from([U32_MAX, 2**32, 2**63, -(2**63) - 1, 2**64, 2**100]),
        st.integers(0, 40).map(IntSub), st.integers(-2, 40).map(np.int64), st.booleans(),
        st.sampled_from([IndexReturnsSeven(), IndexReturnsHuge(), IndexReturnsNegative(), BothConversions()]),
    ),
    "seed": st.one_of(
        st.integers(), st.integers(-(2**200), 2**200), st.booleans(), st.integers(-5, 5).map(IntSub),
        st.sampled_from([IndexReturnsSeven(), IndexReturnsHuge(), IndexReturnsNegative(), np.int64(-3), 2**64 + 1]),
    ),
    "bool": st.one_of(st.booleans(), st.booleans().map(np.bool_),
                      st.sampled_from([0, 1, 1.0, None, IntSub(1), NotNumpyBool()])),
    # Decoded JSON, mostly components, sometimes holding what JSON cannot.
    "object": st.recursive(
        st.one_of(st.none(), st.booleans(), st.integers(), st.floats(), st.text("\u00a7abclr %s", max_size=6),
                  st.sampled_from([{1, 2}, b"x", 10**400, object()])),
        lambda children: st.one_of(
            st.lists(children, max_size=3),
            st.dictionaries(st.sampled_from(["text", "color", "bold", "extra", "translate", "with", "keybind"]),
                            children, max_size=4)),
        max_leaves=8),
    "mapping": st.one_of(
        st.none(), st.dictionaries(st.text("abk.", max_size=3), st.text("%s1$ab", max_size=5), max_size=3),
        st.sampled_from([{"k": 1}, types.MappingProxyType({"a": "%s"}), [("a", "b")], "ab", 0])),
}

CLASS_VALUES = {
    FontSystem: st.sampled_from([FONTS, LEGACY_FONTS]),
    FontFamily: st.sampled_from([FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager]),
    Quarnel: st.sampled_from([SAMPLE, Quarnel(), Quarnel.parse("\u00a7a\u00a7")]),
    LayoutOptions: st.sampled_from([LayoutOptions(8), LayoutOptions(16).with_shadow(True).with_align("right"),
                                    LayoutOptions(math.nan), LayoutOptions(12).with_max_width(10)]),
}

KEYWORD_MISTAKES = ["txt", "Text", "self", "", "size ", "text\x00", "\U0001f600", "\ud800", "kwargs"]


# ---------------------------------------------------------------------------------------------
# The callables.

def normalize(value: Any) -> Any:
    """A comparable picture of a result: what it holds, not which object it is."""
    if isinstance(value, float):
        return ("float", repr(value))
    if isinstance(value, Quarnel):
        return ("Quarnel", value.to_json(), value.to_legacy(), repr(value), len(value), value.is_empty())
    if isinstance(value, SpanBuilder):
        return ("SpanBuilder", normalize(value.build()))
    if isinstance(value, FontSystem):
        return ("FontSystem", value.measure("A\u00a7li", 16), value.ascent_ratio())
    if isinstance(value, LayoutOptions):
        image = quarnel.render(FONTS, SAMPLE.concat(EFFECTS_SAMPLE), 30, 24, value)
        return ("LayoutOptions", hashlib.sha1(image.data()).hexdigest())
    if isinstance(value, quarnel.TextLayout):
        return ("TextLayout", repr(value), [repr(line) for line in value.lines])
    if isinstance(value, RenderResult):
        data = value.data()
        assert data == value.to_bytes()
        return ("RenderResult", value.width, value.height, hashlib.sha1(data).hexdigest())
    if isinstance(value, (Span, Color, Style, quarnel.Component)):
        return (type(value).__name__, repr(value))
    if isinstance(value, list):
        return [normalize(v) for v in value]
    if isinstance(value, tuple):
        return tuple(normalize(v) for v in value)
    assert value is None or type(value) in (str, int, bool, bytes), type(value)
    return value


@dataclass(frozen=True)
class KeywordOnly:
    """Marks a keyword-only parameter, with the value it takes when left out."""
    default: Any


@dataclass(frozen=True)
class Target:
    """One callable. `params` is None for a callable without parameters (METH_NOARGS); each
    parameter is (name, kind) or, keyword-only, (name, kind, KeywordOnly(default))."""
    label: str
    message_name: str | None
    params: tuple[tuple[Any, ...], ...] | None
    # A fresh receiver's callable and a reader of the receiver's state after the call.
    make: Callable[[], tuple[Callable, Callable[[], Any] | None]]
    no_constructor: bool = False


def _plain(fn: Callable) -> Callable:
    return lambda: (fn, None)


def _on(receiver: Callable[[], Any], method: str) -> Callable:
    return lambda: (getattr(receiver(), method), None)


def _on_builder(receiver: Callable[[], SpanBuilder], method: str) -> Callable:
    def make():
        builder = receiver()
        return getattr(builder, method), lambda: normalize(builder.build())
    return make


def _fresh_builder() -> SpanBuilder:
    return Quarnel.parse("\u00a7eold").span("x").color("gold").then("y")


def _empty_builder() -> SpanBuilder:
    builder = Quarnel().span("x")
    builder.build()
    return builder


def _named_color() -> Color:
    return Quarnel.parse("\u00a7cA").spans()[0].color


def _rgb_color() -> Color:
    return Quarnel.parse_json('{"text":"A","color":"#FFAA01"}').spans()[0].color


def _result() -> RenderResult:
    return quarnel.render_family(FONTS, "Ab", 9, 7, 8, FontFamily.Minecraft)


S, F, U, B, SEED, O, M = "str", "float", "u32", "bool", "seed", "object", "mapping"
TARGETS = [
    Target("strip_codes", "strip_codes()", (("text", S),), _plain(quarnel.strip_codes)),
    Target("count_visible_chars", "count_visible_chars()", (("text", S),), _plain(quarnel.count_visible_chars)),
    Target("named_colors", None, None, _plain(quarnel.named_colors)),
    Target("render", "render()",
           (("font_system", FontSystem), ("text", Quarnel), ("width", U), ("height", U), ("options", LayoutOptions)),
           _plain(quarnel.render)),
    Target("render_family", "render_family()",
           (("font_system", FontSystem), ("text", S), ("width", U), ("height", U), ("size", F), ("family", FontFamily)),
           _plain(quarnel.render_family)),
    Target("Quarnel()", "Quarnel.__new__()", (), _plain(Quarnel)),
    Target("Quarnel.parse", "Quarnel.parse()", (("text", S),), _plain(Quarnel.parse)),
    Target("Quarnel().parse", "Quarnel.parse()", (("text", S),), _on(Quarnel, "parse")),
    Target("Quarnel.parse_json", "Quarnel.parse_json()", (("json", S),), _plain(Quarnel.parse_json)),
    Target("Quarnel.from_component", "Quarnel.from_component()",
           (("component", O), ("translations", M, KeywordOnly(None)), ("game_codes", B, KeywordOnly(False))),
           _plain(Quarnel.from_component)),
    Target("Quarnel.from_json", "Quarnel.from_json()",
           (("json", S), ("translations", M, KeywordOnly(None)), ("game_codes", B, KeywordOnly(False))),
           _plain(Quarnel.from_json)),
    Target("Quarnel.from_legacy", "Quarnel.from_legacy()",
           (("text", S), ("code_char", S, KeywordOnly("\u00a7")), ("hex_colors", B, KeywordOnly(False))),
           _plain(Quarnel.from_legacy)),
    Target("Quarnel.to_legacy_exact", "Quarnel.to_legacy_exact()", (("hex_colors", B, KeywordOnly(True)),),
           _on(lambda: SAMPLE, "to_legacy_exact")),
    Target("Quarnel.concat", "Quarnel.concat()", (("other", Quarnel),), _on(lambda: SAMPLE, "concat")),
    Target("Quarnel.span", "Quarnel.span()", (("text", S),), _on(lambda: SAMPLE, "span")),
    *[Target(f"Quarnel.{m}", None, None, _on(lambda: SAMPLE, m))
      for m in ("plain_text", "to_legacy", "to_json", "spans", "is_empty")],
    Target("SpanBuilder.color", "SpanBuilder.color()", (("color", S),), _on_builder(_fresh_builder, "color")),
    Target("SpanBuilder.then", "SpanBuilder.then()", (("text", S),), _on_builder(_fresh_builder, "then")),
    Target("empty SpanBuilder.then", "SpanBuilder.then()", (("text", S),), _on_builder(_empty_builder, "then")),
    *[Target(f"SpanBuilder.{m}", None, None, _on_builder(_fresh_builder, m))
      for m in ("bold", "italic", "underlined", "strikethrough", "obfuscated", "build")],
    Target("empty SpanBuilder.build", None, None, _on_builder(_empty_builder, "build")),
    *[Target(f"SpanBuilder.{m}", f"SpanBuilder.{m}()", ((m, O),), _on_builder(_fresh_builder, m))
      for m in ("font", "insertion", "shadow_color", "click", "hover")],
    Target("Component.from_json", "Component.from_json()", (("json", S),), _plain(quarnel.Component.from_json)),
    Target("Component.from_object", "Component.from_object()", (("obj", O),), _plain(quarnel.Component.from_object)),
    Target("Color.to_hex named", None, None, _on(_named_color, "to_hex")),
    Target("Color.to_hex rgb", None, None, _on(_rgb_color, "to_hex")),
    Target("FontSystem.legacy", None, None, _plain(FontSystem.legacy)),
    Target("FontSystem.modern", None, None, _plain(FontSystem.modern)),
    Target("FontSystem().legacy", None, None, _on(_fs, "legacy")),
    Target("FontSystem.measure", "FontSystem.measure()", (("text", S), ("size", F)), _on(_fs, "measure")),
    Target("FontSystem.measure legacy", "FontSystem.measure()", (("text", S), ("size", F)),
           _on(lambda: LEGACY_FONTS, "measure")),
    Target("FontSystem.measure_family", "FontSystem.measure_family()",
           (("text", S), ("size", F), ("family", FontFamily)), _on(_fs, "measure_family")),
    Target("FontSystem.measure_text", "FontSystem.measure_text()", (("text", Quarnel), ("size", F)),
           _on(_fs, "measure_text")),
    Target("FontSystem.ascent_ratio", None, None, _on(_fs, "ascent_ratio")),
    Target("layout", "layout()", (("font_system", FontSystem), ("text", Quarnel), ("options", LayoutOptions)),
           _plain(quarnel.layout)),
    Target("LayoutOptions()", "LayoutOptions.__new__()", (("size", F),), _plain(LayoutOptions)),
    Target("LayoutOptions.with_max_width", "LayoutOptions.with_max_width()", (("width", F),),
           _on(lambda: LayoutOptions(10), "with_max_width")),
    Target("LayoutOptions.with_shadow", "LayoutOptions.with_shadow()", (("shadow", B),),
           _on(lambda: LayoutOptions(10), "with_shadow")),
    Target("LayoutOptions.with_align", "LayoutOptions.with_align()", (("align", S),),
           _on(lambda: LayoutOptions(10).with_max_width(12), "with_align")),
    Target("LayoutOptions.with_line_spacing", "LayoutOptions.with_line_spacing()", (("spacing", F),),
           _on(lambda: LayoutOptions(10), "with_line_spacing")),
    Target("LayoutOptions.with_decorations", "LayoutOptions.with_decorations()", (("on", B),),
           _on(lambda: LayoutOptions(10), "with_decorations")),
    Target("LayoutOptions.with_obfuscation", "LayoutOptions.with_obfuscation()", (("seed", SEED),),
           _on(lambda: LayoutOptions(10), "with_obfuscation")),
    Target("RenderResult.data", None, None, _on(_result, "data")),
    Target("RenderResult.to_bytes", None, None, _on(_result, "to_bytes")),
    *[Target(f"{cls.__name__}()", None, (), _plain(cls), no_constructor=True)
      for cls in (SpanBuilder, Span, Color, Style, FontFamily, FontSystem, RenderResult, quarnel.TextLayout,
                  quarnel.TextLine)],
]


# Methods without parameters that the table does not list yet are called on these receivers, so
# that a method added later is attacked too; one with parameters must be added to the table.
RECEIVERS = {Quarnel: lambda: SAMPLE, SpanBuilder: _fresh_builder, Span: lambda: SAMPLE.spans()[0],
             Color: _named_color, Style: lambda: SAMPLE.spans()[0].style, FontSystem: _fs,
             LayoutOptions: lambda: LayoutOptions(10), RenderResult: _result}


def public_callables() -> dict[str, Any]:
    """Every function, constructor, method and static method of the module, by qualified name."""
    found = {}
    for name in quarnel.__all__:
        obj = getattr(quarnel, name)
        found[name] = obj
        if isinstance(obj, type):
            for member, attr in vars(obj).items():
                if not member.startswith("_") and callable(getattr(obj, member)) and not isinstance(attr, obj):
                    found[f"{name}.{member}"] = getattr(obj, member)
    return found


def _covered(targets: list[Target]) -> set[str]:
    return {t.make()[0].__qualname__ for t in targets}


for _name, _fn in public_callables().items():
    if _name not in _covered(TARGETS) and "." in _name and _fn.__text_signature__ == "($self)":
        _cls, _method = _name.split(".")
        TARGETS.append(Target(_name, None, None, _on(RECEIVERS[getattr(quarnel, _cls)], _method)))


def test_every_public_callable_is_attacked():
    assert set(public_callables()) - _covered(TARGETS) == set()


# ---------------------------------------------------------------------------------------------
# The model.

class Raises:
    """An expected exception: exactly this type and this text."""

    def __init__(self, type_: type, message: str):
        self.type, self.message = type_, message

    def __repr__(self):
        return f"Raises({self.type.__name__}, {self.message!r})"


def interpreter_error(convert: Callable[[Any], Any], value: Any) -> tuple[Any, BaseException | None]:
    """The interpreter's own conversion of `value`, under the same warning filter as the calls."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            return convert(value), None
    except BaseException as error:  # noqa: B902 - the oracle must see everything the binder sees
        return None, error


def passed_on(name: str, error: BaseException) -> Raises:
    if type(error) is TypeError:
        return Raises(TypeError, f"argument '{name}': {error}")
    return Raises(type(error), str(error))


def cannot_convert(name: str, value: Any, kind_name: str) -> Raises:
    # The type's name after its last dot: a Python class named "numpy.bool" is shown as "bool".
    shown = type(value).__name__.rpartition(".")[2]
    return Raises(TypeError, f"argument '{name}': '{shown}' object cannot be converted to '{kind_name}'")


def convert(name: str, kind: Any, value: Any) -> tuple[Any, Raises | None]:
    """The plain value the core receives, or the error the binder must raise."""
    if kind == S:
        if not isinstance(value, str):
            return None, cannot_convert(name, value, "str")
        _, error = interpreter_error(lambda v: _api.PyUnicode_AsUTF8AndSize(v, None), value)
        if error is not None:
            return None, passed_on(name, error)
        return str.encode(value, "utf-8").decode("utf-8"), None
    if kind == F:
        d, error = interpreter_error(_api.PyFloat_AsDouble, value)
        if error is not None:
            return None, passed_on(name, error)
        with np.errstate(over="ignore"):
            return float(np.float32(d)), None
    if kind == U:
        v, error = interpreter_error(_api.PyLong_AsLong, value)
        if error is not None:
            return None, passed_on(name, error)
        if not 0 <= v <= U32_MAX:
            return None, Raises(OverflowError, "out of range integral type conversion attempted")
        return int(v), None
    if kind == SEED:
        if not isinstance(value, int):
            return None, cannot_convert(name, value, "int")
        return int(value) % 2**64, None
    if kind == B:
        if value is True or value is False:
            return value, None
        if type(value).__name__ in ("bool_", "bool") and type(value).__module__ == "numpy":
            return bool(value), None
        return None, cannot_convert(name, value, "bool")
    if kind == O:
        return value, None
    if kind == M:
        if value is None or isinstance(value, (dict, Mapping)):
            return value, None
        return None, cannot_convert(name, value, "Mapping")
    if not isinstance(value, kind):
        return None, cannot_convert(name, value, kind.__name__)
    return value, None


def keyword_only(param: tuple) -> KeywordOnly | None:
    return param[2] if len(param) == 3 else None


def bind(target: Target, args: list, kwargs: dict) -> tuple[tuple[list, dict] | None, Raises | None]:
    """The binder's rules: counts, keywords, missing names, then conversion in parameter order.
    The converted values come back as the positional arguments and the keyword-only ones given."""
    callable_name, params = target.message_name, target.params
    names = [p[0] for p in params]
    n = sum(keyword_only(p) is None for p in params)  # keyword-only parameters follow the positional ones
    if len(args) > n:
        verb = "was" if len(args) == 1 else "were"
        return None, Raises(TypeError, f"{callable_name} takes {n} positional arguments but {len(args)} {verb} given")
    slots: list = list(args) + [_MISSING] * (len(params) - len(args))
    for key, value in kwargs.items():
        if key not in names:
            return None, Raises(TypeError, f"{callable_name} got an unexpected keyword argument '{str.__str__(key)}'")
        i = names.index(key)
        if slots[i] is not _MISSING:
            return None, Raises(TypeError, f"{callable_name} got multiple values for argument '{names[i]}'")
        slots[i] = value
    missing = [f"'{names[i]}'" for i in range(n) if slots[i] is _MISSING]
    if missing:
        listed = missing[0] if len(missing) == 1 else (
            " and ".join(missing) if len(missing) == 2 else ", ".join(missing[:-1]) + ", and " + missing[-1])
        noun = "argument" if len(missing) == 1 else "arguments"
        return None, Raises(TypeError, f"{callable_name} missing {len(missing)} required positional {noun}: {listed}")
    positional: list = []
    keywords: dict = {}
    for param, value in zip(params, slots):
        name, kind = param[0], param[1]
        if value is _MISSING:
            continue  # a keyword-only parameter left out: its default, unconverted
        plain, error = convert(name, kind, value)
        if error is not None:
            return None, error
        if keyword_only(param) is None:
            positional.append(plain)
        else:
            keywords[name] = plain
    return (positional, keywords), None


_MISSING = object()


def outcome(fn: Callable, args: list, kwargs: dict) -> tuple:
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            result = fn(*args, **kwargs)
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as error:  # noqa: B902 - the internal-failure type derives from BaseException
        return ("raises", type(error), str(error))
    return ("returns", normalize(result))


def too_large_to_draw(target: Target, plain: tuple[list, dict]) -> bool:
    if target.label not in ("render", "render_family"):
        return False
    pixels = plain[0][2] * plain[0][3]
    return MAX_PIXELS_DRAWN < pixels <= MAX_PIXELS_REPRESENTABLE


@st.composite
def calls(draw, target: Target) -> tuple[list, dict]:
    if target.params is None or target.no_constructor:
        # Parameterless callables: mostly right, sometimes with stray arguments.
        args = draw(st.lists(values, max_size=2)) if draw(st.booleans()) else []
        kwargs = draw(st.dictionaries(st.sampled_from(KEYWORD_MISTAKES + ["text"]), values, max_size=2)) \
            if draw(st.booleans()) else {}
        return args, kwargs
    params = target.params
    n = len(params)

    # Mostly values of each parameter's own kind, with at most one parameter given anything at all.
    hostile = draw(st.integers(-1, n - 1)) if n else -1

    def value_for(i):
        kind = params[i][1]
        own = KIND_VALUES[kind] if kind in KIND_VALUES else CLASS_VALUES[kind]
        return draw(values if i == hostile else own)

    shape = draw(st.sampled_from(["exact", "exact", "exact", "exact", "fewer", "more", "mistake"]))
    count = {"exact": n, "fewer": draw(st.integers(0, max(0, n - 1))), "more": n + draw(st.integers(1, 2)),
             "mistake": n}[shape]
    values_drawn = [value_for(i) if i < n else draw(values) for i in range(count)]
    npositional = draw(st.integers(0, count))
    args = values_drawn[:npositional]
    kwargs: dict = {}
    for i in range(npositional, count):
        if i < n:
            key = params[i][0]
            kwargs[StrSub(key) if draw(st.booleans()) and draw(st.booleans()) else key] = values_drawn[i]
        else:
            args.append(values_drawn[i])
    if shape == "mistake":
        if npositional > 0 and draw(st.booleans()):
            kwargs[params[draw(st.integers(0, npositional - 1))][0]] = draw(values)  # a doubled argument
        else:
            kwargs[draw(st.sampled_from(KEYWORD_MISTAKES))] = draw(values)
    return args, kwargs


def expected_outcome(target: Target, args: list, kwargs: dict) -> tuple | str | None:
    """What the call must do, with the receiver's state after it for a builder method;
    None when the call would draw an image too large for this test."""
    if target.no_constructor:
        return ("raises", TypeError, f"No constructor defined for {target.label[:-2]}")
    if target.params is None:
        return "stray-arguments" if args or kwargs else "returns"
    plain, error = bind(target, args, kwargs)
    fn, state = target.make()
    if error is not None:
        expected = ("raises", error.type, error.message)
        if expected[1] in (TypeError, OverflowError):
            assert in_a_family(expected[2]), expected
    elif too_large_to_draw(target, plain):
        return None
    else:
        expected = outcome(fn, *plain)  # the binder passed: the plain call is the oracle
    return expected + (state(),) if state else expected


def with_parameters(target: Target) -> bool:
    return target.params is not None and not target.no_constructor


@pytest.mark.parametrize("target", [t for t in TARGETS if with_parameters(t)], ids=lambda t: t.label)
@BOUNDARY
@given(data=st.data())
def test_every_call_returns_or_raises_the_binders_outcome(target, data):
    check_call(target, data.draw(calls(target), label="call"))


@pytest.mark.parametrize("target", [t for t in TARGETS if not with_parameters(t)], ids=lambda t: t.label)
@settings(BOUNDARY, max_examples=min(40, BOUNDARY.max_examples))
@given(data=st.data())
def test_parameterless_calls_refuse_stray_arguments(target, data):
    check_call(target, data.draw(calls(target), label="call"))


def check_call(target: Target, call: tuple[list, dict]) -> None:
    args, kwargs = call
    expected = expected_outcome(target, args, kwargs)
    if expected is None:
        return  # a representable image too large to draw here: test_limits covers those
    fn, state = target.make()
    got = outcome(fn, args, kwargs)
    if expected == "returns":
        assert got[0] == "returns", got
        return
    if expected == "stray-arguments":
        assert got[:2] == ("raises", TypeError), got
        assert re.fullmatch(r"\S+\(\) takes no (keyword )?arguments( \(\d+ given\))?", got[2]), got
        return
    if state is not None:
        got += (state(),)
    assert got == expected


# ---------------------------------------------------------------------------------------------
# FontFamily comparisons, hashing and text forms.

FAMILY_MEMBERS = [FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager]
OPERATORS = {
    "==": lambda a, b: a == b, "!=": lambda a, b: a != b, "<": lambda a, b: a < b,
    "<=": lambda a, b: a <= b, ">": lambda a, b: a > b, ">=": lambda a, b: a >= b,
}
# Types whose own comparisons decline a FontFamily, so Python falls back to identity (== false).
DECLINING = (str, StrSub, bytes, bytearray, float, FloatSub, complex, type(None), list, tuple, dict, object, type,
             Quarnel, Span, FontSystem, LayoutOptions)


@BOUNDARY
@given(member=st.sampled_from(FAMILY_MEMBERS), other=values, op=st.sampled_from(sorted(OPERATORS)),
       reflected=st.booleans())
def test_family_comparison_follows_its_rules(member, other, op, reflected):
    compare = OPERATORS[op]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            got = compare(other, member) if reflected else compare(member, other)
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as error:  # noqa: B902
        got = error
    if isinstance(other, FontFamily):
        value, error = FAMILY_MEMBERS.index(other), None
    else:
        value, error = interpreter_error(_api.PyLong_AsLong, other)
    if op not in ("==", "!="):
        # Every ordering is declined: only an operand with comparisons of its own (NumPy) answers.
        if type(other).__module__ != "numpy" and isinstance(error, Exception) or error is None:
            assert isinstance(got, TypeError), got
            assert re.fullmatch(r"'(<|<=|>|>=)' not supported between instances of '[\w.]+' and '[\w.]+'",
                                str(got))
        return
    if error is None:
        assert got is ((value == FAMILY_MEMBERS.index(member)) == (op == "=="))
    elif not isinstance(error, Exception):  # an interrupt-like exception passes through the comparison
        assert type(got) is type(error)
    elif type(other) in DECLINING:
        assert got is (op == "!=")
    else:
        assert isinstance(got, (bool, np.bool_, BaseException)), got


@pytest.mark.parametrize("member, name, value", [
    (FontFamily.Minecraft, "Minecraft", 0), (FontFamily.Enchanting, "Enchanting", 1),
    (FontFamily.Illager, "Illager", 2),
])
def test_family_text_forms_and_hash(member, name, value):
    assert repr(member) == str(member) == f"FontFamily.{name}"
    assert int(member) == value
    with pytest.raises(TypeError, match=r"^unhashable type: '(builtins\.)?FontFamily'$"):
        hash(member)
    with pytest.raises(TypeError):
        [0, 1, 2][member]


# ---------------------------------------------------------------------------------------------
# len, str, repr and getters of objects made from random text.

STYLE_REPR = r"Style\(bold=(true|false), italic=(true|false), underlined=(true|false), " \
             r"strikethrough=(true|false), obfuscated=(true|false)\)"
COLOR_REPR = r"(Color\(name='[a-z_]+'\)|Color\(r=\d+, g=\d+, b=\d+\))"
legal_text = st.text(st.one_of(st.sampled_from("\u00a7\u00a7\u00a7abcdeflmnokr0123456789#\n"),
                               st.characters(codec="utf-8")), max_size=20)


@BOUNDARY
@given(text=legal_text)
def test_text_objects_have_consistent_len_str_repr_and_getters(text):
    q = Quarnel.parse(text)
    plain = q.plain_text()
    assert str(q) == plain and repr(q) == f"Quarnel('{plain}')"
    stripped = quarnel.strip_codes(text)
    assert len(q) == len(plain) and quarnel.count_visible_chars(text) == len(stripped)
    # The reader keeps a "§" it finds at the very end as text; the stripper drops it.
    assert plain == stripped or (plain == stripped + "\u00a7" and text.endswith("\u00a7"))
    assert bool(q) == (len(plain) > 0) == (not q.is_empty())
    for span in q.spans():
        style, color = span.style, span.color
        flags = [style.bold, style.italic, style.underlined, style.strikethrough, style.obfuscated]
        assert all(type(f) is bool for f in flags)
        assert repr(style) == str(style) and re.fullmatch(STYLE_REPR, repr(style))
        if color is None:
            shown = "None"
        else:
            assert color.rgb == (color.r, color.g, color.b) and all(0 <= c <= 255 for c in color.rgb)
            assert color.to_hex() == "#%02X%02X%02X" % color.rgb
            assert (color.name is None) == (color.code is None) == (not color.is_named)
            assert re.fullmatch(COLOR_REPR, repr(color))
            shown = repr(color)
        assert repr(span) == str(span) == f"Span(text='{span.text}', color={shown}, style={style!r})"


# Every slot and descriptor with a receiver of the wrong type, or with stray arguments.
DESCRIPTORS = [
    (cls, name) for cls in (Quarnel, SpanBuilder, Span, Color, Style, FontFamily, FontSystem, LayoutOptions,
                            RenderResult, quarnel.TextLayout, quarnel.TextLine)
    for name, attr in vars(cls).items()
    if not name.startswith("__") or name in ("__len__", "__repr__", "__str__", "__int__", "__eq__", "__lt__")
    if name not in ("Minecraft", "Enchanting", "Illager")
]


def test_descriptor_table_covers_the_public_members():
    names = {f"{cls.__name__}.{name}" for cls, name in DESCRIPTORS}
    assert {"Quarnel.__len__", "Quarnel.parse", "SpanBuilder.then", "Span.text", "Color.rgb", "Style.obfuscated",
            "FontFamily.__eq__", "FontSystem.measure_family", "LayoutOptions.with_align", "RenderResult.height",
            "RenderResult.to_bytes"} <= names


@BOUNDARY
@given(descriptor=st.sampled_from(DESCRIPTORS), receiver=values, extra=st.lists(values, max_size=2))
def test_descriptors_refuse_receivers_of_other_types(descriptor, receiver, extra):
    cls, name = descriptor
    attr = vars(cls)[name]
    if isinstance(receiver, cls) or isinstance(attr, staticmethod) or receiver is None:
        return  # (a getter given None gives itself back, as every descriptor does)
    with pytest.raises(TypeError):
        if hasattr(attr, "__get__") and not callable(attr):
            attr.__get__(receiver, cls)  # a getter
        else:
            getattr(cls, name)(receiver, *extra)


@pytest.mark.parametrize("obj, name", [
    (SAMPLE, "text"), (SAMPLE.spans()[0], "text"), (SAMPLE.spans()[0], "color"), (SAMPLE.spans()[0].style, "bold"),
    (SAMPLE.spans()[0].color, "r"), (_result(), "width"), (LayoutOptions(3), "size"), (FONTS, "version"),
    (FontFamily.Illager, "value"),
])
def test_attributes_cannot_be_set_or_added(obj, name):
    with pytest.raises(AttributeError):
        setattr(obj, name, 1)
    with pytest.raises(AttributeError):
        delattr(obj, name)


INSTANCES = {
    "Quarnel": lambda: SAMPLE, "SpanBuilder": _fresh_builder, "Span": lambda: SAMPLE.spans()[0],
    "Color": _named_color, "Style": lambda: SAMPLE.spans()[0].style, "FontFamily": lambda: FontFamily.Enchanting,
    "FontSystem": _fs, "LayoutOptions": lambda: LayoutOptions(4), "RenderResult": _result,
    "TextLayout": lambda: quarnel.layout(FONTS, SAMPLE, LayoutOptions(8)),
    "TextLine": lambda: quarnel.layout(FONTS, SAMPLE, LayoutOptions(8)).lines[0],
}
# Ways of making or changing an object behind its class's back; each must be refused. (Copies
# and pickles go through the class's own __reduce__, tested with pickling, except for builders.)
BACKDOORS = {
    "object.__new__": lambda o: object.__new__(type(o)),
    "__class__ assignment": lambda o: setattr(o, "__class__", Quarnel if type(o) is not Quarnel else Span),
    "weak reference": lambda o: weakref.ref(o),
}


@pytest.mark.parametrize("backdoor", list(BACKDOORS))
@pytest.mark.parametrize("kind", list(INSTANCES))
def test_objects_cannot_be_made_or_retyped_behind_their_class(kind, backdoor):
    obj = INSTANCES[kind]()
    before = repr(obj)
    with pytest.raises(TypeError):
        BACKDOORS[backdoor](obj)
    assert type(obj).__name__ == kind and repr(obj) == before


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy, pickle.dumps])
def test_a_builder_is_neither_copied_nor_pickled(how):
    builder = _fresh_builder()
    with pytest.raises(TypeError):
        how(builder)
    assert builder.build().plain_text() == _fresh_builder().build().plain_text()


@pytest.mark.parametrize("cls", [Quarnel, SpanBuilder, Span, Color, Style, FontFamily, FontSystem, LayoutOptions,
                                 RenderResult, quarnel.TextLayout, quarnel.TextLine])
def test_classes_are_immutable_and_final(cls):
    with pytest.raises(TypeError, match=rf"^cannot set 'x' attribute of immutable type '(builtins\.)?{cls.__name__}'$"):
        cls.x = 1
    with pytest.raises(TypeError, match=r"is not an acceptable base type$"):
        type("Sub", (cls,), {})


# ---------------------------------------------------------------------------------------------
# The pixels' buffer export, under every combination of request flags.

class Py_buffer(ctypes.Structure):
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.py_object), ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int), ("ndim", ctypes.c_int),
                ("format", ctypes.c_char_p), ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
                ("strides", ctypes.POINTER(ctypes.c_ssize_t)), ("suboffsets", ctypes.POINTER(ctypes.c_ssize_t)),
                ("internal", ctypes.c_void_p)]


_api.PyObject_GetBuffer.argtypes = [ctypes.py_object, ctypes.POINTER(Py_buffer), ctypes.c_int]
_api.PyObject_GetBuffer.restype = ctypes.c_int
_api.PyBuffer_Release.argtypes = [ctypes.POINTER(Py_buffer)]
_api.PyBuffer_Release.restype = None
BUFFER_FLAG_BITS = [0x1, 0x4, 0x8, 0x18, 0x38, 0x58, 0x98, 0x118]  # WRITABLE ... INDIRECT, with their implied bits


@pytest.mark.parametrize("width, height", [(0, 0), (3, 0), (0, 2), (1, 1), (5, 3), (2, 7)])
def test_every_buffer_request_gives_the_pixels_or_a_buffer_error(width, height):
    result = quarnel.render_family(FONTS, "Ag", width, height, 6, FontFamily.Minecraft)
    data = result.data()
    for combination in range(1 << len(BUFFER_FLAG_BITS)):
        flags = 0
        for i, bit in enumerate(BUFFER_FLAG_BITS):
            if combination >> i & 1:
                flags |= bit
        view = Py_buffer()
        try:
            _api.PyObject_GetBuffer(result, ctypes.byref(view), flags)
        except BufferError:
            assert flags & 0x1 or flags & 0x58 == 0x58, hex(flags)  # writable, or Fortran order asked
            continue
        try:
            assert not flags & 0x1
            assert view.obj is result and view.readonly == 1 and view.itemsize == 1 and view.len == len(data)
            assert ctypes.string_at(view.buf, view.len) == data
            if view.shape:
                assert view.ndim == 3 and [view.shape[i] for i in range(3)] == [height, width, 4]
            if view.strides:
                assert [view.strides[i] for i in range(3)] == [width * 4, 4, 1]
        finally:
            _api.PyBuffer_Release(ctypes.byref(view))
    with memoryview(result) as view:
        assert view.tobytes() == data and view.shape == (height, width, 4) and view.readonly
    assert np.asarray(result).shape == (height, width, 4)
