"""The text classes: Quarnel, SpanBuilder, Span, Color and Style."""

import json
import pathlib
import re

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quarnel
from hostile import StrSub
from quarnel import Color, Quarnel, Span, SpanBuilder, Style

S = "\u00a7"
PLAIN = "Style(bold=false, italic=false, underlined=false, strikethrough=false, obfuscated=false)"
BOLD = "Style(bold=true, italic=false, underlined=false, strikethrough=false, obfuscated=false)"


def describe(span):
    """A span as plain data: (text, colour, flags), the colour as a name or an RGB triple."""
    color = span.color
    if color is not None:
        color = color.name if color.is_named else color.rgb
    style = span.style
    flags = (style.bold, style.italic, style.underlined, style.strikethrough, style.obfuscated)
    return span.text, color, flags


def described(q):
    return [describe(s) for s in q.spans()]


def first_span(legacy):
    return Quarnel.parse(legacy).spans()[0]


NONE5 = (False,) * 5
BOLD5 = (True, False, False, False, False)


# --- construction, class properties ---------------------------------------------------------

def test_empty_quarnel():
    q = Quarnel()
    assert q.spans() == []
    assert len(q) == 0 and not q and q.is_empty()
    assert str(q) == "" and q.plain_text() == "" and q.to_legacy() == ""
    assert repr(q) == "Quarnel('')"
    assert q.to_json() == '{"text":""}'


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((1,), {}, "Quarnel.__new__() takes 0 positional arguments but 1 was given"),
        ((1, 2), {}, "Quarnel.__new__() takes 0 positional arguments but 2 were given"),
        ((), {"text": ""}, "Quarnel.__new__() got an unexpected keyword argument 'text'"),
    ],
)
def test_quarnel_constructor_takes_nothing(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        Quarnel(*args, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("cls", [Span, Color, Style, SpanBuilder])
@pytest.mark.parametrize("args", [(), ("x",)])
def test_only_quarnel_is_constructible(cls, args):
    with pytest.raises(TypeError) as info:
        cls(*args)
    assert str(info.value) == f"No constructor defined for {cls.__name__}"


ALL_CLASSES = [Quarnel, SpanBuilder, Span, Color, Style]


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_class_identity(cls):
    assert cls.__module__ == "builtins"
    assert cls is getattr(quarnel, cls.__name__)
    assert not cls.__doc__  # Quarnel's doc slot holds only its text signature
    assert "__dict__" not in dir(cls)
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})


def test_only_quarnel_carries_a_constructor_signature():
    assert Quarnel.__text_signature__ == "()"
    for cls in (SpanBuilder, Span, Color, Style):
        assert cls.__text_signature__ is None


SIGNATURES = [
    (Quarnel, "parse", "(text)"),
    (Quarnel, "parse_json", "(json)"),
    (Quarnel, "plain_text", "($self)"),
    (Quarnel, "to_legacy", "($self)"),
    (Quarnel, "to_json", "($self)"),
    (Quarnel, "spans", "($self)"),
    (Quarnel, "is_empty", "($self)"),
    (Quarnel, "concat", "($self, other)"),
    (Quarnel, "span", "($self, text)"),
    (Color, "to_hex", "($self)"),
    (SpanBuilder, "color", "($self, color)"),
    (SpanBuilder, "bold", "($self)"),
    (SpanBuilder, "italic", "($self)"),
    (SpanBuilder, "underlined", "($self)"),
    (SpanBuilder, "strikethrough", "($self)"),
    (SpanBuilder, "obfuscated", "($self)"),
    (SpanBuilder, "then", "($self, text)"),
    (SpanBuilder, "build", "($self)"),
    (SpanBuilder, "font", "($self, font)"),
    (SpanBuilder, "insertion", "($self, insertion)"),
    (SpanBuilder, "shadow_color", "($self, shadow_color)"),
    (SpanBuilder, "click", "($self, click)"),
    (SpanBuilder, "hover", "($self, hover)"),
]


