"""LayoutOptions, RenderResult, render and render_family.

The reference images under reference/ were reviewed by eye when made. A mismatch writes the new
image and a difference image to a temporary folder named in the failure; after reviewing a
deliberate change, QUARNEL_UPDATE_REFERENCE=1 rewrites the references.
"""

import inspect
import math
import os
import pathlib
import tempfile

import pytest

from quarnel import FontFamily, FontSystem, LayoutOptions, Quarnel, RenderResult, render, render_family

REFERENCE = pathlib.Path(__file__).resolve().parent / "reference"
MAX_U32 = 4294967295


@pytest.fixture(scope="module")
def modern():
    return FontSystem.modern()


@pytest.fixture(scope="module")
def legacy():
    return FontSystem.legacy()


def pixels(result):
    """The image as rows of (r, g, b, a) tuples."""
    data = result.data()
    w = result.width
    return [[tuple(data[(y * w + x) * 4:(y * w + x) * 4 + 4]) for x in range(w)] for y in range(result.height)]


def inked_rows(result):
    return [y for y, row in enumerate(pixels(result)) if any(p[3] for p in row)]


# --- LayoutOptions -------------------------------------------------------------------------


def test_layout_options_signatures_and_docs():
    assert str(inspect.signature(LayoutOptions)) == "(size)"
    assert LayoutOptions.with_max_width.__text_signature__ == "($self, width)"
    assert LayoutOptions.with_shadow.__text_signature__ == "($self, shadow)"
    assert LayoutOptions.with_align.__text_signature__ == "($self, align)"
    assert LayoutOptions.with_line_spacing.__text_signature__ == "($self, spacing)"
    assert render.__text_signature__ == "(font_system, text, width, height, options)"
    assert render_family.__text_signature__ == "(font_system, text, width, height, size, family)"
    assert RenderResult.data.__text_signature__ == "($self)"
    assert RenderResult.to_bytes.__text_signature__ == "($self)"


def test_layout_options_is_opaque_and_immutable():
    options = LayoutOptions(16.0)
    assert [n for n in dir(options) if not n.startswith("_")] == [
        "with_align", "with_decorations", "with_line_spacing", "with_max_width", "with_obfuscation", "with_shadow"]
    with pytest.raises(AttributeError):
        options.size = 3
    assert options == options
    assert options != LayoutOptions(16.0)  # equality is identity


