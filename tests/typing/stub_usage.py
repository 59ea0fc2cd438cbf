"""What type checkers see through quarnel.pyi; checked by `mypy --strict`, never run.

stubtest compares names and parameters with the built module but not result types, and it
cannot tell what a checker must refuse. The assert_type lines pin the results; each
`type: ignore[code]` marks a use that must stay an error (strict mode reports an ignore that
is no longer needed).
"""

import sys

from typing_extensions import assert_type

from quarnel import (
    Color,
    FontFamily,
    FontSystem,
    LayoutOptions,
    Quarnel,
    RenderResult,
    Span,
    SpanBuilder,
    Style,
    TextLayout,
    TextLine,
    count_visible_chars,
    layout,
    named_colors,
    render,
    render_family,
    strip_codes,
)


def text_classes() -> None:
    q = Quarnel.parse("§aHi")
    assert_type(Quarnel(), Quarnel)
    assert_type(Quarnel.parse_json('{"text":"x"}'), Quarnel)
    assert_type(q.spans(), list[Span])
    assert_type(len(q), int)
    assert_type(q.to_html(), str)
    assert_type(q.to_ansi(), str)
    assert_type(Quarnel.from_component({"text": "x"}, translations={"k": "v"}, game_codes=True), Quarnel)
    assert_type(Quarnel.from_json('{"text":"x"}', translations=None), Quarnel)
    assert_type(Quarnel.from_legacy("&aHi", code_char="&", hex_colors=True), Quarnel)
    assert_type(q.to_legacy_exact(hex_colors=False), str)
    q.to_legacy_exact(False)  # type: ignore[call-arg]
    Quarnel.from_json("{}", translations=[("k", "v")])  # type: ignore[arg-type]
    assert_type(q.is_empty(), bool)
    assert_type(q.concat(q), Quarnel)
    builder = q.span("x").color("gold").bold().italic().underlined().strikethrough().obfuscated()
    assert_type(builder.then("y"), SpanBuilder)
    assert_type(builder.build(), Quarnel)
    span = q.spans()[0]
    assert_type(span.text, str)
    assert_type(span.color, Color | None)
    assert_type(span.style, Style)
    assert_type(span.style.obfuscated, bool)
    color = span.color
    if color is not None:
        assert_type(color.rgb, tuple[int, int, int])
        assert_type(color.name, str | None)
        assert_type(color.code, str | None)
        assert_type(color.to_hex(), str)
    assert_type(strip_codes("§aHi"), str)
    assert_type(count_visible_chars("§aHi"), int)
    assert_type(named_colors(), list[tuple[str, str, tuple[int, int, int]]])


def refused_text_uses(q: Quarnel, span: Span) -> None:
    Span()  # type: ignore[call-arg]
    Style(1)  # type: ignore[arg-type]
    Quarnel("§a")  # type: ignore[call-arg]
    q.concat("x")  # type: ignore[arg-type]
    span.text = "y"  # type: ignore[misc]
    span.color.name  # type: ignore[union-attr]


class FloatLike:
    """What NumPy's scalars offer: a number type the stubs must accept without knowing it."""

    def __float__(self) -> float:
        return 16.0


class IndexLike:
    def __index__(self) -> int:
        return 40


def fonts_and_rendering(fs: FontSystem) -> None:
    assert_type(FontSystem.modern(), FontSystem)
    assert_type(fs.legacy(), FontSystem)
    assert_type(FontFamily.Enchanting, FontFamily)
    assert_type(int(FontFamily.Illager), int)
    assert_type(FontFamily.Enchanting == 1, bool)
    assert_type(fs.measure("Ai", 16), float)
    assert_type(fs.measure("Ai", FloatLike()), float)
    assert_type(fs.measure_family("ab", 16.0, FontFamily.Enchanting), float)
    assert_type(fs.ascent_ratio(), float)
    options = LayoutOptions(16).with_max_width(200).with_shadow(True).with_align("center").with_line_spacing(2)
    result = render(fs, Quarnel.parse("x"), 200, IndexLike(), options)
    assert_type(result, RenderResult)
    assert_type(render_family(fs, "x", 10, 10, 8, FontFamily.Illager), RenderResult)
    assert_type(result.width, int)
    assert_type(result.data(), bytes)
    if sys.version_info >= (3, 12):
        assert_type(memoryview(result), memoryview[int])
    laid_out = layout(fs, Quarnel.parse("x"), options.with_decorations(True).with_obfuscation(2**70))
    assert_type(laid_out, TextLayout)
    assert_type(laid_out.lines, tuple[TextLine, ...])
    assert_type(laid_out.line_count, int)
    assert_type(laid_out.lines[0].baseline, float)
    assert_type(laid_out.lines[0].text, str)
    assert_type(fs.measure_text(Quarnel.parse("§lx"), 16), float)


def refused_font_uses(fs: FontSystem) -> None:
    FontSystem()  # type: ignore[call-arg]
    FontFamily.Minecraft < FontFamily.Illager  # type: ignore[operator]
    FontFamily.Minecraft = FontFamily.Illager  # type: ignore[misc]
    fs.measure_family("x", 16, 0)  # type: ignore[arg-type]
    fs.measure("x", "16")  # type: ignore[arg-type]
    render(fs, "§ax", 10, 10, LayoutOptions(8))  # type: ignore[arg-type]
    render(fs, Quarnel(), 10.0, 10, LayoutOptions(8))  # type: ignore[arg-type]
    LayoutOptions(8).with_shadow(1)  # type: ignore[arg-type]
    LayoutOptions(8).with_obfuscation(1.5)  # type: ignore[arg-type]
    fs.measure_text("x", 16)  # type: ignore[arg-type]
    layout(fs, "x", LayoutOptions(8))  # type: ignore[arg-type]
    layout(fs, Quarnel(), LayoutOptions(8)).width = 3.0  # type: ignore[misc]