@pytest.mark.parametrize("cls, name, signature", SIGNATURES)
def test_text_signatures(cls, name, signature):
    member = getattr(cls, name)
    assert member.__text_signature__ == signature
    assert member.__doc__ is None


@pytest.mark.parametrize(
    "cls, expected",
    [
        (Quarnel, {n for _, n, _ in SIGNATURES[:9]} | {"to_html", "to_ansi", "from_component", "from_json",
                                                        "from_legacy", "to_legacy_exact"}),
        (SpanBuilder, {n for c, n, _ in SIGNATURES if c is SpanBuilder}),
        (Span, {"text", "color", "style", "font", "insertion", "shadow_color", "click", "hover"}),
        (Color, {"r", "g", "b", "rgb", "name", "code", "is_named", "to_hex"}),
        (Style, {"bold", "italic", "underlined", "strikethrough", "obfuscated"}),
    ],
)
def test_public_members_are_exactly_these(cls, expected):
    assert {n for n in vars(cls) if not n.startswith("__")} == expected


def test_static_methods_work_on_instances_too():
    assert described(Quarnel().parse("a")) == [("a", None, NONE5)]


# --- immutability, identity -----------------------------------------------------------------

def _instances():
    span = first_span(S + "c" + S + "lHi")
    return {
        "Quarnel": Quarnel.parse("x"),
        "SpanBuilder": Quarnel().span("x"),
        "Span": span,
        "Color": span.color,
        "Style": span.style,
    }


READ_ONLY = [
    ("Quarnel", "spans"), ("Quarnel", "parse"),
    ("SpanBuilder", "bold"),
    ("Span", "text"), ("Span", "color"), ("Span", "style"),
    ("Color", "r"), ("Color", "g"), ("Color", "b"), ("Color", "rgb"), ("Color", "name"),
    ("Color", "code"), ("Color", "is_named"), ("Color", "to_hex"),
    ("Style", "bold"), ("Style", "italic"), ("Style", "underlined"), ("Style", "strikethrough"),
    ("Style", "obfuscated"),
]


@pytest.mark.parametrize("kind, attribute", READ_ONLY)
def test_attributes_are_read_only(kind, attribute):
    obj = _instances()[kind]
    before = repr(obj)
    with pytest.raises(AttributeError):
        setattr(obj, attribute, 1)
    with pytest.raises(AttributeError):
        delattr(obj, attribute)
    assert repr(obj) == before


@pytest.mark.parametrize("kind", ["Quarnel", "SpanBuilder", "Span", "Color", "Style"])
def test_no_new_attributes_and_identity_equality(kind):
    obj = _instances()[kind]
    with pytest.raises(AttributeError):
        obj.extra = 1
    assert not hasattr(obj, "__dict__")
    twin = _instances()[kind]
    assert obj == obj and obj != twin
    assert hash(obj) == object.__hash__(obj)
    with pytest.raises(TypeError):
        obj < twin  # noqa: B015


def test_getters_make_new_objects_each_call():
    q = Quarnel.parse(S + "cx")
    span = q.spans()[0]
    assert span.color is not span.color and span.color != span.color
    assert span.style != span.style
    assert q.spans() is not q.spans() and q.spans()[0] != q.spans()[0]


# --- Quarnel: parse, conversions, len -------------------------------------------------------

