"""Minecraft formatted chat text: legacy "§" codes and _JSON text components, measured and
rendered to RGBA images with embedded pixel fonts."""

import sys
from collections.abc import Mapping
from collections.abc import Callable, Sequence
from typing import Any, ClassVar, Final, Literal, SupportsFloat, SupportsIndex, final

from typing_extensions import Never, TypeAlias

__all__ = [
    "Quarnel",
    "SpanBuilder",
    "Span",
    "Color",
    "Style",
    "strip_codes",
    "count_visible_chars",
    "named_colors",
    "FontFamily",
    "FontSystem",
    "LayoutOptions",
    "RenderResult",
    "render",
    "render_family",
]

__version__: Final[str]
"""The package version, as the installed distribution's metadata gives it."""

def _restore(class_name: str, state: object, /) -> Any:
    """The object a ``__reduce__`` described; pickle and copy call it, nothing else should."""

# What a float parameter accepts: a float, an int, or an object with __float__ or __index__;
# the value is rounded to a 32-bit float.
_Float: TypeAlias = SupportsFloat | SupportsIndex
# What an integer parameter accepts: an int or an object with __index__, 0 to 4294967295.
_UInt32: TypeAlias = SupportsIndex
# What a seed accepts: an int (or a subclass) of any size; used modulo 2**64.
_Seed: TypeAlias = int

