// The text classes: Quarnel, SpanBuilder, Span, Color and Style. Each is a shell over a core value
// held by value; every getter and conversion hands out a new object owning its own copy.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/text/color.hpp"
#include "core/component/component.hpp"
#include "core/component/tree.hpp"
#include "core/text/markup.hpp"
#include "core/text/text.hpp"
#include "core/base/utf8.hpp"
#include "python/frame.hpp"
#include "python/pickling.hpp"
#include "python/registry.hpp"
#include "python/text_options.hpp"

namespace quarnel::py {

// Defines five Python classes over C++ text values: their getters, methods, reprs, type slots and
// pickling. Arguments pass through the constexpr signatures, unbox reaches the value inside an
// object, the core types do the work, and wrap puts the result into a new object. Quarnel.span()
// starts a SpanBuilder, whose state moves from builder to builder until build() turns it into a
// Quarnel. For pickling, the reduce functions flatten a value into strings, ints and tuples, and
// the restore functions at the end check such a state and rebuild the value. The type pointers
// start null and are handed to create_class by the create functions, so the types must be created
// before anything is wrapped.
PyTypeObject* g_quarnel_type = nullptr;
PyTypeObject* g_span_builder_type = nullptr;
PyTypeObject* g_span_type = nullptr;
PyTypeObject* g_color_type = nullptr;
PyTypeObject* g_style_type = nullptr;

namespace {

// A builder either holds its state or is empty: every method moves the state into its result.
using BuilderState = std::optional<SpanBuilder>;
// take_state is noexcept and moves the state out of its object; a move that could throw would end
// the process there instead of raising a Python error.
static_assert(std::is_nothrow_move_constructible_v<BuilderState>);


// Lowercase words, so a flag in a Style repr reads true or false rather than Python's True or
// False.
const char* flag_text(bool value) noexcept { return value ? "true" : "false"; }

// --- Pickling --------------------------------------------------------------------------------
// States: a colour is its name or "#RRGGBB"; a style is the five flags as bits (bold 1, italic 2,
// underlined 4, strikethrough 8, obfuscated 16); a span is (text, colour or None, style); a text
// is the tuple of its spans.

PyObject* color_state(const TextColor& c) {
    // The name is kept where there is one, because the hex form alone would not say that the
    // colour was a named one.
    return c.is_named() ? to_str(name(c.named_color())) : to_str(c.to_hex());
}

// A span with extras adds a fourth item: the JSON of an empty text component with that style.
PyObject* span_state(const SpanView& span) {
    // The parts are made first and checked together; on a failure the Refs release whichever were
    // created. PyTuple_Pack takes references of its own, so the Refs still drop theirs on success.
    Ref text(to_str(span.text));
    Ref color(span.color ? color_state(*span.color) : to_none());
    // Bold and underlined together, for example, are stored as 1 + 4 = 5.
    Ref style(PyLong_FromLong(span.style.bits()));
    if (!text || !color || !style) return nullptr;
    // The length of the tuple tells the two forms apart on restoring, so a span without extras
    // must stay at three items.
    if (span.extras == nullptr) return PyTuple_Pack(3, text.get(), color.get(), style.get());
    Ref extras(to_str(extras_state(*span.extras)));
    if (!extras) return nullptr;
    return PyTuple_Pack(4, text.get(), color.get(), style.get(), extras.get());
}

// A colour's state is read as colour arguments are, by TextColor::parse.
std::optional<TextColor> restored_color(PyObject* state, const char* class_name) {
    // An empty result means that the restore failed with an error set, so callers return at once.
    // It never stands for "no colour": that is None in a span's state, which span_from_state
    // handles before calling this.
    std::string_view text;
    if (!state_text(state, class_name, "the colour", text)) return std::nullopt;
    std::optional<TextColor> color = TextColor::parse(text);
    if (!color) restore_error(PyExc_ValueError, class_name, "the colour is neither a colour name nor #RRGGBB");
    return color;
}

// Rebuilds one span for restore_span and restore_quarnel; class_name is the class being restored,
// for the error messages. Pass a fresh Span: colour and extras are written only if the state has
// them. After a false return the span may be partly filled and must be dropped.
bool span_from_state(PyObject* state, const char* class_name, Span& out) {
    // The exact tuple test has to come first, since the size and item macros check nothing. A
    // state that is not a four-item tuple must pass the three-item check below, so items 0 to 2
    // can be read in both cases.
    const bool with_extras = PyTuple_CheckExact(state) && PyTuple_GET_SIZE(state) == 4;
    if (with_extras) {
        if (!extras_from_state(PyTuple_GET_ITEM(state, 3), class_name, out.extras)) return false;
    } else if (!is_state_tuple(state, 3, class_name, "a (text, color, style) tuple")) {
        return false;
    }
    std::string_view text;
    long bits = 0;
    if (!state_text(PyTuple_GET_ITEM(state, 0), class_name, "a span's text", text)) return false;
    PyObject* color = PyTuple_GET_ITEM(state, 1);
    // None leaves the colour unset: the state ("Hi", None, 0) gives a span with no colour and no
    // flags.
    if (color != Py_None) {
        out.color = restored_color(color, class_name);
        if (!out.color) return false;
    }
    // The range check stands before the cast to unsigned, so a negative number fails here instead
    // of turning into a large set of bits.
    if (!state_int(PyTuple_GET_ITEM(state, 2), class_name, "a style", 0, Style::kAllBits, bits)) return false;
    // Copies the characters, so the span does not depend on the state tuple afterwards.
    out.text.assign(text);
    out.style = Style::from_bits(static_cast<unsigned>(bits));
    return true;
}

// The new int goes to reduce_to without a null check, as do the states of the two functions below,
// so a failed conversion is left for reduce_to to handle.
PyObject* style_reduce(PyObject* self) {
    return reduce_to("Style", PyLong_FromLong(unbox<Style>(self).bits()));
}

PyObject* color_reduce(PyObject* self) { return reduce_to("Color", color_state(unbox<TextColor>(self))); }

PyObject* span_reduce(PyObject* self) { return reduce_to("Span", span_state(unbox<Span>(self).view())); }

PyObject* quarnel_reduce(PyObject* self) {
    const SpanRange spans = unbox<Quarnel>(self).spans();
    // A text without spans gives an empty tuple, which restore_quarnel accepts and turns back into
    // a text without spans.
    Ref state(PyTuple_New(static_cast<Py_ssize_t>(spans.size())));
    if (!state) return nullptr;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        PyObject* item = span_state(spans[i]);
        // Slots not yet filled are still null, which a tuple being freed allows, so the Ref can
        // drop the half-filled tuple.
        if (item == nullptr) return nullptr;
        PyTuple_SET_ITEM(state.get(), static_cast<Py_ssize_t>(i), item);  // steals
    }
    // Ownership of the tuple passes to reduce_to; the Ref no longer releases it.
    return reduce_to("Quarnel", state.release());
}

// --- Style -----------------------------------------------------------------------------------

std::string style_repr_text(const Style& s) {
    std::string out = "Style(";
    for (const StyleFlag& flag : kStyleFlags) {
        // Only the first flag sits at the start of the array, so it alone gets no comma. The loop
        // variable must stay a reference: a copy would have another address and the text would
        // begin with a comma.
        if (&flag != kStyleFlags.data()) out += ", ";
        out += flag.json_key;
        out += '=';
        out += flag_text(s.has(flag.bit));
    }
    out += ')';
    return out;
}

// One getter is compiled for each index, because a Python getter of this form has no argument that
// could say which flag is wanted.
template <std::size_t I>
PyObject* style_flag(PyObject* self) {
    return to_bool(unbox<Style>(self).has(kStyleFlags[I].bit));
}

// The getter of flag I, named by the table (its keys are string literals, so .data() ends in NUL).
template <std::size_t I>
constexpr PyGetSetDef flag_getter() {
    return read_only<style_flag<I>>(kStyleFlags[I].json_key.data());
}

PyObject* style_repr(PyObject* self) { return to_str(style_repr_text(unbox<Style>(self))); }

// There is one entry per index of kStyleFlags, written out by hand: a flag added to that table
// shows up in the repr through its loop, but needs an entry here to become an attribute. The null
// entry ends the table for Python.
PyGetSetDef kStyleGetters[] = {
    flag_getter<0>(), flag_getter<1>(), flag_getter<2>(), flag_getter<3>(), flag_getter<4>(),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Color -----------------------------------------------------------------------------------

std::string color_repr_text(const TextColor& c) {
    // A named colour shows its name, any other its three parts, such as Color(r=255, g=128, b=0).
    if (c.is_named()) {
        std::string out = "Color(name='";
        out += name(c.named_color());
        out += "')";
        return out;
    }
    const Rgb v = c.rgb();
    return "Color(r=" + std::to_string(v.r) + ", g=" + std::to_string(v.g) + ", b=" + std::to_string(v.b) + ")";
}

// The three parts are read without asking is_named first, so a named colour has them as well.
PyObject* color_r(PyObject* self) { return PyLong_FromLong(unbox<TextColor>(self).rgb().r); }
PyObject* color_g(PyObject* self) { return PyLong_FromLong(unbox<TextColor>(self).rgb().g); }
PyObject* color_b(PyObject* self) { return PyLong_FromLong(unbox<TextColor>(self).rgb().b); }

PyObject* color_rgb(PyObject* self) {
    const Rgb v = unbox<TextColor>(self).rgb();
    // Each "i" reads a C int from the variable arguments, so the parts of Rgb must be of a type
    // that is passed as int.
    return Py_BuildValue("(iii)", v.r, v.g, v.b);
}

PyObject* color_name(PyObject* self) {
    const TextColor& c = unbox<TextColor>(self);
    return c.is_named() ? to_str(name(c.named_color())) : to_none();
}

// Only named colours have a code character; any other colour gives None, as Color.name does.
PyObject* color_code(PyObject* self) {
    const TextColor& c = unbox<TextColor>(self);
    return c.is_named() ? to_char(static_cast<char32_t>(code(c.named_color()))) : to_none();
}

PyObject* color_is_named(PyObject* self) { return to_bool(unbox<TextColor>(self).is_named()); }

PyObject* color_to_hex(PyObject* self) { return to_str(unbox<TextColor>(self).to_hex()); }

PyObject* color_repr(PyObject* self) { return to_str(color_repr_text(unbox<TextColor>(self))); }

PyGetSetDef kColorGetters[] = {
    read_only<color_r>("r"),
    read_only<color_g>("g"),
    read_only<color_b>("b"),
    read_only<color_rgb>("rgb"),
    read_only<color_name>("name"),
    read_only<color_code>("code"),
    read_only<color_is_named>("is_named"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kColorMethods[] = {
    method<"Color.to_hex()", color_to_hex>(),
    reduce_method<color_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// --- Span ------------------------------------------------------------------------------------

PyObject* span_text(PyObject* self) { return to_str(unbox<Span>(self).text); }

PyObject* span_color(PyObject* self) {
    const std::optional<TextColor>& c = unbox<Span>(self).color;
    return c ? wrap(g_color_type, TextColor(*c)) : to_none();
}

PyObject* span_style(PyObject* self) { return wrap(g_style_type, Style(unbox<Span>(self).style)); }

// The extras follow the style only where a span has them, each field only when set.
PyObject* span_repr(PyObject* self) {
    const Span& s = unbox<Span>(self);
    std::string out = "Span(text='";
    out += s.text;
    out += "', color=";
    out += s.color ? color_repr_text(*s.color) : std::string("None");
    out += ", style=";
    out += style_repr_text(s.style);
    // A null pointer means the span has no extras at all, and the repr then ends after the style.
    if (const SpanExtras* e = s.extras.get()) {
        if (e->font) out += ", font='" + *e->font + "'";
        if (e->insertion) out += ", insertion='" + *e->insertion + "'";
        if (e->shadow_color) out += ", shadow_color=" + std::to_string(*e->shadow_color);
        if (e->click) out += ", click=" + click_event_repr(*e->click);
        if (e->hover) {
            std::string hover;
            // A hover can hold texts, which its repr walks, so it goes through run_deep as the
            // writers in write_text do. The result comes out through the captured string.
            run_deep([&] { hover = hover_event_repr(*e->hover); });
            out += ", hover=" + hover;
        }
    }
    out += ')';
    return to_str(out);
}

// Gives a borrowed pointer into the Span object, null when the span has no extras. The getters
// below test it before they look at a field.
const SpanExtras* span_extras(PyObject* self) { return unbox<Span>(self).extras.get(); }

PyObject* span_font(PyObject* self) {
    const SpanExtras* e = span_extras(self);
    return e && e->font ? to_str(*e->font) : to_none();
}

PyObject* span_insertion(PyObject* self) {
    const SpanExtras* e = span_extras(self);
    return e && e->insertion ? to_str(*e->insertion) : to_none();
}

PyObject* span_shadow_color(PyObject* self) {
    const SpanExtras* e = span_extras(self);
    // The test asks whether the optional is set and not what it holds, so a shadow colour of 0
    // reads as 0 and only an unset one as None. An empty font or insertion string is likewise
    // returned as a string.
    return e && e->shadow_color ? PyLong_FromLong(*e->shadow_color) : to_none();
}

PyObject* span_click(PyObject* self) {
    const SpanExtras* e = span_extras(self);
    return e && e->click ? click_object(*e->click) : to_none();
}

PyObject* span_hover(PyObject* self) {
    const SpanExtras* e = span_extras(self);
    return e && e->hover ? hover_object(*e->hover) : to_none();
}

PyGetSetDef kSpanGetters[] = {
    read_only<span_text>("text"),
    read_only<span_color>("color"),
    read_only<span_style>("style"),
    read_only<span_font>("font"),
    read_only<span_insertion>("insertion"),
    read_only<span_shadow_color>("shadow_color"),
    read_only<span_click>("click"),
    read_only<span_hover>("hover"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Quarnel ---------------------------------------------------------------------------------

constexpr auto kQuarnelNew = signature("Quarnel.__new__()");
// Each signature converts the arguments for the function it is paired with in the method table, so
// its converters must match that function's parameters: text() goes with CodePoints, str() and
// utf8_text() with std::string_view.
constexpr auto kParse = signature("Quarnel.parse()", text("text"));
constexpr auto kParseJson = signature("Quarnel.parse_json()", utf8_text("json"));
// A constexpr signature cannot read a variable that changes at run time, so it can only refer to
// g_quarnel_type; the pointer's value is read later, once the type exists.
constexpr auto kConcat = signature("Quarnel.concat()", instance<Quarnel>("other", g_quarnel_type));
constexpr auto kSpan = signature("Quarnel.span()", str("text"));

// Wraps in the type passed in and not in the global. The other four classes have no_constructor in
// this slot.
PyObject* quarnel_new(PyTypeObject* type) { return wrap(type, Quarnel{}); }

PyObject* quarnel_parse(const CodePoints& text) { return wrap(g_quarnel_type, Quarnel::parse(text)); }

PyObject* quarnel_parse_json(std::string_view json) {
    // KnownUtf8 is a promise about the bytes that rests on the utf8_text converter in kParseJson;
    // a caller with other bytes must not use this path.
    auto result = try_parse_json_component(json, false, JsonBytes::KnownUtf8);
    // The parser reports bad JSON as a value in the variant, which becomes a ValueError here. If
    // the message itself cannot be made into a str, the error from that attempt is the one that
    // stands.
    if (auto* error = std::get_if<ParseError>(&result)) {
        Ref message(to_str(error->display()));
        if (message) PyErr_SetObject(PyExc_ValueError, message.get());
        return nullptr;
    }
    // The error case has returned, so the variant holds a Quarnel, which is moved out rather than
    // copied.
    return wrap(g_quarnel_type, std::get<Quarnel>(std::move(result)));
}

PyObject* quarnel_plain_text(PyObject* self) { return to_str(unbox<Quarnel>(self).plain_view()); }

PyObject* quarnel_to_legacy(PyObject* self) { return to_str(unbox<Quarnel>(self).to_legacy()); }

// A text whose spans have extras may hold hover texts, which the writers walk.
template <class Write>
PyObject* write_text(PyObject* self, Write&& write) {
    const Quarnel& q = unbox<Quarnel>(self);
    // Without extras there are no hover texts to walk, so the writer is called directly and
    // run_deep is skipped. Both ways use the same writer on the same spans.
    if (!q.store().has_extras()) return to_str(write(q.spans()));
    std::string out;
    run_deep([&] { out = write(q.spans()); });
    return to_str(out);
}

PyObject* quarnel_to_json(PyObject* self) {
    return write_text(self, [](SpanRange spans) { return to_json(spans); });
}

PyObject* quarnel_to_html(PyObject* self) {
    return write_text(self, [](SpanRange spans) { return to_html(spans); });
}

PyObject* quarnel_to_ansi(PyObject* self) { return to_str(to_ansi(unbox<Quarnel>(self).spans())); }

PyObject* quarnel_spans(PyObject* self) {
    const SpanRange spans = unbox<Quarnel>(self).spans();
    Ref list(PyList_New(static_cast<Py_ssize_t>(spans.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // A span read from the range is a view into this text; owned() makes a Span with its own
        // data, so the list stays valid after the text is gone.
        PyObject* item = wrap(g_span_type, spans[i].owned());
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
    }
    return list.release();
}

PyObject* quarnel_is_empty(PyObject* self) { return to_bool(unbox<Quarnel>(self).is_empty()); }

PyObject* quarnel_concat(PyObject* self, const Quarnel& other) {
    return wrap(g_quarnel_type, unbox<Quarnel>(self).concat(other));
}

// A chain such as span('a').then('b').build() gets its state here, since SpanBuilder cannot be
// constructed from Python.
PyObject* quarnel_span(PyObject* self, std::string_view text) {
    return wrap(g_span_builder_type, BuilderState(unbox<Quarnel>(self).span(text)));
}

PyObject* quarnel_repr(PyObject* self) {
    std::string out = "Quarnel('";
    out += unbox<Quarnel>(self).plain_view();
    out += "')";
    return to_str(out);
}

// Code points of the plain text, which the text's buffer holds joined.
Py_ssize_t quarnel_length(PyObject* self) noexcept {
    // Counts characters and not bytes: "é" takes two bytes in UTF-8 and counts as one. As the
    // length slot it also decides truth in Python, so a text with no characters is false.
    return static_cast<Py_ssize_t>(utf8::count(unbox<Quarnel>(self).plain_view()));
}

// Functions listed with METH_STATIC have no self parameter and make a text from their arguments
// alone; the others get the receiver first.
PyMethodDef kQuarnelMethods[] = {
    method<kParse, quarnel_parse, METH_STATIC>(),
    method<kParseJson, quarnel_parse_json, METH_STATIC>(),
    method<"Quarnel.plain_text()", quarnel_plain_text>(),
    method<"Quarnel.to_legacy()", quarnel_to_legacy>(),
    method<"Quarnel.to_json()", quarnel_to_json>(),
    method<"Quarnel.to_html()", quarnel_to_html>(),
    method<"Quarnel.to_ansi()", quarnel_to_ansi>(),
    method<"Quarnel.spans()", quarnel_spans>(),
    method<"Quarnel.is_empty()", quarnel_is_empty>(),
    method<kConcat, quarnel_concat>(),
    method<kSpan, quarnel_span>(),
    method<kFromComponent, quarnel_from_component, METH_STATIC>(),
    method<kFromJson, quarnel_from_json, METH_STATIC>(),
    method<kFromLegacy, quarnel_from_legacy, METH_STATIC>(),
    method<kToLegacyExact, quarnel_to_legacy_exact>(),
    reduce_method<quarnel_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// --- SpanBuilder -----------------------------------------------------------------------------
// Every method converts its argument first (a failure leaves the receiver as it was), then takes
// the state out of the receiver, applies its effect if there was a state, and returns a new
// object. An empty builder therefore never raises: it yields an empty builder or Quarnel.

constexpr auto kBuilderColor = signature("SpanBuilder.color()", str("color"));
constexpr auto kBuilderThen = signature("SpanBuilder.then()", str("text"));

// Moving from an optional would leave it set, holding a moved-from builder. Putting nullopt in its
// place is what makes the receiver count as empty from then on.
BuilderState take_state(PyObject* self) noexcept { return std::exchange(unbox<BuilderState>(self), std::nullopt); }

PyObject* builder_color(PyObject* self, std::string_view color_text) {
    // An unknown colour raises nothing here, unlike in restored_color: the state passes to the new
    // builder with its colour unchanged, and the receiver is emptied all the same.
    const std::optional<TextColor> color = TextColor::parse(color_text);
    BuilderState state = take_state(self);
    if (state && color) state->color(*color);
    return wrap(g_span_builder_type, std::move(state));
}

// The noexcept is part of the parameter's type, so a setter that is not declared noexcept cannot
// be used here.
template <void (SpanBuilder::*SetFlag)() noexcept>
PyObject* builder_flag(PyObject* self) {
    BuilderState state = take_state(self);
    if (state) ((*state).*SetFlag)();
    return wrap(g_span_builder_type, std::move(state));
}

// These five signatures let any object through; the check of its type is left to the converter
// that builder_extra calls.
constexpr auto kBuilderFont = signature("SpanBuilder.font()", object_or_none("font"));
constexpr auto kBuilderInsertion = signature("SpanBuilder.insertion()", object_or_none("insertion"));
constexpr auto kBuilderShadowColor = signature("SpanBuilder.shadow_color()", object_or_none("shadow_color"));
constexpr auto kBuilderClick = signature("SpanBuilder.click()", object_or_none("click"));
constexpr auto kBuilderHover = signature("SpanBuilder.hover()", object_or_none("hover"));

// One of the extras' setters: the argument converted first, as the other methods do.
template <class V, bool (*Convert)(ObjectOrNone, V&), void (SpanBuilder::*Set)(V)>
PyObject* builder_extra(PyObject* self, ObjectOrNone arg) {
    // Convert fills the same type V that Set takes, so a row in kSpanBuilderMethods has to name a
    // type, a converter and a setter that agree; the compiler refuses a mix.
    V value;
    if (!Convert(arg, value)) return nullptr;
    BuilderState state = take_state(self);
    // With an empty receiver the converted value is dropped, but a bad argument has already raised
    // by then.
    if (state) ((*state).*Set)(std::move(value));
    return wrap(g_span_builder_type, std::move(state));
}

PyObject* builder_then(PyObject* self, std::string_view text) {
    BuilderState state = take_state(self);
    if (state) state->then(text);
    return wrap(g_span_builder_type, std::move(state));
}

PyObject* builder_build(PyObject* self) {
    BuilderState state = take_state(self);
    // build() uses the state up, so a second build() on the same builder gives an empty text. The
    // same happens after b.bold() if its result is ignored: the state went to the builder it
    // returned, and b.build() gives an empty text.
    return wrap(g_quarnel_type, state ? std::move(*state).build() : Quarnel{});
}

PyMethodDef kSpanBuilderMethods[] = {
    method<kBuilderColor, builder_color>(),
    method<"SpanBuilder.bold()", builder_flag<&SpanBuilder::bold>>(),
    method<"SpanBuilder.italic()", builder_flag<&SpanBuilder::italic>>(),
    method<"SpanBuilder.underlined()", builder_flag<&SpanBuilder::underlined>>(),
    method<"SpanBuilder.strikethrough()", builder_flag<&SpanBuilder::strikethrough>>(),
    method<"SpanBuilder.obfuscated()", builder_flag<&SpanBuilder::obfuscated>>(),
    method<kBuilderFont, builder_extra<std::optional<std::string>, font_value, &SpanBuilder::font>>(),
    method<kBuilderInsertion, builder_extra<std::optional<std::string>, insertion_value, &SpanBuilder::insertion>>(),
    method<kBuilderShadowColor,
           builder_extra<std::optional<std::int32_t>, shadow_color_value, &SpanBuilder::shadow_color>>(),
    method<kBuilderClick, builder_extra<Indirect<ClickEvent>, click_value, &SpanBuilder::click>>(),
    method<kBuilderHover, builder_extra<Indirect<HoverEvent>, hover_value, &SpanBuilder::hover>>(),
    method<kBuilderThen, builder_then>(),
    method<"SpanBuilder.build()", builder_build>(),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kStyleMethods[] = {
    reduce_method<style_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kSpanMethods[] = {
    reduce_method<span_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The type keeps pointers into the method table, so that table must live as long as the type does.
// quarnel_length stands in its slot without guarded_slot, which fits because it is noexcept, while
// repr and str build strings and may throw.
PyTypeObject* create_quarnel_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&constructor<kQuarnelNew, quarnel_new>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<Quarnel>)},
        {Py_tp_methods, kQuarnelMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&guarded_slot<quarnel_repr>)},
        {Py_tp_str, reinterpret_cast<void*>(&guarded_slot<quarnel_plain_text>)},
        {Py_sq_length, reinterpret_cast<void*>(&quarnel_length)},
        {Py_tp_doc, class_doc<kQuarnelNew>()},
        {0, nullptr},
    };
    // The template argument must be the type that boxed_dealloc and every unbox of this class use.
    // Python takes the part of the name before the last dot as the class's module.
    return create_class<Quarnel>(g_quarnel_type, "builtins.Quarnel", slots);
}

// The box holds the optional state and not a bare SpanBuilder, so the methods must unbox
// BuilderState. Unlike the other four classes it has no reduce method.
PyTypeObject* create_span_builder_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<BuilderState>)},
        {Py_tp_methods, kSpanBuilderMethods},
        {0, nullptr},
    };
    return create_class<BuilderState>(g_span_builder_type, "builtins.SpanBuilder", slots);
}

// No str slot is set here or for Color and Style, so str() falls back to the repr; for a Quarnel
// it gives the plain text.
PyTypeObject* create_span_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<Span>)},
        {Py_tp_getset, kSpanGetters},
        {Py_tp_methods, kSpanMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&guarded_slot<span_repr>)},
        {0, nullptr},
    };
    return create_class<Span>(g_span_type, "builtins.Span", slots);
}

