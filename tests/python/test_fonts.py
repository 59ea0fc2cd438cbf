import math
import operator

import pytest

import quarnel
from hostile import Floaty, Index, Raising
from quarnel import FontFamily, FontSystem

MINECRAFT, ENCHANTING, ILLAGER = FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager


@pytest.fixture(scope="module", params=["legacy", "modern"])
def fonts(request):
    return getattr(FontSystem, request.param)()


@pytest.fixture(scope="module")
def legacy():
    return FontSystem.legacy()


# --- FontSystem ---------------------------------------------------------------------------------


@pytest.mark.parametrize("cls", [FontSystem, FontFamily])
def test_classes_have_no_constructor(cls):
    with pytest.raises(TypeError) as error:
        cls()
    assert str(error.value) == f"No constructor defined for {cls.__name__}"


@pytest.mark.parametrize(
    "make, e_acute_at_12",
    [
        (lambda: FontSystem.legacy(), 8.0),  # U+00E9 advances 800 units in the legacy faces
        (lambda: FontSystem.modern(), 6.0),  # and 600 in the modern ones
        (lambda: FontSystem.modern().legacy(), 8.0),  # static: callable on an instance too
        (lambda: FontSystem.legacy().modern(), 6.0),
    ],
)
def test_factories_make_a_new_system_of_their_version(make, e_acute_at_12):
    first, second = make(), make()
    assert first is not second
    assert type(first) is FontSystem
    assert first.measure("\u00e9", 12) == second.measure("\u00e9", 12) == e_acute_at_12


# The measuring rules are the core's (font_system_test.cpp); these cases cross the binding: the
# text's UTF-8, and sizes of every numeric kind narrowed to a 32-bit float.
@pytest.mark.parametrize(
    "text, size, width",
    [
        ("", 16, 0.0),
        ("Ai", 16, 10.666666984558105),
        ("Ai", 16.0, 10.666666984558105),
        ("\u00a7lAi", 16, 10.666666984558105),  # the bold code neither counts nor emboldens
        ("\U0001f600", 16, 8.0),
        ("Ai", True, 0.6666666865348816),
        ("Ai", math.inf, math.inf),
        ("Ai", 1e300, math.inf),  # narrowed to a 32-bit float
    ],
)
def test_measure(fonts, text, size, width):
    assert fonts.measure(text, size) == width
    assert fonts.measure(size=size, text=text) == width


def test_measure_nan_size(fonts):
    assert math.isnan(fonts.measure("Ai", math.nan))


@pytest.mark.parametrize(
    "text, family, width",
    [
        ("\u00a7aA", MINECRAFT, 24.0),
        ("abs", ENCHANTING, 20.0),
        ("", ILLAGER, 0.0),
    ],
)
def test_measure_family(fonts, text, family, width):
    assert fonts.measure_family(text, 16, family) == width
    assert fonts.measure_family(family=family, size=16, text=text) == width


def test_ascent_ratio(fonts):
    assert fonts.ascent_ratio() == 0.75


@pytest.mark.parametrize("size", [Floaty(16.0), Index(16), 16])
def test_size_accepts_what_float_accepts(legacy, size):
    assert legacy.measure("Ai", size) == 10.666666984558105


