"""Pickling and copying every class, and restoring from states that pickle never wrote."""

import copy
import importlib.metadata
import math
import pickle

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quarnel
from quarnel import Color, FontFamily, FontSystem, LayoutOptions, Quarnel, RenderResult, Span, Style, render
from quarnel import TextLayout, TextLine, layout

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)

TEXT = Quarnel.parse("§6§lGold §r plain §9§o§nblue §mstruck§k?").concat(
    Quarnel.parse_json('{"text":"rgb","color":"#12aB56","underlined":true,"extra":[{"text":"\\u00a7x","bold":true}]}'))


def observed(obj):
    """What a user can see of an object, for comparing an original with its copy."""
    if isinstance(obj, Quarnel):
        return [observed(s) for s in obj.spans()], obj.to_json(), obj.to_legacy()
    if isinstance(obj, Span):
        return obj.text, observed(obj.color), observed(obj.style)
    if isinstance(obj, Color):
        return obj.name, obj.rgb, obj.is_named
    if isinstance(obj, Style):
        return obj.bold, obj.italic, obj.underlined, obj.strikethrough, obj.obfuscated
    if isinstance(obj, FontSystem):
        return obj.measure("(Grüße)", 16), obj.ascent_ratio()
    if isinstance(obj, LayoutOptions):
        return render(FontSystem.modern(), TEXT, 120, 60, obj).data()
    if isinstance(obj, RenderResult):
        return obj.width, obj.height, obj.data()
    if isinstance(obj, FontFamily):
        return int(obj)
    if isinstance(obj, TextLayout):
        return obj.width, obj.height, obj.line_count, [observed(line) for line in obj.lines]
    if isinstance(obj, TextLine):
        return obj.x, obj.baseline, obj.width, obj.text
    return obj


OBJECTS = {
    "text": TEXT,
    "empty text": Quarnel(),
    "span": TEXT.spans()[0],
    "span without colour": Quarnel.parse("x").spans()[0],
    "named colour": TEXT.spans()[0].color,
    "rgb colour": TEXT.spans()[-2].color,
    "style": TEXT.spans()[2].style,
    "legacy fonts": FontSystem.legacy(),
    "modern fonts": FontSystem.modern(),
    "options": LayoutOptions(16).with_max_width(90).with_align("center").with_shadow(True).with_line_spacing(3),
    "options with effects": LayoutOptions(12).with_decorations(True).with_obfuscation(2**70 + 5),
    "options with odd values": LayoutOptions(float("nan")).with_max_width(-0.0).with_align("§é").with_line_spacing(1e30),
    "image": render(FontSystem.modern(), TEXT, 64, 20, LayoutOptions(12).with_shadow(True)),
    "empty image": render(FontSystem.modern(), TEXT, 0, 0, LayoutOptions(12)),
    "layout": layout(FontSystem.modern(), TEXT, LayoutOptions(12).with_max_width(40).with_align("right")),
    "line": layout(FontSystem.modern(), TEXT, LayoutOptions(12)).lines[0],
    # Sizes and spacings are not checked, so the floats of a layout may be anything but its shape.
    "empty layout": layout(FontSystem.modern(), Quarnel(), LayoutOptions(12)),
    "layout with a NaN size": layout(FontSystem.modern(), Quarnel.parse("ab\n\ncd"), LayoutOptions(math.nan)),
    "layout with an infinite size": layout(FontSystem.modern(), Quarnel.parse("a b\n"),
                                           LayoutOptions(math.inf).with_align("center")),
    "layout with a negative size": layout(FontSystem.modern(), Quarnel.parse("ab\ncd"),
                                          LayoutOptions(-12).with_line_spacing(math.nan).with_align("right")),
    "line with a NaN width": layout(FontSystem.modern(), Quarnel.parse("ab"), LayoutOptions(math.nan)).lines[0],
}


def same(a, b) -> bool:
    """Equality that counts NaN equal to NaN (render output compares bytes, so only floats need it)."""
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, (tuple, list)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("name", OBJECTS)
def test_pickle_round_trip_keeps_everything_observable(font_dir, name, protocol):
    original = OBJECTS[name]
    restored = pickle.loads(pickle.dumps(original, protocol))
    assert type(restored) is type(original)
    assert same(observed(restored), observed(original))


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy])
@pytest.mark.parametrize("name", OBJECTS)
def test_copies_keep_everything_observable(font_dir, name, how):
    assert same(observed(how(OBJECTS[name])), observed(OBJECTS[name]))


@pytest.mark.parametrize("member", [FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager])
def test_a_family_comes_back_as_the_same_member(member):
    assert pickle.loads(pickle.dumps(member)) is member
    assert copy.deepcopy(member) is member


