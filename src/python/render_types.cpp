// The rendering classes and functions: LayoutOptions, RenderResult, render and render_family.

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/faces/advance.hpp"
#include "core/faces/font_system.hpp"
#include "core/layout/layout.hpp"
#include "core/layout/render.hpp"
#include "core/text/text.hpp"
#include "core/base/utf8.hpp"
#include "python/frame.hpp"
#include "python/pickling.hpp"
#include "python/registry.hpp"

namespace quarnel::py {

// Gives Python the text layout and rendering calls, with each class boxing one plain C++ value.
// Options go in, settings_of turns them into layout settings, and layout or render wraps the
// outcome in a TextLayout or RenderResult. These pointers are filled by the create functions at
// the end and read by wrap and the argument signatures, so the classes must be registered before
// an object is made. A boxed value is not changed afterwards: the with_ methods return altered
// copies. Pickling takes a value apart in a reduce function, and the matching restore function
// checks the state before boxing it again.
PyTypeObject* g_layout_options_type = nullptr;
PyTypeObject* g_render_result_type = nullptr;
PyTypeObject* g_text_layout_type = nullptr;
PyTypeObject* g_text_line_type = nullptr;

namespace {

// What a LayoutOptions object holds. The alignment is kept as given and read only when
// rendering, so any text is accepted here.
struct LayoutOptions {
    std::string align = "left";
    // Empty means that no maximum was given, which is not the same as a maximum of 0; it pickles
    // as None.
    std::optional<float> max_width;
    float size = 0.0f;
    // Passed on to the layout as it stands; neither the default nor a caller's value is
    // range-checked here.
    float line_spacing = -1.0f;
    bool shadow = false;
    DrawEffects effects;  // what drawing adds; the layout never depends on it
};
// A new member whose move could throw stops the build here; the same holds for the other boxed
// values below.
static_assert(std::is_nothrow_move_constructible_v<LayoutOptions>);

// What a RenderResult object holds: the image, and the shape and strides its buffer views point
// at. Views hold a reference to the object and the image never changes, so both arrays stay
// valid and true for as long as any view exists.
struct RenderedImage {
    // Members are initialised in declaration order, so image must stay declared first: shape and
    // strides read its size after pixels has been moved from. An image 3 wide and 2 high gets
    // shape {2, 3, 4} and strides {12, 4, 1}.
    explicit RenderedImage(RgbaImage pixels) noexcept
        : image(std::move(pixels)),
          shape{static_cast<Py_ssize_t>(image.height()), static_cast<Py_ssize_t>(image.width()), 4},
          strides{static_cast<Py_ssize_t>(image.width()) * 4, 4, 1} {}

