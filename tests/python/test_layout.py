"""layout, TextLayout and TextLine, FontSystem.measure_text, and what LayoutOptions.with_decorations
and with_obfuscation add to render.

The layout is checked against the image render draws: every inked pixel lies in the box of a
reported line, and every line with visible characters is inked. A line's box reaches from its
start to its end, widened by the ink a glyph may have beyond its advance (the italic slant and
the underline one twelfth of the size to the left, the shadow and the slant up to a sixth to the
right), and from the ascent above its baseline to a quarter of the size below it; one pixel more
on each side allows for the whole-pixel placement of bitmaps.
"""

import inspect
import math

import pytest

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel, render

S = "\u00a7"


@pytest.fixture(scope="module")
def modern():
    return FontSystem.modern()


def alpha_rows(result):
    """The alpha channel as a list of rows."""
    data, w = result.data(), result.width
    return [data[y * w * 4 + 3:(y + 1) * w * 4:4] for y in range(result.height)]


def inked(result):
    return [(x, y) for y, row in enumerate(alpha_rows(result)) for x, a in enumerate(row) if a]


def pixel(result, x, y):
    i = (y * result.width + x) * 4
    return tuple(result.data()[i:i + 4])


def line_box(line, size):
    """(left, top, right, bottom) in pixels of where `line`'s ink may lie."""
    g = size / 12
    if math.isnan(line.baseline):
        top, bottom = 0.0, size  # the renderer puts the top row of a glyph without a baseline at 0
    else:
        top, bottom = line.baseline - 0.75 * size, line.baseline + 0.25 * size
    return line.x - g - 1, top - 1, line.x + line.width + 2 * g + 1, bottom + 1


def in_box(x, y, box):
    left, top, right, bottom = box
    return left <= x and x + 1 <= right and top <= y and y + 1 <= bottom


# (name, legacy text, size, the options' other settings, image width, image height)
SCENES = [
    ("wrapped", f"{S}aHello {S}lbold{S}r world, wrapped at a narrow width", 16, lambda o: o.with_max_width(90),
     120, 120),
    ("centred-shadow", "one two three four five six", 16,
     lambda o: o.with_max_width(70).with_align("center").with_shadow(True), 100, 100),
    ("right-line-feeds", "one\n\nthree lines\nfour", 16, lambda o: o.with_align("right"), 120, 90),
    ("negative-spacing", "tight\nlines\nhere", 16, lambda o: o.with_line_spacing(-6), 60, 60),
    ("nan-spacing", "first\nsecond", 16, lambda o: o.with_line_spacing(math.nan), 80, 40),
    ("nan-width", "never wraps at all", 12, lambda o: o.with_max_width(math.nan), 140, 20),
    ("bold-italic", f"{S}l{S}oBold italic {S}r{S}oitalic{S}r plain {S}lbold", 24,
     lambda o: o.with_max_width(150).with_shadow(True), 200, 120),
    ("wide-characters", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \ud55c\uae00 wide \U0001F525", 16,
     lambda o: o.with_max_width(70).with_align("center"), 100, 100),
    ("decorated", f"{S}nunder {S}mstrike {S}l{S}n{S}mboth", 24,
     lambda o: o.with_max_width(160).with_shadow(True).with_decorations(True), 200, 100),
    ("obfuscated", f"{S}kmagic {S}l{S}kbold{S}r plain", 16, lambda o: o.with_max_width(60).with_obfuscation(3),
     80, 60),
]
SCENE_IDS = [s[0] for s in SCENES]


@pytest.mark.parametrize("name, text, size, refine, width, height", SCENES, ids=SCENE_IDS)
def test_render_draws_inside_the_lines_layout_reports(modern, name, text, size, refine, width, height):
    options = refine(LayoutOptions(size))
    laid_out = quarnel.layout(modern, Quarnel.parse(text), options)
    result = render(modern, Quarnel.parse(text), width, height, options)
    boxes = [line_box(line, size) for line in laid_out.lines]
    ink = inked(result)
    assert ink
    assert [p for p in ink if not any(in_box(*p, box) for box in boxes)] == []
    for line, box in zip(laid_out.lines, boxes):
        assert any(in_box(*p, box) for p in ink) == bool(line.text.strip()), line
    assert laid_out.line_count == len(laid_out.lines)


@pytest.mark.parametrize("name, text, size, refine, width, height", SCENES, ids=SCENE_IDS)
def test_measure_text_is_the_unwrapped_layout_width(modern, name, text, size, refine, width, height):
    q = Quarnel.parse(text)
    for at in (size, 13.7, math.nan):
        assert repr(modern.measure_text(q, at)) == repr(quarnel.layout(modern, q, LayoutOptions(at)).width)