@pytest.mark.parametrize(
    "legacy, plain, to_legacy, to_json, length",
    [
        ("", "", "", '{"text":""}', 0),
        (S + "a" + S + "lHi", "Hi", S + "a" + S + "lHi", '{"text":"Hi","color":"green","bold":true}', 2),
        (S + "aH\u00e9", "H\u00e9", S + "aH\u00e9", '{"text":"H\u00e9","color":"green"}', 2),
        ("a" + S + "zb", "ab", "ab", '[{"text":""},{"text":"a"},{"text":"b"}]', 2),
        ("abc" + S, "abc" + S, "abc" + S, '{"text":"abc\u00a7"}', 4),
        ("\U0001f600" + S + "o\U0001f600", "\U0001f600\U0001f600", "\U0001f600" + S + "o\U0001f600",
         '[{"text":""},{"text":"\U0001f600"},{"text":"\U0001f600","italic":true}]', 2),
        ('say "hi"\\\n', 'say "hi"\\\n', 'say "hi"\\\n', '{"text":"say \\"hi\\"\\\\\\n"}', 10),
    ],
)
def test_parse_and_convert(legacy, plain, to_legacy, to_json, length):
    q = Quarnel.parse(legacy)
    assert q.plain_text() == plain == str(q)
    assert q.to_legacy() == to_legacy
    assert q.to_json() == to_json
    assert len(q) == length == len(plain)
    assert repr(q) == f"Quarnel('{plain}')"


def test_len_counts_code_points_not_spans_or_bytes():
    q = Quarnel.parse(S + "aH\u00e9" + S + "l\U0001f600")
    assert len(q.spans()) == 2 and len(q.plain_text().encode()) == 7
    assert len(q) == 3


def test_repr_inserts_text_unescaped():
    assert repr(Quarnel.parse("it's\n" + S + "c\\'")) == "Quarnel('it's\n\\'')"


def test_all_empty_spans_make_an_empty_falsy_container():
    q = Quarnel().span("").then("").build()
    assert len(q.spans()) == 2
    assert q.is_empty() and len(q) == 0 and not q
    assert q.to_json() == '[{"text":""},{"text":""},{"text":""}]'


@pytest.mark.parametrize("call", [lambda: Quarnel.parse(text=S + "cA"), lambda: Quarnel.parse(StrSub(S + "cA"))])
def test_parse_by_keyword_and_str_subclass(call):
    assert described(call()) == [("A", "red", NONE5)]


# --- Quarnel.parse_json ---------------------------------------------------------------------

# The reader's faults are tabled in the core (component_test.cpp, json-faults.tsv); here the
# message must arrive whole as a ValueError, also for input far deeper than the limit.
@pytest.mark.parametrize(
    "document, message",
    [
        ('{"text":"a"', "EOF while parsing an object at line 1 column 11"),
        ("[" * 100_000, "recursion limit exceeded at line 1 column 128"),
    ],
)
def test_parse_json_faults_raise_value_error(document, message):
    with pytest.raises(ValueError) as info:
        Quarnel.parse_json(document)
    assert info.type is ValueError
    assert str(info.value) == "invalid JSON: " + message


def _fault_table():
    """The rows of tests/data/json-faults.tsv: (id, document, "OK" or the fault message)."""
    path = pathlib.Path(__file__).resolve().parents[1] / "data" / "json-faults.tsv"
    lines = path.read_text(encoding="ascii").splitlines()[1:]
    return [(row_id, json.loads(literal), expected) for row_id, literal, expected in (l.split("\t") for l in lines)]


FAULT_ROWS = _fault_table()


def _padded(document, expected, pad):
    """The document with `pad` spaces just past the character where the reader stops, which
    change neither the outcome nor its position; past the end of a document that reads. A
    document whose fault is its end has no such place and is left as it is."""
    if pad == 0 or expected.startswith("EOF while parsing"):
        return document
    if expected == "OK":
        return document + " " * pad
    line, column = map(int, re.fullmatch(r".* at line (\d+) column (\d+)", expected).groups())
    data = document.encode()
    stop = 0
    for _ in range(line - 1):
        stop = data.index(b"\n", stop) + 1
    stop += column
    while stop < len(data) and data[stop] & 0xC0 == 0x80:  # the rest of the character it stopped in
        stop += 1
    return (data[:stop] + b" " * pad + data[stop:]).decode()


