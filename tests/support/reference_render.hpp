/*
 * Draws glyphs and rectangles the slow, plain way into RGBA bytes. Renderer blends into a buffer
 * the caller owns, sending each covered pixel through composite, while family returns a new buffer
 * and overwrites pixels instead of blending. Both place a glyph by truncating its float position
 * with to_int, then drop the pixels that fall outside the image one by one.
 */
#pragma once
// The reference drawing that the real renderers must agree with, byte for byte: whole bitmaps,
// every pixel tested on its own in 64-bit coordinates, the conversion and compositing formulas
// written out independently of the code under test. Shared by the core tests and the render
// fuzz target.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/faces/font_system.hpp"
#include "support/raster.hpp"
#include "core/layout/render.hpp"
#include "core/base/utf8.hpp"

namespace quarnel::reference {

// Truncation toward zero, saturating, 0 for NaN.
inline std::int32_t to_int(float v) {
    // NaN has to go first: clamp would pass it on, and converting it to an integer is undefined.
    if (std::isnan(v)) return 0;
    // A double holds both int32 limits exactly, whereas a float would round 2147483647 up to
    // 2147483648, which is out of range.
    const double t = std::trunc(static_cast<double>(v));
    return static_cast<std::int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

// Source-over of a packed colour at `coverage`, unsigned integer arithmetic rounding down.
inline void composite(std::uint8_t* p, std::uint32_t coverage, std::uint32_t color) {
    // Alpha is the top byte and red the lowest, matching the R, G, B, A order of the bytes at p.
    const std::uint32_t a = color >> 24;
    const std::uint32_t rgb[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
    const std::uint32_t s = coverage * a;
    // Below 255 the source alpha would round to 0, so the pixel stays as it is. Past this point sa
    // is at least 1, and so is the divisor oa.
    if (s < 255) return;
    const std::uint32_t sa = s / 255;
    // White at coverage 128 over opaque black: s is 32640, sa 128, k 127 * 255, oa 255, and each
    // channel becomes 128.
    const std::uint32_t k = (255 - sa) * p[3];
    const std::uint32_t oa = sa + k / 255;
    // Rounding can overshoot, hence the min: with sa 1 over a white pixel of alpha 1, k is 254 and
    // oa is 1, so the quotient is 255 + 254 = 509.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (rgb[c] * sa + p[c] * k / 255) / oa));
    p[3] = static_cast<std::uint8_t>(oa);
}

class Renderer final : public TextRenderer {
public:
    // Holds a reference and a span, so the fonts and the pixels must outlive the renderer.
    Renderer(const FontSystem& fonts, std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height)
        : fonts_(fonts), pixels_(pixels), width_(width), height_(height) {}

    bool render_glyph(char32_t ch, float x, float y, float size, std::uint32_t color, FontVariant variant) override {
        if (ch <= 0x20 || (ch >= 0x7F && ch <= 0x9F)) return true;
        const GlyphBitmap bm = rasterize(fonts_, ch, variant, size);
        const std::int64_t x0 = to_int(x + static_cast<float>(bm.xmin));
        // y is the baseline and grows downward, while ymin is measured upward from it. With y 20,
        // height 9 and ymin -2 the top row is 13. The order of the float subtractions can affect
        // rounding.
        const std::int64_t y0 = to_int(y - static_cast<float>(bm.height) - static_cast<float>(bm.ymin));
        for (std::size_t i = 0; i < bm.height; ++i) {
            for (std::size_t j = 0; j < bm.width; ++j) {
                const std::int64_t px = x0 + static_cast<std::int64_t>(j);
                const std::int64_t py = y0 + static_cast<std::int64_t>(i);
                const std::uint8_t coverage = bm.coverage[i * bm.width + j];
                // Negative coordinates must be dropped before the offset is converted to an
                // unsigned type.
                if (px < 0 || py < 0 || coverage == 0 || px >= width_ || py >= height_) continue;
                const auto at = static_cast<std::size_t>((py * width_ + px) * 4);
                // The buffer may be shorter than width * height * 4, so a pixel that does not fit
                // whole is skipped.
                if (at + 4 > pixels_.size()) continue;
                composite(pixels_.data() + at, coverage, color);
            }
        }
        return true;
    }

    // Every pixel of the image tested on its own: its centre inside the rectangle, in doubles.
    bool fill_rect(const PixelRect& r, std::uint32_t color) override {
        for (std::int64_t py = 0; py < height_; ++py) {
            for (std::int64_t px = 0; px < width_; ++px) {
                const double cx = static_cast<double>(px) + 0.5;
                const double cy = static_cast<double>(py) + 0.5;
                // The far edges are exclusive, so rectangles that share an edge never paint a
                // pixel twice: 1 to 3 covers the centres 1.5 and 2.5.
                if (!(r.x0 <= cx && cx < r.x1 && r.y0 <= cy && cy < r.y1)) continue;
                const auto at = static_cast<std::size_t>((py * width_ + px) * 4);
                if (at + 4 > pixels_.size()) continue;
                composite(pixels_.data() + at, 255, color);
            }
        }
        return true;
    }

private:
    const FontSystem& fonts_;
    std::span<std::uint8_t> pixels_;
    std::int64_t width_;
    std::int64_t height_;
};

// The family drawing (one line, white, pixels replaced, controls skipped) with whole bitmaps.
inline std::vector<std::uint8_t> family(const FontSystem& fonts, std::string_view text, std::uint32_t width,
                                        std::uint32_t height, float size, FontFamily family) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0);
    const Face& face = fonts.font_for_family(family);
    const std::optional<float> ascender = face.ascender();
    // Scales the ascender from font units to pixels, or takes 0.8 of the size when the face gives
    // none.
    const float baseline = ascender ? (size / face.units_per_em()) * *ascender : 0.8f * size;
    float pen = 0.0f;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t ch = utf8::decode(text, pos);
        // A control character does not move the pen either.
        if (utf8::is_control(ch)) continue;
        const GlyphBitmap bm = rasterize(face, face.glyph_index(ch), size);
        const std::int64_t x0 = to_int(static_cast<float>(bm.xmin) + pen);
        const std::int64_t top = to_int((baseline - static_cast<float>(bm.ymin)) - static_cast<float>(bm.height));
        for (std::size_t i = 0; i < bm.height; ++i) {
            for (std::size_t j = 0; j < bm.width; ++j) {
                const std::int64_t px = x0 + static_cast<std::int64_t>(j);
                const std::int64_t py = top + static_cast<std::int64_t>(i);
                const std::uint8_t coverage = bm.coverage[i * bm.width + j];
                // Skipping zero coverage keeps an earlier glyph's pixels where a later box
                // overlaps them; elsewhere the later coverage replaces the earlier one.
                if (px < 0 || py < 0 || px >= width || py >= height || coverage == 0) continue;
                std::uint8_t* p = pixels.data() + static_cast<std::size_t>(py * width + px) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = coverage;
            }
        }
        // A space advances 0.4 of the size, 8 pixels at size 20, and not by the face's own
        // advance.
        pen += ch == U' ' ? 0.4f * size : bm.advance;
    }
    return pixels;
}

}  // namespace quarnel::reference