def test_lines_report_start_baseline_width_and_text(modern):
    # "abcd" and "ab" advance 32 and 16 at size 16; the block is 32 wide, lines 15 apart.
    laid_out = quarnel.layout(modern, Quarnel.parse("abcd\nab"), LayoutOptions(16).with_align("center"))
    assert [(line.x, line.baseline, line.width, line.text) for line in laid_out.lines] == [
        (0.0, 12.0, 32.0, "abcd"), (8.0, 27.0, 16.0, "ab")]
    assert (laid_out.width, laid_out.height, laid_out.line_count) == (32.0, 31.0, 2)


def test_wrapped_lines_keep_their_spaces_and_drop_the_overflowing_one(modern):
    # The line is full after "one two ": the next space is dropped, the one after it starts line 2.
    text = Quarnel.parse("one two   three")
    width = modern.measure("one two ", 16)
    laid_out = quarnel.layout(modern, text, LayoutOptions(16).with_max_width(width))
    assert [line.text for line in laid_out.lines] == ["one two ", " three"]
    assert laid_out.lines[0].width == width
    assert [line.text for line in quarnel.layout(modern, Quarnel.parse("a b"), LayoutOptions(16).with_max_width(0))
            .lines] == ["a", "b"]


def test_measure_text_measures_each_span_in_its_own_face(modern):
    bold = quarnel.layout(modern, Quarnel.parse(f"{S}lHello"), LayoutOptions(16)).width
    assert modern.measure_text(Quarnel.parse(f"{S}lHello"), 16) == bold > modern.measure("Hello", 16)
    assert modern.measure_text(Quarnel.parse("Hello"), 16) == modern.measure("Hello", 16)
    assert modern.measure_text(Quarnel.parse("short\nmuch longer\nmid"), 16) == modern.measure("much longer", 16)
    assert modern.measure_text(Quarnel(), 16) == 0.0


def test_empty_text_is_one_empty_line(modern):
    laid_out = quarnel.layout(modern, Quarnel(), LayoutOptions(16).with_line_spacing(3))
    assert (laid_out.width, laid_out.height, laid_out.line_count) == (0.0, 16.0, 1)
    assert [(line.x, line.baseline, line.width, line.text) for line in laid_out.lines] == [(0.0, 12.0, 0.0, "")]


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, -1e30, 0.0, 1e30])
def test_any_size_width_and_spacing_give_a_layout(modern, value):
    text = Quarnel.parse("a b c\nd")
    for options in (LayoutOptions(value), LayoutOptions(16).with_max_width(value),
                    LayoutOptions(16).with_line_spacing(value)):
        laid_out = quarnel.layout(modern, text, options)
        assert laid_out.line_count == len(laid_out.lines) >= 2
        assert all(isinstance(v, float) for line in laid_out.lines for v in (line.x, line.baseline, line.width))


@pytest.mark.parametrize("text", ["a b c\nd", "ab\n", "\nab", "\n", ""])
def test_a_nan_size_gives_the_width_measure_gives(modern, text):
    # Every line with a character is NaN wide, so the widest line is too, wherever it lies.
    laid_out = quarnel.layout(modern, Quarnel.parse(text), LayoutOptions(math.nan))
    assert repr(laid_out.width) == repr(modern.measure_text(Quarnel.parse(text), math.nan)) == \
        repr(modern.measure(text, math.nan))
    assert math.isnan(laid_out.width) == any(math.isnan(line.width) for line in laid_out.lines)


def test_layout_objects_are_immutable_and_new_each_time(modern):
    laid_out = quarnel.layout(modern, Quarnel.parse("ab\ncd"), LayoutOptions(16))
    assert laid_out.lines is not laid_out.lines and isinstance(laid_out.lines, tuple)
    line = laid_out.lines[0]
    for obj, name in ((laid_out, "width"), (laid_out, "lines"), (line, "text"), (line, "baseline")):
        with pytest.raises(AttributeError):
            setattr(obj, name, 1)
    assert repr(laid_out) == "TextLayout(width=16.0, height=31.0, line_count=2)"
    assert repr(line) == "TextLine(x=0.0, baseline=12.0, width=16.0, text='ab')"
    assert (type(laid_out).__module__, type(line).__module__) == ("builtins", "builtins")


def test_new_names_are_attributes_outside_all():
    assert len(quarnel.__all__) == 14 and quarnel.__all__[-1] == "render_family"
    for name in ("layout", "TextLayout", "TextLine"):
        assert hasattr(quarnel, name) and name not in quarnel.__all__
    assert quarnel.layout.__text_signature__ == "(font_system, text, options)"
    assert FontSystem.measure_text.__text_signature__ == "($self, text, size)"
    assert LayoutOptions.with_decorations.__text_signature__ == "($self, on)"
    assert LayoutOptions.with_obfuscation.__text_signature__ == "($self, seed)"
    assert str(inspect.signature(quarnel.layout)) == "(font_system, text, options)"


