// Layout and rendering of arbitrary spans with arbitrary settings into a small image, through the
// entry points the Python `render` and `render_family` use, plus the measurements of the font
// classes on the same text.
//
// Input: a fixed header, then spans until the input ends (a short input reads as zero-padded).
//   byte 0        image width, modulo 65
//   byte 1        image height, modulo 65
//   byte 2        bit 0 shadow; bits 1-2 alignment (0 left, 1 center, 2 right, 3 left);
//                 bit 3 max_width present; bit 4 modern faces (else legacy);
//                 bits 5-6 family of render_family (0 Minecraft, 1 Enchanting, 2 Illager, 3 an
//                 out-of-range value, which selects Illager)
//   byte 3        how many bytes shorter than width x height x 4 the guarded buffer is
//   bytes 4, 5, 6 codes of size, max_width and line spacing (see `decode_float`)
//   bytes 7-18    three little-endian float bit patterns: size, max_width, line spacing, used
//                 when their code is 0xFF
//   then per span: an attribute byte, what it announces, and the text up to the next 0xFF byte
//                 (never part of UTF-8) or the end:
//     bits 0-4    bold, italic, underlined, strikethrough, obfuscated
//     bits 5-6    colour: 0 none; 1 named, the next byte modulo 16; 2 RGB, the next three bytes;
//                 3 the text is legacy-coded and read with the legacy reader, whose spans are
//                 used instead (flags ignored)
// The texts, joined, are also what render_family draws and what the font system measures.
//
// Checked for every input: no byte outside the image is written (a guarded buffer, besides ASan
// on the images the core allocates); rendering twice, into a caller's buffer, and with a fresh
// FontSystem (for one input in 16, chosen by a hash of the input) give the same bytes and the
// same layout; where the glyphs are small, the image equals a straightforward reference drawing
// of full bitmaps; the layout's shape (shadow pairs, sizes, dropped controls); and measurement
// skipping legacy codes equals measuring the stripped text.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout/render.hpp"
#include "fuzz_checks.hpp"
#include "support/draw.hpp"
#include "support/legacy_text.hpp"
#include "support/measure.hpp"
#include "support/reference_render.hpp"

using namespace quarnel;
using fuzz::require;
using testing_support::lay_out_and_draw;
using testing_support::measure_family_utf8;
using testing_support::measure_utf8;

namespace {

constexpr std::size_t kHeaderSize = 19;
constexpr std::uint32_t kMaxSide = 64;
constexpr unsigned char kSpanEnd = 0xFF;
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr std::uint32_t kFreshSystemEvery = 16;
// The reference drawing rasterizes every glyph whole: only where that stays cheap.
constexpr double kReferenceBudget = 2e6;  // glyphs x size^2

// Values worth reaching in one mutation: zeros, signs, NaN, infinities, the limits of float and
// of the rasterizer (2^18 px reach, 2^24 px size), and the 32-bit pixel coordinate range.
constexpr std::array<float, 31> kSpecialFloats = {
    0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), 1e30f, -1e30f,
    std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::min(), 0.5f, 1.0f, -1.0f, -16.0f, 1000.0f, 3000.0f, 65536.5f, 100000.0f,
    262144.0f, 16777216.0f, 16777218.0f, 2147483648.0f, -2147483648.0f, 4294967296.0f, 1e10f, 0.001f,
    8.0f, 1e-7f,
};

// code < 0xE0: code x step + offset; 0xE0-0xFE: a special value; 0xFF: the raw bit pattern.
float decode_float(unsigned char code, float step, float offset, const unsigned char* raw) {
    if (code < 0xE0) return static_cast<float>(code) * step + offset;
    if (code < 0xFF) return kSpecialFloats[code - 0xE0];
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | raw[i];
    return std::bit_cast<float>(bits);
}

struct Case {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t cut = 0;
    bool modern = false;
    FontFamily family = FontFamily::Minecraft;
    LayoutSettings settings;
    SpanStore spans;
    std::string joined;  // every text as given, legacy codes included
};

