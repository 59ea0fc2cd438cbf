// The rendering classes and functions: LayoutOptions, RenderResult, render and render_family.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "core/font_system.hpp"
#include "core/layout.hpp"
#include "core/render.hpp"
#include "core/text.hpp"
#include "python/frame.hpp"
#include "python/registry.hpp"

namespace quarnel::py {

PyTypeObject* g_layout_options_type = nullptr;
PyTypeObject* g_render_result_type = nullptr;

namespace {

// What a LayoutOptions object holds. The alignment is kept as given and read only when
// rendering, so any text is accepted here.
struct LayoutOptions {
    std::string align = "left";
    std::optional<float> max_width;
    float size = 0.0f;
    float line_spacing = -1.0f;
    bool shadow = false;
};
static_assert(std::is_nothrow_move_constructible_v<LayoutOptions>);

// What a RenderResult object holds: the image, and the shape and strides its buffer views point
// at. Views hold a reference to the object and the image never changes, so both arrays stay
// valid and true for as long as any view exists.
struct RenderedImage {
    explicit RenderedImage(RgbaImage pixels) noexcept
        : image(std::move(pixels)),
          shape{static_cast<Py_ssize_t>(image.height()), static_cast<Py_ssize_t>(image.width()), 4},
          strides{static_cast<Py_ssize_t>(image.width()) * 4, 4, 1} {}

    RgbaImage image;
    std::array<Py_ssize_t, 3> shape;    // rows, pixels per row, channels (r, g, b, a)
    std::array<Py_ssize_t, 3> strides;  // bytes
};
static_assert(std::is_nothrow_move_constructible_v<RenderedImage>);

LayoutSettings settings_of(const LayoutOptions& o) noexcept {
    return {o.max_width, o.size, o.line_spacing, o.shadow, align_from_text(o.align)};
}

// --- LayoutOptions ---------------------------------------------------------------------------

constexpr auto kOptionsNew = signature("LayoutOptions.__new__()", number("size"));
constexpr auto kWithMaxWidth = signature("LayoutOptions.with_max_width()", number("width"));
constexpr auto kWithShadow = signature("LayoutOptions.with_shadow()", boolean("shadow"));
constexpr auto kWithAlign = signature("LayoutOptions.with_align()", str("align"));
constexpr auto kWithLineSpacing = signature("LayoutOptions.with_line_spacing()", number("spacing"));

PyObject* options_new(PyTypeObject* type, float size) {
    LayoutOptions options;
    options.size = size;
    return wrap(type, std::move(options));
}

// A copy of the receiver's options with one field changed; the receiver stays as it was.
template <class Change>
PyObject* changed_copy(PyObject* self, Change change) {
    LayoutOptions copy = unbox<LayoutOptions>(self);
    change(copy);
    return wrap(g_layout_options_type, std::move(copy));
}

PyObject* with_max_width(PyObject* self, float width) {
    return changed_copy(self, [&](LayoutOptions& o) { o.max_width = width; });
}
PyObject* with_shadow(PyObject* self, bool shadow) {
    return changed_copy(self, [&](LayoutOptions& o) { o.shadow = shadow; });
}
PyObject* with_align(PyObject* self, std::string_view align) {
    return changed_copy(self, [&](LayoutOptions& o) { o.align.assign(align); });
}
PyObject* with_line_spacing(PyObject* self, float spacing) {
    return changed_copy(self, [&](LayoutOptions& o) { o.line_spacing = spacing; });
}

PyMethodDef kOptionsMethods[] = {
    method<kWithMaxWidth, with_max_width>("with_max_width", "with_max_width($self, width)\n--\n\n"),
    method<kWithShadow, with_shadow>("with_shadow", "with_shadow($self, shadow)\n--\n\n"),
    method<kWithAlign, with_align>("with_align", "with_align($self, align)\n--\n\n"),
    method<kWithLineSpacing, with_line_spacing>("with_line_spacing", "with_line_spacing($self, spacing)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

// --- RenderResult ----------------------------------------------------------------------------

const RgbaImage& image_of(PyObject* self) noexcept { return unbox<RenderedImage>(self).image; }

PyObject* result_bytes(PyObject* self) {
    const std::span<const std::uint8_t> bytes = image_of(self).bytes();
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* result_width(PyObject* self, void*) noexcept { return PyLong_FromUnsignedLong(image_of(self).width()); }
PyObject* result_height(PyObject* self, void*) noexcept { return PyLong_FromUnsignedLong(image_of(self).height()); }

PyGetSetDef kResultGetters[] = {
    {"width", &result_width, nullptr, nullptr, nullptr},
    {"height", &result_height, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kResultMethods[] = {
    method<result_bytes>("data", "data($self)\n--\n\n"),
    method<result_bytes>("to_bytes", "to_bytes($self)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

// The pixels, exported in place: read-only unsigned bytes of shape (height, width, 4), C order.
// A consumer that asks for no shape gets them as one flat run of bytes. The view owns a reference
// to the result, which keeps the pixels alive; nothing needs releasing.
int result_getbuffer(PyObject* self, Py_buffer* view, int flags) noexcept {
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
    view->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT ? const_cast<char*>("B") : nullptr;
    const bool shaped = (flags & PyBUF_ND) == PyBUF_ND;
    view->ndim = shaped ? 3 : 1;
    view->shape = shaped ? rendered.shape.data() : nullptr;
    view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? rendered.strides.data() : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS && !PyBuffer_IsContiguous(view, 'F')) {
        PyErr_SetString(PyExc_BufferError, "RenderResult pixels are not Fortran contiguous");
        return -1;
    }
    view->obj = Py_NewRef(self);
    return 0;
}

// --- render, render_family -------------------------------------------------------------------

constexpr auto kRender = signature("render()", instance<FontSystem>("font_system", g_font_system_type),
                                   instance<Quarnel>("text", g_quarnel_type), uint32("width"), uint32("height"),
                                   instance<LayoutOptions>("options", g_layout_options_type));

constexpr auto kRenderFamily = signature("render_family()", instance<FontSystem>("font_system", g_font_system_type),
                                         str("text"), uint32("width"), uint32("height"), number("size"),
                                         instance<FontFamily>("family", g_font_family_type));

PyObject* render_impl(const FontSystem& fonts, const Quarnel& text, std::uint32_t width, std::uint32_t height,
                      const LayoutOptions& options) {
    RgbaImage image = render_image(fonts, text.spans(), width, height, settings_of(options));
    return wrap(g_render_result_type, RenderedImage(std::move(image)));
}

PyObject* render_family_impl(const FontSystem& fonts, std::string_view text, std::uint32_t width,
                             std::uint32_t height, float size, const FontFamily& family) {
    RgbaImage image = render_family_image(fonts, text, width, height, size, family);
    return wrap(g_render_result_type, RenderedImage(std::move(image)));
}

}  // namespace

PyMethodDef kRenderFunction = method<kRender, render_impl>(
    "render", "render(font_system, text, width, height, options)\n--\n\n");
PyMethodDef kRenderFamilyFunction = method<kRenderFamily, render_family_impl>(
    "render_family", "render_family(font_system, text, width, height, size, family)\n--\n\n");

PyTypeObject* create_layout_options_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&constructor<kOptionsNew, options_new>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<LayoutOptions>)},
        {Py_tp_methods, kOptionsMethods},
        {Py_tp_doc, const_cast<char*>("LayoutOptions(size)\n--\n\n")},
        {0, nullptr},
    };
    return create_class<LayoutOptions>(g_layout_options_type, "builtins.LayoutOptions", slots);
}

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

}  // namespace quarnel::py