    RgbaImage image;
    std::array<Py_ssize_t, 3> shape;    // rows, pixels per row, channels (r, g, b, a)
    std::array<Py_ssize_t, 3> strides;  // bytes
};
static_assert(std::is_nothrow_move_constructible_v<RenderedImage>);

// The alignment text is interpreted here, on each layout or render, and not when it is set. The
// effects are left out, so render_impl has to pass them separately.
LayoutSettings settings_of(const LayoutOptions& o) noexcept {
    return {o.max_width, o.size, o.line_spacing, o.shadow, align_from_text(o.align)};
}

// What a TextLine object holds.
struct LineValue {
    float x = 0.0f;
    float baseline = 0.0f;
    float width = 0.0f;
    // An owned UTF-8 copy, so a line stays valid after the LayoutResult it came from is gone.
    std::string text;
};
static_assert(std::is_nothrow_move_constructible_v<LineValue>);

// What a TextLayout object holds: the block and its lines, without the glyphs.
struct LayoutValue {
    // The width of the widest line, or 0 if that would be negative; restore_text_layout refuses a
    // state in which the two disagree.
    float width = 0.0f;
    float height = 0.0f;
    // Holds at least one line, since an empty text still makes one empty line.
    std::vector<LineValue> lines;
};
static_assert(std::is_nothrow_move_constructible_v<LayoutValue>);

// --- LayoutOptions ---------------------------------------------------------------------------

constexpr auto kOptionsNew = signature("LayoutOptions.__new__()", number("size"));
constexpr auto kWithMaxWidth = signature("LayoutOptions.with_max_width()", number("width"));
constexpr auto kWithShadow = signature("LayoutOptions.with_shadow()", boolean("shadow"));
constexpr auto kWithAlign = signature("LayoutOptions.with_align()", str("align"));
constexpr auto kWithLineSpacing = signature("LayoutOptions.with_line_spacing()", number("spacing"));
constexpr auto kWithDecorations = signature("LayoutOptions.with_decorations()", boolean("on"));
constexpr auto kWithObfuscation = signature("LayoutOptions.with_obfuscation()", big_int("seed"));

// Only the size comes from the caller. Every other field keeps its default until a with_ method
// replaces it in a copy.
PyObject* options_new(PyTypeObject* type, float size) {
    LayoutOptions options;
    options.size = size;
    return wrap(type, std::move(options));
}

// A copy of the receiver's options with one field changed; the receiver stays as it was.
template <class Change>
PyObject* changed_copy(PyObject* self, Change change) {
    // The change works on this copy before it is boxed, so a failure part way, such as running out
    // of memory for the alignment text, leaves the receiver untouched.
    LayoutOptions copy = unbox<LayoutOptions>(self);
    change(copy);
    return wrap(g_layout_options_type, std::move(copy));
}

// The argument is a number and never None, so a maximum can be replaced but not taken away again;
// that needs options made without one.
PyObject* with_max_width(PyObject* self, float width) {
    return changed_copy(self, [&](LayoutOptions& o) { o.max_width = width; });
}
PyObject* with_shadow(PyObject* self, bool shadow) {
    return changed_copy(self, [&](LayoutOptions& o) { o.shadow = shadow; });
}
// The text is copied out of the view because the options outlive the argument it points into.
PyObject* with_align(PyObject* self, std::string_view align) {
    return changed_copy(self, [&](LayoutOptions& o) { o.align.assign(align); });
}
PyObject* with_line_spacing(PyObject* self, float spacing) {
    return changed_copy(self, [&](LayoutOptions& o) { o.line_spacing = spacing; });
}
// Stored among the effects, so it changes what render draws but not what layout reports.
PyObject* with_decorations(PyObject* self, bool on) {
    return changed_copy(self, [&](LayoutOptions& o) { o.effects.decorations = on; });
}
// Every int is a seed: its value modulo 2^64 (two's complement), read whatever its size.
PyObject* with_obfuscation(PyObject* self, IntObject seed) {
    // The mask form wraps instead of raising OverflowError: -1 becomes 2^64 - 1, and 2^64 + 5
    // becomes 5.
    const unsigned long long low_bits = PyLong_AsUnsignedLongLongMask(seed.object);
    // All bits set is both the error value and the honest result for -1, so only a pending
    // exception tells them apart.
    if (low_bits == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return nullptr;
    // Seed 0 is a seed like the others; having none is the empty optional.
    return changed_copy(self, [&](LayoutOptions& o) { o.effects.obfuscation_seed = low_bits; });
}

// Pickled as (size, max_width or None, line_spacing, shadow, align, decorations, obfuscation seed
// or None).
PyObject* options_reduce(PyObject* self) {
    const LayoutOptions& o = unbox<LayoutOptions>(self);
    // Both go into the tuple with the O format, which takes a reference of its own, so the Refs
    // still release theirs on return.
    Ref max_width(o.max_width ? to_float(*o.max_width) : to_none());
    Ref seed(o.effects.obfuscation_seed ? PyLong_FromUnsignedLongLong(*o.effects.obfuscation_seed) : to_none());
    if (!max_width || !seed) return nullptr;
    // N hands the new reference over to the tuple, while s# copies the alignment by length, so a
    // NUL inside it survives. The order must match the indices 0 to 6 that restore_layout_options
    // reads.
    return reduce_to("LayoutOptions",
                     Py_BuildValue("(NOdNs#NO)", to_float(o.size), max_width.get(), static_cast<double>(o.line_spacing),
                                   to_bool(o.shadow), o.align.data(), static_cast<Py_ssize_t>(o.align.size()),
                                   to_bool(o.effects.decorations), seed.get()));
}

PyMethodDef kOptionsMethods[] = {
    method<kWithMaxWidth, with_max_width>(),
    method<kWithShadow, with_shadow>(),
    method<kWithAlign, with_align>(),
    method<kWithLineSpacing, with_line_spacing>(),
    method<kWithDecorations, with_decorations>(),
    method<kWithObfuscation, with_obfuscation>(),
    reduce_method<options_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// --- RenderResult ----------------------------------------------------------------------------

const RgbaImage& image_of(PyObject* self) noexcept { return unbox<RenderedImage>(self).image; }

// Each call copies all the pixels into a new bytes object; the buffer export below avoids that
// copy. An empty image gives empty bytes.
PyObject* result_bytes(PyObject* self) {
    const std::span<const std::uint8_t> bytes = image_of(self).bytes();
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* result_width(PyObject* self, void*) noexcept { return PyLong_FromUnsignedLong(image_of(self).width()); }
PyObject* result_height(PyObject* self, void*) noexcept { return PyLong_FromUnsignedLong(image_of(self).height()); }

// The null setters make both attributes read-only in Python.
PyGetSetDef kResultGetters[] = {
    {"width", &result_width, nullptr, nullptr, nullptr},
    {"height", &result_height, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Pickled as (width, height, pixels), the pixels as bytes.
PyObject* result_reduce(PyObject* self) {
    const RgbaImage& image = image_of(self);
    Ref pixels(result_bytes(self));
    if (!pixels) return nullptr;
    // The k format reads an unsigned long from the variable arguments, hence the casts.
    // restore_render_result checks that the two sides agree with the number of bytes.
    return reduce_to("RenderResult", Py_BuildValue("(kkO)", static_cast<unsigned long>(image.width()),
                                                   static_cast<unsigned long>(image.height()), pixels.get()));
}

// data and to_bytes are two names for the same function and return equal bytes.
PyMethodDef kResultMethods[] = {
    method<"RenderResult.data()", result_bytes>(),
    method<"RenderResult.to_bytes()", result_bytes>(),
    reduce_method<result_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// The pixels, exported in place: read-only unsigned bytes of shape (height, width, 4), C order.
// A consumer that asks for no shape gets them as one flat run of bytes. The view owns a reference
// to the result, which keeps the pixels alive; nothing needs releasing.
int result_getbuffer(PyObject* self, Py_buffer* view, int flags) noexcept {
    // The buffer protocol wants obj null when an export fails, so it is cleared before the first
    // return that can report an error.
    view->obj = nullptr;
    if ((flags & PyBUF_WRITABLE) == PyBUF_WRITABLE) {
        PyErr_SetString(PyExc_BufferError, "RenderResult is read-only");
        return -1;
    }
    RenderedImage& rendered = unbox<RenderedImage>(self);
    const std::span<const std::uint8_t> bytes = rendered.image.bytes();
    // An empty image has no allocation; consumers still want a pointer that is not null.
    static const std::uint8_t kNoPixels = 0;
    view->buf = const_cast<std::uint8_t*>(bytes.empty() ? &kNoPixels : bytes.data());
    view->len = static_cast<Py_ssize_t>(bytes.size());
    view->readonly = 1;
    view->itemsize = 1;
    // In the buffer protocol a null format also means unsigned bytes, so consumers that did not
    // ask for it still read the items correctly.
    view->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT ? const_cast<char*>("B") : nullptr;
    // These flags share bits, so each is compared with its whole mask. PyBUF_STRIDES includes
    // PyBUF_ND: a plain non-zero test would take a request for a shape alone as one for strides
    // too.
    const bool shaped = (flags & PyBUF_ND) == PyBUF_ND;
    view->ndim = shaped ? 3 : 1;
    view->shape = shaped ? rendered.shape.data() : nullptr;
    // May stay null when only a shape was asked for, because consumers then assume C order, which
    // is how the pixels lie.
    view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? rendered.strides.data() : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    // Must come after shape, strides and len are set, since PyBuffer_IsContiguous reads them from
    // the view. Only an empty image or a single pixel passes; with 2 rows of 3 pixels the first
    // stride is 12 where Fortran order needs 1.
    if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS && !PyBuffer_IsContiguous(view, 'F')) {
        PyErr_SetString(PyExc_BufferError, "RenderResult pixels are not Fortran contiguous");
        return -1;
    }
    // Taken last, once nothing can fail, so the error returns have no reference to give back.
    // PyBuffer_Release drops it.
    view->obj = Py_NewRef(self);
    return 0;
}

// --- TextLayout, TextLine --------------------------------------------------------------------

const LineValue& line_of(PyObject* self) noexcept { return unbox<LineValue>(self); }
const LayoutValue& layout_of(PyObject* self) noexcept { return unbox<LayoutValue>(self); }

PyObject* line_x(PyObject* self, void*) noexcept { return to_float(line_of(self).x); }
PyObject* line_baseline(PyObject* self, void*) noexcept { return to_float(line_of(self).baseline); }
PyObject* line_width(PyObject* self, void*) noexcept { return to_float(line_of(self).width); }
PyObject* line_text_getter(PyObject* self, void*) noexcept { return to_str(line_of(self).text); }

PyObject* line_repr(PyObject* self) noexcept {
    const LineValue& line = line_of(self);
    // PyUnicode_FromFormat has no conversion for floating-point values, so the numbers become
    // Python floats and are printed with %R. All four objects must exist before it runs; those
    // already made are released if another failed.
    Ref x(to_float(line.x)), baseline(to_float(line.baseline)), width(to_float(line.width)), text(to_str(line.text));
    if (!x || !baseline || !width || !text) return nullptr;
    return PyUnicode_FromFormat("TextLine(x=%R, baseline=%R, width=%R, text=%R)", x.get(), baseline.get(), width.get(),
                                text.get());
}

PyGetSetDef kLineGetters[] = {
    {"x", &line_x, nullptr, nullptr, nullptr},
    {"baseline", &line_baseline, nullptr, nullptr, nullptr},
    {"width", &line_width, nullptr, nullptr, nullptr},
    {"text", &line_text_getter, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* layout_width(PyObject* self, void*) noexcept { return to_float(layout_of(self).width); }
PyObject* layout_height(PyObject* self, void*) noexcept { return to_float(layout_of(self).height); }
PyObject* layout_line_count(PyObject* self, void*) noexcept { return PyLong_FromSize_t(layout_of(self).lines.size()); }

// A new tuple of new TextLine objects, each owning a copy of its line.
PyObject* layout_lines(PyObject* self, void*) noexcept {
    // Copying the lines' text can throw, and an exception leaving this noexcept getter would end
    // the process, so the work runs inside guarded.
    return guarded([&]() -> PyObject* {
        const std::vector<LineValue>& lines = layout_of(self).lines;
        Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(lines.size())));
        if (!tuple) return nullptr;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            PyObject* line = wrap(g_text_line_type, LineValue(lines[i]));
            // The Ref drops the partly filled tuple. Its remaining slots are null, which tuple
            // deallocation allows.
            if (line == nullptr) return nullptr;
            PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), line);  // steals line
        }
        return tuple.release();
    });
}

PyObject* layout_repr(PyObject* self) noexcept {
    const LayoutValue& layout = layout_of(self);
    Ref width(to_float(layout.width)), height(to_float(layout.height));
    if (!width || !height) return nullptr;
    // The lines are only counted and not printed, which keeps the text short for a long layout.
    return PyUnicode_FromFormat("TextLayout(width=%R, height=%R, line_count=%zu)", width.get(), height.get(),
                                layout.lines.size());
}

PyGetSetDef kLayoutGetters[] = {
    {"width", &layout_width, nullptr, nullptr, nullptr},
    {"height", &layout_height, nullptr, nullptr, nullptr},
    {"line_count", &layout_line_count, nullptr, nullptr, nullptr},
    {"lines", &layout_lines, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A line pickles as (x, baseline, width, text), a layout as (width, height, lines).
PyObject* line_state(const LineValue& line) {
    // Shared by both classes, so a line has the same state alone and inside a layout, and
    // line_from_state can read either. s# takes the text by its length.
    return Py_BuildValue("(NNNs#)", to_float(line.x), to_float(line.baseline), to_float(line.width), line.text.data(),
                         static_cast<Py_ssize_t>(line.text.size()));
}

PyObject* line_reduce(PyObject* self) { return reduce_to("TextLine", line_state(line_of(self))); }

// The lines are stored as plain tuples and not as TextLine objects, so unpickling a layout runs
// restore_text_layout once and restores no line separately.
PyObject* layout_reduce(PyObject* self) {
    const LayoutValue& layout = layout_of(self);
    Ref lines(PyTuple_New(static_cast<Py_ssize_t>(layout.lines.size())));
    if (!lines) return nullptr;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        PyObject* line = line_state(layout.lines[i]);
        if (line == nullptr) return nullptr;
        PyTuple_SET_ITEM(lines.get(), static_cast<Py_ssize_t>(i), line);  // steals line
    }
    return reduce_to("TextLayout", Py_BuildValue("(NNO)", to_float(layout.width), to_float(layout.height), lines.get()));
}

PyMethodDef kLineMethods[] = {
    reduce_method<line_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kLayoutMethods[] = {
    reduce_method<layout_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// class_name is the class being restored, TextLine or TextLayout, and appears in the messages. On
// false an error is raised and out may already hold some of the numbers, so callers must discard
// it. The tuple check has to come first because PyTuple_GET_ITEM checks neither type nor size.
bool line_from_state(PyObject* state, const char* class_name, LineValue& out) {
    std::string_view text;
    if (!is_state_tuple(state, 4, class_name, "a (x, baseline, width, text) tuple") ||
        !state_float(PyTuple_GET_ITEM(state, 0), class_name, "a line's x", out.x) ||
        !state_float(PyTuple_GET_ITEM(state, 1), class_name, "a line's baseline", out.baseline) ||
        !state_float(PyTuple_GET_ITEM(state, 2), class_name, "a line's width", out.width) ||
        !state_text(PyTuple_GET_ITEM(state, 3), class_name, "a line's text", text)) {
        return false;
    }
    // Layout keeps no character that adds Nothing, a control (a line feed ends a line, the others
    // are dropped), and a line without characters has added no advance, whatever the size. x, the
    // baseline and a line's width may be any float: sizes and spacings are not checked.
    for (std::size_t pos = 0; pos < text.size();) {
        // decode moves pos past the character it reads, which is why the loop has no step of its
        // own.
        if (advance_of(utf8::decode(text, pos)) == Advance::Nothing) {
            return restore_error(PyExc_ValueError, class_name, "a line's text must not hold a control character");
        }
    }
    // This also refuses NaN, which differs from 0.0, and lets -0.0 through, which equals it.
    if (text.empty() && out.width != 0.0f) {
        return restore_error(PyExc_ValueError, class_name, "an empty line's width must be 0.0");
    }
    // text is a view into the pickled state, so it is copied, and only after every check has
    // passed.
    out.text.assign(text);
    return true;
}

// Copies out what Python can ask for and leaves the glyphs behind. It must run while the result is
// alive, since line_text reads the line's characters from it.
LayoutValue layout_value(const LayoutResult& result) {
    LayoutValue value{result.width, result.height, {}};
    value.lines.reserve(result.lines.size());
    for (const PlacedLine& line : result.lines) {
        value.lines.push_back({line.x, line.baseline, line.width, line_text(result, line)});
    }
    return value;
}

// --- layout, render, render_family -----------------------------------------------------------

constexpr auto kLayout = signature("layout()", instance<FontSystem>("font_system", g_font_system_type),
                                   instance<Quarnel>("text", g_quarnel_type),
                                   instance<LayoutOptions>("options", g_layout_options_type));

// The layout render draws: the same engine, settings and origin.
PyObject* layout_impl(const FontSystem& fonts, const Quarnel& text, const LayoutOptions& options) {
    // The effects are not passed, so decorations or a seed cannot alter the measurements. The
    // temporary metrics object lasts until the call returns, and layout_value then makes owned
    // copies.
    const LayoutResult result = layout(text.spans(), settings_of(options), 0.0f, 0.0f, FontSystemMetrics(fonts));
    return wrap(g_text_layout_type, layout_value(result));
}

// The arguments are listed in the order of render_impl's parameters, and the two must be changed
// together.
constexpr auto kRender = signature("render()", instance<FontSystem>("font_system", g_font_system_type),
                                   instance<Quarnel>("text", g_quarnel_type), uint32("width"), uint32("height"),
                                   instance<LayoutOptions>("options", g_layout_options_type));

constexpr auto kRenderFamily = signature("render_family()", instance<FontSystem>("font_system", g_font_system_type),
                                         str("text"), uint32("width"), uint32("height"), number("size"),
                                         instance<FontFamily>("family", g_font_family_type));

PyObject* render_impl(const FontSystem& fonts, const Quarnel& text, std::uint32_t width, std::uint32_t height,
                      const LayoutOptions& options) {
    RgbaImage image = render_image(fonts, text.spans(), width, height, settings_of(options), options.effects);
    // The pixels are moved into the boxed value, so a large image is not copied on its way to
    // Python.
    return wrap(g_render_result_type, RenderedImage(std::move(image)));
}

// Takes no LayoutOptions: only the size and the family can be chosen, so the caller has no say
// here in alignment, maximum width, line spacing, shadow or effects.
PyObject* render_family_impl(const FontSystem& fonts, std::string_view text, std::uint32_t width,
                             std::uint32_t height, float size, const FontFamily& family) {
    RgbaImage image = render_family_image(fonts, text, width, height, size, family);
    return wrap(g_render_result_type, RenderedImage(std::move(image)));
}

}  // namespace

// These three stand outside the unnamed namespace because the registry header declares them
// extern; the functions they wrap stay private to this unit.
PyMethodDef kLayoutFunction = method<kLayout, layout_impl>();
PyMethodDef kRenderFunction = method<kRender, render_impl>();
PyMethodDef kRenderFamilyFunction = method<kRenderFamily, render_family_impl>();

// The only one of the four classes with a real constructor. The type given to boxed_dealloc must
// match the one given to create_class and to unbox, or the wrong destructor would run on the
// stored value.
PyTypeObject* create_layout_options_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&constructor<kOptionsNew, options_new>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<LayoutOptions>)},
        {Py_tp_methods, kOptionsMethods},
        {Py_tp_doc, class_doc<kOptionsNew>()},
        {0, nullptr},
    };
    return create_class<LayoutOptions>(g_layout_options_type, "builtins.LayoutOptions", slots);
}

// Uses no_constructor, so results are made by the render functions and by restore_render_result,
// which both keep the shape and the pixels in agreement.
PyTypeObject* create_render_result_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<RenderedImage>)},
        {Py_tp_getset, kResultGetters},
        {Py_tp_methods, kResultMethods},
        {Py_bf_getbuffer, reinterpret_cast<void*>(&result_getbuffer)},
        {0, nullptr},
    };
    return create_class<RenderedImage>(g_render_result_type, "builtins.RenderResult", slots);
}