@final
class Quarnel:
    """Formatted text: an ordered list of styled spans.

    ``Quarnel()`` is empty. ``len()`` counts the characters of the plain text (not spans, not
    bytes), so text without visible characters is false. ``str()`` is ``plain_text()``, repr is
    ``Quarnel('<plain text>')``, and equality is identity.
    """

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls) -> Quarnel:
        """An empty text with no spans."""

    @staticmethod
    def parse(text: str) -> Quarnel:
        """Read legacy-coded text ("§" and a code character, as in ``"§aHello §lWorld"``)."""

    @staticmethod
    def parse_json(json: str) -> Quarnel:
        """Read a _JSON text component (object, array or string).

        Raises ValueError "invalid _JSON: <reason> at line <l> column <c>" for malformed _JSON;
        valid _JSON that holds no component gives an empty text.
        """

    @staticmethod
    def from_component(
        component: object, *, translations: Mapping[str, str] | None = None, game_codes: bool = False
    ) -> Quarnel:
        """Read an already-decoded _JSON text component, as ``json.loads`` gives it.

        ``component`` is typed ``object`` so that TypedDicts and ``Any`` from ``json.loads`` pass;
        what it may hold is checked at run time.

        The result equals ``from_json(json.dumps(component), ...)`` for every value _JSON can hold:
        dict, list (or tuple), str, bool, int, float and None, nested at most 127 deep. Anything
        else raises TypeError naming its path, e.g. "component['extra'][2]: 'set' object is not
        a _JSON value", "component: 'int' object is not a _JSON key", "component['x']: nan is not
        a _JSON value". ValueError for a container inside itself ("<path>: circular reference"),
        for nesting past 127 levels ("<path>: recursion limit exceeded (arrays and objects
        nested more than 127 deep)"), for an int beyond a double ("<path>: number out of
        range"), and for a tree of more than 4194304 values or 64 MiB of text, counting a shared
        object each time it occurs ("component is too large: ..."). The options are those of
        ``from_json``.
        """

    @staticmethod
    def from_json(json: str, *, translations: Mapping[str, str] | None = None, game_codes: bool = False) -> Quarnel:
        """``parse_json`` with options; without them it gives exactly what ``parse_json`` gives.

        ``translations`` (a Mapping, such as a language file loaded with json): a "translate"
        component whose key it holds shows its format, "%s" taking the "with" arguments in
        order, "%1$s" to "%99$s" by number, "%%" a percent sign; each argument is a component
        inheriting the translate component's colour and flags, read once however often it is
        used; a missing argument is empty. A key it lacks shows the "fallback" string,
        formatted, else the key. A "score" with a "value" shows the value and a "keybind" its
        key's translation, else the key. Each key the document holds is looked up once as
        ``mapping[key]`` (KeyError: missing; any other exception propagates); a value that is
        not a str raises TypeError "translations['<key>']: 'int' object is not a str". What
        translations add (each use of a format, counted in full, and each further copy of an
        argument used more than once, a character and a span counting one each) past 1,000,000
        raises ValueError "translated text exceeds the limit of 1000000 characters".

        ``game_codes``: legacy codes in texts apply as the game draws them: the text starts in
        the component's style, a colour code sets the colour and clears all five flags, a
        formatting code sets its flag, "§r" returns to the component's style, and unknown codes
        and a final lone "§" are dropped, so no code is left in the spans.
        """

    @staticmethod
    def from_legacy(text: str, *, code_char: str = "\xa7", hex_colors: bool = False) -> Quarnel:
        """The legacy reader with options; with the defaults it gives exactly what ``parse`` gives.

        ``code_char``: the one character that introduces codes instead of "§" (most often "&";
        "§" is then text). ValueError "argument 'code_char': expected one character, got <n>"
        for any other length. A code character other than "§" is a code only before a colour,
        formatting or reset code (either case) or a complete hex colour code, and ordinary text
        elsewhere ("AT&T", "fish & chips"; "&&a" is "&" then the code "&a"); "§" drops an unknown
        code as ``parse`` does. ``hex_colors``: also read the code character, "x" and six pairs of
        the code character and a hex digit ("&x&f&f&a&a&0&0"), and the code character, "#" and
        six hex digits ("&#ffaa00"), either case, as an RGB colour code that clears the flags;
        an incomplete sequence reads as the codes it is made of, and with a code character other
        than "§" its opening "&x" or "&#" stays text.
        """

    def plain_text(self) -> str:
        """The texts of all spans joined, without codes."""

    def to_legacy(self) -> str:
        """The spans written as legacy "§" codes."""

    def to_legacy_exact(self, *, hex_colors: bool = True) -> str:
        """The spans as legacy codes that read back to every character's colour and flags.

        "§r" is written wherever a flag or the colour must be switched off, a colour code before
        the flags; spans with empty text are left out. RGB colours are written as "§x" and six
        "§" hex digit pairs with ``hex_colors``, else as the nearest named colour.
        ``Quarnel.from_legacy(t.to_legacy_exact(), hex_colors=True)`` keeps each character's
        colour and flags, unless a span's text itself holds a "§".
        """

    def to_json(self) -> str:
        """The spans written as a compact _JSON text component; ``{"text":""}`` when empty."""

    def to_html(self) -> str:
        """The spans as HTML, one fragment per span with non-empty text.

        A span without colour or formatting is its escaped text alone; any other span is
        ``<span class="obfuscated" style="color:#rrggbb;font-weight:bold;font-style:italic;text-decoration:underline line-through">text</span>``
        where the class appears only for obfuscated text, the style attribute only when it has a
        declaration, and each declaration only when its colour or flag is set (lower-case hex;
        the table value of a named colour; underline and strikethrough alone give
        ``text-decoration:underline`` or ``text-decoration:line-through``). ``& < > " '`` become
        ``&amp; &lt; &gt; &quot; &#39;`` and every line feed becomes ``<br>``. No spans give "".
        ``Quarnel.parse("§c<Hi> §lyou").to_html()`` is
        ``<span style="color:#ff5555">&lt;Hi&gt; </span><span style="color:#ff5555;font-weight:bold">you</span>``.
        """

    def to_ansi(self) -> str:
        """The spans for a terminal, with 24-bit colour escape sequences.

        Each span with non-empty text is ``ESC[0`` (reset, so no style leaks from the span
        before), then ``;38;2;R;G;B`` for its colour (decimal; the table value of a named
        colour), ``;1`` bold, ``;3`` italic, ``;4`` underlined, ``;9`` strikethrough, ``;5``
        obfuscated (slow blink, standing in for the game's animated glyphs), each only when set,
        then ``m`` and the text. Control characters other than line feed and tab
        (U+0000-U+001F, U+007F-U+009F) are dropped, so text cannot carry escape sequences of
        its own. The output ends with ``ESC[0m``; a text with nothing to show gives "".
        ``Quarnel.parse("§cHi §lyou").to_ansi()`` is
        ``ESC[0;38;2;255;85;85mHi ESC[0;38;2;255;85;85;1myouESC[0m`` (ESC being U+001B).
        """

    def spans(self) -> list[Span]:
        """A new list with a copy of every span, in order."""

    def is_empty(self) -> bool:
        """True when no span has non-empty text."""

    def concat(self, other: Quarnel) -> Quarnel:
        """A new text: this one's spans followed by ``other``'s. Neither operand changes."""

    def span(self, text: str) -> SpanBuilder:
        """A builder holding copies of these spans and a new plain span with ``text``."""

    def __len__(self) -> int:
        """The number of characters (code points) of the plain text."""

