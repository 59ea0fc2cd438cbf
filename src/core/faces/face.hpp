#pragma once
// One parsed face over FreeType: character lookup, advances and rasterization.
//
// Units: every length is in pixels held in 32-bit floats; `size` is the em size in pixels; font
// units are those of the face (1200 per em for every embedded face). Bitmaps have their first row
// at the top; with the pen at (x, baseline) in a raster whose y grows downwards, a bitmap's
// top-left pixel lies at (x + xmin, baseline - ymin - height).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/faces/advance.hpp"

namespace quarnel {

class ZeroedBytes;

// A glyph's bitmap geometry at one size.
struct GlyphBox {
    std::size_t width = 0;   // columns
    std::size_t height = 0;  // rows
    std::int32_t xmin = 0;   // whole pixels from the pen to the left column (negative: left of the pen)
    std::int32_t ymin = 0;   // whole pixels from the baseline up to the bottom row (negative: below)
    float advance = 0.0f;    // pixels
};

// A rectangle of a glyph's bitmap, in the bitmap's own columns and rows.
struct BitmapWindow {
    std::size_t column = 0;
    std::size_t row = 0;
    std::size_t columns = 0;
    std::size_t rows = 0;
};

// One face at one size: the factors every glyph drawn at that size shares, worked out once.
struct GlyphScale {
    float size = 0.0f;
    float per_unit = 0.0f;        // size / units per em, in floats: the advances
    double reach_per_unit = 0.0;  // the same in doubles: how far an outline reaches in pixels
    std::int64_t fixed = 0;       // font units to 26.6 in 16.16; 0 where no bitmap can be drawn
};

// One parsed face. Read-only once loaded and safe to use from many threads at once.
class Face {
public:
    // Parses a complete font file; the bytes must outlive the face (they are not copied).
    // Throws InternalFailure with the parser's error text on failure.
    explicit Face(std::span<const std::byte> file);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    float units_per_em() const noexcept;
    // The ascender in font units, absent when the face has no horizontal line metrics.
    std::optional<float> ascender() const noexcept;
    // The glyph the character maps assign to `c`, 0 (the fallback glyph) when none does.
    std::uint32_t glyph_index(char32_t c) const noexcept;
    // (size / units per em) x the glyph's advance in font units, rounded to float after each step.
    float advance(std::uint32_t glyph, float size) const noexcept;
    // advance(glyph_index(c), size); in most of the Basic Multilingual Plane a read of the
    // advance table through the page index.
    float char_advance(char32_t c, float size) const noexcept {
        // Page 0's entries in the index differ from the advance table where the character is not
        // a Glyph.
        if (c <= 0xFFFF && advance_of(c) == Advance::Glyph) {
            if (const unsigned char* page = page_metrics_[c >> 8]) {
                const unsigned char* metric = page + 4 * (c & 0xFF);
                const float units = static_cast<float>((metric[0] << 8) | metric[1]);
                return (size / units_per_em_) * units;
            }
        }
        return advance(glyph_index(c), size);
    }
    // The glyph's advance in font units.
    float advance_units(std::uint32_t glyph) const noexcept;
    // `width` plus what each character in [first, last) adds under advance_of<SkipCodes>, one at a
    // time in text order, a Glyph char_advance(c, size). Unit is std::uint8_t, std::uint16_t or
    // std::uint32_t.
    template <bool SkipCodes, class Unit>
    float add_advances(const Unit* first, const Unit* last, float size, float width) const noexcept;
    // Every character the face maps that is a Glyph (the others draw nothing) and whose
    // glyph advances exactly as far as `glyph`, in code point order; empty when there is none.
    // The index behind it is built on the first call (tens of thousands of lookups) and kept with
    // the face; the span lives as long as the face.
    std::span<const char32_t> characters_advancing_like(std::uint32_t glyph) const;
    // The factors of this face at `size`, for box_and_bitmap.
    GlyphScale scale_at(float size) const noexcept;
    // The geometry of the glyph's bitmap at scale.size (area coverage of the outline, no hinting),
    // and from the same load of the glyph its whole bitmap appended to `coverage` (width x height
    // bytes, as rasterize_window gives them) when that is at most `max_bytes` bytes; otherwise
    // `coverage` is left as it was. `scale` comes from scale_at(). The box is all zero at a size of
    // zero, below zero or not a number; a glyph without outline, or a size too large for the
    // rasterizer, gives 0 x 0 with its advance.
    GlyphBox box_and_bitmap(std::uint32_t glyph, const GlyphScale& scale, std::size_t max_bytes,
                            ZeroedBytes& coverage) const;
    // Renders `window` of the glyph's bitmap into `out` (window.columns x window.rows bytes,
    // row-major from the top; 0..255), byte for byte equal to that part of the whole bitmap
    // whatever the window. The window must lie within the glyph's box at `size`.
    void rasterize_window(std::uint32_t glyph, float size, const BitmapWindow& window, std::uint8_t* out) const;

private:
    void index_linear_pages() noexcept;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    float units_per_em_ = 0.0f;
    // The page index, made when the face is parsed. For each 256-character page of the Basic
    // Multilingual Plane that the character map sends to 256 consecutive glyphs, each of them with
    // its own entry in the advance table: the entry of the page's first character, in the font
    // file (the advance big-endian in its first two bytes, the next character's entry 4 bytes
    // on); null for every other page. Page 0, when indexed, points to page0_metrics_ instead: its
    // entries in that form, except that a character that adds Nothing advances 0 units and the
    // Space 1, so that the measuring loop needs no branch for either (see add_advances).
    std::array<const unsigned char*, 256> page_metrics_{};
    std::array<unsigned char, 4 * 256> page0_metrics_{};
};

}  // namespace quarnel
