#pragma once
// Glyph boxes and whole-glyph bitmaps for the tests. The renderers ask a face for a glyph's box
// (with its bitmap when it fits their budget) and for windows of its bitmap; the tests want the
// box alone, or the whole bitmap at once, built here from those.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/faces/font_system.hpp"
#include "core/faces/zeroed_bytes.hpp"

namespace quarnel {

// The geometry and the coverage of one glyph at one size.
struct GlyphBitmap : GlyphBox {
    std::vector<std::uint8_t> coverage;  // width * height bytes, row-major from the top; 0..255
};

// The glyph's box at `size`: box_and_bitmap with no room for the bitmap.
inline GlyphBox glyph_box(const Face& face, std::uint32_t glyph, float size) {
    ZeroedBytes no_bitmap(0, 0);
    return face.box_and_bitmap(glyph, face.scale_at(size), 0, no_bitmap);
}

// Empty (no bytes, advance 0) at a size of zero, below zero or not a number; a glyph without an
// outline, or a size too large for the rasterizer, gives 0 x 0 with its advance.
inline GlyphBitmap rasterize(const Face& face, std::uint32_t glyph, float size) {
    const GlyphBox box = glyph_box(face, glyph, size);
    GlyphBitmap bitmap{box, {}};
    if (box.width == 0 || box.height == 0) return bitmap;
    bitmap.coverage.resize(box.width * box.height);
    face.rasterize_window(glyph, size, BitmapWindow{0, 0, box.width, box.height}, bitmap.coverage.data());
    return bitmap;
}

inline GlyphBitmap rasterize(const FontSystem& fonts, char32_t c, FontVariant variant, float size) {
    const Face& face = fonts.font_for_variant(variant);
    return rasterize(face, face.glyph_index(c), size);
}

}  // namespace quarnel