Case read_case(std::span<const std::uint8_t> input) {
    std::array<unsigned char, kHeaderSize> h{};
    std::copy_n(input.begin(), std::min(input.size(), kHeaderSize), h.begin());
    Case c;
    c.width = h[0] % (kMaxSide + 1);
    c.height = h[1] % (kMaxSide + 1);
    c.settings.shadow = (h[2] & 1) != 0;
    const unsigned align = (h[2] >> 1) & 3;
    c.settings.align = align == 1 ? TextAlign::Center : align == 2 ? TextAlign::Right : TextAlign::Left;
    c.modern = (h[2] & 0x10) != 0;
    c.family = static_cast<FontFamily>((h[2] >> 5) & 3);
    c.cut = h[3];
    c.settings.size = decode_float(h[4], 0.25f, 0.0f, &h[7]);
    if ((h[2] & 0x08) != 0) c.settings.max_width = decode_float(h[5], 1.0f, 0.0f, &h[11]);
    c.settings.line_spacing = decode_float(h[6], 0.25f, -28.0f, &h[15]);

    std::size_t pos = kHeaderSize;
    const auto next = [&]() -> unsigned char { return pos < input.size() ? input[pos++] : 0; };
    while (pos < input.size()) {
        const unsigned char attribute = next();
        Span span;
        span.style = Style::from_bits(attribute);  // the low five bits
        const unsigned colour = (attribute >> 5) & 3;
        if (colour == 1) span.color = TextColor::named(static_cast<NamedColor>(next() % kNamedColorCount));
        if (colour == 2) {
            const unsigned char r = next(), g = next(), b = next();
            span.color = TextColor::rgb_color({r, g, b});
        }
        const std::size_t start = std::min(pos, input.size());
        const auto end = std::find(input.begin() + static_cast<std::ptrdiff_t>(start), input.end(), kSpanEnd);
        span.text.assign(input.begin() + static_cast<std::ptrdiff_t>(start), end);
        pos = static_cast<std::size_t>(end - input.begin()) + 1;
        c.joined += span.text;
        if (colour == 3) {
            c.spans.append(Quarnel::parse(span.text).spans());
        } else {
            c.spans.append(span.text, span.color, span.style);
        }
    }
    return c;
}

bool same_float(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_layout(const LayoutResult& a, const LayoutResult& b) {
    if (a.glyphs.size() != b.glyphs.size() || !same_float(a.width, b.width) || !same_float(a.height, b.height)) {
        return false;
    }
    for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
        const PositionedGlyph& g = a.glyphs[i];
        const PositionedGlyph& h = b.glyphs[i];
        if (g.ch != h.ch || !(g.color == h.color) || !same_float(g.x, h.x) || !same_float(g.y, h.y) ||
            !same_float(g.size, h.size) || g.shadow != h.shadow || g.variant != h.variant) {
            return false;
        }
    }
    return true;
}