@pytest.mark.parametrize("call, error, message", [
    (lambda fs: quarnel.layout(fs, "text", LayoutOptions(16)), TypeError,
     "argument 'text': 'str' object cannot be converted to 'Quarnel'"),
    (lambda fs: quarnel.layout(None, Quarnel(), LayoutOptions(16)), TypeError,
     "argument 'font_system': 'NoneType' object cannot be converted to 'FontSystem'"),
    (lambda fs: quarnel.layout(fs, Quarnel(), 16), TypeError,
     "argument 'options': 'int' object cannot be converted to 'LayoutOptions'"),
    (lambda fs: quarnel.layout(fs, Quarnel()), TypeError, "layout() missing 1 required positional argument: 'options'"),
    (lambda fs: quarnel.layout(fs, Quarnel(), LayoutOptions(1), 1), TypeError,
     "layout() takes 3 positional arguments but 4 were given"),
    (lambda fs: fs.measure_text("abc", 16), TypeError, "argument 'text': 'str' object cannot be converted to 'Quarnel'"),
    (lambda fs: fs.measure_text(Quarnel(), "16"), TypeError, "argument 'size': must be real number, not str"),
    (lambda fs: fs.measure_text(Quarnel(), size=1, width=2), TypeError,
     "FontSystem.measure_text() got an unexpected keyword argument 'width'"),
    (lambda fs: LayoutOptions(16).with_decorations(1), TypeError,
     "argument 'on': 'int' object cannot be converted to 'bool'"),
    (lambda fs: LayoutOptions(16).with_decorations(), TypeError,
     "LayoutOptions.with_decorations() missing 1 required positional argument: 'on'"),
    (lambda fs: LayoutOptions(16).with_obfuscation(1.5), TypeError,
     "argument 'seed': 'float' object cannot be converted to 'int'"),
    (lambda fs: LayoutOptions(16).with_obfuscation("7"), TypeError,
     "argument 'seed': 'str' object cannot be converted to 'int'"),
    (lambda fs: LayoutOptions(16).with_obfuscation(seed=None), TypeError,
     "argument 'seed': 'NoneType' object cannot be converted to 'int'"),
    (lambda fs: quarnel.TextLayout(), TypeError, "No constructor defined for TextLayout"),
    (lambda fs: quarnel.TextLine(), TypeError, "No constructor defined for TextLine"),
])
def test_argument_errors(modern, call, error, message):
    with pytest.raises(error) as info:
        call(modern)
    assert type(info.value) is error
    assert str(info.value) == message


def test_keywords(modern):
    text = Quarnel.parse("ab")
    assert quarnel.layout(font_system=modern, text=text, options=LayoutOptions(16)).width == 16.0
    assert modern.measure_text(text=text, size=16) == 16.0
    options = LayoutOptions(16).with_decorations(on=True).with_obfuscation(seed=4)
    assert render(modern, Quarnel.parse(f"{S}n{S}kab"), 20, 16, options).data() != bytes(20 * 16 * 4)


# --- decorations ---------------------------------------------------------------------------


