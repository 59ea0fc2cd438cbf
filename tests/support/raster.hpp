#pragma once
// Whole-glyph bitmaps for the tests. The renderers only ever ask a face for a glyph's box and for
// windows of its bitmap; the tests want the whole bitmap at once, built here from those two.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/faces/font_system.hpp"

namespace quarnel {

// The geometry and the coverage of one glyph at one size.
struct GlyphBitmap : GlyphBox {
    std::vector<std::uint8_t> coverage;  // width * height bytes, row-major from the top; 0..255
};

// Empty (no bytes, advance 0) at a size of zero, below zero or not a number; a glyph without an
// outline, or a size too large for the rasterizer, gives 0 x 0 with its advance.
inline GlyphBitmap rasterize(const Face& face, std::uint32_t glyph, float size) {
    const GlyphBox box = face.box(glyph, size);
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