@pytest.mark.parametrize(
    "args, error, message",
    [
        (("Ai", "16"), TypeError, "argument 'size': must be real number, not str"),
        (("Ai", None), TypeError, "argument 'size': must be real number, not NoneType"),
        (("Ai", MINECRAFT), TypeError, "argument 'size': must be real number, not builtins.FontFamily"),
        (("Ai", Floaty(16)), TypeError, "argument 'size': Floaty.__float__ returned non-float (type int)"),
        (("Ai", Raising(TypeError("no"))), TypeError, "argument 'size': no"),
        (("Ai", Raising(ValueError("no"))), ValueError, "no"),  # not a TypeError: unchanged
        (("Ai", 2**2000), OverflowError, "int too large to convert to float"),
        ((b"Ai", 16), TypeError, "argument 'text': 'bytes' object cannot be converted to 'str'"),
        ((quarnel.Quarnel.parse("Ai"), 16), TypeError, "argument 'text': 'Quarnel' object cannot be converted to 'str'"),
        ((5, "x"), TypeError, "argument 'text': 'int' object cannot be converted to 'str'"),  # text first
        (("Ai",), TypeError, "FontSystem.measure() missing 1 required positional argument: 'size'"),
        ((), TypeError, "FontSystem.measure() missing 2 required positional arguments: 'text' and 'size'"),
        (("Ai", 16, 1), TypeError, "FontSystem.measure() takes 2 positional arguments but 3 were given"),
    ],
)
def test_measure_argument_errors(legacy, args, error, message):
    with pytest.raises(error) as raised:
        legacy.measure(*args)
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_size_type_error_keeps_its_cause(legacy):
    cause = KeyError("k")
    error = TypeError("no")
    error.__cause__ = cause
    with pytest.raises(TypeError) as raised:
        legacy.measure("Ai", Raising(error))
    assert str(raised.value) == "argument 'size': no"
    assert raised.value.__cause__ is cause


def test_surrogates_are_the_interpreters_error(legacy):
    with pytest.raises(UnicodeEncodeError):
        legacy.measure("\ud800", 16)


# Positions on either side of every boundary at which a scan of the text in blocks could go wrong,
# and the ends, in texts shorter than a block, between one and two blocks long and longer; the
# wide character at the end keeps the text in the form under test.
SURROGATE_PLACES = [
    (length, position)
    for length in (6, 40, 102)
    for position in (0, 1, 4, 7, 8, 15, 16, 31, 32, 33, 38, 63, 64, 65, 99, 100)
    if position < length - 1
]


@pytest.mark.parametrize("wide", ["\u65e5", "\U0001f525"], ids=["two-byte", "four-byte"])
@pytest.mark.parametrize("length, position", SURROGATE_PLACES)
@pytest.mark.parametrize("surrogate", ["\ud800", "\udfff"])
def test_surrogates_anywhere_are_the_interpreters_error(legacy, wide, length, position, surrogate):
    chars = ["a"] * (length - 1) + [wide]
    chars[position] = surrogate
    text = "".join(chars)
    with pytest.raises(UnicodeEncodeError) as expected:
        text.encode()
    calls = [
        lambda: legacy.measure(text, 16),
        lambda: legacy.measure(text=text, size=16),
        lambda: legacy.measure_family(text, 16, MINECRAFT),
        lambda: legacy.measure_family(text, "16", MINECRAFT),  # the text's error comes first
    ]
    for call in calls:
        with pytest.raises(UnicodeEncodeError) as raised:
            call()
        assert str(raised.value) == str(expected.value)


class Text(str):
    pass


# A call with every argument by position and one with keywords are bound apart; they agree.
@pytest.mark.parametrize(
    "text",
    ["", "Ai \u00a7lx", "Caf\u00e9 \u65e5\u672c \u00a7\u65e5" * 20, "\U0001f525 \u00a7\U0001f525!\u00e9" * 20,
     Text("Ai \u65e5")],
)
def test_positional_and_keyword_calls_agree(fonts, text):
    assert fonts.measure(text, 16) == fonts.measure(text=text, size=16) == fonts.measure(text, size=16)
    for family in (MINECRAFT, ENCHANTING, ILLAGER):
        width = fonts.measure_family(text, 16, family)
        assert width == fonts.measure_family(text, 16, family=family) == fonts.measure_family(text=text, size=16, family=family)