# Every way a str reaches the reader: straight into spans (parse_json and from_json without
# translations, as bytes known to be UTF-8) and through the value tree (from_json with them); the
# table as it stands and with a whole block of the string scans or more after each fault.
@pytest.mark.parametrize("pad", [0, 16, 40])
@pytest.mark.parametrize("row_id, document, expected", FAULT_ROWS, ids=[row[0] for row in FAULT_ROWS])
def test_every_reader_gives_the_fault_tables_outcome(row_id, document, expected, pad):
    document = _padded(document, expected, pad)
    for read in (Quarnel.parse_json, Quarnel.from_json, lambda d: Quarnel.from_json(d, translations={})):
        if expected == "OK":
            assert isinstance(read(document), Quarnel)
            continue
        with pytest.raises(ValueError) as info:
            read(document)
        assert str(info.value) == "invalid JSON: " + expected


@pytest.mark.parametrize(
    "document, spans",
    [
        ("42", []),
        ("null", []),
        ('"' + S + 'cHi"', [("Hi", "red", NONE5)]),
        ('{"text":"' + S + 'lHi"}', [(S + "lHi", None, NONE5)]),
        ('{"text":"A","bold":true,"extra":[{"text":"B","bold":false},"C"]}',
         [("A", None, BOLD5), ("B", None, NONE5), ("C", None, BOLD5)]),
        ('{"text":"x","color":"#ffaa00"}', [("x", (255, 170, 0), NONE5)]),
        ('{"translate":"","color":"red"}', [("", "red", NONE5)]),
    ],
)
def test_parse_json_reads_components(document, spans):
    assert described(Quarnel.parse_json(document)) == spans
    assert described(Quarnel.parse_json(json=StrSub(document))) == spans


# --- Span, Color, Style: getters and reprs --------------------------------------------------

@pytest.mark.parametrize(
    "q, reprs",
    [
        (Quarnel.parse(S + "c" + S + "lHi"), [f"Span(text='Hi', color=Color(name='red'), style={BOLD})"]),
        (Quarnel.parse("x"), [f"Span(text='x', color=None, style={PLAIN})"]),
        (Quarnel.parse_json('{"text":"it\'s \\"q\\"","color":"#ffaa00"}'),
         [f"Span(text='it's \"q\"', color=Color(r=255, g=170, b=0), style={PLAIN})"]),
        (Quarnel.parse(S + "4" + S + "o" + S + "n" + S + "m" + S + "ka"),
         ["Span(text='a', color=Color(name='dark_red'), style=Style(bold=false, italic=true, "
          "underlined=true, strikethrough=true, obfuscated=true))"]),
        (Quarnel().span("").build(), [f"Span(text='', color=None, style={PLAIN})"]),
    ],
)
def test_span_repr(q, reprs):
    assert [repr(s) for s in q.spans()] == reprs
    assert [str(s) for s in q.spans()] == reprs


# The sixteen colours as the game defines them, written out rather than asked of the module, so
# that a changed code, name or value fails here.
NAMED_COLORS = [
    ("black", "0", (0, 0, 0)),
    ("dark_blue", "1", (0, 0, 170)),
    ("dark_green", "2", (0, 170, 0)),
    ("dark_aqua", "3", (0, 170, 170)),
    ("dark_red", "4", (170, 0, 0)),
    ("dark_purple", "5", (170, 0, 170)),
    ("gold", "6", (255, 170, 0)),
    ("gray", "7", (170, 170, 170)),
    ("dark_gray", "8", (85, 85, 85)),
    ("blue", "9", (85, 85, 255)),
    ("green", "a", (85, 255, 85)),
    ("aqua", "b", (85, 255, 255)),
    ("red", "c", (255, 85, 85)),
    ("light_purple", "d", (255, 85, 255)),
    ("yellow", "e", (255, 255, 85)),
    ("white", "f", (255, 255, 255)),
]


