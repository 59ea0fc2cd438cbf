// Inputs that once broke the core, each test named after its input. Most came from the fuzz
// targets in fuzz/, whose seed corpora hold the same inputs, so the fuzzers replay them too.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/faces/font_system.hpp"
#include "core/layout/layout.hpp"
#include "core/layout/render.hpp"
#include "core/text/text.hpp"
#include "support/raster.hpp"

namespace quarnel {
namespace {

// fuzz/corpus/fuzz_render/regress-dot-at-656359px.bin: a "." at 656,359.44 px. Its 16.16 scale
// factor at 1200 units per em is above 2^31, which FreeType's FT_MulFix truncates to 32 bits on
// x86-64, so the outline went to FreeType garbled and rendering failed with "invalid outline".
// Such a size now gives no bitmap, as any size too large for the rasterizer does.
TEST(Regression, DotAt656359PxDrawsNothingInsteadOfFailing) {
    const FontSystem fonts = FontSystem::legacy();
    const float size = std::bit_cast<float>(std::uint32_t{0x49203E77});
    ASSERT_EQ(size, 656359.4375f);
    LayoutSettings settings;
    settings.size = size;
    settings.max_width = 0.0f;
    settings.line_spacing = 1.0f;
    const Quarnel held(std::vector<Span>{{".", std::nullopt, {}}});
    const SpanRange spans = held.spans();

    const RgbaImage image = render_image(fonts, spans, 64, 64, settings);
    const auto bytes = image.bytes();
    EXPECT_EQ(bytes.size(), 64u * 64u * 4u);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));

    const GlyphBitmap bitmap = rasterize(fonts, U'.', FontVariant::Regular, size);
    EXPECT_EQ(bitmap.width, 0u);
    EXPECT_EQ(bitmap.height, 0u);
    EXPECT_EQ(bitmap.advance, fonts.measure_char(U'.', FontVariant::Regular, size));
}

// The bound found above, exactly: 614,399.9375 px (the float below 614,400) is the largest size
// whose scale factor fits in 32 bits at 1200 units per em; there the dot is still a bitmap, full
// at its centre, and one float step up it is none.
TEST(Regression, DotAtTheLargestScaleStillDraws) {
    const FontSystem fonts = FontSystem::legacy();
    const Face& face = fonts.font_for_variant(FontVariant::Regular);
    const std::uint32_t dot = face.glyph_index(U'.');

    const GlyphBox largest = glyph_box(face, dot, 614399.9375f);
    ASSERT_GT(largest.width, 1000u);
    ASSERT_GT(largest.height, 1000u);
    std::uint8_t centre = 0;
    face.rasterize_window(dot, 614399.9375f, {largest.width / 2, largest.height / 2, 1, 1}, &centre);
    EXPECT_EQ(centre, 255);

    const GlyphBox beyond = glyph_box(face, dot, 614400.0f);
    EXPECT_EQ(beyond.width, 0u);
    EXPECT_EQ(beyond.height, 0u);
}

}  // namespace
}  // namespace quarnel