@final
class SpanBuilder:
    """Builds formatted text step by step: ``q.span("Hi ").color("gold").bold().then("all").build()``.

    Every call moves the builder's state into the object it returns and leaves the builder it
    was called on empty; an empty builder gives empty results and never raises. Made by
    ``Quarnel.span``; there is no constructor.
    """

    def __new__(cls, _no_constructor: Never, /) -> SpanBuilder:
        """Raises TypeError "No constructor defined for SpanBuilder"."""

    def color(self, color: str) -> SpanBuilder:
        """Colour the current span: "#rrggbb" or a colour name; text that does not parse is ignored."""

    def font(self, font: str | None) -> SpanBuilder:
        """Give the current span a font (a resource id; ValueError if it is not one); None unsets it."""

    def insertion(self, insertion: str | None) -> SpanBuilder:
        """Give the current span a shift-click insertion; None unsets it."""

    def shadow_color(self, shadow_color: int | None) -> SpanBuilder:
        """Give the current span an ARGB shadow colour (-2**31 to 2**32 - 1); None unsets it."""

    def click(self, click: ClickEvent | None) -> SpanBuilder:
        """Give the current span a click event; None unsets it."""

    def hover(self, hover: HoverEvent | None) -> SpanBuilder:
        """Give the current span a hover event; None unsets it."""

    def bold(self) -> SpanBuilder:
        """Make the current span bold."""

    def italic(self) -> SpanBuilder:
        """Make the current span italic."""

    def underlined(self) -> SpanBuilder:
        """Underline the current span."""

    def strikethrough(self) -> SpanBuilder:
        """Strike the current span through."""

    def obfuscated(self) -> SpanBuilder:
        """Make the current span obfuscated."""

    def then(self, text: str) -> SpanBuilder:
        """Finish the current span (even when empty) and start a new plain one with ``text``."""

    def build(self) -> Quarnel:
        """Finish the current span and return all spans as a new text."""

@final
class Span:
    """One styled run of text, read-only. Obtained from ``Quarnel.spans()``; no constructor."""

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> Span:
        """Raises TypeError "No constructor defined for Span"."""

    @property
    def text(self) -> str:
        """The span's text."""

    @property
    def color(self) -> Color | None:
        """A new ``Color`` with the span's colour, or None when it has none."""

    @property
    def style(self) -> Style:
        """A new ``Style`` with the span's five flags."""

    @property
    def font(self) -> str | None:
        """The span's font id with its namespace (``"minecraft:alt"``), or None."""

    @property
    def insertion(self) -> str | None:
        """The text a shift-click inserts into chat, or None."""

    @property
    def shadow_color(self) -> int | None:
        """The span's shadow colour as a signed 32-bit ARGB int, or None."""

    @property
    def click(self) -> ClickEvent | None:
        """The span's click event, or None."""

    @property
    def hover(self) -> HoverEvent | None:
        """The span's hover event, or None."""

@final
class Color:
    """A span's colour: one of the sixteen named chat colours or an RGB value. No constructor.

    repr is ``Color(name='dark_red')`` for a named colour, ``Color(r=255, g=170, b=0)`` otherwise.
    """

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> Color:
        """Raises TypeError "No constructor defined for Color"."""

    @property
    def r(self) -> int:
        """Red, 0 to 255 (the table value for a named colour)."""

    @property
    def g(self) -> int:
        """Green, 0 to 255."""

    @property
    def b(self) -> int:
        """Blue, 0 to 255."""

    @property
    def rgb(self) -> tuple[int, int, int]:
        """``(r, g, b)``."""

    @property
    def name(self) -> str | None:
        """The colour's name, such as "dark_red"; None for an RGB colour."""

    @property
    def code(self) -> str | None:
        """The one-character legacy code, such as "c" for red; None for an RGB colour."""

    @property
    def is_named(self) -> bool:
        """True for a named colour, False for an RGB colour."""

    def to_hex(self) -> str:
        """The colour as "#RRGGBB", upper-case digits (the table value for a named colour)."""