@pytest.mark.parametrize("call, error, message", [
    (lambda: LayoutOptions(), TypeError, "LayoutOptions.__new__() missing 1 required positional argument: 'size'"),
    (lambda: LayoutOptions(1, 2), TypeError, "LayoutOptions.__new__() takes 1 positional arguments but 2 were given"),
    (lambda: LayoutOptions(width=3), TypeError, "LayoutOptions.__new__() got an unexpected keyword argument 'width'"),
    (lambda: LayoutOptions(16).with_shadow(1), TypeError, "argument 'shadow': 'int' object cannot be converted to 'bool'"),
    (lambda: LayoutOptions(16).with_align(None), TypeError,
     "argument 'align': 'NoneType' object cannot be converted to 'str'"),
    (lambda: LayoutOptions(16).with_max_width(), TypeError,
     "LayoutOptions.with_max_width() missing 1 required positional argument: 'width'"),
    (lambda: RenderResult(), TypeError, "No constructor defined for RenderResult"),
])
def test_option_and_result_errors(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    assert str(info.value) == message


def test_layout_options_size_must_be_a_number():
    with pytest.raises(TypeError, match=r"^argument 'size': "):
        LayoutOptions("16")


def test_layout_options_keywords_and_new_objects_each_time():
    base = LayoutOptions(size=16)
    derived = [base.with_max_width(width=10), base.with_shadow(shadow=True), base.with_align(align="center"),
               base.with_line_spacing(spacing=2.5)]
    assert all(type(o) is LayoutOptions and o is not base for o in derived)


# --- render --------------------------------------------------------------------------------


def is_grey(data):
    """Every pixel has equal red, green and blue channels."""
    return data[0::4] == data[1::4] == data[2::4]


def test_render_result_size_and_copies(modern):
    result = render(modern, Quarnel.parse("Hi"), 20, 16, LayoutOptions(16))
    assert (result.width, result.height) == (20, 16)
    data = result.data()
    assert isinstance(data, bytes) and data == bytes(memoryview(result)) and any(data[3::4])
    assert result.to_bytes() == data and result.data() is not data
    with pytest.raises(AttributeError):
        result.width = 3


@pytest.mark.parametrize("w, h", [(0, 10), (10, 0), (0, 0), (0, MAX_U32)])
def test_empty_image(modern, w, h):
    result = render(modern, Quarnel.parse("text"), w, h, LayoutOptions(16))
    assert (result.width, result.height, result.data()) == (w, h, b"")


def test_empty_text_gives_a_transparent_image(modern):
    assert render(modern, Quarnel(), 7, 5, LayoutOptions(16)).data() == bytes(7 * 5 * 4)


@pytest.mark.parametrize("args, message", [
    (("text", 10, 10), "argument 'text': 'str' object cannot be converted to 'Quarnel'"),
    ((Quarnel.parse("a"), -1, 10), "out of range integral type conversion attempted"),
    ((Quarnel.parse("a"), 10, MAX_U32 + 1), "out of range integral type conversion attempted"),
    ((Quarnel.parse("a"), 2.0, 10), "argument 'width': 'float' object cannot be interpreted as an integer"),
])
def test_render_argument_errors(modern, args, message):
    text, w, h = args
    with pytest.raises((TypeError, OverflowError)) as info:
        render(modern, text, w, h, LayoutOptions(16))
    assert str(info.value) == message


def test_render_argument_names():
    with pytest.raises(TypeError, match=r"^argument 'font_system': 'NoneType' object cannot be converted to 'FontSystem'$"):
        render(None, Quarnel(), 1, 1, LayoutOptions(16))
    with pytest.raises(TypeError, match=r"^argument 'options': 'float' object cannot be converted to 'LayoutOptions'$"):
        render(FontSystem.modern(), Quarnel(), 1, 1, 16.0)
    with pytest.raises(TypeError, match=r"^argument 'family': 'int' object cannot be converted to 'FontFamily'$"):
        render_family(FontSystem.modern(), "a", 1, 1, 16.0, 0)
    with pytest.raises(TypeError, match=r"^argument 'text': 'Quarnel' object cannot be converted to 'str'$"):
        render_family(FontSystem.modern(), Quarnel(), 1, 1, 16.0, FontFamily.Minecraft)


@pytest.mark.parametrize("call", [
    lambda fs: render(fs, Quarnel.parse("a"), MAX_U32, MAX_U32, LayoutOptions(16)),
    lambda fs: render_family(fs, "a", MAX_U32, MAX_U32, 16.0, FontFamily.Minecraft),
    lambda fs: render(fs, Quarnel.parse("a"), MAX_U32, 536870913, LayoutOptions(16)),
])
def test_capacity_overflow(modern, call):
    with pytest.raises(BaseException) as info:
        call(modern)
    assert type(info.value).__bases__ == (BaseException,)
    assert str(info.value) == "capacity overflow"


def test_unallocatable_buffer_is_a_memory_error(modern):
    # 2^61 - 1 pixels: the byte count is representable, the memory is not.
    with pytest.raises(MemoryError):
        render(modern, Quarnel.parse("a"), MAX_U32, 536870912, LayoutOptions(16))


def test_first_baseline_and_line_pitch(modern):
    # "A" has no descender, so its lowest inked row lies just above its baseline: 12, 27, 42.
    result = render(modern, Quarnel.parse("A\nA\nA"), 20, 60, LayoutOptions(16))
    rows = inked_rows(result)
    bottoms = [r for r in rows if r + 1 not in rows]
    assert bottoms == [11, 26, 41]


def test_line_spacing_moves_the_second_line(modern):
    result = render(modern, Quarnel.parse("A\nA"), 20, 60, LayoutOptions(16).with_line_spacing(4))
    rows = inked_rows(result)
    assert [r for r in rows if r + 1 not in rows] == [11, 31]


@pytest.mark.parametrize("align, same_as_left", [
    ("left", True), ("", True), ("Center", True), ("centre", True), ("RIGHT", True), ("center ", True),
    ("center", False), ("right", False),
])
def test_alignment_text_compared_exactly(modern, align, same_as_left):
    text = Quarnel.parse("Wide line\nab")
    left = render(modern, text, 80, 32, LayoutOptions(16)).data()
    aligned = render(modern, text, 80, 32, LayoutOptions(16).with_align(align)).data()
    assert (aligned == left) is same_as_left


def test_alignment_is_within_the_block_not_the_image(modern):
    # Lines "abc" and "a" advance 24 and 8 at size 16: "a" starts at 8 centred and 16 right-aligned.
    def first_column_of_second_line(align):
        rows = pixels(render(modern, Quarnel.parse("abc\na"), 200, 32, LayoutOptions(16).with_align(align)))
        return min(x for row in rows[16:] for x, p in enumerate(row) if p[3])

    left = first_column_of_second_line("left")
    assert first_column_of_second_line("center") == left + 8
    assert first_column_of_second_line("right") == left + 16


def test_single_line_is_placed_alike_under_every_alignment(modern):
    text = Quarnel.parse("§aOne line only")
    images = {render(modern, text, 120, 16, LayoutOptions(16).with_align(a)).data() for a in ("left", "center", "right")}
    assert len(images) == 1


def test_wrapping_at_max_width(modern):
    one_line = render(modern, Quarnel.parse("one two"), 60, 40, LayoutOptions(16))
    wrapped = render(modern, Quarnel.parse("one two"), 60, 40, LayoutOptions(16).with_max_width(modern.measure("one two", 16) - 0.5))
    assert max(inked_rows(one_line)) < 15 < max(inked_rows(wrapped))


def test_uncoloured_text_is_white(modern):
    colours = {p[:3] for row in pixels(render(modern, Quarnel.parse("Hello"), 40, 16, LayoutOptions(16))) for p in row if p[3]}
    assert colours == {(255, 255, 255)}


def test_shadow_is_a_quarter_colour_one_twelfth_down_and_right(modern):
    text = Quarnel.parse("l")
    plain = pixels(render(modern, text, 30, 30, LayoutOptions(24)))
    shadowed = pixels(render(modern, text, 30, 30, LayoutOptions(24).with_shadow(True)))
    full = [(x, y) for y, row in enumerate(plain) for x, p in enumerate(row) if p[3] == 255]
    assert full
    for x, y in full:
        assert shadowed[y][x] == (255, 255, 255, 255)
        if plain[y + 2][x + 2][3] == 0:
            assert shadowed[y + 2][x + 2] == (63, 63, 63, 255)


def test_with_shadow_leaves_the_receiver_unchanged(modern):
    options = LayoutOptions(16)
    options.with_shadow(True)
    options.with_align("right").with_max_width(1).with_line_spacing(30)
    text = Quarnel.parse("Shadow?\nno")
    assert render(modern, text, 60, 32, options).data() == render(modern, text, 60, 32, LayoutOptions(16)).data()
    assert render(modern, text, 60, 32, options.with_shadow(True)).data() != render(modern, text, 60, 32, options).data()


def test_colour_bytes_are_red_green_blue_alpha(modern):
    colours = {p for row in pixels(render(modern, Quarnel.parse("§cI"), 12, 16, LayoutOptions(12))) for p in row if p[3] == 255}
    assert colours == {(255, 85, 85, 255)}


def test_formatting_flags_are_not_drawn(modern):
    plain = render(modern, Quarnel.parse("Some text"), 80, 16, LayoutOptions(16)).data()
    assert render(modern, Quarnel.parse("§n§m§kSome text"), 80, 16, LayoutOptions(16)).data() == plain


@pytest.mark.parametrize("size", [1e5, 1e30, math.inf, -math.inf, math.nan, -16.0, 0.0])
@pytest.mark.parametrize("shadow", [False, True])
def test_extreme_sizes_are_safe(modern, size, shadow):
    options = LayoutOptions(size).with_shadow(shadow).with_max_width(size).with_align("center")
    result = render(modern, Quarnel.parse("§lWide\n§oglyphs"), 64, 48, options)
    # White over its grey shadow stays grey; the family drawing writes white only.
    assert is_grey(result.data())
    family = render_family(modern, "Wg\u65e5", 64, 48, size, FontFamily.Minecraft)
    assert is_grey(family.data()) and set(family.data()[0::4]) <= {0, 255}
    if not 0 < size < 1e6:
        assert result.data() == bytes(64 * 48 * 4) and family.data() == bytes(64 * 48 * 4)


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, -1e30, 0.0])
def test_extreme_widths_and_spacings_are_safe(modern, value):
    options = LayoutOptions(16).with_max_width(value).with_line_spacing(value)
    data = render(modern, Quarnel.parse("a b c\nd"), 32, 32, options).data()
    assert is_grey(data) and set(data[0::4]) <= {0, 255}  # white text, no shadow


