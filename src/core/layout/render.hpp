#pragma once
// Drawing laid-out text into RGBA pixels.
//
// RGBA buffer: width x height pixels, rows from the top, no padding; each pixel four bytes red,
// green, blue, alpha, not premultiplied. Pixel (px, py) starts at byte (py * width + px) * 4.
// Packed colour (the colour argument of render_glyph): red in bits 0-7, green 8-15, blue 16-23,
// alpha 24-31.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/text/color.hpp"
#include "core/faces/font_system.hpp"
#include "core/layout/layout.hpp"
#include "core/text/text.hpp"

namespace quarnel {

constexpr std::uint32_t pack_rgba(Rgb c, std::uint8_t alpha) noexcept {
    return std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 | std::uint32_t{alpha} << 24;
}

// Float to signed 32-bit pixel coordinate: truncation toward zero, saturating at the type's
// limits, 0 for NaN.
std::int32_t to_int(float value) noexcept;

class CoverageCache;

// A rectangle of the image plane, in pixels, y downwards: [x0, x1) x [y0, y1). A pixel belongs
// to it when the pixel's centre does, as a GPU fills a rectangle, so its edges stay crisp at any
// size; a NaN edge leaves it empty.
struct PixelRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

enum class Decoration : std::uint8_t { Strikethrough, Underline };

// Where a glyph's line lies. In game pixels of size / 12 below the baseline, the strikethrough
// fills -3.5 to -2.5 and the underline 1 to 2; both run from one game pixel left of the pen to
// the end of the advance. A shadow copy's line lies where its own x and y put it.
PixelRect decoration_rect(const PositionedGlyph& glyph, Decoration decoration) noexcept;

// What drawing adds to a layout, beyond the glyphs themselves. The default draws the glyphs alone.
struct DrawEffects {
    bool decorations = false;                     // underline and strikethrough lines
    std::optional<std::uint64_t> obfuscation_seed;  // present: obfuscated characters are substituted
};

// Draws one glyph at a time.
class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    // Draws `ch` with its pen at x and its baseline at y (pixels, y downwards), `size` pixels per
    // em, in the packed `color`. Returns false on failure, which ends the drawing of a text.
    virtual bool render_glyph(char32_t ch, float x, float y, float size, std::uint32_t color,
                              FontVariant variant) = 0;
    // Composites `color` at full coverage onto every pixel of `rect`. Returns false on failure.
    virtual bool fill_rect(const PixelRect& rect, std::uint32_t color) = 0;
};

// Rasterizes with a FontSystem and composites into a borrowed RGBA buffer; never fails.
// Meant to live for one rendering call: within its life it rasterizes each (character, variant,
// size) at most once while the retained coverage fits in one byte per image pixel, and never
// rasterizes more of a glyph than the part that meets the image beyond that.
class SoftwareRenderer final : public TextRenderer {
public:
    // `pixels` should hold width * height * 4 bytes; no byte outside it is ever written.
    SoftwareRenderer(const FontSystem& fonts, std::span<std::uint8_t> pixels, std::uint32_t width,
                     std::uint32_t height);
    // With the glyphs that `prepared` already holds (see prepare_coverage): its budget must be
    // that of these pixels.
    SoftwareRenderer(const FontSystem& fonts, std::unique_ptr<CoverageCache> prepared, std::span<std::uint8_t> pixels,
                     std::uint32_t width, std::uint32_t height);
    ~SoftwareRenderer() override;
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

    // Nothing is drawn for U+0000-U+0020 and U+007F-U+009F.
    bool render_glyph(char32_t ch, float x, float y, float size, std::uint32_t color, FontVariant variant) override;
    bool fill_rect(const PixelRect& rect, std::uint32_t color) override;

private:
    const FontSystem& fonts_;
    std::span<std::uint8_t> pixels_;
    std::uint32_t width_;
    std::uint64_t usable_rows_;  // rows that hold at least one pixel of the buffer
    std::unique_ptr<CoverageCache> cache_;
};

// Hands every positioned glyph of a layout, in drawing order, to a renderer.
class TextRenderContext {
public:
    explicit TextRenderContext(const FontSystem& fonts) noexcept : fonts_(fonts) {}

    // Shadow copies in shadow_rgb(), other glyphs in rgb(), both at alpha 255. Returns false as
    // soon as the renderer reports a failure, drawing nothing more. With decorations, each copy's
    // lines are filled in its colour just before the copy itself (strikethrough, then underline).
    // With an obfuscation seed, every obfuscated character and its shadow are drawn as one
    // character of the same face with the same advance, picked from the seed and the character's
    // place in the text; the layout stays as it is.
    bool draw(TextRenderer& renderer, const LayoutResult& laid_out, const DrawEffects& effects) const;

private:
    // The character drawn for the obfuscated `glyph`, the `ordinal`-th character of the text.
    char32_t obfuscated(const PositionedGlyph& glyph, std::uint64_t seed, std::uint64_t ordinal) const;

    const FontSystem& fonts_;
};

// An RGBA image that owns its zero-initialised pixels.
class RgbaImage {
public:
    RgbaImage() noexcept = default;
    // Transparent black. Throws InternalFailure("capacity overflow") when width * height * 4
    // exceeds 2^63 - 1, std::bad_alloc when the bytes cannot be had.
    RgbaImage(std::uint32_t width, std::uint32_t height);
    // The bytes of such an image, width * height * 4, with the constructor's InternalFailure.
    static std::size_t byte_count(std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    std::span<std::uint8_t> bytes() noexcept { return {pixels_.get(), size_}; }
    std::span<const std::uint8_t> bytes() const noexcept { return {pixels_.get(), size_}; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const noexcept;
    };
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[], Free> pixels_;
};

// "right" and "center", byte for byte, select those alignments; every other text is Left.
TextAlign align_from_text(std::string_view text) noexcept;

// A new width x height image with `spans` laid out and drawn from its top-left corner.
RgbaImage render_image(const FontSystem& fonts, SpanRange spans, std::uint32_t width,
                       std::uint32_t height, const LayoutSettings& settings, const DrawEffects& effects = {});

// A new image with `text` drawn on one line in white with the family's one face: no layout, no
// codes, no colours. Control characters are skipped; the space advances 0.4 x size; each
// non-zero coverage byte replaces its pixel with (255, 255, 255, coverage).
RgbaImage render_family_image(const FontSystem& fonts, std::string_view text, std::uint32_t width,
                              std::uint32_t height, float size, FontFamily family);

}  // namespace quarnel