def test_a_font_system_pickles_as_its_version_and_loads_its_faces_again_on_first_use(font_dir):
    data = pickle.dumps(FontSystem.legacy())
    assert len(data) < 100
    restored = pickle.loads(data)
    assert restored.measure("(", 16) == FontSystem.legacy().measure("(", 16) != FontSystem.modern().measure("(", 16)


def test_states_are_plain_values_that_do_not_depend_on_memory_layout():
    function, (name, state) = TEXT.__reduce__()
    assert function is quarnel._restore and name == "Quarnel"
    assert state[0] == ("Gold ", "gold", 1)
    assert state[-2] == ("rgb", "#12AB56", 4)
    assert LayoutOptions(8).with_max_width(3.5).__reduce__()[1] == \
        ("LayoutOptions", (8.0, 3.5, -1.0, False, "left", False, None))
    assert LayoutOptions(8).with_decorations(True).with_obfuscation(-1).__reduce__()[1][1][5:] == (True, 2**64 - 1)
    assert "_restore" not in quarnel.__all__


legacy_texts = st.text(alphabet=st.sampled_from("ab Zé§0123456789abcdefklmnorxX\n\U0001F525"), max_size=40)


@settings(max_examples=150, deadline=None)
@given(legacy_texts)
def test_any_text_renders_byte_identically_after_a_round_trip(font_dir, source):
    text = Quarnel.parse(source)
    restored = pickle.loads(pickle.dumps(text))
    assert observed(restored) == observed(text)
    options = LayoutOptions(12).with_max_width(50).with_shadow(True)
    assert render(FontSystem.modern(), restored, 60, 40, options).data() == \
        render(FontSystem.modern(), text, 60, 40, options).data()


BAD_STATES = [
    (("Quarnel", 5), TypeError, "cannot restore Quarnel: the state must be a tuple of spans, not int"),
    (("Quarnel", [("a", None, 0)]), TypeError, "cannot restore Quarnel: the state must be a tuple of spans, not list"),
    (("Quarnel", (("a", None),)), TypeError,
     "cannot restore Quarnel: the state must be a (text, color, style) tuple, not a tuple of 2 items"),
    (("Quarnel", ((b"a", None, 0),)), TypeError, "cannot restore Quarnel: a span's text must be str, not bytes"),
    (("Quarnel", (("a", None, 32),)), ValueError, "cannot restore Quarnel: a style must be from 0 to 31"),
    (("Quarnel", (("a", None, -1),)), ValueError, "cannot restore Quarnel: a style must be from 0 to 31"),
    (("Quarnel", (("a", None, 2**200),)), ValueError, "cannot restore Quarnel: a style must be from 0 to 31"),
    (("Quarnel", (("a", None, True),)), TypeError, "cannot restore Quarnel: a style must be int, not bool"),
    (("Span", ("a", "chartreuse", 0)), ValueError,
     "cannot restore Span: the colour is neither a colour name nor #RRGGBB"),
    (("Color", "#12345"), ValueError, "cannot restore Color: the colour is neither a colour name nor #RRGGBB"),
    (("Color", 5), TypeError, "cannot restore Color: the colour must be str, not int"),
    (("Style", 1.0), TypeError, "cannot restore Style: the style must be int, not float"),
    (("Style", 32), ValueError, "cannot restore Style: the style must be from 0 to 31"),
    (("Style", -1), ValueError, "cannot restore Style: the style must be from 0 to 31"),
    (("Span", ("a", None, 32)), ValueError, "cannot restore Span: a style must be from 0 to 31"),
    (("FontFamily", 3), ValueError, "cannot restore FontFamily: the family must be from 0 to 2"),
    (("FontSystem", "modern "), ValueError, "cannot restore FontSystem: the version must be 'legacy' or 'modern'"),
    (("LayoutOptions", (1.0, None, 1.0, False)), TypeError,
     "cannot restore LayoutOptions: the state must be a (size, max_width, line_spacing, shadow, align, decorations, "
     "obfuscation_seed) tuple, not a tuple of 4 items"),
    (("LayoutOptions", (1, None, 1.0, False, "left", False, None)), TypeError,
     "cannot restore LayoutOptions: the size must be float, not int"),
    (("LayoutOptions", (1.0, None, 1.0, 1, "left", False, None)), TypeError,
     "cannot restore LayoutOptions: the shadow must be bool, not int"),
    (("LayoutOptions", (1.0, None, 1.0, False, "left", False, 2**64)), ValueError,
     "cannot restore LayoutOptions: the obfuscation seed must be from 0 to 2**64 - 1"),
    (("LayoutOptions", (1.0, None, 1.0, False, "left", False, -1)), ValueError,
     "cannot restore LayoutOptions: the obfuscation seed must be from 0 to 2**64 - 1"),
    (("LayoutOptions", (1.0, None, 1.0, False, "left", False, 1.0)), TypeError,
     "cannot restore LayoutOptions: the obfuscation seed must be int, not float"),
    (("RenderResult", (2, 2, b"\0" * 15)), ValueError,
     "cannot restore RenderResult: the pixels are not width * height * 4 bytes"),
    (("RenderResult", (2**32 - 1, 2**32 - 1, b"")), ValueError,
     "cannot restore RenderResult: the pixels are not width * height * 4 bytes"),
    (("RenderResult", (2**32, 1, b"")), ValueError, "cannot restore RenderResult: the width must be from 0 to 4294967295"),
    (("RenderResult", (1, 1, bytearray(4))), TypeError, "cannot restore RenderResult: the pixels must be bytes, not bytearray"),
    (("TextLayout", (1.0, 2.0, [])), TypeError, "cannot restore TextLayout: the lines must be a tuple, not list"),
    (("TextLayout", (math.nan, -5.0, ())), ValueError, "cannot restore TextLayout: the lines must not be empty"),
    # Layout's width is its widest line's, or 0: neither a NaN line passed over nor a negative width.
    (("TextLayout", (0.0, math.nan, ((0.0, math.nan, math.nan, "ab"), (0.0, math.nan, 0.0, "")))), ValueError,
     "cannot restore TextLayout: the width is not that of the widest line"),
    (("TextLayout", (-8.0, -12.0, ((0.0, -9.0, -8.0, "ab"),))), ValueError,
     "cannot restore TextLayout: the width is not that of the widest line"),
    (("TextLayout", (5.0, 16.0, ((0.0, 12.0, 5.0, "a\nb"),))), ValueError,
     "cannot restore TextLayout: a line's text must not hold a control character"),
    (("TextLine", (1.0, 2.0, 3.0, None)), TypeError, "cannot restore TextLine: a line's text must be str, not NoneType"),
    (("TextLine", (0.0, 12.0, math.nan, "")), ValueError, "cannot restore TextLine: an empty line's width must be 0.0"),
    (("TextLine", (0.0, 12.0, 4.0, "\x00")), ValueError,
     "cannot restore TextLine: a line's text must not hold a control character"),
    (("Nothing", ()), ValueError, "_restore(): no quarnel class is named 'Nothing'"),
    ((b"Quarnel", ()), TypeError, "_restore(): the class name must be str, not bytes"),
    (("Quarnel",), TypeError, "_restore() takes 2 positional arguments but 1 were given"),
]