PyTypeObject* create_color_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<TextColor>)},
        {Py_tp_getset, kColorGetters},
        {Py_tp_methods, kColorMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&guarded_slot<color_repr>)},
        {0, nullptr},
    };
    return create_class<TextColor>(g_color_type, "builtins.Color", slots);
}

PyTypeObject* create_style_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<Style>)},
        {Py_tp_getset, kStyleGetters},
        {Py_tp_methods, kStyleMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&guarded_slot<style_repr>)},
        {0, nullptr},
    };
    return create_class<Style>(g_style_type, "builtins.Style", slots);
}

}  // namespace quarnel::py

namespace quarnel::py {

// Takes the number style_reduce stored: 5 comes back as bold (1) and underlined (4), while a
// number outside the range of the flags is refused.
PyObject* restore_style(PyObject* state) {
    long bits = 0;
    if (!state_int(state, "Style", "the style", 0, Style::kAllBits, bits)) return nullptr;
    return wrap(g_style_type, Style::from_bits(static_cast<unsigned>(bits)));
}

PyObject* restore_color(PyObject* state) {
    const std::optional<TextColor> color = restored_color(state, "Color");
    if (!color) return nullptr;
    return wrap(g_color_type, TextColor(*color));
}

// Takes the three-item or four-item tuple that span_state makes. The span is local, so one left
// half-filled by an error never reaches Python.
PyObject* restore_span(PyObject* state) {
    Span span;
    if (!span_from_state(state, "Span", span)) return nullptr;
    return wrap(g_span_type, std::move(span));
}

PyObject* restore_quarnel(PyObject* state) {
    // Needs an exact tuple, so a list or a subclass of tuple is refused before the unchecked size
    // and item macros are used.
    if (!PyTuple_CheckExact(state)) {
        PyErr_Format(PyExc_TypeError, "cannot restore Quarnel: the state must be a tuple of spans, not %.200s",
                     type_name(state).data());
        return nullptr;
    }
    const auto count = static_cast<std::size_t>(PyTuple_GET_SIZE(state));
    SpanStore spans;
    spans.reserve(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        // A new Span is needed for each item, because span_from_state does not touch the colour or
        // extras when the state has none. With a reused one, a red span followed by one with None
        // would make the second red too.
        Span span;
        // One bad span ends the whole restore; the spans read so far are dropped with the local
        // store.
        if (!span_from_state(PyTuple_GET_ITEM(state, static_cast<Py_ssize_t>(i)), "Quarnel", span)) return nullptr;
        // The view points into a span that dies at the end of this turn, so the store must hold
        // its own copy after append.
        spans.append(span.view());
    }
    spans.shrink_to_fit();
    return wrap(g_quarnel_type, Quarnel(std::move(spans)));
}

}  // namespace quarnel::py