# --- render_family -------------------------------------------------------------------------


def test_render_family_ignores_line_feeds_and_codes(modern):
    def draw(text):
        return render_family(modern, text, 90, 20, 16.0, FontFamily.Minecraft).data()

    assert draw("A\nB") == draw("AB") == draw("A\t\u0085B")
    assert draw("\u00a7cRed") != draw("Red")
    assert {p[:3] for row in pixels(render_family(modern, "\u00a7cRed", 90, 20, 16.0, FontFamily.Minecraft))
            for p in row if p[3]} == {(255, 255, 255)}


def test_render_family_space_advances_two_fifths_of_the_size(modern):
    def first_column_after(prefix):
        rows = pixels(render_family(modern, prefix + "I", 90, 20, 20.0, FontFamily.Minecraft))
        return min(x for row in rows for x, p in enumerate(row) if p[3])

    assert first_column_after(" ") - first_column_after("") == 8  # 0.4 x 20, not the face's 400 units


def test_render_family_alphabets(modern):
    def draw(text, family):
        return render_family(modern, text, 40, 20, 16.0, family).data()

    assert draw("ab", FontFamily.Enchanting) != draw("ab", FontFamily.Minecraft)
    assert draw("ab", FontFamily.Illager) not in (draw("ab", FontFamily.Enchanting), draw("ab", FontFamily.Minecraft))
    # Digits have no Enchanting glyph: they draw the fallback glyph, as an unmapped character does.
    assert draw("1", FontFamily.Enchanting) == draw("7", FontFamily.Enchanting) == draw("\u4e00", FontFamily.Enchanting)
    assert draw("1", FontFamily.Enchanting) != draw("1", FontFamily.Illager)