@final
class Style:
    """A span's five formatting flags, read-only. No constructor.

    repr is ``Style(bold=true, italic=false, underlined=false, strikethrough=false, obfuscated=false)``.
    """

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> Style:
        """Raises TypeError "No constructor defined for Style"."""

    @property
    def bold(self) -> bool:
        """Bold ("§l")."""

    @property
    def italic(self) -> bool:
        """Italic ("§o")."""

    @property
    def underlined(self) -> bool:
        """Underlined ("§n")."""

    @property
    def strikethrough(self) -> bool:
        """Struck through ("§m")."""

    @property
    def obfuscated(self) -> bool:
        """Obfuscated ("§k"): drawn like plain text by the renderer."""

def strip_codes(text: str) -> str:
    """``text`` without its legacy codes: every "§" and the character after it are removed."""

def count_visible_chars(text: str) -> int:
    """The number of characters ``strip_codes(text)`` keeps."""

def named_colors() -> list[tuple[str, str, tuple[int, int, int]]]:
    """The sixteen named colours in code order: ``(name, code, (r, g, b))``, from
    ``("black", "0", (0, 0, 0))`` to ``("white", "f", (255, 255, 255))``. A new list each call."""

@final
class FontFamily:
    """One of the three font families; its only objects are the three class attributes.

    ``int()`` gives 0, 1 or 2, and ``==`` compares with another member or an integer
    (``FontFamily.Enchanting == 1``). Members cannot be ordered or hashed. No constructor.
    """

    Minecraft: Final[FontFamily]
    """The main font (value 0), in the font system's own version."""
    Enchanting: Final[FontFamily]
    """The Enchanting alphabet (value 1)."""
    Illager: Final[FontFamily]
    """The Illager alphabet (value 2)."""

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> FontFamily:
        """Raises TypeError "No constructor defined for FontFamily"."""

    def __int__(self) -> int:
        """The member's value: 0, 1 or 2."""

    def __eq__(self, other: object, /) -> bool:
        """Equal to a member or an integer of the same value; never equal to anything else."""

    def __ne__(self, other: object, /) -> bool:
        """The negation of ``==``."""

    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class FontSystem:
    """The main font of one version, measuring text. Faces load on first use and stay loaded
    while the object lives; keep one per version and reuse it. No constructor."""

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> FontSystem:
        """Raises TypeError "No constructor defined for FontSystem"; use ``legacy()`` or ``modern()``."""

    @staticmethod
    def legacy() -> FontSystem:
        """A font system with the legacy faces."""

    @staticmethod
    def modern() -> FontSystem:
        """A font system with the modern faces."""

    def measure(self, text: str, size: _Float) -> float:
        """The width of ``text`` in pixels at em size ``size``; legacy codes are skipped."""

    def measure_family(self, text: str, size: _Float, family: FontFamily) -> float:
        """The width of ``text`` in pixels in ``family``'s face; codes are measured as characters."""

    def ascent_ratio(self) -> float:
        """The ascent as a fraction of the em size (0.75 for both versions)."""

    def measure_text(self, text: Quarnel, size: _Float) -> float:
        """The width of ``text`` in pixels on one unwrapped line, each span in its own face (bold,
        italic); with line feeds, the widest line (NaN when a line's width is NaN, as with a NaN
        size). Equals ``layout(...).width`` without a maximum width."""