def test_named_colors_lists_the_sixteen_in_code_order():
    assert list(quarnel.named_colors()) == NAMED_COLORS


@pytest.mark.parametrize("name, code, rgb", NAMED_COLORS)
def test_named_colors_through_spans(name, code, rgb):
    color = first_span(S + code + "x").color
    assert (color.name, color.code, color.is_named) == (name, code, True)
    assert (color.r, color.g, color.b) == rgb == color.rgb
    assert color.to_hex() == "#%02X%02X%02X" % rgb
    assert repr(color) == str(color) == f"Color(name='{name}')"


@pytest.mark.parametrize(
    "hex_text, rgb, to_hex",
    [("#ffaa00", (255, 170, 0), "#FFAA00"), ("#ff5555", (255, 85, 85), "#FF5555"), ("#010203", (1, 2, 3), "#010203")],
)
def test_rgb_color_getters(hex_text, rgb, to_hex):
    color = Quarnel().span("x").color(hex_text).build().spans()[0].color
    assert color.name is None and color.code is None and color.is_named is False
    assert (color.r, color.g, color.b) == rgb == color.rgb
    assert color.to_hex() == to_hex
    assert repr(color) == "Color(r={}, g={}, b={})".format(*rgb)


def test_uncoloured_span_has_no_color():
    assert first_span("x").color is None


@pytest.mark.parametrize(
    "codes, flags",
    [
        ("", NONE5),
        ("l", BOLD5),
        ("o", (False, True, False, False, False)),
        ("n", (False, False, True, False, False)),
        ("m", (False, False, False, True, False)),
        ("k", (False, False, False, False, True)),
        ("klmno", (True,) * 5),
    ],
)
def test_style_getters_and_repr(codes, flags):
    style = first_span("".join(S + c for c in codes) + "x").style
    assert (style.bold, style.italic, style.underlined, style.strikethrough, style.obfuscated) == flags
    names = ("bold", "italic", "underlined", "strikethrough", "obfuscated")
    text = "Style(" + ", ".join(f"{n}={str(f).lower()}" for n, f in zip(names, flags)) + ")"
    assert repr(style) == str(style) == text


# --- concat, span ---------------------------------------------------------------------------

def test_concat_keeps_both_operands():
    a, b = Quarnel.parse(S + "ax"), Quarnel.parse(S + "ax" + S + "ly")
    joined = a.concat(b)
    assert described(joined) == [("x", "green", NONE5), ("x", "green", NONE5), ("y", "green", BOLD5)]
    assert described(a.concat(other=b)) == described(joined)
    assert described(a) == [("x", "green", NONE5)]
    assert len(b.spans()) == 2


def test_span_copies_the_container_and_leaves_it_alone():
    q = Quarnel.parse(S + "aA")
    built = q.span("B").bold().build()
    assert described(built) == [("A", "green", NONE5), ("B", None, BOLD5)]
    assert described(q) == [("A", "green", NONE5)]
    assert described(q.span(text=StrSub("C")).build())[1] == ("C", None, NONE5)


# --- argument errors ------------------------------------------------------------------------