@pytest.mark.parametrize("args, error, message", BAD_STATES, ids=[m for _, _, m in BAD_STATES])
def test_a_state_pickle_never_wrote_raises_a_clear_error(args, error, message):
    with pytest.raises(error) as info:
        quarnel._restore(*args)
    assert str(info.value) == message


# 31, the highest state, is every one of the five flags: a Style, and a span's style, take it.
def test_the_highest_style_state_restores_every_flag():
    every_flag = (True,) * 5
    assert observed(quarnel._restore("Style", 31)) == every_flag
    assert observed(quarnel._restore("Span", ("a", None, 31))) == ("a", None, every_flag)
    assert observed(quarnel._restore("Quarnel", (("a", None, 31),)).spans()[0].style) == every_flag


def test_truncated_pickle_data_raises_instead_of_crashing():
    data = pickle.dumps(TEXT)
    for end in range(len(data)):
        with pytest.raises(Exception) as info:
            pickle.loads(data[:end])
        assert isinstance(info.value, (pickle.UnpicklingError, EOFError, ValueError, TypeError, IndexError))


plain_values = st.recursive(
    st.none() | st.booleans() | st.integers() | st.floats() | st.text(max_size=8) | st.binary(max_size=16),
    lambda children: st.tuples(children) | st.tuples(children, children, children) | st.lists(children, max_size=3),
    max_leaves=12)


@settings(max_examples=400, deadline=None)
@given(st.sampled_from(["Quarnel", "Span", "Color", "Style", "FontFamily", "FontSystem", "LayoutOptions",
                        "RenderResult", "TextLayout", "TextLine"]), plain_values)
def test_restoring_arbitrary_states_gives_an_object_or_a_type_or_value_error(name, state):
    try:
        restored = quarnel._restore(name, state)
    except (TypeError, ValueError):
        return
    assert type(restored).__name__ == name


def test_version_is_the_package_version_and_stays_out_of_all():
    assert quarnel.__version__ == importlib.metadata.version("quarnel")
    assert "__version__" not in quarnel.__all__