@final
class LayoutOptions:
    """Layout settings for ``render``: immutable; each ``with_`` method returns a changed copy.

    Defaults: left aligned, no maximum width, line spacing -1.0 (lines ``size - 1`` pixels
    apart), no shadow.
    """

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, size: _Float) -> LayoutOptions:
        """Options for text of em size ``size`` pixels."""

    def with_max_width(self, width: _Float) -> LayoutOptions:
        """A copy that wraps lines wider than ``width`` pixels."""

    def with_shadow(self, shadow: bool) -> LayoutOptions:
        """A copy that draws (or not) a drop shadow one twelfth of the size down and right."""

    def with_align(self, align: str) -> LayoutOptions:
        """A copy aligned "center" or "right" within the text block; any other text is left."""

    def with_line_spacing(self, spacing: _Float) -> LayoutOptions:
        """A copy whose lines are ``size + spacing`` pixels apart."""

    def with_decorations(self, on: bool) -> LayoutOptions:
        """A copy that draws (or not) the lines of underlined and struck-through text, in each
        glyph's colour (the shadow's in the shadow colour); the layout is unchanged."""

    def with_obfuscation(self, seed: _Seed) -> LayoutOptions:
        """A copy that draws each obfuscated character as a character of the same face with the
        same advance, chosen at random from ``seed`` (any int; equal modulo 2**64, equal choices).
        The layout is unchanged."""

@final
class TextLine:
    """One line of a ``TextLayout``. No constructor."""

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> TextLine:
        """Raises TypeError "No constructor defined for TextLine"."""

    @property
    def x(self) -> float:
        """Where the line starts: the pen position of its first character, in pixels."""

    @property
    def baseline(self) -> float:
        """The y of its baseline, in pixels from the top of the text block."""

    @property
    def width(self) -> float:
        """The sum of its characters' advances, spaces included, in pixels."""

    @property
    def text(self) -> str:
        """The plain text of its characters, spaces kept as laid out."""

@final
class TextLayout:
    """The layout ``render`` draws, without drawing it: made by ``layout``. No constructor."""

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> TextLayout:
        """Raises TypeError "No constructor defined for TextLayout"."""

    @property
    def width(self) -> float:
        """The text block's width: its widest line, in pixels; NaN when a line's width is NaN."""

    @property
    def height(self) -> float:
        """The text block's height, ``lines x size + (lines - 1) x spacing``, in pixels."""

    @property
    def line_count(self) -> int:
        """The number of lines, at least 1."""

    @property
    def lines(self) -> tuple[TextLine, ...]:
        """The lines from the top, as a new tuple of new objects."""

@final
class RenderResult:
    """A rendered RGBA image: rows from the top, four bytes (r, g, b, a) per pixel, not
    premultiplied. No constructor.

    It exports its pixels without copying through the buffer protocol, read-only, format "B"
    and shape ``(height, width, 4)``: ``memoryview(result)``, ``numpy.asarray(result)`` and
    ``PIL.Image.frombuffer("RGBA", (w, h), result, "raw", "RGBA", 0, 1)`` share its memory, which
    stays valid while any of them exists. Asking for a writable buffer raises BufferError.
    """

    def __reduce__(self) -> tuple[Any, ...]:
        """How pickle and copy take the object apart: ``(quarnel._restore, (class name, state))``."""

    def __new__(cls, _no_constructor: Never, /) -> RenderResult:
        """Raises TypeError "No constructor defined for RenderResult"."""

    @property
    def width(self) -> int:
        """The width in pixels."""

    @property
    def height(self) -> int:
        """The height in pixels."""

    def data(self) -> bytes:
        """A new copy of the pixels, ``width * height * 4`` bytes."""

    def to_bytes(self) -> bytes:
        """A new copy of the pixels, equal to ``data()``."""

    if sys.version_info >= (3, 12):
        # Older versions read the buffer through the type's slot, with no method to name.
        def __buffer__(self, flags: int, /) -> memoryview:
            """A read-only view of the pixels, shape ``(height, width, 4)``."""

def render(
    font_system: FontSystem, text: Quarnel, width: _UInt32, height: _UInt32, options: LayoutOptions
) -> RenderResult:
    """Lay ``text`` out and draw it into a new transparent ``width`` x ``height`` image.

    The text block's top-left corner is the image's; the first baseline is at 0.75 x size;
    whatever falls outside is clipped. Raises the module's internal-failure exception
    "capacity overflow" when ``width * height * 4`` exceeds 2**63 - 1.
    """