// Reading lines from a layout makes TextLine objects, so that class must be registered as well
// before the attribute is used.
PyTypeObject* create_text_layout_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<LayoutValue>)},
        {Py_tp_getset, kLayoutGetters},
        {Py_tp_methods, kLayoutMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&layout_repr)},
        {0, nullptr},
    };
    return create_class<LayoutValue>(g_text_layout_type, "builtins.TextLayout", slots);
}

PyTypeObject* create_text_line_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<LineValue>)},
        {Py_tp_getset, kLineGetters},
        {Py_tp_methods, kLineMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&line_repr)},
        {0, nullptr},
    };
    return create_class<LineValue>(g_text_line_type, "builtins.TextLine", slots);
}

// Fills a local value and boxes it only when every item has passed, so a bad state leaves no
// object behind. As in with_align, the alignment is checked to be text but not to name a known
// alignment.
PyObject* restore_layout_options(PyObject* state) {
    constexpr const char* kName = "LayoutOptions";
    if (!is_state_tuple(state, 7, kName,
                        "a (size, max_width, line_spacing, shadow, align, decorations, obfuscation_seed) tuple")) {
        return nullptr;
    }
    LayoutOptions options;
    std::string_view align;
    PyObject* max_width = PyTuple_GET_ITEM(state, 1);
    PyObject* seed = PyTuple_GET_ITEM(state, 6);
    // Written only when a maximum was pickled; the optional is set from it further down, so None
    // leaves it empty.
    float width = 0.0f;
    if (!state_float(PyTuple_GET_ITEM(state, 0), kName, "the size", options.size) ||
        (max_width != Py_None && !state_float(max_width, kName, "the maximum width", width)) ||
        !state_float(PyTuple_GET_ITEM(state, 2), kName, "the line spacing", options.line_spacing) ||
        !state_bool(PyTuple_GET_ITEM(state, 3), kName, "the shadow", options.shadow) ||
        !state_text(PyTuple_GET_ITEM(state, 4), kName, "the alignment", align) ||
        !state_bool(PyTuple_GET_ITEM(state, 5), kName, "the decorations", options.effects.decorations)) {
        return nullptr;
    }
    if (seed != Py_None) {
        // The exact check also refuses True and False, which are a subclass of int in Python.
        if (!PyLong_CheckExact(seed)) {
            wrong_type(kName, "the obfuscation seed", "int", seed);
            return nullptr;
        }
        const unsigned long long value = PyLong_AsUnsignedLongLong(seed);
        // The largest seed, 2^64 - 1, equals the error value, so the pending exception decides. It
        // is cleared to make way for a ValueError naming the class.
        if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            PyErr_Clear();
            restore_error(PyExc_ValueError, kName, "the obfuscation seed must be from 0 to 2**64 - 1");
            return nullptr;
        }
        options.effects.obfuscation_seed = value;
    }
    if (max_width != Py_None) options.max_width = width;
    options.align.assign(align);
    return wrap(g_layout_options_type, std::move(options));
}