Q = Quarnel.parse("q")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Quarnel.parse(), "Quarnel.parse() missing 1 required positional argument: 'text'"),
        (lambda: Quarnel.parse(5), "argument 'text': 'int' object cannot be converted to 'str'"),
        (lambda: Quarnel.parse("a", "b"), "Quarnel.parse() takes 1 positional arguments but 2 were given"),
        (lambda: Quarnel.parse("a", text="b"), "Quarnel.parse() got multiple values for argument 'text'"),
        (lambda: Quarnel.parse_json(b"{}"), "argument 'json': 'bytes' object cannot be converted to 'str'"),
        (lambda: Quarnel.parse_json(text="{}"), "Quarnel.parse_json() got an unexpected keyword argument 'text'"),
        (lambda: Q.concat("s"), "argument 'other': 'str' object cannot be converted to 'Quarnel'"),
        (lambda: Q.concat(Q.spans()[0]), "argument 'other': 'Span' object cannot be converted to 'Quarnel'"),
        (lambda: Q.concat(), "Quarnel.concat() missing 1 required positional argument: 'other'"),
        (lambda: Q.concat(Q, Q), "Quarnel.concat() takes 1 positional arguments but 2 were given"),
        (lambda: Q.span(None), "argument 'text': 'NoneType' object cannot be converted to 'str'"),
        (lambda: Q.span(txt="a"), "Quarnel.span() got an unexpected keyword argument 'txt'"),
        (lambda: Q.span("x").color(5), "argument 'color': 'int' object cannot be converted to 'str'"),
        (lambda: Q.span("x").color(), "SpanBuilder.color() missing 1 required positional argument: 'color'"),
        (lambda: Q.span("x").then(Q), "argument 'text': 'Quarnel' object cannot be converted to 'str'"),
        (lambda: Q.span("x").then("a", text="b"), "SpanBuilder.then() got multiple values for argument 'text'"),
        (lambda: Q.span("x").bold(1), "SpanBuilder.bold() takes no arguments (1 given)"),
        (lambda: Q.plain_text(1), "Quarnel.plain_text() takes no arguments (1 given)"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert info.type is TypeError
    assert str(info.value) == message


@pytest.mark.parametrize(
    "call",
    [
        lambda t: Quarnel.parse(t),
        lambda t: Quarnel.parse_json(t),
        lambda t: Q.span(t),
        lambda t: Q.span("x").color(t),
        lambda t: Q.span("x").then(t),
    ],
)
def test_lone_surrogates_raise_the_interpreters_encode_error(call):
    with pytest.raises(UnicodeEncodeError) as info:
        call("a\ud800")
    assert str(info.value) == "'utf-8' codec can't encode character '\\ud800' in position 1: surrogates not allowed"


# --- SpanBuilder: state moves ---------------------------------------------------------------

def test_fluent_chain():
    q = Quarnel().span("Hello ").color("gold").bold().then("world").build()
    assert type(q) is Quarnel
    assert described(q) == [("Hello ", "gold", BOLD5), ("world", None, NONE5)]


BUILDER_CALLS = [
    ("color", lambda b: b.color("red")),
    ("color unknown", lambda b: b.color("nope")),
    ("bold", lambda b: b.bold()),
    ("italic", lambda b: b.italic()),
    ("underlined", lambda b: b.underlined()),
    ("strikethrough", lambda b: b.strikethrough()),
    ("obfuscated", lambda b: b.obfuscated()),
    ("then", lambda b: b.then("y")),
    ("build", lambda b: b.build()),
]


@pytest.mark.parametrize("name, call", BUILDER_CALLS, ids=[n for n, _ in BUILDER_CALLS])
def test_every_call_empties_the_receiver(name, call):
    q = Quarnel.parse("q")
    b = q.span("x")
    result = call(b)
    assert type(result) is (Quarnel if name == "build" else SpanBuilder)
    assert described(b.build()) == []
    assert described(q) == [("q", None, NONE5)]
    if name != "build":
        assert [t for t, _, _ in described(result.build())] == ["q", "x"] + (["y"] if name == "then" else [])


@pytest.mark.parametrize("name, call", BUILDER_CALLS, ids=[n for n, _ in BUILDER_CALLS])
def test_empty_builder_never_raises(name, call):
    b = Quarnel().span("x")
    b.build()
    result = call(b)
    empty = result if name == "build" else result.build()
    assert type(empty) is Quarnel and empty.spans() == []


def test_build_twice_gives_spans_then_nothing():
    b = Quarnel().span("x")
    assert described(b.build()) == [("x", None, NONE5)]
    assert described(b.build()) == []


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda b: b.color(5), TypeError),
        (lambda b: b.color(None), TypeError),
        (lambda b: b.then(b"y"), TypeError),
        (lambda b: b.then(), TypeError),
        (lambda b: b.color("\ud800"), UnicodeEncodeError),
    ],
)
def test_failed_conversion_keeps_the_state(call, error):
    b = Quarnel().span("x").bold()
    with pytest.raises(error):
        call(b)
    assert described(b.build()) == [("x", None, BOLD5)]


