/*
 * Checks the step from laid-out text to pixels, from float conversion and compositing up to whole
 * images. Most pixel tests draw the same input twice, once with the real renderer and once with
 * the plain reference renderer that composites whole bitmaps, and demand equal bytes, so a change
 * in what is drawn has to be made on both sides. Tests of the render context instead record the
 * calls it makes and compare them with the glyphs that layout gives for the same arguments. Since
 * two blank images are also equal, the scene tests check as well whether the reference left any
 * ink.
 */
#include "core/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/composite.hpp"
#include "core/error.hpp"
#include "support/face_loads.hpp"
#include "support/reference_render.hpp"

namespace quarnel {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using ReferenceRenderer = reference::Renderer;

// --- conversion and compositing ---------------------------------------------------------------

struct ToIntCase {
    float value;
    std::int32_t expected;
};

// Each value goes through both conversions, the renderer's own and the reference's. Fixed expected
// numbers keep the two from agreeing on a wrong result in the image comparisons further down.
class ToInt : public testing::TestWithParam<ToIntCase> {};

TEST_P(ToInt, TruncatesSaturatesAndMapsNaNToZero) {
    EXPECT_EQ(to_int(GetParam().value), GetParam().expected);
    EXPECT_EQ(reference::to_int(GetParam().value), GetParam().expected);
}

// -0.5 gives 0 and -1.5 gives -1, which tells truncation from rounding down. 2147483520 is the
// largest float below 2^31, so it must pass unchanged, while 3e9 stops at the largest int. The
// smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
// int.
INSTANTIATE_TEST_SUITE_P(Render, ToInt, testing::Values(
    ToIntCase{10.9f + 1.0f, 11}, ToIntCase{-0.5f, 0}, ToIntCase{-1.5f, -1}, ToIntCase{kNaN, 0},
    ToIntCase{3e9f, 2147483647}, ToIntCase{-3e9f, -2147483647 - 1}, ToIntCase{kInf, 2147483647},
    ToIntCase{-kInf, -2147483647 - 1}, ToIntCase{2147483520.0f, 2147483520}));

// One pixel, the draws laid over it in order, and the bytes that must result. The lowest byte of a
// packed colour is the first byte of the pixel and the highest is alpha: 0xFF102030 at full
// coverage gives {0x30, 0x20, 0x10, 255}.
struct CompositeCase {
    const char* name;
    Pixel start;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> draws;  // coverage, packed colour
    Pixel expected;
};

class Compositing : public testing::TestWithParam<CompositeCase> {};

TEST_P(Compositing, SourceOverInIntegers) {
    Pixel p = GetParam().start;
    for (const auto& [coverage, color] : GetParam().draws) SourceOver{color}(p.data(), coverage);
    EXPECT_EQ(p, GetParam().expected);
}

// White with each colour channel divided by four, 255 / 4 = 63 = 0x3F, and alpha left at 255.
constexpr std::uint32_t kShadowOfWhite = 0xFF3F3F3F;

// Divisions by 255 drop the fraction. Half coverage twice gives alpha 128 + 128 * 127 / 255 = 128
// + 63 = 191. White at 128 over the shadow gives 128 + 63 * 127 / 255 = 128 + 31 = 159. Coverage
// 200 with colour alpha 1 gives 200 / 255 = 0, so the pixel keeps its old bytes; rounding to
// nearest would change it.
INSTANTIATE_TEST_SUITE_P(Render, Compositing, testing::Values(
    CompositeCase{"FullCoverageOnTransparent", {0, 0, 0, 0}, {{255, kWhite}}, {255, 255, 255, 255}},
    CompositeCase{"HalfCoverageOnTransparent", {0, 0, 0, 0}, {{128, kWhite}}, {255, 255, 255, 128}},
    CompositeCase{"HalfTwiceIsLimitedTo255", {0, 0, 0, 0}, {{128, kWhite}, {128, kWhite}}, {255, 255, 255, 191}},
    CompositeCase{"WhiteOverItsShadow", {0, 0, 0, 0}, {{255, kShadowOfWhite}, {128, kWhite}}, {159, 159, 159, 255}},
    CompositeCase{"FullCoverageReplacesWhateverWasThere", {1, 2, 3, 200}, {{255, 0xFF102030}}, {0x30, 0x20, 0x10, 255}},
    CompositeCase{"LowAlphaTimesCoverageBelow255", {9, 9, 9, 9}, {{200, 0x01FFFFFF}, {255, 0x00FFFFFF}}, {9, 9, 9, 9}},
    CompositeCase{"ZeroCoverage", {9, 9, 9, 9}, {{0, kWhite}}, {9, 9, 9, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every coverage and destination alpha, for a spread of colours and alphas, against the
// formulas as written.
TEST(Compositing, MatchesTheFormulasEverywhere) {
    // The alphas 1, 0x80, 0xFE and 255 lie at and next to the ends of the range as well as in the
    // middle. With alpha 1 the product with coverage reaches 255 only at full coverage, so that
    // colour has an effect at one coverage out of 256.
    const std::uint32_t colours[] = {0xFFFFFFFF, 0xFF000000, 0xFF3F7FBF, 0x80C01040, 0x01FFFFFF, 0xFE00FF00};
    const std::uint8_t channels[] = {0, 1, 77, 254, 255};
    for (const std::uint32_t colour : colours) {
        for (std::uint32_t coverage = 0; coverage < 256; ++coverage) {
            for (std::uint32_t dest_alpha = 0; dest_alpha < 256; ++dest_alpha) {
                for (const std::uint8_t channel : channels) {
                    // The first three channels start at different values, for example 77, 178 and
                    // 128, so that channels mixed up with one another show as a difference.
                    Pixel fast = {channel, static_cast<std::uint8_t>(255 - channel), 128, static_cast<std::uint8_t>(dest_alpha)};
                    Pixel expected = fast;
                    SourceOver{colour}(fast.data(), coverage);
                    reference::composite(expected.data(), coverage, colour);
                    ASSERT_EQ(fast, expected) << std::hex << colour << std::dec << " cov " << coverage << " dA "
                                              << dest_alpha << " ch " << int{channel};
                }
            }
        }
    }
}

// --- the software renderer against the reference ---------------------------------------------

struct Scene {
    const char* name;
    const char* legacy_text;
    float size;
    std::uint32_t width;
    std::uint32_t height;
    float x;
    float y;
    bool shadow = false;
    std::optional<float> max_width = std::nullopt;
    TextAlign align = TextAlign::Left;
    std::size_t short_by = 0;  // the buffer ends this many bytes before width * height * 4
    // Set to false for scenes that must leave the image blank, so that a scene that wrongly draws
    // nothing, or wrongly draws something, fails even if both renderers agree.
    bool expect_ink = true;
};

// Draws the scene with the chosen renderer and returns the whole buffer, including the bytes that
// the renderer was not given. Apart from the renderer, both paths are the same: same fonts,
// parsing, settings and context, so a difference in the result comes from the renderer.
std::vector<std::uint8_t> draw_scene(const Scene& s, bool reference) {
    static const FontSystem fonts = FontSystem::modern();
    const std::size_t full = std::size_t{s.width} * s.height * 4;
    std::vector<std::uint8_t> buffer(full + 16, 0xEE);  // the bytes past the span must stay untouched
    std::fill_n(buffer.begin(), full, 0);
    // The renderer sees a span shortened by short_by, but the memory behind it exists. A write
    // past the span therefore lands in the buffer and can be found by the comparison. The bytes
    // cut off start as 0, the 16 after them as 0xEE.
    const std::span<std::uint8_t> pixels(buffer.data(), full - s.short_by);
    const LayoutSettings settings{s.max_width, s.size, -1.0f, s.shadow, s.align};
    const std::vector<Span> spans = Quarnel::parse(s.legacy_text).spans();
    bool ok = false;
    if (reference) {
        ReferenceRenderer renderer(fonts, pixels, s.width, s.height);
        ok = TextRenderContext(fonts).render(renderer, spans, settings, s.x, s.y);
    } else {
        SoftwareRenderer renderer(fonts, pixels, s.width, s.height);
        ok = TextRenderContext(fonts).render(renderer, spans, settings, s.x, s.y);
    }
    // Success is required of every scene, including those with a short buffer, no pixels at all or
    // text wholly outside: clipping everything away is not a failure.
    EXPECT_TRUE(ok);
    return buffer;
}

class SoftwareRendering : public testing::TestWithParam<Scene> {};

TEST_P(SoftwareRendering, EqualsTheWholeBitmapReference) {
    const Scene& s = GetParam();
    const std::vector<std::uint8_t> expected = draw_scene(s, true);
    const std::vector<std::uint8_t> actual = draw_scene(s, false);
    const std::size_t full = std::size_t{s.width} * s.height * 4;
    const bool inked = std::any_of(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(full),
                                   [](std::uint8_t b) { return b != 0; });
    EXPECT_EQ(inked, s.expect_ink);
    // Past the end of the span the reference may leave only the two fill values. The byte
    // comparison below runs over the same tail, so it holds the software renderer to this too.
    EXPECT_TRUE(std::all_of(expected.begin() + static_cast<std::ptrdiff_t>(full - s.short_by), expected.end(),
                            [](std::uint8_t b) { return b == 0xEE || b == 0; }));
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The bytes are widened to int so that a failure prints numbers instead of characters.
        ASSERT_EQ(int{actual[i]}, int{expected[i]}) << "byte " << i << " (pixel " << i / 4 % s.width << ", "
                                                    << i / 4 / s.width << ")";
    }
}

// The short buffers end at awkward places in an image of 50 by 20 pixels with 200 bytes a row.
// Short by 402, 3598 bytes remain: 899 whole pixels and two bytes of the last pixel in row 17.
// Short by 77 pixels, 923 remain, which is 18 rows and 23 pixels of the next. The other scenes
// clip at each edge, wrap, align, and use glyphs larger than the image.
INSTANTIATE_TEST_SUITE_P(Render, SoftwareRendering, testing::Values(
    Scene{"ShadowedLine", "Hello, World! \u00a7cRed \u00a79Blue", 16.0f, 200, 24, 0.0f, 0.0f, true},
    Scene{"RepeatedLetters", "aaaa mmmm aaaa", 12.0f, 120, 16, 0.0f, 0.0f, true},
    Scene{"ClippedLeftAndTop", "\u00a7lBold\u00a7r Wy", 24.0f, 60, 20, -5.3f, -7.9f, true},
    Scene{"ClippedRightAndBottom", "Wrapped text runs past the edges", 16.0f, 40, 20, 0.0f, 0.0f, true, 60.0f},
    Scene{"ItalicReachesLeftOfThePen", "\u00a7o\u00a7lAjy\u00a7r\u00a7oAf", 36.0f, 90, 40, 0.0f, 0.0f},
    Scene{"FractionalSizeAndPosition", "Thin lines, odd size", 13.7f, 160, 20, 0.6f, 0.4f, true},
    Scene{"CentredAndRightWrapped", "one two three four five", 16.0f, 80, 64, 3.0f, 1.0f, false, 50.0f,
          TextAlign::Center},
    Scene{"RightAligned", "one two three four five", 16.0f, 80, 64, 0.0f, 0.0f, true, 50.0f, TextAlign::Right},
    Scene{"UnifontCharacters", "\u65e5\u672c\u8a9e \u03a9\u00e9\u0416 \U0001F525", 16.0f, 120, 24, 0.0f, 0.0f, true},
    Scene{"BigGlyphsLargerThanTheImage", "AW\u00a7lg", 300.0f, 64, 48, -40.0f, -100.0f, true},
    Scene{"BigGlyphsPartlyLeftAndAbove", "Mj", 120.0f, 50, 50, -30.0f, -40.0f, true},
    // Size 24 puts the descenders in the last rows, where the buffer ends.
    Scene{"ShortBuffer", "gjpqy", 24.0f, 50, 20, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 402},
    Scene{"ShortBufferEndsInsideARow", "gjpqy", 24.0f, 50, 20, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 77 * 4},
    Scene{"WhollyRightAndBelow", "abc", 16.0f, 30, 30, 500.0f, 500.0f, true, std::nullopt, TextAlign::Left, 0, false},
    Scene{"WhollyLeftAndAbove", "abc", 16.0f, 30, 30, -500.0f, -500.0f, true, std::nullopt, TextAlign::Left, 0, false},
    Scene{"NaNPositionsGoToZero", "ab", 16.0f, 30, 30, kNaN, 0.0f},
    Scene{"ZeroWidthImage", "abc", 16.0f, 0, 30, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 0, false},
    Scene{"ZeroHeightImage", "abc", 16.0f, 30, 0, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Draws the glyphs 7 pixels apart on one baseline with a single renderer, so whatever it keeps
// from one glyph is there for the next. Both renderers are built over the same buffer, but only
// the chosen one draws.
std::vector<std::uint8_t> draw_glyphs(const FontSystem& fonts, std::uint32_t w, std::uint32_t h, bool reference,
                                      const std::vector<std::pair<char32_t, float>>& glyphs) {
    std::vector<std::uint8_t> buffer(std::size_t{w} * h * 4, 0);
    ReferenceRenderer ref(fonts, buffer, w, h);
    SoftwareRenderer soft(fonts, buffer, w, h);
    // The cast gives both branches a common base type; the two renderer classes are otherwise
    // unrelated to the conditional operator, and the reference could not bind.
    TextRenderer& r = reference ? static_cast<TextRenderer&>(ref) : soft;
    float x = 0.0f;
    for (const auto& [ch, size] : glyphs) {
        EXPECT_TRUE(r.render_glyph(ch, x, 30.0f, size, kWhite, FontVariant::Regular));
        x += 7.0f;
    }
    return buffer;
}

TEST(SoftwareRenderer, SameCharacterAtSeveralSizesInOneRenderer) {
    const FontSystem fonts = FontSystem::legacy();
    // Size 16 comes back after 17, and 16.5 follows both. A bitmap reused by character alone, or
    // by size cut to a whole number, would draw one of these at the wrong size.
    const std::vector<std::pair<char32_t, float>> glyphs = {{U'a', 16.0f}, {U'a', 17.0f}, {U'a', 16.0f}, {U'a', -0.0f},
                                                            {U'a', 40.0f}, {U'a', 16.5f}};
    EXPECT_EQ(draw_glyphs(fonts, 80, 40, false, glyphs), draw_glyphs(fonts, 80, 40, true, glyphs));
}

TEST(SoftwareRenderer, NoInkCharactersAreNotEvenRasterized) {
    const FontSystem fonts = FontSystem::legacy();  // nothing loaded yet
    // The fonts must be new here, not shared with other tests: with a face already loaded,
    // rasterizing would not raise the count and the check below would pass regardless. Only the
    // difference counts, so loads made by earlier tests do not matter.
    const std::size_t loads = face_load_count();
    std::vector<std::uint8_t> buffer(20 * 20 * 4, 0);
    SoftwareRenderer renderer(fonts, buffer, 20, 20);
    for (const char32_t ch : {U'\0', U'\t', U'\n', U' ', U'\x7f', U'\x85', U'\x9f'}) {
        EXPECT_TRUE(renderer.render_glyph(ch, 2.0f, 15.0f, 16.0f, kWhite, FontVariant::Regular));
    }
    EXPECT_EQ(face_load_count(), loads);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
}

// At size 1e5 a font pixel is 8333 image pixels: placed with its bitmap's top-left corner 100
// pixels above and left of the image, the fallback glyph's frame covers the whole image. Only
// the part inside the image is rasterized; the whole bitmap would take gigabytes.
TEST(SoftwareRenderer, HugeGlyphDrawsItsVisiblePart) {
    const FontSystem fonts = FontSystem::modern();
    const float size = 1e5f;
    // Glyph 0 is the fallback glyph, which is what the character drawn below comes out as in this
    // font.
    const GlyphBox box = fonts.font_for_variant(FontVariant::Regular).box(0, size);
    ASSERT_GT(box.width, 10000u);
    // Solves the placement for the pen position. The bitmap's left edge is x + xmin and its top
    // edge is y - ymin - height, and both must come to -100. The image then shows the bitmap from
    // 100 to 163 pixels in, well within a frame 8333 pixels thick.
    const float x = -100.0f - static_cast<float>(box.xmin);
    const float y = static_cast<float>(box.height) + static_cast<float>(box.ymin) - 100.0f;
    std::vector<std::uint8_t> buffer(64 * 64 * 4, 0);
    SoftwareRenderer renderer(fonts, buffer, 64, 64);
    EXPECT_TRUE(renderer.render_glyph(U'\U0001F600', x, y, size, 0xFF336699, FontVariant::Regular));
    for (std::size_t i = 0; i < buffer.size(); i += 4) {
        ASSERT_EQ((Pixel{buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]}), (Pixel{0x99, 0x66, 0x33, 255})) << i / 4;
    }
}

class UnusableSize : public testing::TestWithParam<float> {};

// Tries each size on both routes: straight to the renderer, and through layout with two centred
// lines and a shadow, where a NaN or infinite size also enters the widths and positions. Both must
// report success and leave the buffer at zero. 1e30 is finite and positive, but far too large to
// rasterize.
TEST_P(UnusableSize, DrawsNothingAndSucceeds) {
    const FontSystem fonts = FontSystem::modern();
    std::vector<std::uint8_t> buffer(32 * 32 * 4, 0);
    SoftwareRenderer renderer(fonts, buffer, 32, 32);
    EXPECT_TRUE(renderer.render_glyph(U'A', 0.0f, 20.0f, GetParam(), kWhite, FontVariant::Bold));
    const LayoutSettings settings{std::nullopt, GetParam(), -1.0f, true, TextAlign::Center};
    EXPECT_TRUE(TextRenderContext(fonts).render(renderer, Quarnel::parse("Ab\nc").spans(), settings, 0, 0));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Render, UnusableSize, testing::Values(0.0f, -16.0f, kNaN, kInf, -kInf, 1e30f));

// --- the render context ----------------------------------------------------------------------

struct Call {
    char32_t ch;
    float x, y, size;
    std::uint32_t color;
    FontVariant variant;
    friend bool operator==(const Call&, const Call&) = default;
};

// A renderer that draws nothing and keeps the calls in order. It can be told to fail on one of
// them, counted from 1.
class Recorder final : public TextRenderer {
public:
    explicit Recorder(std::size_t fail_on_call = 0) : fail_on_call_(fail_on_call) {}
    bool render_glyph(char32_t ch, float x, float y, float size, std::uint32_t color, FontVariant variant) override {
        // Recorded before the result is decided, so the failing call is in the list as well. The
        // size is at least 1 by then, which is why the default of 0 never fails.
        calls.push_back({ch, x, y, size, color, variant});
        return calls.size() != fail_on_call_;
    }
    std::vector<Call> calls;

private:
    std::size_t fail_on_call_;
};

TEST(TextRenderContext, HandsEveryGlyphOverWithItsColourAndAlpha255) {
    const FontSystem fonts = FontSystem::modern();
    const std::vector<Span> spans = {{"a", TextColor::rgb_color({200, 100, 40}), {true, false}},
                                     {" b", std::nullopt, {}}};
    const LayoutSettings settings{std::nullopt, 24.0f, -1.0f, true, TextAlign::Left};
    const TextRenderContext context(fonts);
    Recorder recorder;
    EXPECT_TRUE(context.render(recorder, spans, settings, 1.0f, 2.0f));
    const LayoutResult laid_out = layout(spans, settings, 1.0f, 2.0f, FontSystemMetrics(fonts));
    // Three characters with shadows make six glyphs, each shadow just before its character, the
    // space included. The shadow of (200, 100, 40) is (50, 25, 10), packed with red lowest as
    // 0xFF0A1932. The second span has no colour and comes out white.
    const std::uint32_t colours[] = {0xFF0A1932, 0xFF2864C8, kShadowOfWhite, kWhite, kShadowOfWhite, kWhite};
    ASSERT_EQ(recorder.calls.size(), 6u);
    ASSERT_EQ(laid_out.glyphs.size(), 6u);
    // The context must pass on layout's values as they are: character, position, size and variant
    // from the glyph, with only the colour packed on the way.
    for (std::size_t i = 0; i < 6; ++i) {
        const PositionedGlyph& g = laid_out.glyphs[i];
        EXPECT_EQ(recorder.calls[i], (Call{g.ch, g.x, g.y, g.size, colours[i], g.variant})) << i;
    }
    EXPECT_EQ(recorder.calls[0].variant, FontVariant::Bold);
    EXPECT_EQ(recorder.calls[0].x, 3.0f);  // pen 1 plus the shadow offset 2
}

// Four letters with shadows would make eight calls. The third, the shadow of "b", fails, so the
// walk must end there and the failure must reach the caller.
TEST(TextRenderContext, FailureStopsTheWalk) {
    const FontSystem fonts = FontSystem::modern();
    Recorder recorder(3);
    const LayoutSettings settings{std::nullopt, 16.0f, -1.0f, true, TextAlign::Left};
    EXPECT_FALSE(TextRenderContext(fonts).render(recorder, Quarnel::parse("abcd").spans(), settings, 0, 0));
    EXPECT_EQ(recorder.calls.size(), 3u);
}

TEST(TextRenderContext, UnderlineStrikethroughAndObfuscatedAreNotDrawn) {
    const FontSystem fonts = FontSystem::modern();
    // Each call gets its own buffer and renderer, so the two images share nothing but the fonts.
    const auto draw = [&](const char* text) {
        std::vector<std::uint8_t> buffer(120 * 20 * 4, 0);
        SoftwareRenderer renderer(fonts, buffer, 120, 20);
        const LayoutSettings settings{std::nullopt, 16.0f, -1.0f, true, TextAlign::Left};
        TextRenderContext(fonts).render(renderer, Quarnel::parse(text).spans(), settings, 0, 0);
        return buffer;
    };
    EXPECT_EQ(draw("\u00a7n\u00a7m\u00a7kSome text"), draw("Some text"));
}

// --- whole images ----------------------------------------------------------------------------

TEST(RgbaImage, CapacityOverflow) {
    // Four bytes a pixel make the first size about 2^66, too much for 64 bits. The second is 2^63
    // + 2^34 - 2^31 - 4, which an unsigned 64-bit number still holds but which is above 2^63 - 1,
    // so a check for wrap-around alone would let it through. One row fewer would be below that
    // limit.
    for (const auto& [w, h] : {std::pair{4294967295u, 4294967295u}, std::pair{4294967295u, 536870913u}}) {
        try {
            RgbaImage image(w, h);
            ADD_FAILURE() << "no failure for " << w << " x " << h;
        } catch (const InternalFailure& e) {
            EXPECT_STREQ(e.what(), "capacity overflow");
        }
    }
}

TEST(RgbaImage, ZeroFilledOfWidthTimesHeightTimesFour) {
    const RgbaImage image(7, 3);
    EXPECT_EQ(image.width(), 7u);
    EXPECT_EQ(image.height(), 3u);
    ASSERT_EQ(image.bytes().size(), 84u);
    EXPECT_TRUE(std::all_of(image.bytes().begin(), image.bytes().end(), [](std::uint8_t b) { return b == 0; }));
    // A zero side makes an empty image, not a failure, even when the other side is the largest
    // possible.
    EXPECT_EQ(RgbaImage(0, 4294967295u).bytes().size(), 0u);
}

struct AlignText {
    const char* text;
    TextAlign align;
};

class AlignmentText : public testing::TestWithParam<AlignText> {};

// Only the exact lower-case words "right" and "center" select those alignments. Other case, other
// spelling or a trailing space falls back to left without an error.
TEST_P(AlignmentText, ComparedByteForByte) { EXPECT_EQ(align_from_text(GetParam().text), GetParam().align); }

INSTANTIATE_TEST_SUITE_P(Render, AlignmentText, testing::Values(
    AlignText{"right", TextAlign::Right}, AlignText{"center", TextAlign::Center}, AlignText{"left", TextAlign::Left},
    AlignText{"", TextAlign::Left}, AlignText{"Center", TextAlign::Left}, AlignText{"centre", TextAlign::Left},
    AlignText{"RIGHT", TextAlign::Left}, AlignText{"right ", TextAlign::Left}));

struct FamilyScene {
    const char* name;
    const char* text;  // UTF-8
    float size;
    std::uint32_t width, height;
    FontFamily family;
};

class FamilyRendering : public testing::TestWithParam<FamilyScene> {};

// Compares the complete path from UTF-8 text to image for one font family, where the scenes above
// supply their own buffer and context. The fonts are static, so faces loaded for one scene serve
// the next.
TEST_P(FamilyRendering, EqualsTheWholeBitmapReference) {
    static const FontSystem fonts = FontSystem::legacy();
    const FamilyScene& s = GetParam();
    const RgbaImage image = render_family_image(fonts, s.text, s.width, s.height, s.size, s.family);
    const std::vector<std::uint8_t> expected = reference::family(fonts, s.text, s.width, s.height, s.size, s.family);
    ASSERT_EQ(image.bytes().size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.bytes().begin()));
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](std::uint8_t v) { return v != 0; }));
}

// At 3 pixels the letters run into each other, so the order of drawing and the blending of
// overlaps show in the bytes. At 200 pixels the glyphs exceed the 40 by 60 image and have to be
// clipped.
INSTANTIATE_TEST_SUITE_P(Render, FamilyRendering, testing::Values(
    FamilyScene{"Minecraft", "A\nB \u00a7cRed", 16.0f, 90, 20, FontFamily::Minecraft},
    FamilyScene{"SmallSizeGlyphsOverlap", "MMMMWWW", 3.0f, 20, 6, FontFamily::Minecraft},
    FamilyScene{"Enchanting", "abs 12", 13.3f, 60, 20, FontFamily::Enchanting},
    FamilyScene{"IllagerLargerThanTheImage", "Wx", 200.0f, 40, 60, FontFamily::Illager}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