# A size given by position is read apart from the binder when it is an int or a float; the two
# agree, at the ends of the exact integers and of the float range too.
@pytest.mark.parametrize(
    "size",
    [16, 16.0, -3, 0, -0.0, 7.3, 2**53 - 1, 2**53, -(2**53) - 1, 2**63, 2**128, -(2**200), 3.4028234663852886e38,
     3.4028235e38, 3.4028236e38, 1e39, -1e39, 1e-50, math.inf, -math.inf, math.nan, True, Index(16), Floaty(7.3)],
)
def test_sizes_by_position_and_by_keyword_agree(fonts, size):
    def same(a, b):
        return math.isnan(b) if math.isnan(a) else a == b

    text = "Ai \u65e5"
    assert same(fonts.measure(text, size), fonts.measure(text=text, size=size))
    assert same(fonts.measure_family(text, size, ILLAGER), fonts.measure_family(text, size=size, family=ILLAGER))


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (("Ai", 16, 0), {}, "argument 'family': 'int' object cannot be converted to 'FontFamily'"),
        (("Ai", 16, "Minecraft"), {}, "argument 'family': 'str' object cannot be converted to 'FontFamily'"),
        (("Ai", "x", 0), {}, "argument 'size': must be real number, not str"),  # size before family
        ((), {}, "FontSystem.measure_family() missing 3 required positional arguments: 'text', 'size', and 'family'"),
        (("Ai", 16), {}, "FontSystem.measure_family() missing 1 required positional argument: 'family'"),
        (("Ai", 16), {"famly": MINECRAFT}, "FontSystem.measure_family() got an unexpected keyword argument 'famly'"),
        (("Ai",), {"text": "b", "size": 1, "family": MINECRAFT},
         "FontSystem.measure_family() got multiple values for argument 'text'"),
    ],
)
def test_measure_family_argument_errors(legacy, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        legacy.measure_family(*args, **kwargs)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda fs: fs.ascent_ratio(1), "FontSystem.ascent_ratio() takes no arguments (1 given)"),
        (lambda fs: fs.legacy(1), "FontSystem.legacy() takes no arguments (1 given)"),
        (lambda fs: FontSystem.modern(version=1), "FontSystem.modern() takes no keyword arguments"),
    ],
)
def test_methods_without_parameters_refuse_arguments(legacy, call, message):
    with pytest.raises(TypeError) as raised:
        call(legacy)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "method, signature",
    [
        (FontSystem.legacy, "()"),
        (FontSystem.modern, "()"),
        (FontSystem.measure, "($self, text, size)"),
        (FontSystem.measure_family, "($self, text, size, family)"),
        (FontSystem.ascent_ratio, "($self)"),
    ],
)
def test_text_signatures(method, signature):
    assert method.__text_signature__ == signature


# --- FontFamily ---------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "member, name, value", [(MINECRAFT, "Minecraft", 0), (ENCHANTING, "Enchanting", 1), (ILLAGER, "Illager", 2)]
)
def test_family_members(member, name, value):
    assert repr(member) == str(member) == f"FontFamily.{name}"
    assert int(member) == value
    assert getattr(FontFamily, name) is member
    assert type(member) is FontFamily


@pytest.mark.parametrize(
    "member, other, equal",
    [
        (ENCHANTING, 1, True),
        (MINECRAFT, False, True),
        (ILLAGER, True, False),
        (ENCHANTING, ENCHANTING, True),
        (ENCHANTING, ILLAGER, False),
        (ILLAGER, Index(2), True),
        (ILLAGER, Index(3), False),
        (MINECRAFT, "Minecraft", False),
        (MINECRAFT, 0.0, False),  # a float does not convert to an integer index
        (MINECRAFT, 2**64, False),  # nor does an int beyond a machine word
        (MINECRAFT, Raising(ValueError("no index")), False),
        (MINECRAFT, None, False),
    ],
)
def test_family_equality(member, other, equal):
    assert (member == other) is equal
    assert (member != other) is not equal
    assert (other == member) is equal  # the reflected comparison reaches the member


@pytest.mark.parametrize("compare", [operator.lt, operator.le, operator.gt, operator.ge])
@pytest.mark.parametrize("other", [ILLAGER, 1, 0.5])
def test_family_ordering_is_declined(compare, other):
    with pytest.raises(TypeError):
        compare(MINECRAFT, other)


@pytest.mark.parametrize(
    "use",
    [hash, lambda m: {m}, lambda m: {m: 1}, operator.index, lambda m: [1, 2, 3][m], lambda m: m + 1, float, operator.neg],
)
def test_family_is_no_number_and_unhashable(use):
    with pytest.raises(TypeError):
        use(ENCHANTING)


def test_family_members_are_fixed():
    with pytest.raises(TypeError):
        FontFamily.Minecraft = ILLAGER
    assert FontFamily.Minecraft is MINECRAFT