@pytest.mark.parametrize(
    "colors, expected",
    [
        (["red"], "red"),
        (["RED"], "red"),
        (["Grey"], "gray"),
        (["dark_grey"], "dark_gray"),
        (["#ffaa00"], (255, 170, 0)),
        (["#FF5555"], (255, 85, 85)),
        (["ffaa00"], None),
        (["#fff"], None),
        (["gold", "nope"], "gold"),
        (["gold", ""], "gold"),
        (["gold", "#nothex"], "gold"),
        (["gold", "#0000ff"], (0, 0, 255)),
        (["#0000ff", "aqua"], "aqua"),
    ],
)
def test_color_follows_text_color_parsing(colors, expected):
    b = Quarnel().span("x")
    for c in colors:
        b = b.color(StrSub(c))
    assert described(b.build()) == [("x", expected, NONE5)]


def test_then_keeps_empty_spans_and_carries_nothing_over():
    q = Quarnel().span("x").color("red").bold().italic().then("").then(text="z").underlined().build()
    assert described(q) == [
        ("x", "red", (True, True, False, False, False)),
        ("", None, NONE5),
        ("z", None, (False, False, True, False, False)),
    ]


def test_flags_accumulate_and_repeat_harmlessly():
    q = Quarnel().span("x").obfuscated().strikethrough().bold().bold().build()
    assert described(q) == [("x", None, (True, False, False, True, True))]


# --- round trip through JSON ----------------------------------------------------------------

def _no_colour_code(text):
    # A colour code followed by more text is re-read by the legacy rules when the JSON comes back.
    return re.search(S + "[0-9a-fA-F]", text) is None


texts = st.text(
    alphabet=st.one_of(
        st.sampled_from([S, "l", "L", "x", "r", "&", '"', "\\", "\n", "\t", "\x00", "\x1f", "\x7f", "\u00e9", " "]),
        st.characters(blacklist_categories=("Cs",)),
    ),
    max_size=12,
).filter(_no_colour_code)

named = st.sampled_from([name for name, _, _ in quarnel.named_colors()])
rgb = st.tuples(*[st.integers(0, 255)] * 3)
colours = st.one_of(st.none(), named, rgb)
flags = st.tuples(*[st.booleans()] * 5)
span_lists = st.lists(st.tuples(texts, colours, flags), max_size=6)

FLAG_METHODS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")


def _styled(builder, colour, flag_values):
    if isinstance(colour, str):
        builder = builder.color(colour.upper())
    elif colour is not None:
        builder = builder.color("#%02x%02x%02x" % colour)
    for method, on in zip(FLAG_METHODS, flag_values):
        if on:
            builder = getattr(builder, method)()
    return builder


def _build(spans):
    if not spans:
        return Quarnel()
    builder = None
    for text, colour, flag_values in spans:
        builder = Quarnel().span(text) if builder is None else builder.then(text)
        builder = _styled(builder, colour, flag_values)
    return builder.build()


@settings(deadline=None, max_examples=300)
@given(span_lists)
def test_json_round_trip_keeps_spans(spans):
    q = _build(spans)
    assert described(q) == spans
    back = Quarnel.parse_json(q.to_json())
    assert described(back) == [s for s in spans if s[0] != ""]


def test_round_trip_exception_colour_code_in_text():
    q = Quarnel().span("a" + S + "cb").build()
    assert described(Quarnel.parse_json(q.to_json())) == [("a", None, NONE5), ("b", "red", NONE5)]