void check_layout_shape(const Case& c, const LayoutResult& laid_out) {
    std::size_t kept = 0;    // characters layout keeps: all but the controls
    std::size_t spaces = 0;  // of which spaces, which wrapping may drop
    for (const SpanView span : c.spans.spans()) {
        for (std::size_t pos = 0; pos < span.text.size();) {
            const char32_t ch = utf8::decode(span.text, pos);
            kept += !utf8::is_control(ch);
            spaces += ch == U' ';
        }
    }
    const std::size_t step = c.settings.shadow ? 2 : 1;
    require(laid_out.glyphs.size() % step == 0, "shadow copies come in pairs");
    const std::size_t placed = laid_out.glyphs.size() / step;
    if (c.settings.max_width) {
        require(placed <= kept && kept - placed <= spaces, "wrapping drops nothing but spaces");
    } else {
        require(placed == kept, "without wrapping every kept character is placed");
    }
    for (std::size_t i = 0; i < laid_out.glyphs.size(); ++i) {
        const PositionedGlyph& g = laid_out.glyphs[i];
        require(!utf8::is_control(g.ch), "no control character is placed");
        require(same_float(g.size, c.settings.size), "every glyph has the settings' size");
        require(g.shadow == (c.settings.shadow && i % 2 == 0), "each shadow copy comes just before its glyph");
        if (g.shadow) {
            const PositionedGlyph& glyph = laid_out.glyphs[i + 1];
            require(glyph.ch == g.ch && glyph.color == g.color && glyph.variant == g.variant,
                    "a shadow copy is of the glyph after it");
        }
    }
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool reference_is_cheap(float size, std::size_t glyphs) {
    if (!(size > 0.0f)) return true;  // nothing is rasterized
    const double side = std::max(1.0, static_cast<double>(size));
    return static_cast<double>(glyphs) * side * side <= kReferenceBudget;
}

// The image the Python render makes, checked against a guarded caller's buffer (possibly cut
// short, possibly ending inside a pixel) and, where cheap, against the reference drawing.
RgbaImage render_checked(const FontSystem& fonts, const Case& c, std::size_t glyph_count) {
    RgbaImage image = render_image(fonts, c.spans.spans(), c.width, c.height, c.settings);
    const std::size_t full = std::size_t{c.width} * c.height * 4;
    require(image.width() == c.width && image.height() == c.height && image.bytes().size() == full,
            "the image has the requested size");
    require(same_bytes(image.bytes(), render_image(fonts, c.spans.spans(), c.width, c.height, c.settings).bytes()),
            "rendering twice gives the same image");

    const std::size_t length = full - std::min(full, c.cut);
    std::vector<std::uint8_t> backing(kGuard + length + kGuard, kGuardByte);
    std::fill_n(backing.begin() + kGuard, length, 0);
    const std::span<std::uint8_t> inner(backing.data() + kGuard, length);
    SoftwareRenderer renderer(fonts, inner, c.width, c.height);
    require(lay_out_and_draw(fonts, renderer, c.spans.spans(), c.settings, 0.0f, 0.0f), "the software renderer never fails");
    for (std::size_t i = 0; i < kGuard; ++i) {
        require(backing[i] == kGuardByte && backing[kGuard + length + i] == kGuardByte,
                "no byte outside the caller's buffer is written");
    }
    const std::size_t whole_pixels = length / 4 * 4;
    require(same_bytes(inner.first(whole_pixels), image.bytes().first(whole_pixels)),
            "a caller's buffer gets the same pixels as the image");
    for (std::size_t i = whole_pixels; i < length; ++i) require(inner[i] == 0, "a pixel cut by the buffer's end is not written");

    if (reference_is_cheap(c.settings.size, glyph_count)) {
        std::vector<std::uint8_t> expected(full);
        reference::Renderer reference(fonts, expected, c.width, c.height);
        lay_out_and_draw(fonts, reference, c.spans.spans(), c.settings, 0.0f, 0.0f);
        require(same_bytes(image.bytes(), expected), "the image equals the reference drawing");
    }
    return image;
}

RgbaImage render_family_checked(const FontSystem& fonts, const Case& c) {
    RgbaImage image = render_family_image(fonts, c.joined, c.width, c.height, c.settings.size, c.family);
    require(image.width() == c.width && image.height() == c.height &&
                image.bytes().size() == std::size_t{c.width} * c.height * 4,
            "the family image has the requested size");
    const RgbaImage again = render_family_image(fonts, c.joined, c.width, c.height, c.settings.size, c.family);
    require(same_bytes(image.bytes(), again.bytes()), "drawing a family twice gives the same image");
    if (reference_is_cheap(c.settings.size, utf8::count(c.joined))) {
        require(same_bytes(image.bytes(), reference::family(fonts, c.joined, c.width, c.height, c.settings.size, c.family)),
                "the family image equals the reference drawing");
    }
    return image;
}

struct Measures {
    float styled;
    float family;
};

Measures measure_checked(const FontSystem& fonts, const Case& c) {
    const float size = c.settings.size;
    const Measures m{measure_utf8(fonts, c.joined, size), measure_family_utf8(fonts, c.joined, c.family, size)};
    if (fuzz::is_valid_utf8(c.joined)) {
        // The same characters are measured in the same order either way.
        require(same_float(m.styled, measure_utf8(fonts, test::strip_codes(c.joined), size)),
                "measuring skips exactly the codes strip_codes removes");
    }
    return m;
}

std::uint32_t hash(std::span<const std::uint8_t> input) {
    std::uint32_t h = 2166136261u;
    for (const std::uint8_t b : input) h = (h ^ b) * 16777619u;
    return h;
}

// One system per version for the whole process: loading faces stays out of the iterations.
const FontSystem& shared_system(bool modern) {
    static const FontSystem legacy = FontSystem::legacy();
    static const FontSystem modern_faces = FontSystem::modern();
    return modern ? modern_faces : legacy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const Case c = read_case(input);
    const FontSystem& fonts = shared_system(c.modern);

    const FontSystemMetrics metrics(fonts);
    const LayoutResult laid_out = layout(c.spans.spans(), c.settings, 0.0f, 0.0f, metrics);
    check_layout_shape(c, laid_out);
    require(same_layout(laid_out, layout(c.spans.spans(), c.settings, 0.0f, 0.0f, metrics)), "layout is deterministic");

    const RgbaImage image = render_checked(fonts, c, laid_out.glyphs.size());
    const RgbaImage family_image = render_family_checked(fonts, c);
    const Measures measures = measure_checked(fonts, c);

    if (hash(input) % kFreshSystemEvery == 0) {
        const FontSystem fresh = c.modern ? FontSystem::modern() : FontSystem::legacy();
        require(same_layout(laid_out, layout(c.spans.spans(), c.settings, 0.0f, 0.0f, FontSystemMetrics(fresh))),
                "a fresh font system lays out the same");
        require(same_bytes(image.bytes(), render_image(fresh, c.spans.spans(), c.width, c.height, c.settings).bytes()),
                "a fresh font system renders the same");
        require(same_bytes(family_image.bytes(),
                           render_family_image(fresh, c.joined, c.width, c.height, c.settings.size, c.family).bytes()),
                "a fresh font system draws the family the same");
        const Measures fresh_measures = measure_checked(fresh, c);
        require(same_float(measures.styled, fresh_measures.styled) && same_float(measures.family, fresh_measures.family),
                "a fresh font system measures the same");
    }
    return 0;
}