PyObject* restore_render_result(PyObject* state) {
    constexpr const char* kName = "RenderResult";
    if (!is_state_tuple(state, 3, kName, "a (width, height, pixels) tuple")) return nullptr;
    long width = 0;
    long height = 0;
    // The largest 32-bit unsigned value, so the casts to uint32_t below lose nothing.
    constexpr long kMaxSide = 4294967295L;
    if (!state_int(PyTuple_GET_ITEM(state, 0), kName, "the width", 0, kMaxSide, width) ||
        !state_int(PyTuple_GET_ITEM(state, 1), kName, "the height", 0, kMaxSide, height)) {
        return nullptr;
    }
    PyObject* pixels = PyTuple_GET_ITEM(state, 2);
    if (!PyBytes_CheckExact(pixels)) {
        wrong_type(kName, "the pixels", "bytes", pixels);
        return nullptr;
    }
    // Compared before anything is allocated: the image is never larger than the bytes given.
    const auto size = static_cast<unsigned long long>(PyBytes_GET_SIZE(pixels));
    const auto area = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);  // < 2^64
    // The first test keeps area * 4 from overflowing in the second. With 2 by 3 pixels the area is
    // 6: 24 bytes pass, while 25 bytes pass the first test, as 25 / 4 is 6, but fail the second
    // because 24 is not 25.
    if (area > size / 4 || area * 4 != size) {
        restore_error(PyExc_ValueError, kName, "the pixels are not width * height * 4 bytes");
        return nullptr;
    }
    RgbaImage image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // An image with a side of 0 is valid and has no allocation; memcpy must not be given a null
    // pointer, even for a length of 0.
    if (size > 0) std::memcpy(image.bytes().data(), PyBytes_AS_STRING(pixels), image.bytes().size());
    return wrap(g_render_result_type, RenderedImage(std::move(image)));
}