def layout(font_system: FontSystem, text: Quarnel, options: LayoutOptions) -> TextLayout:
    """The layout that ``render`` with these arguments draws: its block size and its lines."""

def render_family(
    font_system: FontSystem, text: str, width: _UInt32, height: _UInt32, size: _Float, family: FontFamily
) -> RenderResult:
    """Draw ``text`` in white on one line with ``family``'s face: no codes, layout or colours.

    Control characters are skipped (a line feed does not break the line).
    """

# --- The component tree (module attributes outside __all__) --------------------------------------

_JSON: TypeAlias = dict[str, "_JSON"] | list["_JSON"] | str | int | float | bool | None
"""A _JSON value as ``json.loads`` gives it."""

_TranslationArgument: TypeAlias = Component | str | bool | int | float | None
"""A translation argument: a component, or a primitive the game shows as Java prints it."""

_ClickAction: TypeAlias = Literal[
    "open_url", "open_file", "run_command", "suggest_command", "change_page", "copy_to_clipboard",
    "show_dialog", "custom",
]

@final
class ClickEvent:
    """What clicking a component does. Immutable; equal events compare and hash equal.

    ``value`` by action: open_url an http or https URI (as Java's URI parser takes one) of at
    most 8192 bytes; open_file a path; run_command and suggest_command a command without "§",
    control characters or DEL; change_page an int from 1; copy_to_clipboard the text; show_dialog
    a dialog id or an inline dialog (a dict); custom an id, with ``payload`` any _JSON.
    """

    def __new__(cls, action: _ClickAction, value: str | int | dict[str, _JSON], *, payload: _JSON = None) -> ClickEvent: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __hash__(self) -> int: ...
    @property
    def action(self) -> _ClickAction:
        """The action's name."""
    @property
    def value(self) -> str | int | dict[str, _JSON]:
        """The URL, path, command, page, text, dialog or custom id."""
    @property
    def payload(self) -> _JSON:
        """A custom event's payload, or None."""

@final
class HoverEvent:
    """What hovering over a component shows: a text, an item or an entity. Immutable; built by
    its three static methods (no constructor)."""

    def __new__(cls, _no_constructor: Never, /) -> HoverEvent:
        """Raises TypeError "No constructor defined for HoverEvent"."""
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __hash__(self) -> int: ...
    @staticmethod
    def show_text(text: Component | str) -> HoverEvent:
        """A hover that shows a component."""
    @staticmethod
    def show_item(
        id: str, *, count: int | None = None, components: dict[str, _JSON] | None = None, tag: str | None = None
    ) -> HoverEvent:
        """A hover that shows an item: its id (a resource id), count (1 to 99, 1 by default), data
        components as _JSON, and the SNBT ``tag`` of older texts."""
    @staticmethod
    def show_entity(type: str, uuid: str, *, name: Component | str | None = None) -> HoverEvent:
        """A hover that shows an entity: its type (a resource id), UUID text and optional name."""
    @property
    def action(self) -> Literal["show_text", "show_item", "show_entity"]: ...
    @property
    def text(self) -> Component | None:
        """show_text's component."""
    @property
    def id(self) -> str | None:
        """show_item's item id, show_entity's entity type."""
    @property
    def count(self) -> int | None:
        """show_item's count."""
    @property
    def components(self) -> dict[str, _JSON] | None:
        """show_item's data components."""
    @property
    def tag(self) -> str | None:
        """show_item's SNBT tag from an older text."""
    @property
    def uuid(self) -> str | None:
        """show_entity's UUID, as ``"eb121687-8b1a-4944-bd4d-e0a818d9dfe2"``."""
    @property
    def name(self) -> Component | None:
        """show_entity's name."""

