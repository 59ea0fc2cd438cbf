#pragma once
// Test support: spans laid out and handed to any renderer, glyph by glyph, as render_image hands
// them to its own.

#include "core/faces/font_system.hpp"
#include "core/layout/layout.hpp"
#include "core/layout/render.hpp"
#include "core/text/text.hpp"

namespace quarnel::testing_support {

// Lays the spans out with the block's top-left corner at (x, y) and draws them; false as soon as
// the renderer fails.
inline bool lay_out_and_draw(const FontSystem& fonts, TextRenderer& renderer, SpanRange spans,
                             const LayoutSettings& settings, float x, float y, const DrawEffects& effects = {}) {
    return TextRenderContext(fonts).draw(renderer, layout(spans, settings, x, y, FontSystemMetrics(fonts)), effects);
}

}  // namespace quarnel::testing_support