PyObject* restore_text_line(PyObject* state) {
    LineValue line;
    if (!line_from_state(state, "TextLine", line)) return nullptr;
    return wrap(g_text_line_type, std::move(line));
}

PyObject* restore_text_layout(PyObject* state) {
    constexpr const char* kName = "TextLayout";
    LayoutValue layout;
    // The size test comes first, before any item is read by index.
    if (!is_state_tuple(state, 3, kName, "a (width, height, lines) tuple") ||
        !state_float(PyTuple_GET_ITEM(state, 0), kName, "the width", layout.width) ||
        !state_float(PyTuple_GET_ITEM(state, 1), kName, "the height", layout.height)) {
        return nullptr;
    }
    PyObject* lines = PyTuple_GET_ITEM(state, 2);
    if (!PyTuple_CheckExact(lines)) {
        wrong_type(kName, "the lines", "a tuple", lines);
        return nullptr;
    }
    // An empty text is one empty line, so a layout has at least one.
    if (PyTuple_GET_SIZE(lines) == 0) {
        restore_error(PyExc_ValueError, kName, "the lines must not be empty");
        return nullptr;
    }
    // Makes default lines to be filled in place; their number is bounded by the tuple the caller
    // already holds.
    layout.lines.resize(static_cast<std::size_t>(PyTuple_GET_SIZE(lines)));
    // Starting at 0 keeps the result from going below 0 when all widths are negative. Exact
    // comparison with the stored width works because a float pickled as a double comes back
    // unchanged.
    float widest = 0.0f;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        // Passes TextLayout as the class name, so a message about a bad line names the object
        // being restored.
        if (!line_from_state(PyTuple_GET_ITEM(lines, static_cast<Py_ssize_t>(i)), kName, layout.lines[i])) return nullptr;
        widest = wider_block(widest, layout.lines[i].width);
    }
    // The width is the lines' own, as layout gives it: never below 0, NaN with a NaN line.
    if (std::isnan(widest) ? !std::isnan(layout.width) : layout.width != widest) {
        restore_error(PyExc_ValueError, kName, "the width is not that of the widest line");
        return nullptr;
    }
    // Nothing here ties the height to the lines: it is kept as it was read from the state.
    return wrap(g_text_layout_type, std::move(layout));
}

}  // namespace quarnel::py