@final
class Component:
    """A text component as the game holds it: one content, a style whose fields may each be unset
    (and then inherit), and children. Immutable; equal trees compare and hash equal; repr is a
    Python expression that builds it. A tree's JSON nests at most 127 levels.

    Built by the static methods for each content kind (no constructor), read with ``from_json``
    and ``from_object``, shown with ``flatten``.
    """

    def __new__(cls, _no_constructor: Never, /) -> Component:
        """Raises TypeError "No constructor defined for Component"."""
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __hash__(self) -> int: ...

    @staticmethod
    def text(
        text: str, *, color: str | Color | None = None, shadow_color: int | None = None, bold: bool | None = None,
        italic: bool | None = None, underlined: bool | None = None, strikethrough: bool | None = None,
        obfuscated: bool | None = None, font: str | None = None, insertion: str | None = None,
        click: ClickEvent | None = None, hover: HoverEvent | None = None,
        children: Sequence[Component | str] | None = None,
    ) -> Component:
        """A text component. The style keywords are those of every builder: ``color`` a colour
        name or "#rrggbb" (or a Color), ``shadow_color`` an ARGB int, the flags True, False or
        None (unset), ``font`` a resource id, ``children`` Components or strs."""
    @staticmethod
    def translatable(
        key: str, *, args: Sequence[_TranslationArgument] | None = None, fallback: str | None = None,
        color: str | Color | None = None, shadow_color: int | None = None, bold: bool | None = None,
        italic: bool | None = None, underlined: bool | None = None, strikethrough: bool | None = None,
        obfuscated: bool | None = None, font: str | None = None, insertion: str | None = None,
        click: ClickEvent | None = None, hover: HoverEvent | None = None,
        children: Sequence[Component | str] | None = None,
    ) -> Component:
        """A translatable component: a key, its arguments and a fallback format."""
    @staticmethod
    def score(
        name: str, objective: str, *, color: str | Color | None = None, shadow_color: int | None = None,
        bold: bool | None = None, italic: bool | None = None, underlined: bool | None = None,
        strikethrough: bool | None = None, obfuscated: bool | None = None, font: str | None = None,
        insertion: str | None = None, click: ClickEvent | None = None, hover: HoverEvent | None = None,
        children: Sequence[Component | str] | None = None,
    ) -> Component:
        """A score: a score holder's name (or "*") and an objective."""
    @staticmethod
    def selector(
        pattern: str, *, separator: Component | str | None = None, color: str | Color | None = None,
        shadow_color: int | None = None, bold: bool | None = None, italic: bool | None = None,
        underlined: bool | None = None, strikethrough: bool | None = None, obfuscated: bool | None = None,
        font: str | None = None, insertion: str | None = None, click: ClickEvent | None = None,
        hover: HoverEvent | None = None, children: Sequence[Component | str] | None = None,
    ) -> Component:
        """An entity selector and the separator between the names it finds."""
    @staticmethod
    def keybind(
        key: str, *, color: str | Color | None = None, shadow_color: int | None = None, bold: bool | None = None,
        italic: bool | None = None, underlined: bool | None = None, strikethrough: bool | None = None,
        obfuscated: bool | None = None, font: str | None = None, insertion: str | None = None,
        click: ClickEvent | None = None, hover: HoverEvent | None = None,
        children: Sequence[Component | str] | None = None,
    ) -> Component:
        """A key binding, such as ``"key.jump"``."""
    @staticmethod
    def nbt(
        path: str, *, entity: str | None = None, block: str | None = None, storage: str | None = None,
        interpret: bool = False, plain: bool = False, separator: Component | str | None = None,
        color: str | Color | None = None, shadow_color: int | None = None, bold: bool | None = None,
        italic: bool | None = None, underlined: bool | None = None, strikethrough: bool | None = None,
        obfuscated: bool | None = None, font: str | None = None, insertion: str | None = None,
        click: ClickEvent | None = None, hover: HoverEvent | None = None,
        children: Sequence[Component | str] | None = None,
    ) -> Component:
        """An NBT path read from exactly one source: an entity, a block position or a storage id."""
    @staticmethod
    def sprite(
        sprite: str, *, atlas: str | None = None, fallback: Component | str | None = None,
        color: str | Color | None = None, shadow_color: int | None = None, bold: bool | None = None,
        italic: bool | None = None, underlined: bool | None = None, strikethrough: bool | None = None,
        obfuscated: bool | None = None, font: str | None = None, insertion: str | None = None,
        click: ClickEvent | None = None, hover: HoverEvent | None = None,
        children: Sequence[Component | str] | None = None,
    ) -> Component:
        """An atlas sprite object (``atlas`` defaults to "minecraft:blocks")."""
    @staticmethod
    def player_head(
        player: str | dict[str, _JSON], *, hat: bool = True, fallback: Component | str | None = None,
        color: str | Color | None = None, shadow_color: int | None = None, bold: bool | None = None,
        italic: bool | None = None, underlined: bool | None = None, strikethrough: bool | None = None,
        obfuscated: bool | None = None, font: str | None = None, insertion: str | None = None,
        click: ClickEvent | None = None, hover: HoverEvent | None = None,
        children: Sequence[Component | str] | None = None,
    ) -> Component:
        """A player head object: a name (at most 16 characters) or a profile dict."""

    @staticmethod
    def from_json(json: str) -> Component:
        """Reads _JSON text of either dialect; ValueError "invalid _JSON: ..." for a syntax fault."""
    @staticmethod
    def from_object(obj: _JSON) -> Component:
        """Reads what ``json.loads`` gives; TypeError or ValueError naming the path otherwise."""
    def to_json(self) -> str:
        """The compact _JSON the game writes since 1.21.5."""
    def to_object(self) -> _JSON:
        """``json.loads(self.to_json())``, without the text."""
    def flatten(
        self, *, translations: Mapping[str, str] | None = None, game_codes: bool = True,
        resolver: Callable[[Component], Component | str | None] | None = None,
    ) -> Quarnel:
        """The spans the game shows: styles inherited, translations formatted, codes applied."""

    @property
    def kind(self) -> Literal["text", "translatable", "score", "selector", "keybind", "nbt", "object"]: ...
    @property
    def literal(self) -> str | None:
        """A text component's text."""
    @property
    def key(self) -> str | None:
        """A translatable's or keybind's key."""
    @property
    def args(self) -> tuple[_TranslationArgument, ...] | None: ...
    @property
    def fallback(self) -> str | Component | None:
        """A translatable's fallback format (str), or an object's fallback (Component)."""
    @property
    def name(self) -> str | None: ...
    @property
    def objective(self) -> str | None: ...
    @property
    def pattern(self) -> str | None: ...
    @property
    def separator(self) -> Component | None: ...
    @property
    def path(self) -> str | None: ...
    @property
    def interpret(self) -> bool | None: ...
    @property
    def plain(self) -> bool | None: ...
    @property
    def entity(self) -> str | None: ...
    @property
    def block(self) -> str | None: ...
    @property
    def storage(self) -> str | None: ...
    @property
    def sprite_id(self) -> str | None:
        """A sprite object's sprite id."""
    @property
    def atlas(self) -> str | None: ...
    @property
    def player(self) -> str | dict[str, _JSON] | None: ...
    @property
    def hat(self) -> bool | None: ...
    @property
    def color(self) -> Color | None: ...
    @property
    def shadow_color(self) -> int | None: ...
    @property
    def bold(self) -> bool | None: ...
    @property
    def italic(self) -> bool | None: ...
    @property
    def underlined(self) -> bool | None: ...
    @property
    def strikethrough(self) -> bool | None: ...
    @property
    def obfuscated(self) -> bool | None: ...
    @property
    def font(self) -> str | None: ...
    @property
    def insertion(self) -> str | None: ...
    @property
    def click(self) -> ClickEvent | None: ...
    @property
    def hover(self) -> HoverEvent | None: ...
    @property
    def children(self) -> tuple[Component, ...]: ...

    def with_color(self, color: str | Color | None) -> Component: ...
    def with_shadow_color(self, shadow_color: int | None) -> Component: ...
    def with_bold(self, bold: bool | None) -> Component: ...
    def with_italic(self, italic: bool | None) -> Component: ...
    def with_underlined(self, underlined: bool | None) -> Component: ...
    def with_strikethrough(self, strikethrough: bool | None) -> Component: ...
    def with_obfuscated(self, obfuscated: bool | None) -> Component: ...
    def with_font(self, font: str | None) -> Component: ...
    def with_insertion(self, insertion: str | None) -> Component: ...
    def with_click(self, click: ClickEvent | None) -> Component: ...
    def with_hover(self, hover: HoverEvent | None) -> Component: ...
    def with_children(self, children: Sequence[Component | str] | None) -> Component: ...