def test_render_family_later_glyph_replaces_the_earlier(modern):
    # At size 3.5 the anti-aliased edges of "M" and "W" overlap. Both glyphs start at their pen, so
    # in "MW" the "W" is its own image moved by the whole pixels of the pen; in the overlap it wins
    # wherever its coverage is not zero, even where it is fainter than the "M".
    size = 3.5
    first = pixels(render_family(modern, "M", 12, 4, size, FontFamily.Minecraft))
    second = pixels(render_family(modern, "W", 12, 4, size, FontFamily.Minecraft))
    both = pixels(render_family(modern, "MW", 12, 4, size, FontFamily.Minecraft))
    shift = int(modern.measure_family("M", size, FontFamily.Minecraft))
    fainter = 0
    for y in range(4):
        for x in range(12):
            later = second[y][x - shift] if x >= shift else (0, 0, 0, 0)
            assert both[y][x] == (later if later[3] else first[y][x])
            fainter += 0 < later[3] < first[y][x][3]
    assert fainter > 0


# --- reference images ----------------------------------------------------------------------

SCENES = {
    "modern-16-centre-shadow-wrap": lambda: render(
        FontSystem.modern(),
        Quarnel.parse("§6Gold §lbold§r and §oitalic§r, §9blue §cred§r: a message that wraps, centred, with a shadow."),
        240, 80, LayoutOptions(16).with_max_width(230).with_align("center").with_shadow(True)),
    "legacy-12-left": lambda: render(
        FontSystem.legacy(), Quarnel.parse("Hello, World! 0123456789\n§cred §agreen §bâêîôû ÆØß"), 200, 32,
        LayoutOptions(12)),
    "legacy-36-right-shadow": lambda: render(
        FontSystem.legacy(), Quarnel.parse("§eBig§r\n§lBold§r §oslant"), 200, 80,
        LayoutOptions(36).with_align("right").with_shadow(True).with_line_spacing(2)),
    "modern-8-scripts": lambda: render(
        FontSystem.modern(), Quarnel.parse("Tiny 8px: \u65e5\u672c\u8a9e \u03a9\u00e9\u0416 \U0001F525 \ud55c\uae00"),
        140, 12, LayoutOptions(8)),
    "family-24": lambda: render_family(FontSystem.modern(), "Enchanting table", 250, 28, 24.0, FontFamily.Enchanting),
    "decorations-12-shadow": lambda: render(
        FontSystem.modern(), Quarnel.parse("§nUnderlined§r, §mstruck§r, §n§mboth§r and §l§n§mbold§r §6§m----------"),
        320, 14, LayoutOptions(12).with_shadow(True).with_decorations(True)),
    "decorations-24-bold": lambda: render(
        FontSystem.legacy(), Quarnel.parse("§c§nUnder §l§mStrike§r\n§e§n§mBoth §lbold§r §ogy"), 240, 50,
        LayoutOptions(24).with_decorations(True)),
    "decorations-24-shadow-centre": lambda: render(
        FontSystem.modern(), Quarnel.parse("§9§nA link§r\n§m--------§r\n§a§l§n§mall of it"), 200, 72,
        LayoutOptions(24).with_shadow(True).with_align("center").with_decorations(True)),
}