def differing(a, b):
    """The pixels that differ between two images of one size, as {(x, y)}."""
    da, db = a.data(), b.data()
    return {(i // 4 % a.width, i // 4 // a.width) for i in range(0, len(da), 4) if da[i:i + 4] != db[i:i + 4]}


# "abcd\n" then "ab" under the code, centred: the second baseline lies at 20 (40 at size 24), and
# the line "ab" starts at 6 (12), or at 5 in bold, where it advances 14. The lines fill the rows of
# [20 + 1, 20 + 2) and [20 - 3.5, 20 - 2.5) game pixels, and the columns from one game pixel left
# of the start to the end of the advances.
@pytest.mark.parametrize("size, code, rows, columns", [
    (12, "n", [21], range(5, 18)),
    (12, "m", [16], range(5, 18)),
    (24, "n", [43, 44], range(10, 36)),
    (24, "m", [34, 35], range(10, 36)),
    (12, "l" + S + "n", [21], range(4, 19)),
])
def test_lines_fill_exactly_the_rows_and_columns_they_cover(modern, size, code, rows, columns):
    text = Quarnel.parse(f"abcd\n{S}{code}ab")
    options = LayoutOptions(size).with_align("center")
    plain = render(modern, text, 60, 3 * size, options)
    drawn = render(modern, text, 60, 3 * size, options.with_decorations(True))
    changed = differing(plain, drawn)
    assert {y for _, y in changed} == set(rows)
    for y in rows:
        already_full = {x for x in columns if pixel(plain, x, y) == (255, 255, 255, 255)}
        assert {x for x, row in changed if row == y} | already_full == set(columns)
        assert all(pixel(drawn, x, y) == (255, 255, 255, 255) for x in columns)


def test_shadow_lines_in_the_shadow_colour_one_game_pixel_away(modern):
    # At size 24 the underline of "ab" fills rows 20-21 from column -2 to 23; the shadow's, drawn
    # first, rows 22-23 from column 0 to 25, in (63, 63, 63) where no glyph covers it.
    text = Quarnel.parse(f"{S}nab")
    drawn = render(modern, text, 40, 30, LayoutOptions(24).with_shadow(True).with_decorations(True))
    assert all(pixel(drawn, x, y) == (255, 255, 255, 255) for x in range(0, 24) for y in (20, 21))
    assert all(pixel(drawn, x, y) == (63, 63, 63, 255) for x in range(0, 26) for y in (22, 23))
    assert pixel(drawn, 24, 20)[3] == 0 and pixel(drawn, 26, 22)[3] == 0


def test_lines_take_the_glyphs_colour_and_spaces_get_them_too(modern):
    text = Quarnel.parse(f"{S}c{S}na b")
    drawn = render(modern, text, 40, 16, LayoutOptions(12).with_decorations(True))
    # "a", the space and "b" advance 6, 4.8 and 6: one unbroken red underline in row 10 from 0 to 16.
    assert [pixel(drawn, x, 10) for x in range(0, 17)] == [(255, 85, 85, 255)] * 17
    assert pixel(drawn, 17, 10)[3] == 0


def test_decorations_off_draw_as_before(modern):
    text = Quarnel.parse(f"{S}n{S}m{S}kSome text")
    plain = render(modern, Quarnel.parse("Some text"), 80, 16, LayoutOptions(16)).data()
    assert render(modern, text, 80, 16, LayoutOptions(16).with_decorations(False)).data() == plain
    assert render(modern, text, 80, 16, LayoutOptions(16).with_decorations(True).with_decorations(False)).data() == plain


# --- obfuscation ---------------------------------------------------------------------------

OBFUSCATED = Quarnel.parse(f"{S}kHidden words {S}l{S}kin bold{S}r and plain")


def draw_obfuscated(fonts, options):
    return render(fonts, OBFUSCATED, 240, 20, options).data()


def test_same_seed_same_image_other_seed_other_image(modern):
    base = LayoutOptions(16).with_shadow(True)
    assert draw_obfuscated(modern, base.with_obfuscation(1)) == draw_obfuscated(modern, base.with_obfuscation(1))
    assert draw_obfuscated(modern, base.with_obfuscation(1)) != draw_obfuscated(modern, base.with_obfuscation(2))
    assert draw_obfuscated(modern, base.with_obfuscation(1)) != draw_obfuscated(modern, base)


def test_layout_is_the_same_with_and_without_obfuscation(modern):
    def lines(options):
        return [repr(line) for line in quarnel.layout(modern, OBFUSCATED, options).lines]

    options = LayoutOptions(16).with_max_width(100)
    assert lines(options.with_obfuscation(5)) == lines(options) == lines(options.with_obfuscation(6))


def test_only_obfuscated_text_changes(modern):
    text = Quarnel.parse(f"{S}kab{S}r and plain")
    plain = render(modern, Quarnel.parse("ab and plain"), 100, 16, LayoutOptions(16))
    drawn = render(modern, text, 100, 16, LayoutOptions(16).with_obfuscation(9))
    assert {x for x, _ in differing(plain, drawn)} <= set(range(0, 16))  # "ab" advances 16 px


@pytest.mark.parametrize("seed, same_as", [
    (0, None), (-1, 2**64 - 1), (2**64 + 5, 5), (2**1000 + 5, 5), (-(2**63), 2**63), (True, 1),
    (2**100_000, 0),
], ids=["zero", "minus-one", "above-64-bits", "1000-bits", "minus-2-to-the-63", "true", "100000-bits"])
def test_a_seed_of_any_size_picks_as_its_value_modulo_2_to_the_64(modern, seed, same_as):
    image = draw_obfuscated(modern, LayoutOptions(16).with_obfuscation(seed))
    if same_as is not None:
        assert image == draw_obfuscated(modern, LayoutOptions(16).with_obfuscation(same_as))


class Seven(int):
    pass


def test_a_seed_is_an_int_or_a_subclass_only(modern):
    assert draw_obfuscated(modern, LayoutOptions(16).with_obfuscation(Seven(7))) == \
        draw_obfuscated(modern, LayoutOptions(16).with_obfuscation(7))

    class Index:
        def __index__(self):
            return 7

    with pytest.raises(TypeError, match=r"^argument 'seed': 'Index' object cannot be converted to 'int'$"):
        LayoutOptions(16).with_obfuscation(Index())