def to_png(result):
    from PIL import Image

    return Image.frombytes("RGBA", (result.width, result.height), result.data())


@pytest.mark.parametrize("name", sorted(SCENES))
def test_reference_image(name):
    pytest.importorskip("PIL")
    from PIL import Image, ImageChops

    actual = to_png(SCENES[name]())
    path = REFERENCE / f"{name}.png"
    expected = Image.open(path).convert("RGBA") if path.exists() else None
    if expected is not None and expected.tobytes() == actual.tobytes() and expected.size == actual.size:
        return
    if os.environ.get("QUARNEL_UPDATE_REFERENCE") == "1":
        # Only an image that changed is rewritten, and the run says so rather than passing.
        REFERENCE.mkdir(exist_ok=True)
        actual.save(path)
        pytest.fail(f"rewrote {path}; look at it, then run again without QUARNEL_UPDATE_REFERENCE")
    if expected is None:
        pytest.fail(f"{path} is missing; QUARNEL_UPDATE_REFERENCE=1 writes it")
    out = pathlib.Path(tempfile.mkdtemp(prefix=f"quarnel-{name}-"))
    actual.save(out / "actual.png")
    if expected.size == actual.size:
        ImageChops.difference(expected, actual).convert("RGB").point(lambda v: 255 if v else 0).save(out / "difference.png")
    pytest.fail(f"{name} differs from {path}; new image and difference in {out}")
